#pragma once

#include "assistant/assistantactions.h"
#include "assistant/assistantrecords.h"
#include "core/cancellation.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vintrell::app {

class FillViewModel;
class FillTableViewModel;

/// The six actions the assistant may run on the fill on show, and the lines that describe that
/// fill in the assistant's context. Keeps nothing between calls: each call and each line reads
/// the fill editor on show at the moment it runs, and changes the fill only through the editor,
/// which saves and plans again as it does for the user.
class PlentorActions
{
public:
    /// The fill editor on show, or null when no fill is open.
    using EditorSource = std::function<QPointer<FillViewModel>()>;
    using Json = nlohmann::ordered_json;

    /// The actions to hand to the conversation: the action table, run against the editor
    /// `current` returns at each call.
    static assistant::AssistantActions Create(EditorSource current);
    /// list_tables, show_table, set_rows, preview_table, fill_database, select_table; made once.
    static const assistant::SharedList<assistant::AssistantAction> &Table();

    /// Runs one call and answers with the text the model reads. The token is not passed on: a
    /// preview or fill an action started ends on its own, and its outcome is the answer. Throws
    /// only for arguments that are not valid JSON.
    static QCoro::Task<QString> RunAsync(EditorSource current, assistant::AssistantCall call,
                                         core::CancellationToken cancel);

    /// The plan line and a line per table (at most 150); none before the schema was read.
    static std::optional<QString> PlanLines(const FillViewModel &editor);
    /// The fill's seed, language and switches, then each problem that stops the fill.
    static QString SettingsLines(const FillViewModel &editor);
    /// The picked table's schema text and how its columns are filled; none without one.
    static std::optional<QString> PickedTable(const FillViewModel &editor);
    /// One table row: its rows now, what the fill adds, and why it is left out or its notes.
    static QString TableLine(const FillTableViewModel &row);
    /// How the fill writes each column of a table row.
    static QString ColumnLines(const FillTableViewModel &row);

    /// The first row, in list order, named `name` ignoring case and brackets, with or without
    /// its schema; null when none is.
    static FillTableViewModel *Find(const FillViewModel &editor, const QString &name);
    /// The answer for a name that matches no table.
    static QString NotFound(const FillViewModel &editor, const QString &name);
    /// "1 row", "1,000 rows": invariant digit groups, the singular only for exactly 1.
    static QString Count(qint64 number, const QString &singular, const QString &plural);
    /// The call's arguments: blank counts as an empty object, and so does any value that is not
    /// an object. Throws the JSON reader's error for text that is not strict JSON.
    static Json Arguments(const QString &text);
    /// A string member trimmed; none when absent, not a string or blank.
    static std::optional<QString> Text(const Json &arguments, const char *name);
    /// A member that is a 32-bit integer, or a string that reads as one (white space around it
    /// and a leading sign allowed); none otherwise.
    static std::optional<qint32> Number(const Json &arguments, const char *name);
    /// The first `limit` characters and a note that the rest was cut, when longer.
    static QString Cut(const QString &text, qsizetype limit);

    /// The longest answer of list_tables, show_table and preview_table.
    static constexpr qsizetype AnswerLimit = 16384;
    /// The budget of a table's schema text, and the cut of the picked table's in the context.
    static constexpr qsizetype SchemaLimit = 6000;
    /// The most tables the plan lines list.
    static constexpr qsizetype PlanTableLimit = 150;
    /// The most preview rows an answer shows.
    static constexpr qsizetype PreviewRowLimit = 10;
};

} // namespace vintrell::app
