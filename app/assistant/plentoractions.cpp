#include "app/assistant/plentoractions.h"

#include "core/textutil.h"
#include "engine/plan/wholenumber.h"

#include <limits>

namespace vintrell::app {

using assistant::AssistantAction;

const assistant::SharedList<AssistantAction> &PlentorActions::Table()
{
    static const QString named = QStringLiteral(
        R"({"type":"object","properties":{"name":{"type":"string","description":"The table, schema qualified."}},"required":["name"]})");
    static const assistant::SharedList<AssistantAction> table = assistant::makeList<AssistantAction>({
        AssistantAction(
            QStringLiteral("list_tables"),
            QStringLiteral("Lists every table in the database of the fill on show, with its rows now, the rows the fill "
                           "adds when it is ticked, and why it is left out when it is, or those whose names hold a filter."),
            QStringLiteral(R"({"type":"object","properties":{"filter":{"type":"string","description":"Part of a name, to narrow the list."}}})"),
            false),
        AssistantAction(
            QStringLiteral("show_table"),
            QStringLiteral("Shows one table: its columns, keys and constraints, and, when it is ticked, how each column "
                           "is filled and why."),
            QStringLiteral(R"({"type":"object","properties":{"name":{"type":"string","description":"The table, schema qualified, such as dbo.Customer."}},"required":["name"]})"),
            false),
        AssistantAction(
            QStringLiteral("set_rows"),
            QStringLiteral("Ticks a table with the rows the fill adds to it, or clears it with 0 rows, and plans the fill "
                           "again. Nothing is written to the database."),
            QStringLiteral(R"({"type":"object","properties":{"table":{"type":"string","description":"The table, schema qualified."},"rows":{"type":"integer","description":"The rows to add, or 0 to clear the table."}},"required":["table","rows"]})"),
            false),
        AssistantAction(QStringLiteral("preview_table"),
                        QStringLiteral("Makes the first rows the fill would add to a ticked table and shows them. Nothing is written."),
                        named, false),
        AssistantAction(
            QStringLiteral("fill_database"),
            QStringLiteral("Adds the rows of every ticked table to the database, in one transaction, through the app's "
                           "Fill window, which asks about a backup first."),
            QStringLiteral(R"({"type":"object","properties":{}})"), true),
        AssistantAction(QStringLiteral("select_table"),
                        QStringLiteral("Picks a table in the list, so the user sees its columns."), named, false),
    });
    return table;
}

QString PlentorActions::Count(qint64 number, const QString &singular, const QString &plural)
{
    return core::FormatN0Invariant(number) + QLatin1Char(' ') + (number == 1 ? singular : plural);
}

PlentorActions::Json PlentorActions::Arguments(const QString &text)
{
    if (text.trimmed().isEmpty())
        return Json::object();
    // Strict: no comments, no trailing commas; a parse failure reaches the caller.
    Json parsed = Json::parse(text.toStdString());
    return parsed.is_object() ? parsed : Json::object();
}

std::optional<QString> PlentorActions::Text(const Json &arguments, const char *name)
{
    const auto found = arguments.find(name);
    if (found == arguments.end() || !found->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(found->get<std::string>()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<qint32> PlentorActions::Number(const Json &arguments, const char *name)
{
    const auto found = arguments.find(name);
    if (found == arguments.end())
        return std::nullopt;
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > std::uint64_t(std::numeric_limits<qint32>::max()))
            return std::nullopt;
        return qint32(value);
    }
    if (found->is_number_integer()) {
        const auto value = found->get<std::int64_t>();
        if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
            return std::nullopt;
        return qint32(value);
    }
    if (found->is_string())
        return engine::TryParseWhole(QString::fromStdString(found->get<std::string>()));
    return std::nullopt;
}

QString PlentorActions::Cut(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    return text.left(limit) + QStringLiteral("\n(cut here, as it was too long)");
}

} // namespace vintrell::app
