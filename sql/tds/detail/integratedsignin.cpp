#include "sql/tds/detail/integratedsignin.h"

namespace vintrell::tds::detail {

namespace {

const QString &checkedHost(const QString &host)
{
    if (host.trimmed().isEmpty()) {
        throw core::ArgumentError(QStringLiteral("host"),
                                  QStringLiteral("Windows integrated sign-in needs the name of "
                                                 "the server."));
    }
    return host;
}

} // namespace

IntegratedSignIn::IntegratedSignIn(const QString &host, quint16 port, const QString &libraryName)
    : m_context(GssApi::load(libraryName),
                GssClientContext::servicePrincipalFor(checkedHost(host), port),
                GssMechanism::Spnego)
{
}

QByteArray IntegratedSignIn::loginData()
{
    if (m_started) {
        throw GssApiError(QStringLiteral("Windows integrated sign-in to %1 was already started.")
                              .arg(servicePrincipal()));
    }
    m_started = true;
    return m_context.step(QByteArray());
}

QByteArray IntegratedSignIn::answer(const QByteArray &serverToken)
{
    if (!m_started) {
        throw GssApiError(QStringLiteral("Windows integrated sign-in to %1 failed: the server "
                                         "sent a security token before the login.")
                              .arg(servicePrincipal()));
    }
    return m_context.step(serverToken);
}

void IntegratedSignIn::confirmLoggedIn() const
{
    if (!m_context.isComplete()) {
        throw GssApiError(QStringLiteral("Windows integrated sign-in to %1 failed: the server "
                                         "accepted the login without proving its identity.")
                              .arg(servicePrincipal()));
    }
}

} // namespace vintrell::tds::detail
