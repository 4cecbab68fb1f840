#pragma once

#include "engine/fill/fillresults.h"
#include "engine/plan/fillplan.h"
#include "engine/plan/fillsettings.h"

#include <QtCore/QString>

namespace vintrell::app {

/// What the fill editor says to the user: its progress, error and result lines, the plan line
/// and the fill question's sentences. Numbers show with the user's digit groups.
class FillTexts
{
public:
    /// `count` with the user's digit groups, a space, and the singular or the plural word.
    static QString Count(qint64 count, const QString &singular, const QString &plural);
    /// The plan line: what the plan adds, and how many tables it leaves out.
    static QString PlanText(const engine::FillPlan &plan);
    /// What a fill does, in the sentences the confirmation shows.
    static QString ConfirmText(const engine::FillPlan &plan, const engine::FillOptions &options, const QString &database);
    /// The totals of a fill or script: rows, then tables.
    static QString Done(const engine::FillSummary &summary);
    /// Up to three of the summary's notes after a space, and how many more there are; empty
    /// without notes.
    static QString NotesText(const engine::FillSummary &summary);

    /// The error line of a save that failed, for the failure's short text.
    static QString SaveFailed(const QString &why);
    /// The title of the file picker of a column's CSV file.
    static QString CsvTitle(const QString &table, const QString &column);

    /// The progress line of a read.
    static QString Reading(const QString &database);
    static QString ReadCancelled();
    static QString ReadWithoutPassword();
    /// The message of a preview, script or fill that was cancelled.
    static QString RunCancelled();

    /// The progress line of a preview of `table`.
    static QString MakingRows(const QString &table);
    /// The file name the script's picker suggests, from a file-safe form of the database's name.
    static QString ScriptFileName(const QString &safeDatabase);
    static QString WritingScript();
    /// The message after the script was written to `path`.
    static QString ScriptWritten(const QString &path, const engine::FillSummary &summary);

    /// The fill question's title.
    static QString FillQuestion(const QString &database, const QString &server);
    /// The first progress line of a fill, which backs up first when `backUp`.
    static QString FillStarting(bool backUp, const QString &database);
    /// The result of a fill: its totals, where it backed up to, and its notes.
    static QString Filled(const QString &database, const engine::FillSummary &summary,
                          const std::optional<QString> &backup);
    /// Said after the result of a fill that was not read after.
    static QString ReadAgainHint();
};

} // namespace vintrell::app
