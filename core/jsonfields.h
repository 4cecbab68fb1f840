#pragma once

#include "core/jsonvalue.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <functional>
#include <initializer_list>
#include <optional>

namespace vintrell::core {

/// Typed reading of the values of a stored JSON file, shared by every store that reads one with
/// `JsonReader`. A value of the wrong JSON type fails with `JsonReadError` at the value's own
/// line, column and path, with the message "The value at <path> must be <what>."
class JsonFields
{
public:
    /// One member the format knows: its name and how its value is read, given the value's path.
    struct Member
    {
        QStringView name;
        std::function<void(const JsonValue &, const QString &)> read;
    };

    /// Fails for `value` at `path`, which must be `expected` ("a string", "an object").
    [[noreturn]] static void WrongType(const JsonValue &value, const QString &path, const QString &expected);
    static void RequireObject(const JsonValue &value, const QString &path);

    /// Nothing for a null; otherwise the value must be of the type read.
    static std::optional<QString> ReadText(const JsonValue &value, const QString &path);
    static std::optional<bool> ReadBoolean(const JsonValue &value, const QString &path);
    /// A whole number only in its integer form: 1e3 and 5.0 are refused like a number in quotes.
    static std::optional<qint32> ReadInt32(const JsonValue &value, const QString &path);
    /// A number written without a fraction or an exponent.
    static bool IsWholeNumber(const JsonValue &value);

    /// Reads, in file order, the members of the object at `path` whose names are one of
    /// `members` (exactly, or ordinally ignoring case), so the last of two equal names wins; other members
    /// are skipped.
    static void ReadMembers(const JsonValue &object, const QString &path, Qt::CaseSensitivity names,
                            std::initializer_list<Member> members);
};

} // namespace vintrell::core
