/*
 * Looks up and converts parts of parsed provider JSON. The lookups return a pointer into the
 * document they were given, or null when there is nothing to find, while the conversions throw the
 * JSON library's own exceptions on a wrong kind. A caller thus chooses: it tests the kind first to
 * skip an odd member, or converts directly to make it an error.
 */
#include "assistant/detail/providerjson.h"

#include "core/textutil.h"

#include <algorithm>
#include <limits>

namespace vintrell::assistant::detail {

Json ParseJson(const QString &text)
{
    return Json::parse(text.toStdString());
}

const Json *Member(const Json &object, const char *name)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(name);
    // The pointer is borrowed, so it holds only while the parsed document lives and is not
    // changed.
    return found == object.end() ? nullptr : &*found;
}

const Json *ObjectMember(const Json &object, const char *name)
{
    const Json *member = Member(object, name);
    return member != nullptr && member->is_object() ? member : nullptr;
}

bool MemberIs(const Json &object, const char *name, const char *value)
{
    const Json *member = Member(object, name);
    return member != nullptr && member->is_string() && member->get_ref<const std::string &>() == value;
}

QString TextOf(const Json &value)
{
    if (value.is_null())
        return QString();
    if (!value.is_string())
        throw Json::type_error::create(302, std::string("type must be string, but is ") + value.type_name(), &value);
    return QString::fromStdString(value.get_ref<const std::string &>());
}

qint32 Int32Of(const Json &value)
{
    constexpr auto low = std::numeric_limits<qint32>::min();
    constexpr auto high = std::numeric_limits<qint32>::max();
    // Unsigned values go first, because is_number_integer is true for them too. Read as signed,
    // 18446744073709551615 would wrap to -1 and pass the range test below.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(high))
            return static_cast<qint32>(number);
    } else if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= low && number <= high)
            return static_cast<qint32>(number);
    } else {
        throw Json::type_error::create(302, std::string("type must be an integer, but is ") + value.type_name(),
                                       &value);
    }
    // Both integer branches fall through to here when out of range, as 2147483648 does.
    throw Json::out_of_range::create(406, "the number does not fit 32 bits: " + value.dump(), &value);
}

const Json &RequireObject(const Json &value, const char *what)
{
    if (!value.is_object())
        throw Json::type_error::create(302, std::string(what) + " must be an object, but is " + value.type_name(),
                                       &value);
    return value;
}

void SortModels(std::vector<AssistantModel> &models)
{
    std::stable_sort(models.begin(), models.end(), [](const AssistantModel &a, const AssistantModel &b) {
        const auto &x = a.Released();
        const auto &y = b.Released();
        // A dated model goes before an undated one. Past this test both have a date or neither
        // has, so checking x alone is enough before both are read.
        if (x.has_value() != y.has_value())
            return x.has_value();
        if (x && *x != *y)
            return *x > *y;
        return core::CompareOrdinal(a.Id(), b.Id()) < 0;
    });
}

} // namespace vintrell::assistant::detail
