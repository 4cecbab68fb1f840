/*
 * Turns parsed JSON values into typed ones and reports a wrong type at the place where the value
 * stands. The readers pass their mismatches to `WrongType`, which throws, so code after such a
 * call runs only for the right type. `ReadMembers` walks an object and hands each known member to
 * its own reader function.
 */
#include "core/jsonfields.h"

#include "core/jsonreader.h"
#include "core/textutil.h"

namespace vintrell::core {

void JsonFields::WrongType(const JsonValue &value, const QString &path, const QString &expected)
{
    // Both texts are filled in by one `arg` call, so a "%2" in a property name within the path
    // stays as it is.
    throw JsonReadError(QStringLiteral("The value at %1 must be %2.").arg(path, expected), value.line(),
                        value.column(), path);
}

void JsonFields::RequireObject(const JsonValue &value, const QString &path)
{
    if (value.kind() != JsonValue::Kind::Object)
        WrongType(value, path, QStringLiteral("an object"));
}

std::optional<QString> JsonFields::ReadText(const JsonValue &value, const QString &path)
{
    if (value.isNull())
        return std::nullopt;
    if (value.kind() != JsonValue::Kind::String)
        WrongType(value, path, QStringLiteral("a string"));
    return value.text();
}

std::optional<bool> JsonFields::ReadBoolean(const JsonValue &value, const QString &path)
{
    if (value.isNull())
        return std::nullopt;
    if (value.kind() != JsonValue::Kind::Boolean)
        WrongType(value, path, QStringLiteral("true or false"));
    return value.boolean();
}

bool JsonFields::IsWholeNumber(const JsonValue &value)
{
    // Judged by the number's text as written in the file, so 5.0 is refused although its value is
    // whole.
    return value.kind() == JsonValue::Kind::Number && !value.text().contains(QLatin1Char('.'))
        && !value.text().contains(QLatin1Char('e'), Qt::CaseInsensitive);
}

std::optional<qint32> JsonFields::ReadInt32(const JsonValue &value, const QString &path)
{
    if (value.isNull())
        return std::nullopt;
    bool ok = IsWholeNumber(value);
    qint32 number = 0;
    // `toInt` clears `ok` when the value does not fit: 2147483647 passes, 2147483648 fails.
    if (ok)
        number = value.text().toInt(&ok);
    if (!ok)
        WrongType(value, path, QStringLiteral("a whole number from -2147483648 to 2147483647"));
    return number;
}

void JsonFields::ReadMembers(const JsonValue &object, const QString &path, Qt::CaseSensitivity names,
                             std::initializer_list<Member> members)
{
    RequireObject(object, path);
    for (const JsonMember &member : object.members()) {
        for (const Member &known : members) {
            const bool same = names == Qt::CaseSensitive ? member.name == known.name
                                                         : EqualsOrdinalIgnoreCase(member.name, known.name);
            if (same) {
                // The path uses the name as the file spells it, also when case was ignored in the
                // match.
                known.read(member.value, JsonReader::AppendName(path, member.name));
                // One member goes to one reader at most: the first match in `members`.
                break;
            }
        }
    }
}

} // namespace vintrell::core
