#pragma once

#include <QtCore/QString>

namespace vintrell::tds::detail {

/// Whether the server may have a token for `resource` from `authority`: only the database
/// resources of Azure SQL (public and national clouds) from known Entra authority hosts, over
/// HTTPS. Anything else would let any server a user connects to collect a token for any service.
/// Returns the refusal sentence, or an empty text when both are allowed.
QString refuseFedAuth(const QString &resource, const QString &authority);

} // namespace vintrell::tds::detail
