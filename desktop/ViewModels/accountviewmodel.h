#pragma once

#include "core/cancellation.h"
#include "core/isigninservice.h"
#include "desktop/asynccommand.h"
#include "desktop/asyncgate.h"
#include "desktop/operationstate.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vintrell::desktop {

class SettingsStore;

/// Who is signed in: the account shown in the window header, browser sign-in or the Azure
/// command-line login as the settings choose, sign-out, and the one token credential every
/// service uses. One credential request, sign-in or sign-out runs at a time; the credential is
/// kept until the account may have changed.
class AccountViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QString accountText READ accountText NOTIFY accountChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY accountChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY accountChanged)
    Q_PROPERTY(QString tenantText READ tenantText NOTIFY accountChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool usesAzureCli READ usesAzureCli NOTIFY usesAzureCliChanged)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *signInCommand READ signInCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *signInCancelCommand READ signInCancelCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *signOutCommand READ signOutCommand CONSTANT)

public:
    /// Signed out; nothing is read before `RefreshAsync`. Both must outlive the view model.
    AccountViewModel(core::ISignInService *signIn, SettingsStore *settings, QObject *parent = nullptr);

    bool isSignedIn() const { return m_signedIn; }
    bool isBusy() const { return m_state.isBusy(); }
    QString accountText() const { return m_accountText; }
    /// Null when there are none.
    QString initials() const { return m_initials; }
    QString userName() const { return m_userName; }
    /// "Tenant " and the tenant id, or null.
    QString tenantText() const { return m_tenantText; }
    /// The last sign-in problem to show, or null.
    QString error() const { return m_state.errorText(); }
    /// Shows a problem that a caller met with the account (a refresh it started that failed).
    void SetError(const QString &error) { setError(error); }
    bool usesAzureCli() const;
    AsyncCommand *signInCommand() const { return m_signInCommand; }
    Command *signInCancelCommand() const { return m_signInCommand->cancelCommand(); }
    AsyncCommand *signOutCommand() const { return m_signOutCommand; }

    /// Reads the account again and sets the texts. Failures go to the caller. A refresh that
    /// ends after a newer refresh, sign-in or sign-out began changes nothing.
    QCoro::Task<> RefreshAsync(core::CancellationToken cancel);
    /// The credential for SQL connections and Azure queries, asked of the service once and kept;
    /// a failure is not kept. Throws what the service throws (`SignInRequiredException`).
    QCoro::Task<std::shared_ptr<core::TokenCredential>> GetCredentialAsync(core::CancellationToken cancel);
    /// Browser sign-in; problems go to `error`, never thrown.
    QCoro::Task<> SignInAsync(core::CancellationToken cancel);
    /// Forgets the account; problems go to `error`, never thrown.
    QCoro::Task<> SignOutAsync();

    /// Up to two capitals for a user name ("ana-maria.lee@x" gives "AM"), or null.
    static QString InitialsOf(const QString &userName);

signals:
    void isSignedInChanged();
    void isBusyChanged();
    void accountChanged();
    void errorChanged();
    void usesAzureCliChanged();

private:
    QCoro::Task<> ForgetCredentialAsync(core::CancellationToken cancel);
    void setSignedIn(const QString &text, const std::optional<core::SignInAccount> &account);
    void setSignedOut();
    void setAccount(const QString &text, const QString &initials, const QString &userName, const QString &tenantText);
    void setSignedInFlag(bool signedIn);
    void setError(const QString &error);

    core::ISignInService *m_signIn;
    SettingsStore *m_settings;
    AsyncGate m_gate;
    std::shared_ptr<core::TokenCredential> m_credential;
    // Raised by every refresh, sign-in and sign-out: a refresh whose number is no longer the
    // latest when its reads come back is stale.
    quint64 m_generation = 0;

    bool m_signedIn = false;
    // The sign-in under way, and the error line.
    OperationState m_state;
    QString m_accountText;
    QString m_initials;
    QString m_userName;
    QString m_tenantText;
    AsyncCommand *m_signInCommand;
    AsyncCommand *m_signOutCommand;
};

} // namespace vintrell::desktop
