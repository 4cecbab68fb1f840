#pragma once

#include "core/cancellation.h"
#include "engine/plan/fillsettings.h"
#include "engine/project/plentorprojectfile.h"
#include "engine/project/plentorprojectexception.h"
#include "sql/sqltarget.h"

#include <qcoro/qcorotask.h>

#include <QtCore/QString>

namespace vintrell::engine {

/// The fill settings of one target database as a project file ("*.plentor.json"): read
/// leniently about JSON syntax (comments, trailing commas, names in any letter case) and strictly
/// about meaning; every refusal is a PlentorProjectException naming the file and, where it can,
/// the line and column. A project file never holds a password.
class PlentorProject
{
public:
    PlentorProject(QString path, sql::SqlTarget target, FillOptions options);

    /// Full path of the project file.
    const QString &Path() const { return m_path; }
    const sql::SqlTarget &Target() const { return m_target; }
    const FillOptions &Options() const { return m_options; }

    /// Reads and checks the project file at `path` (made absolute against the current folder).
    /// core::FileNotFoundError ("Project file not found: " and the full path) when no file is
    /// there; other file-system failures pass through. Never opens the CSV files it names.
    static QCoro::Task<PlentorProject> LoadAsync(QString path, core::CancellationToken cancel);

    /// Writes the project file for a target and settings and returns the full path written. The
    /// text is read back first, so settings that would not load are refused with the load's
    /// PlentorProjectException and nothing is written. The file is replaced whole: a failed or
    /// cancelled save leaves the old file as it was.
    static QCoro::Task<QString> SaveAsync(QString path, sql::SqlTarget target, FillOptions options,
                                          core::CancellationToken cancel);

    /// The path with the project suffix ".plentor.json": unchanged when it already ends so
    /// (ASCII case ignored), else without a trailing ".json" and with the suffix appended.
    static QString WithSuffix(const QString &path);

    /// The settings in the text of a project file; `path` names the file in messages and is the
    /// folder that relative "file" paths are read against.
    static PlentorProject Parse(const QString &text, const QString &path);

    /// The text of a project file, "file" paths relative to the folder of `path` where they lie
    /// inside it.
    static QString ToJson(const QString &path, const sql::SqlTarget &target, const FillOptions &options);

    /// The target of a project file's target record.
    static sql::SqlTarget ReadTarget(const std::optional<PlentorProjectDatabase> &target, const QString &path);
    /// The column settings of a "columns" object: blank names and null values skipped, names
    /// trimmed, a later name equal ignoring case replacing an earlier one.
    static NameMap<ColumnSettings> ReadColumns(const PlentorProjectMap<PlentorProjectColumn> &columns,
                                               const QString &path);

    /// The target record for a target; a SQL login keeps its user name, the others none.
    static PlentorProjectDatabase ToFile(const sql::SqlTarget &target);
    /// The column record for settings, "file" relative to the folder of `path` where it lies inside.
    static PlentorProjectColumn ToFile(const ColumnSettings &column, const QString &path);

private:
    QString m_path;
    sql::SqlTarget m_target;
    FillOptions m_options;
};

} // namespace vintrell::engine
