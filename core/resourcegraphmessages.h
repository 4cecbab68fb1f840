#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace vintrell::core {

/// The paging and format options of a Resource Graph request.
struct ResourceGraphOptions
{
    /// "$skipToken": where the next page starts; written only when set.
    std::optional<QString> SkipToken;
    /// "$top": rows a page.
    qint32 Top = 1000;
    /// "resultFormat"; an unset format is written as JSON null.
    std::optional<QString> ResultFormat = QStringLiteral("objectArray");
};

/// The body of every Resource Graph request.
struct ResourceGraphRequest
{
    /// "query": the query text.
    QString Query = QStringLiteral("");
    /// "options".
    ResourceGraphOptions Options;
};

/// One page of a Resource Graph answer.
struct ResourceGraphResponse
{
    /// "data": one JSON value per row.
    std::vector<nlohmann::ordered_json> Data;
    /// "$skipToken": where the next page starts, or unset on the last page.
    std::optional<QString> SkipToken;
};

/// The JSON forms of the Resource Graph messages: members in a fixed order, no indentation,
/// names matched exactly, unknown members ignored.
class ResourceGraphJsonContext
{
public:
    /// The request's JSON text (UTF-8, no byte-order mark).
    static QByteArray Serialize(const ResourceGraphRequest &request);
    /// The page read from an answer body; unset when the body is the JSON literal null. Throws
    /// the JSON reader's failure for text that is not JSON, and `InvalidOperationError` for
    /// members of the wrong kind.
    static std::optional<ResourceGraphResponse> DeserializeResponse(const QByteArray &body);
};

} // namespace vintrell::core
