#pragma once

#include "app/savedfill.h"
#include "core/storefile.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace vintrell::app {

/// The saved fills, at most one per target database, and the fill dialog's defaults, kept in one
/// store file and written whole after every change. Used on the UI thread only; reads and writes
/// are synchronous.
class FillStore
{
public:
    /// Creates the store on `path` and loads the file at once. Throws `core::StoreFileError` when
    /// the file exists but cannot be read.
    explicit FillStore(QString path);

    const QString &Path() const { return m_path; }
    /// The saved fills, sorted by database and then server, ignoring case.
    const QList<SavedFill> &Fills() const { return m_fills; }
    const FillDefaults &Defaults() const { return m_defaults; }

    /// Reads the file and sets `Defaults`. No file gives no fills and leaves `Defaults`; a file
    /// that is not valid for this format is copied aside (`core::StoreFile::KeepDamaged`) and
    /// gives no fills, `Defaults` left as they were. Throws `core::StoreFileError` when the file
    /// cannot be read.
    QList<SavedFill> Load();
    /// Puts `fill` in place of the fills for the same server and database, or adds it.
    void Save(const SavedFill &fill);
    /// Saves `fill` and removes the fills for the target of `replaced`, in one write, so a failed
    /// write or a stop in between never loses both.
    void SaveReplacing(const SavedFill &fill, const SavedFill &replaced);
    /// Removes every fill for the same server and database.
    void Remove(const SavedFill &fill);
    /// Sets `Defaults` (kept in memory even when the write then fails) and writes the file.
    void SaveFillDefaults(const FillDefaults &defaults);
    /// Sorts `fills`, writes them with the current `Defaults`, and only then makes them `Fills`.
    /// Every write throws `core::StoreFileError` and leaves `Fills` as they were.
    void Write(QList<SavedFill> fills);

    /// Whether two targets name the same server and database: each trimmed, compared ordinally
    /// ignoring case. Sign-in, user name and certificate trust do not count.
    static bool Same(const sql::SqlTarget &a, const sql::SqlTarget &b);
    /// Whether a target is given and has a server and a database that are not blank.
    static bool Whole(const std::optional<sql::SqlTarget> &target);

private:
    QList<SavedFill> others(std::initializer_list<const sql::SqlTarget *> targets) const;

    QString m_path;
    QList<SavedFill> m_fills;
    FillDefaults m_defaults;
    core::DamagedFileGuard m_damaged;
};

} // namespace vintrell::app
