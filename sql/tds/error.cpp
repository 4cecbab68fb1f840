/*
 * Builds the client's exceptions, either from one message and a kind or from the server's own
 * errors.
 */
#include "sql/tds/error.h"

namespace vintrell::tds {

namespace {
QString joinMessages(const QList<ServerMessage> &errors)
{
    QStringList parts;
    for (const auto &e : errors)
        parts << e.message;
    return parts.join(QLatin1Char('\n'));
}
} // namespace

TdsError::TdsError(Kind kind, QString message, std::exception_ptr inner)
    : core::Error(std::move(message), std::move(inner)), m_kind(kind)
{
}

// The base class is initialised before the members, so the messages are joined before the list is
// moved away.
TdsError::TdsError(QList<ServerMessage> errors)
    : core::Error(joinMessages(errors)), m_kind(Kind::Server), m_errors(std::move(errors))
{
}

QString TdsError::typeName() const
{
    return m_kind == Kind::Server ? QStringLiteral("SqlServerException") : QStringLiteral("TdsError");
}

} // namespace vintrell::tds
