/*
 * Reads the arguments that come with an action call and shapes the text that goes back. Arguments
 * turns the raw text into a JSON object; Text and Number then take single members from it and give
 * none for a missing or unusable one, so each handler words its own refusal. Count and Cut serve
 * the answers. No state is kept between calls.
 */
#include "app/assistant/plentoractions.h"

#include "core/textutil.h"
#include "engine/plan/wholenumber.h"

#include <limits>

namespace vintrell::app {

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
    // An array or a bare number becomes an empty object, so the readers below find each member
    // absent.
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
    // Unsigned is tested first because is_number_integer is true for it too, and a value above the
    // signed 64-bit range would turn negative when read as int64. A number written 5.0 is neither
    // kind and gives none.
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
    // The note is added on top of the limit, so a cut text is slightly longer than `limit`.
    return text.left(limit) + QStringLiteral("\n(cut here, as it was too long)");
}

} // namespace vintrell::app
