/*
 * Turns a remembered sign-in into JSON and back. Serialize writes out all the fields, while
 * Deserialize insists on just two of them and reports unusable input as an empty optional.
 */
#include "core/authenticationrecord.h"

#include <nlohmann/json.hpp>

namespace vintrell::core {

QByteArray AuthenticationRecord::Serialize() const
{
    // The ordered type keeps the members in the order they are added here.
    nlohmann::ordered_json json;
    json["username"] = Username.toStdString();
    json["authority"] = Authority.toStdString();
    json["homeAccountId"] = HomeAccountId.toStdString();
    json["tenantId"] = TenantId.toStdString();
    json["clientId"] = ClientId.toStdString();
    json["version"] = "1.0";
    return QByteArray::fromStdString(json.dump(2));
}

std::optional<AuthenticationRecord> AuthenticationRecord::Deserialize(const QByteArray &json)
{
    // With exceptions turned off, malformed text gives a discarded value instead of a throw.
    const nlohmann::json document = nlohmann::json::parse(json.cbegin(), json.cend(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    const auto text = [&](const char *name) -> std::optional<QString> {
        const auto member = document.find(name);
        // A member of another type counts as absent, since get would throw on it.
        if (member == document.end() || !member->is_string())
            return std::nullopt;
        return QString::fromStdString(member->get<std::string>());
    };
    const auto username = text("username");
    const auto homeAccountId = text("homeAccountId");
    if (!username || !homeAccountId || homeAccountId->isEmpty())
        return std::nullopt;
    return AuthenticationRecord{*username, text("authority").value_or(QString()), *homeAccountId,
                                text("tenantId").value_or(QString()), text("clientId").value_or(QString())};
}

} // namespace vintrell::core
