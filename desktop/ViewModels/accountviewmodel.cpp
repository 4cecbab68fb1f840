/*
 * Tracks the signed-in account and hands out one kept credential, following the settings' choice
 * between browser sign-in and the command-line login. A gate makes credential requests, browser
 * sign-in and the forgetting of the credential wait for each other. A generation number lets a
 * slow refresh notice that its answer is out of date. Each coroutine may outlive the view model,
 * so it holds a weak pointer and checks it after waiting before it touches members.
 */
#include "desktop/ViewModels/accountviewmodel.h"

#include "desktop/errortext.h"
#include "desktop/settingsstore.h"

#include <QtCore/QPointer>

namespace vintrell::desktop {

namespace {

// Used for both the initial text and the signed-out state, so a first refresh that finds no
// account changes no text and raises no accountChanged.
const QString NotSignedIn = QStringLiteral("Not signed in");

bool isSeparator(QChar c)
{
    return c.isSpace() || c == u'.' || c == u'_' || c == u'-';
}

} // namespace

AccountViewModel::AccountViewModel(core::ISignInService *signIn, SettingsStore *settings, QObject *parent)
    : QObject(parent), m_signIn(signIn), m_settings(settings), m_accountText(NotSignedIn)
{
    connect(&m_state, &OperationState::isBusyChanged, this, &AccountViewModel::isBusyChanged);
    connect(&m_state, &OperationState::errorChanged, this, &AccountViewModel::errorChanged);
    m_signInCommand = new AsyncCommand([this](core::CancellationToken cancel) { return SignInAsync(cancel); }, {}, this);
    m_signOutCommand = new AsyncCommand([this](core::CancellationToken) { return SignOutAsync(); }, {}, this);
}

bool AccountViewModel::usesAzureCli() const
{
    return m_settings->Current().UseAzureCli;
}

QCoro::Task<> AccountViewModel::ForgetCredentialAsync(core::CancellationToken cancel)
{
    // Waiting for the gate lets a credential request under way store its result first. Without it,
    // that request could put the old credential back after the reset.
    AsyncGate::Lease lease = co_await m_gate.WaitAsync(cancel);
    m_credential.reset();
}

QCoro::Task<std::shared_ptr<core::TokenCredential>> AccountViewModel::GetCredentialAsync(core::CancellationToken cancel)
{
    QPointer<AccountViewModel> self(this);
    // The lease is held until the service has answered. A second caller waits here and then finds
    // the kept credential instead of asking the service again.
    AsyncGate::Lease lease = co_await m_gate.WaitAsync(cancel);
    if (!self)
        throw core::OperationCancelled();
    // This comes before the settings are read, so a changed sign-in choice takes effect only once
    // the kept credential is forgotten, as RefreshAsync does.
    if (m_credential)
        co_return std::shared_ptr<core::TokenCredential>(m_credential);
    const bool useCli = usesAzureCli();
    std::shared_ptr<core::TokenCredential> credential = co_await m_signIn->GetCredentialAsync(useCli, cancel);
    // Reached only on success: when the service throws, nothing is stored and the next call asks
    // again.
    if (self)
        m_credential = credential;
    co_return credential;
}

QCoro::Task<> AccountViewModel::RefreshAsync(core::CancellationToken cancel)
{
    QPointer<AccountViewModel> self(this);
    // If one refresh takes number 5 and another starts and takes 6, the first sees 5 != 6 when it
    // resumes and leaves the state to the second.
    const quint64 generation = ++m_generation;
    co_await ForgetCredentialAsync(cancel);
    if (!self || generation != m_generation)
        co_return;
    emit usesAzureCliChanged();
    if (usesAzureCli()) {
        // No account is read in this mode, so user name and initials stay null and a tenant shows
        // only if the settings name one.
        setSignedIn(QStringLiteral("Signed in through az login"), std::nullopt);
        co_return;
    }
    const std::optional<core::SignInAccount> account = co_await m_signIn->GetAccountAsync(cancel);
    // A newer refresh, sign-in or sign-out has decided the state since this one began.
    if (!self || generation != m_generation)
        co_return;
    if (!account)
        setSignedOut();
    else
        setSignedIn(QStringLiteral("Signed in as ") + account->UserName, account);
}

QCoro::Task<> AccountViewModel::SignInAsync(core::CancellationToken cancel)
{
    // Returns before Begin, so the busy state is not touched.
    if (usesAzureCli()) {
        setError(QStringLiteral("Vintrell is set to use az login. Run az login in a terminal to change who is signed in."));
        co_return;
    }
    QPointer<AccountViewModel> self(this);
    const quint64 run = m_state.Begin();
    setError(QString());
    // Kept for after the try block, where the lease is already released and one check of the weak
    // pointer covers both the error text and the end of the busy state.
    std::exception_ptr failure;
    try {
        AsyncGate::Lease lease = co_await m_gate.WaitAsync(cancel);
        const core::SignInAccount account = co_await m_signIn->SignInAsync(cancel);
        if (self) {
            // A kept credential may belong to the previous account. Raising the generation also
            // makes a refresh that is still reading the account drop its result.
            m_credential.reset();
            ++m_generation;
            setSignedIn(QStringLiteral("Signed in as ") + account.UserName, account);
        }
    } catch (const core::OperationCancelled &) {
        // Cancelled by the user or the service: no error, the state stays as it was.
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        setError(QStringLiteral("Sign in failed: ") + ErrorText::Short(failure));
    // Success, cancellation and failure all arrive here, so each Begin gets its End while the view
    // model lives.
    m_state.End(run);
}

QCoro::Task<> AccountViewModel::SignOutAsync()
{
    if (usesAzureCli()) {
        setError(QStringLiteral("Vintrell is set to use az login. Run az logout in a terminal to sign out."));
        co_return;
    }
    QPointer<AccountViewModel> self(this);
    std::exception_ptr failure;
    try {
        co_await ForgetCredentialAsync(core::CancellationToken::none());
        if (self) {
            m_signIn->SignOut();
            ++m_generation;
            setSignedOut();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && failure)
        setError(ErrorText::Short(failure));
}

QString AccountViewModel::InitialsOf(const QString &userName)
{
    if (userName.trimmed().isEmpty())
        return {};
    QString name = userName;
    const qsizetype at = name.indexOf(u'@');
    // An @ at the very start is not cut off, since that would leave no name at all.
    if (at > 0)
        name.truncate(at);
    QString initials;
    qsizetype start = 0;
    // Each pass takes one word. "ana-maria.lee" gives A, skips to the hyphen, gives M and stops at
    // two, so "lee" is not read. A word that starts with some other sign adds nothing: "(x) bob"
    // gives "B".
    while (start < name.size() && initials.size() < 2) {
        while (start < name.size() && isSeparator(name.at(start)))
            ++start;
        if (start >= name.size())
            break;
        const QChar first = name.at(start);
        if (first.isLetter() || first.isDigit())
            initials.append(first.toUpper());
        while (start < name.size() && !isSeparator(name.at(start)))
            ++start;
    }
    return initials.isEmpty() ? QString() : initials;
}

void AccountViewModel::setSignedIn(const QString &text, const std::optional<core::SignInAccount> &account)
{
    const DesktopSettings &settings = m_settings->Current();
    QString tenant;
    // A tenant set in the settings wins over the account's own.
    if (settings.TenantId)
        tenant = *settings.TenantId;
    else if (account)
        tenant = account->TenantId;
    const QString userName = account ? account->UserName : QString();
    setAccount(text, account ? InitialsOf(userName) : QString(), userName,
               tenant.isEmpty() ? QString() : QStringLiteral("Tenant ") + tenant);
    setError(QString());
    // The flag changes last, so a handler of isSignedInChanged already sees the new texts and the
    // cleared error.
    setSignedInFlag(true);
}

void AccountViewModel::setSignedOut()
{
    setAccount(NotSignedIn, QString(), QString(), QString());
    setSignedInFlag(false);
}

void AccountViewModel::setAccount(const QString &text, const QString &initials, const QString &userName,
                                  const QString &tenantText)
{
    // QString's == treats null and empty as equal, but here null means "none", so the two are told
    // apart.
    auto same = [](const QString &a, const QString &b) { return a == b && a.isNull() == b.isNull(); };
    if (same(text, m_accountText) && same(initials, m_initials) && same(userName, m_userName)
        && same(tenantText, m_tenantText))
        return;
    m_accountText = text;
    m_initials = initials;
    m_userName = userName;
    m_tenantText = tenantText;
    emit accountChanged();
}

void AccountViewModel::setSignedInFlag(bool signedIn)
{
    if (signedIn == m_signedIn)
        return;
    m_signedIn = signedIn;
    emit isSignedInChanged();
}

void AccountViewModel::setError(const QString &error)
{
    m_state.setErrorText(error);
}

} // namespace vintrell::desktop
