/*
 * Builds JSON values as a kind tag with one field per sort of content. Each factory starts from
 * the default null, sets the kind and fills the field that kind uses, leaving the others at their
 * defaults. Both `append` forms go by their parameters and never look at the kind.
 */
#include "core/jsonvalue.h"

namespace vintrell::core {

JsonValue::JsonValue() = default;
// Copies the whole tree below the value, since the vectors hold their children directly.
JsonValue::JsonValue(const JsonValue &other) = default;
JsonValue::JsonValue(JsonValue &&other) noexcept = default;
JsonValue &JsonValue::operator=(const JsonValue &other) = default;
JsonValue &JsonValue::operator=(JsonValue &&other) noexcept = default;
JsonValue::~JsonValue() = default;

JsonValue JsonValue::Boolean(bool value)
{
    JsonValue result;
    result.m_kind = Kind::Boolean;
    result.m_boolean = value;
    return result;
}

JsonValue JsonValue::Number(QString text)
{
    JsonValue result;
    result.m_kind = Kind::Number;
    result.m_text = std::move(text);
    return result;
}

JsonValue JsonValue::String(QString text)
{
    JsonValue result;
    result.m_kind = Kind::String;
    result.m_text = std::move(text);
    return result;
}

JsonValue JsonValue::Array(std::vector<JsonValue> elements)
{
    JsonValue result;
    result.m_kind = Kind::Array;
    result.m_elements = std::move(elements);
    return result;
}

JsonValue JsonValue::Object()
{
    return Object(std::vector<JsonMember>());
}

JsonValue JsonValue::Object(std::vector<JsonMember> members)
{
    JsonValue result;
    result.m_kind = Kind::Object;
    result.m_members = std::move(members);
    return result;
}

// The value must already be an array, because the kind is neither checked nor changed here.
void JsonValue::append(JsonValue element)
{
    m_elements.push_back(std::move(element));
}

void JsonValue::append(QString name, JsonValue value)
{
    // No search for an equal name, so a repeated name stays as a second member in written order.
    m_members.push_back(JsonMember{std::move(name), std::move(value)});
}

} // namespace vintrell::core
