/*
 * Carries one sign-in through a TDS login by stepping a single GSSAPI client context. The first
 * step takes an empty token and yields the data for the login message; later steps turn server
 * tokens into replies. Blocking and asynchronous forms share the context and the started flag, so
 * the start must come before any server token and the identity check after the last one.
 */
#include "sql/tds/detail/integratedsignin.h"

#include "sql/tds/detail/backgroundcall.h"

#include <QtCore/QElapsedTimer>

namespace vintrell::tds::detail {

namespace {

// Runs inside the constructor's initializer, while the principal is being built. The string comes
// back untrimmed: a host of only spaces is refused, but " db1" passes with its space.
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
    : m_context(std::make_shared<GssClientContext>(GssApi::load(libraryName),
                                                   GssClientContext::servicePrincipalFor(checkedHost(host), port),
                                                   GssMechanism::Spnego))
{
}

QByteArray IntegratedSignIn::loginData()
{
    if (m_started) {
        throw GssApiError(QStringLiteral("Windows integrated sign-in to %1 was already started.")
                              .arg(servicePrincipal()));
    }
    // Set before the step, so a step that throws still uses up this sign-in; another attempt needs
    // a new object.
    m_started = true;
    return m_context->step(QByteArray());
}

QByteArray IntegratedSignIn::answer(const QByteArray &serverToken)
{
    if (!m_started) {
        throw GssApiError(QStringLiteral("Windows integrated sign-in to %1 failed: the server "
                                         "sent a security token before the login.")
                              .arg(servicePrincipal()));
    }
    return m_context->step(serverToken);
}

QCoro::Task<QByteArray> IntegratedSignIn::loginDataAsync(WaitBudget *budget)
{
    if (m_started) {
        throw GssApiError(QStringLiteral("Windows integrated sign-in to %1 was already started.")
                              .arg(servicePrincipal()));
    }
    m_started = true;
    co_return co_await stepAsync(QByteArray(), budget);
}

// The token is taken by value because the coroutine can outlive the call; the budget is only a
// pointer and must stay valid until the task ends.
QCoro::Task<QByteArray> IntegratedSignIn::answerAsync(QByteArray serverToken, WaitBudget *budget)
{
    if (!m_started) {
        throw GssApiError(QStringLiteral("Windows integrated sign-in to %1 failed: the server "
                                         "sent a security token before the login.")
                              .arg(servicePrincipal()));
    }
    co_return co_await stepAsync(std::move(serverToken), budget);
}

QCoro::Task<QByteArray> IntegratedSignIn::stepAsync(QByteArray serverToken, WaitBudget *budget)
{
    struct Result
    {
        QByteArray token;
        std::exception_ptr failure;
    };
    auto result = std::make_shared<Result>();
    // The call owns what it uses: it may outlive this sign-in after a time-out.
    BackgroundCall call(
        [context = m_context, serverToken, result] {
            // An exception must not leave the worker's function, so it is stored here and rethrown
            // in the awaiting coroutine.
            try {
                result->token = context->step(serverToken);
            } catch (...) {
                result->failure = std::current_exception();
            }
        },
        budget->remainingMs, budget->token);
    QElapsedTimer spent;
    spent.start();
    const BackgroundCall::Outcome outcome = co_await call;
    // Charges the wait to the caller's budget: with 5000 ms left, a step of 1200 ms leaves 3800.
    if (budget->remainingMs > 0)
        budget->remainingMs = qMax<qint64>(0, budget->remainingMs - spent.elapsed());
    // Both interruptions throw before the result is read, as the worker may still be writing it.
    if (outcome == BackgroundCall::Outcome::Cancelled)
        throw WaitInterrupted{true};
    if (outcome == BackgroundCall::Outcome::TimedOut) {
        budget->remainingMs = 0;
        throw WaitInterrupted{false};
    }
    if (result->failure)
        std::rethrow_exception(result->failure);
    co_return result->token;
}

void IntegratedSignIn::confirmLoggedIn() const
{
    if (!m_context->isComplete()) {
        throw GssApiError(QStringLiteral("Windows integrated sign-in to %1 failed: the server "
                                         "accepted the login without proving its identity.")
                              .arg(servicePrincipal()));
    }
}

} // namespace vintrell::tds::detail
