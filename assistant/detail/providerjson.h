#pragma once

// Reading the providers' JSON the strict way their formats ask for: a member of the wrong kind
// is the JSON reader's failure (a `nlohmann::json` exception), never a guess.

#include "assistant/assistantrecords.h"

#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <vector>

namespace vintrell::assistant::detail {

using Json = nlohmann::ordered_json;

/// The event data or body parsed as one JSON document; parse_error on other text.
Json ParseJson(const QString &text);
/// The member, or null when `object` is no object or has no such member.
const Json *Member(const Json &object, const char *name);
/// The member when it is an object, else null.
const Json *ObjectMember(const Json &object, const char *name);
/// Whether the member is the string `value`.
bool MemberIs(const Json &object, const char *name, const char *value);
/// A string's text; a JSON null reads as empty; anything else is a type_error.
QString TextOf(const Json &value);
/// A JSON integer that fits 32 bits; a float, a string or a larger number fails.
qint32 Int32Of(const Json &value);
/// The value when it is an object, else a type_error naming `what`.
const Json &RequireObject(const Json &value, const char *what);
/// Newest first, undated last, equal times by id in ordinal order.
void SortModels(std::vector<AssistantModel> &models);

} // namespace vintrell::assistant::detail
