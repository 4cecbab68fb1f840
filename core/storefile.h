#pragma once

#include "core/error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace vintrell::core {

/// A store file could not be read, written or set aside. The message is one sentence that
/// names the path and gives the system's reason.
class StoreFileError : public Error
{
public:
    /// `AccessDenied` is the system's refusal (permissions, a read-only file system); every other
    /// failure of the file system is `Io`.
    enum class Kind { Io, AccessDenied };

    StoreFileError(Kind kind, QString path, QString message);

    Kind kind() const noexcept { return m_kind; }
    /// The file the failure is about.
    const QString &path() const noexcept { return m_path; }
    QString typeName() const override { return QStringLiteral("StoreFileError"); }

private:
    Kind m_kind;
    QString m_path;
};

/// Small files written whole: a crash or a power cut in the middle of a save leaves either the
/// old file or the new one, never a mix of both and never an empty file.
class StoreFile
{
public:
    /// Writes `bytes` to `path` whole: creates the folder, writes a temporary file beside the
    /// target (its name, ".", a new GUID as 32 hex digits, ".tmp"), syncs it, renames it over the
    /// target and syncs the folder. Throws `StoreFileError` after removing the temporary file; the
    /// old target is then untouched. A symbolic link is written through (its target is replaced and
    /// the link stays); an existing file keeps its permissions.
    static void Write(const QString &path, const QByteArray &bytes);
    /// The same for text, written as UTF-8 without a byte-order mark.
    static void Write(const QString &path, const QString &text);
    /// `Write` for a file only its user may read: missing folders are created 0700 and the file
    /// is 0600 whatever the process's umask (an existing file is narrowed to 0600 too).
    static void WritePrivate(const QString &path, const QByteArray &bytes);

    /// The whole file, or nothing when no file exists at `path`. Throws `StoreFileError` when the
    /// file exists but cannot be read (a folder in its place, no access).
    static std::optional<QByteArray> Read(const QString &path);

    /// Copies a file that failed to parse beside itself, so that the defaults that take its
    /// place lose nothing. The first copy is `path` + ".damaged"; a later, different content
    /// takes the next free ".damaged.2", ".damaged.3" and so on; a content already kept adds no
    /// copy. Each copy is written through `Write`. Returns the copy that holds the content, or
    /// nothing when the copy could not be made; never throws.
    static std::optional<QString> KeepDamaged(const QString &path);

    /// The first name `KeepDamaged` would write to now (for messages).
    static QString DamagedName(const QString &path, int number);

private:
    static void write(const QString &path, const QByteArray &bytes, bool ownerOnly);
};

/// Keeps a damaged store file from being replaced before a copy of it exists. A store calls
/// `LoadedDamaged` when its file failed to parse and `BeforeReplace` before each save.
class DamagedFileGuard
{
public:
    /// Copies the damaged file aside now; when that fails, the next `BeforeReplace` tries again.
    void LoadedDamaged(const QString &path);
    /// When an earlier copy failed, tries it again; when it fails again, throws a
    /// `StoreFileError` that names both files, and the damaged file stays as it is.
    void BeforeReplace(const QString &path);
    /// Whether a damaged file still waits to be copied aside.
    bool pending() const noexcept { return m_pending; }

private:
    bool m_pending = false;
};

} // namespace vintrell::core
