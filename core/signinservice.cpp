/*
 * Obtains Azure credentials and keeps a record file of who signed in through the browser. A
 * credential request either takes the command-line login or loads the record and builds a browser
 * credential from it, authenticating first when there is none. An explicit sign-in authenticates
 * without consulting the record. Both paths save the new record before returning, so later
 * requests and account queries find it. Signing out clears the token cache in the shared secret
 * store, then deletes the record.
 */
#include "core/signinservice.h"

#include "core/authenticationerrors.h"
#include "core/azureclicredential.h"
#include "core/diagnosticcredential.h"
#include "core/diagnosticlog.h"
#include "core/signinrequiredexception.h"
#include "core/storefile.h"
#include "core/tokencache.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace vintrell::core {

namespace {

const QString Area = QStringLiteral("SignIn");

// Raised for both read and save failures of the record file; the type name it reports is
// "IOException", not the class name.
class RecordFileError : public Error
{
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("IOException"); }
};

} // namespace

// A null store is replaced here, so m_store is never null when it reaches the token cache or a
// browser credential.
SignInService::SignInService(QString recordPath, bool allowInteractive, std::shared_ptr<ISecretStore> store,
                             AzureSettings settings)
    : m_recordPath(std::move(recordPath))
    , m_allowInteractive(allowInteractive)
    , m_store(store ? std::move(store) : std::make_shared<OsSecretStore>())
    , m_settings(std::move(settings))
{
}

QCoro::Task<std::shared_ptr<TokenCredential>> SignInService::GetCredentialAsync(bool useCommandLine,
                                                                                CancellationToken cancel)
{
    if (useCommandLine)
        co_return std::make_shared<DiagnosticCredential>(std::make_shared<AzureCliCredential>(m_settings),
                                                         QStringLiteral("az login"));
    const std::optional<AuthenticationRecord> record = co_await LoadRecordAsync(cancel);
    // Loading checks for cancellation only at its start, so check again before a browser could
    // open.
    cancel.throwIfCancellationRequested();
    if (!record && !m_allowInteractive) {
        DiagnosticLog::Write(Area, QStringLiteral("No remembered browser sign-in, so sign in is needed."));
        throw SignInRequiredException();
    }
    std::shared_ptr<InteractiveBrowserCredential> browser = CreateBrowserCredential(record);
    // With a record, nothing is authenticated here; the credential is handed out as built.
    if (!record)
        co_await AuthenticateAndSaveAsync(browser, cancel);
    co_return std::make_shared<DiagnosticCredential>(browser, QStringLiteral("the browser sign-in"));
}

QCoro::Task<SignInAccount> SignInService::SignInAsync(CancellationToken cancel)
{
    // No record is passed in, and m_allowInteractive does not block this path: the authentication
    // is requested explicitly. A successful sign-in replaces any earlier record.
    std::shared_ptr<InteractiveBrowserCredential> browser = CreateBrowserCredential(std::nullopt);
    DiagnosticLog::Write(Area, QStringLiteral("Opening the browser to sign in."));
    const AuthenticationRecord record = co_await AuthenticateAndSaveAsync(browser, cancel);
    DiagnosticLog::Write(Area, QStringLiteral("Signed in, in ")
                                   + (record.TenantId.trimmed().isEmpty()
                                          ? QStringLiteral("the home tenant")
                                          : QStringLiteral("tenant ") + record.TenantId)
                                   + QLatin1Char('.'));
    co_return ToAccount(record);
}

QCoro::Task<std::optional<SignInAccount>> SignInService::GetAccountAsync(CancellationToken cancel)
{
    const std::optional<AuthenticationRecord> record = co_await LoadRecordAsync(cancel);
    if (!record)
        co_return std::nullopt;
    co_return ToAccount(*record);
}

// The result speaks only of the record file: false when there was none or when deleting it failed,
// although the cache was cleared first in either case.
bool SignInService::SignOut()
{
    // The cached refresh tokens go too: a signed-out account leaves nothing that could sign
    // it in again silently.
    TokenCache(m_store, m_settings.tokenCacheName).Clear();
    if (!QFileInfo::exists(m_recordPath))
        return false;
    return QFile::remove(m_recordPath);
}

std::shared_ptr<InteractiveBrowserCredential>
SignInService::CreateBrowserCredential(std::optional<AuthenticationRecord> record) const
{
    InteractiveBrowserCredential::Options options;
    options.record = std::move(record);
    // Without permission to open the browser, a credential built from a record may not start an
    // interactive sign-in by itself.
    options.disableAutomaticAuthentication = !m_allowInteractive;
    options.settings = m_settings;
    return std::make_shared<InteractiveBrowserCredential>(std::move(options), m_store);
}

QCoro::Task<AuthenticationRecord>
SignInService::AuthenticateAndSaveAsync(std::shared_ptr<InteractiveBrowserCredential> credential,
                                        CancellationToken cancel) const
{
    std::exception_ptr failure;
    std::optional<AuthenticationRecord> record;
    try {
        record = co_await credential->AuthenticateAsync(m_settings.ManagementScope(), cancel);
    } catch (const AuthenticationFailedException &) {
        failure = std::current_exception();
    }
    // A secure store problem anywhere in the failure's chain is reported as such, with the
    // original kept as inner failure; other failures are rethrown unchanged.
    if (failure) {
        if (IsSecureStoreFailure(failure))
            throw SecureStoreUnavailableException(failure);
        std::rethrow_exception(failure);
    }
    // A failed save fails the whole sign-in, even though authentication succeeded.
    co_await SaveRecordAsync(*record, cancel);
    co_return *record;
}

// Walks the chain of inner failures. For an authentication failure wrapping a persistence failure,
// the first pass steps inward and the second returns true; a chain that ends without one gives
// false.
bool SignInService::IsSecureStoreFailure(std::exception_ptr failure)
{
    while (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const TokenCachePersistenceException &) {
            return true;
        } catch (const std::exception &error) {
            failure = innerOf(error);
        } catch (...) {
            return false;
        }
    }
    return false;
}

QCoro::Task<std::optional<AuthenticationRecord>> SignInService::LoadRecordAsync(CancellationToken cancel) const
{
    cancel.throwIfCancellationRequested();
    if (!QFileInfo::exists(m_recordPath))
        co_return std::nullopt;
    QFile file(m_recordPath);
    if (!file.open(QIODevice::ReadOnly))
        throw RecordFileError(QStringLiteral("The remembered sign-in could not be read: ") + file.errorString());
    const QByteArray content = file.readAll();
    // readAll returns whatever it got before an error, so this check keeps a partial record from
    // being parsed.
    if (file.error() != QFileDevice::NoError)
        throw RecordFileError(QStringLiteral("The remembered sign-in could not be read: ") + file.errorString());
    co_return AuthenticationRecord::Deserialize(content);
}

QCoro::Task<> SignInService::SaveRecordAsync(AuthenticationRecord record, CancellationToken cancel) const
{
    // Last point at which cancellation stops the save; once writing starts, it runs to its end.
    cancel.throwIfCancellationRequested();
    // Written whole, so a crash in the middle leaves the old record or the new one; the folder
    // and the file are the user's alone whatever the umask, since a first sign-in may be what
    // creates the app-data folder.
    try {
        StoreFile::WritePrivate(m_recordPath, record.Serialize());
    } catch (const StoreFileError &error) {
        throw RecordFileError(QStringLiteral("The remembered sign-in could not be saved: ") + error.message());
    }
    co_return;
}

SignInAccount SignInService::ToAccount(const AuthenticationRecord &record)
{
    return SignInAccount{record.Username, record.TenantId};
}

} // namespace vintrell::core
