#pragma once

#include <QtCore/QString>

namespace vintrell::sql::detail {

/// The catalog batch: 24 statements separated by an empty line, yielding 24 result sets on
/// every server.
const QString &catalogBatchText();

/// The server-properties batch: the properties row, then the configuration settings.
const QString &serverBatchText();

} // namespace vintrell::sql::detail
