#pragma once

#include "engine/plan/fillsettings.h"
#include "sql/sqltarget.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace vintrell::engine {
class PlentorProject;
}

namespace vintrell::app {

/// The fill settings kept for one target database in the saved-fills file.
class SavedFill
{
public:
    /// A new fill for `target`, with the default fill settings.
    explicit SavedFill(sql::SqlTarget target, engine::FillOptions options = engine::FillOptions());

    const sql::SqlTarget &Target() const { return m_target; }
    const engine::FillOptions &Options() const { return m_options; }
    /// The target's database name, as the list of fills shows it.
    const QString &Name() const { return m_target.Database(); }

    SavedFill WithTarget(sql::SqlTarget target) const { return SavedFill(std::move(target), m_options); }
    SavedFill WithOptions(engine::FillOptions options) const { return SavedFill(m_target, std::move(options)); }

    /// The saved fill of an opened project file.
    static SavedFill FromProject(const engine::PlentorProject &project);
    /// The copy of `options` that the store keeps: fresh table and column maps whose keys compare
    /// ignoring case, and the locale "en" in place of a blank one.
    static engine::FillOptions IgnoringCase(const engine::FillOptions &options);

    bool operator==(const SavedFill &other) const = default;

private:
    sql::SqlTarget m_target;
    engine::FillOptions m_options;
};

/// The choices of the fill confirmation dialog that the next fill starts from.
struct FillDefaults
{
    /// Take a copy-only backup before a fill.
    bool BackUp = false;
    /// Read the database again after a fill.
    bool ReadAfter = true;

    bool operator==(const FillDefaults &other) const = default;
};

/// What the saved-fills file holds.
struct FillList
{
    QList<SavedFill> Fills;
    FillDefaults Fill;

    bool operator==(const FillList &other) const = default;
};

} // namespace vintrell::app
