#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace vintrell::core {

/// Who signed in with the browser, as remembered in "account.json": enough to find the
/// account's tokens in the token cache again. Holds no secret.
struct AuthenticationRecord
{
    QString Username;
    /// The sign-in host ("login.microsoftonline.com").
    QString Authority;
    /// The account's object id and home tenant id, "oid.tid": the token cache's key.
    QString HomeAccountId;
    QString TenantId;
    QString ClientId;

    /// The JSON document of the record (UTF-8, indented by 2).
    QByteArray Serialize() const;
    /// The record of a JSON document; none when the text is not JSON or not a record.
    static std::optional<AuthenticationRecord> Deserialize(const QByteArray &json);
};

} // namespace vintrell::core
