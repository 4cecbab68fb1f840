#pragma once

#include "core/authenticationrecord.h"
#include "core/azuresettings.h"
#include "core/interactivebrowsercredential.h"
#include "core/isigninservice.h"
#include "core/secretstore.h"

namespace vintrell::core {

/// Signs the user in with Entra through the browser (remembering the account in the record
/// file and the tokens in the OS secret store) or hands out the Azure command-line login.
/// Every credential is wrapped in a `DiagnosticCredential`. Holds no mutable state.
class SignInService : public ISignInService
{
public:
    /// `recordPath`: the remembered account's file ("account.json" in the app-data folder).
    /// `allowInteractive`: whether a credential request may open the browser by itself.
    /// `store`: where the token cache lives (null: the OS secret store).
    SignInService(QString recordPath, bool allowInteractive, std::shared_ptr<ISecretStore> store = nullptr,
                  AzureSettings settings = {});

    QCoro::Task<std::shared_ptr<TokenCredential>> GetCredentialAsync(bool useCommandLine,
                                                                     CancellationToken cancel) override;
    QCoro::Task<SignInAccount> SignInAsync(CancellationToken cancel) override;
    QCoro::Task<std::optional<SignInAccount>> GetAccountAsync(CancellationToken cancel) override;
    bool SignOut() override;

private:
    std::shared_ptr<InteractiveBrowserCredential> CreateBrowserCredential(std::optional<AuthenticationRecord> record) const;
    QCoro::Task<AuthenticationRecord> AuthenticateAndSaveAsync(std::shared_ptr<InteractiveBrowserCredential> credential,
                                                               CancellationToken cancel) const;
    static bool IsSecureStoreFailure(std::exception_ptr failure);
    QCoro::Task<std::optional<AuthenticationRecord>> LoadRecordAsync(CancellationToken cancel) const;
    QCoro::Task<> SaveRecordAsync(AuthenticationRecord record, CancellationToken cancel) const;
    static SignInAccount ToAccount(const AuthenticationRecord &record);

    const QString m_recordPath;
    const bool m_allowInteractive;
    const std::shared_ptr<ISecretStore> m_store;
    const AzureSettings m_settings;
};

} // namespace vintrell::core
