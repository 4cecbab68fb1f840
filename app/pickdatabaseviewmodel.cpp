/*
 * Two coroutines do the work: ListAsync turns a server or account into rows, and PickAsync tests a
 * typed name or the selected row and publishes it. By-name work takes its target from ServerTarget
 * or a listed row, passes TakePassword before connecting and Confirm after success, with Failure
 * wording what went wrong. Both report through the same busy state, error line and status. Each
 * can outlive the object while it waits, so they check that it still exists before touching its
 * members again.
 */
#include "app/pickdatabaseviewmodel.h"

#include "app/plentorservices.h"
#include "desktop/ViewModels/accountviewmodel.h"
#include "desktop/errortext.h"
#include "desktop/idialogservice.h"
#include "sql/sqlerrors.h"
#include "sql/sqlservice.h"

#include <QtCore/QPointer>

namespace vintrell::app {

namespace {

const QString CertificateHint =
    QStringLiteral(" If the server is on your own network, tick Trust the server's certificate and try again.");
const QString TypeTheNameHint = QStringLiteral(" You can type the database's name instead.");

} // namespace

PickDatabaseViewModel::PickDatabaseViewModel(PlentorServices *services, QString title,
                                             std::optional<sql::SqlTarget> current, QObject *parent)
    : QObject(parent), m_services(services), m_title(std::move(title))
{
    // Busy and error live in m_state, so its signals are passed on for the properties of this
    // class; setError emits nothing itself.
    connect(&m_state, &desktop::OperationState::isBusyChanged, this, &PickDatabaseViewModel::isBusyChanged);
    connect(&m_state, &desktop::OperationState::errorChanged, this, &PickDatabaseViewModel::errorChanged);
    m_listCommand = new desktop::AsyncCommand([this](core::CancellationToken cancel) { return ListAsync(cancel); },
                                              {}, this);
    m_pickCommand = new desktop::AsyncCommand([this](core::CancellationToken cancel) { return PickAsync(cancel); },
                                              {}, this);
    if (!current)
        return;
    // The server first: its Azure rule may pick Entra, and the target's own sign-in then wins.
    setIsAzure(false);
    setServerName(current->Server());
    // All three are written, false ones too, because Windows starts out on and an Azure name has
    // just switched to Entra. For a SQL login on Azure the calls leave only useSqlLogin true.
    setUseEntra(current->SignIn() == sql::SqlSignIn::Entra);
    setUseSqlLogin(current->SignIn() == sql::SqlSignIn::SqlLogin);
    setUseWindows(current->SignIn() == sql::SqlSignIn::Windows);
    setUserName(current->UserName().value_or(QString()));
    setTrustServerCertificate(current->TrustServerCertificate());
}

void PickDatabaseViewModel::setIsAzure(bool value)
{
    if (m_isAzure == value)
        return;
    m_isAzure = value;
    emit isAzureChanged();
    // The lines said about the other mode (its sign-in, its list) no longer apply; a list that
    // still runs keeps its progress line until it ends.
    setError(QString());
    if (!isBusy())
        setStatus(QString());
}

void PickDatabaseViewModel::setServerName(const QString &value)
{
    if (m_serverName == value)
        return;
    m_serverName = value;
    // One way only: a later name off Azure does not bring Windows back, and a SQL login is left as
    // it is. The switch comes before the signal, so its listeners already see the new sign-in.
    if (m_useWindows && IsAzureServer(value))
        setUseEntra(true);
    emit serverNameChanged();
}

void PickDatabaseViewModel::setUseWindows(bool value)
{
    if (m_useWindows == value)
        return;
    // The others go off before this one goes on, so no listener sees two sign-ins at once. The
    // nested calls pass false and therefore do not call back. In between, or after a plain clear,
    // none is on.
    if (value) {
        setUseEntra(false);
        setUseSqlLogin(false);
    }
    m_useWindows = value;
    emit useWindowsChanged();
}

void PickDatabaseViewModel::setUseEntra(bool value)
{
    if (m_useEntra == value)
        return;
    if (value) {
        setUseWindows(false);
        setUseSqlLogin(false);
    }
    m_useEntra = value;
    emit useEntraChanged();
}

void PickDatabaseViewModel::setUseSqlLogin(bool value)
{
    if (m_useSqlLogin == value)
        return;
    if (value) {
        setUseWindows(false);
        setUseEntra(false);
    }
    m_useSqlLogin = value;
    emit useSqlLoginChanged();
}

void PickDatabaseViewModel::setUserName(const QString &value)
{
    if (m_userName == value)
        return;
    m_userName = value;
    emit userNameChanged();
}

void PickDatabaseViewModel::setPassword(const QString &value)
{
    if (m_password == value)
        return;
    m_password = value;
    emit passwordChanged();
}

void PickDatabaseViewModel::setRememberPassword(bool value)
{
    if (m_rememberPassword == value)
        return;
    m_rememberPassword = value;
    emit rememberPasswordChanged();
}

void PickDatabaseViewModel::setTrustServerCertificate(bool value)
{
    if (m_trustServerCertificate == value)
        return;
    m_trustServerCertificate = value;
    emit trustServerCertificateChanged();
}

void PickDatabaseViewModel::setDatabaseName(const QString &value)
{
    if (m_databaseName == value)
        return;
    m_databaseName = value;
    emit databaseNameChanged();
}

QQmlListProperty<DatabaseChoiceViewModel> PickDatabaseViewModel::choices()
{
    return {this, &m_choices};
}

void PickDatabaseViewModel::setSelectedChoice(DatabaseChoiceViewModel *choice)
{
    // A row that is not listed counts as no selection, which keeps m_selected from pointing at a
    // row that clearChoices has handed over for deletion.
    if (choice && !m_choices.contains(choice))
        choice = nullptr;
    if (m_selected == choice)
        return;
    m_selected = choice;
    emit selectedChoiceChanged();
}

int PickDatabaseViewModel::selectedIndex() const
{
    return m_selected ? int(m_choices.indexOf(m_selected)) : -1;
}

void PickDatabaseViewModel::select(int index)
{
    setSelectedChoice(index >= 0 && index < m_choices.size() ? m_choices.at(index) : nullptr);
}

void PickDatabaseViewModel::moveSelection(int step)
{
    if (m_choices.isEmpty())
        return;
    const int from = selectedIndex();
    // With three rows and row 1 selected, a step of 5 gives 6, cut to 2; with none selected, even
    // a step of -1 gives row 0. The clamp needs at least one row, hence the empty check above.
    const int to = from < 0 ? 0 : std::clamp(from + step, 0, int(m_choices.size()) - 1);
    select(to);
}

void PickDatabaseViewModel::clearChoices()
{
    // The selection goes first, while its row is still listed, so its listeners do not meet a
    // selected row that has left the list.
    setSelectedChoice(nullptr);
    if (m_choices.isEmpty())
        return;
    const QList<DatabaseChoiceViewModel *> old = std::exchange(m_choices, {});
    emit choicesChanged();
    // Later: the list's delegates may still hold the rows while the view catches up.
    for (DatabaseChoiceViewModel *choice : old)
        choice->deleteLater();
}

void PickDatabaseViewModel::setStatus(const QString &value)
{
    // Qt treats a null and an empty string as equal, so nullness is compared as well: null means
    // no status.
    if (m_status == value && m_status.isNull() == value.isNull())
        return;
    m_status = value;
    emit statusChanged();
}

void PickDatabaseViewModel::setError(const QString &value)
{
    m_state.setErrorText(value);
}

void PickDatabaseViewModel::setStoreNote(const QString &value)
{
    if (m_storeNote == value && m_storeNote.isNull() == value.isNull())
        return;
    m_storeNote = value;
    emit storeNoteChanged();
}

bool PickDatabaseViewModel::IsAzureServer(const QString &name)
{
    return sql::IsAzureSqlServer(name);
}

sql::SqlTarget PickDatabaseViewModel::ServerTarget(const QString &database) const
{
    const QString server = m_serverName.trimmed();
    const bool azure = IsAzureServer(server);
    // Entra is what remains when neither other branch applies, including when no sign-in is
    // ticked. Windows can be ticked after an Azure name was entered, which setServerName does not
    // see, so the rule is applied again here.
    sql::SqlSignIn signIn = sql::SqlSignIn::Entra;
    if (m_useSqlLogin)
        signIn = sql::SqlSignIn::SqlLogin;
    else if (m_useWindows && !azure)
        signIn = sql::SqlSignIn::Windows;
    std::optional<QString> user;
    if (m_useSqlLogin)
        user = m_userName.trimmed();
    return sql::SqlTarget(server, database, signIn, m_trustServerCertificate && !azure, user);
}

QString PickDatabaseViewModel::Failure(std::exception_ptr error, bool listing, const QString &server) const
{
    QString text = desktop::ErrorText::Short(error);
    if (m_isAzure)
        return text;
    // A hint follows as a sentence of its own; some system texts end without a full stop.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!'))
        && !text.endsWith(QLatin1Char('?')))
        text += QLatin1Char('.');
    // Never for an Azure SQL host, whose certificate is public and needs no trusting.
    if (!m_trustServerCertificate && sql::SqlErrors::MaySuggestTrust(server, error))
        return text + CertificateHint;
    if (listing)
        text += TypeTheNameHint;
    return text;
}

bool PickDatabaseViewModel::TakePassword(const sql::SqlTarget &target, std::optional<TypedPassword> &typed)
{
    // Cleared first, so that only a password typed for this call reaches Confirm; one already kept
    // leaves it empty and is not stored again.
    typed.reset();
    if (target.SignIn() != sql::SqlSignIn::SqlLogin)
        return true;
    const QString user = target.UserName().value_or(QString()).trimmed();
    if (user.isEmpty()) {
        setError(QStringLiteral("Type the SQL login's name."));
        return false;
    }
    const QString server = target.Server().trimmed();
    if (!m_password.isEmpty()) {
        // For this run only, under the target the work uses; the secure store is left alone
        // until the password has worked.
        m_services->Passwords()->Keep(server, user, m_password);
        typed = TypedPassword{server, user, m_password};
        return true;
    }
    // An empty field means the password kept earlier for this server and login is wanted.
    if (m_services->Passwords()->Get(server, user))
        return true;
    setError(QStringLiteral("Type the password."));
    return false;
}

std::optional<QString> PickDatabaseViewModel::Confirm(const std::optional<TypedPassword> &typed)
{
    if (!typed)
        return std::nullopt;
    // The strings captured by TakePassword are used, since the fields may have been edited during
    // the wait; the Remember tick is read now, so a change made meanwhile counts.
    return m_services->RememberPassword(typed->server, typed->user, typed->password, m_rememberPassword);
}

QCoro::Task<> PickDatabaseViewModel::ListAsync(core::CancellationToken cancel)
{
    QPointer<PickDatabaseViewModel> self(this);
    // A local copy, because it is used after the first wait, before the object's existence is
    // checked.
    PlentorServices *services = m_services;
    clearChoices();
    setError(QString());
    const bool azure = m_isAzure;
    if (azure && !services->Account()->isSignedIn()) {
        setError(QStringLiteral("Sign in first to list your Azure SQL databases."));
        co_return;
    }
    if (!azure && m_serverName.trimmed().isEmpty()) {
        setError(QStringLiteral("Type the server's name."));
        co_return;
    }
    // The server's own list of databases is read through master, which every SQL Server has. Built
    // before any wait, so later edits of the fields do not reach this run.
    const sql::SqlTarget listing = ServerTarget(QStringLiteral("master"));
    std::optional<TypedPassword> typed;
    if (!azure && !TakePassword(listing, typed))
        co_return;
    // The checks above return before Begin, so a refused start leaves no run open.
    const quint64 run = m_state.Begin();
    setStatus(azure ? QStringLiteral("Finding your Azure SQL databases...")
                    : QStringLiteral("Listing the databases on ") + listing.Server() + QStringLiteral("..."));
    std::exception_ptr failure;
    try {
        if (azure) {
            std::shared_ptr<sql::ISqlService> service = co_await services->GetSqlServiceAsync(true, cancel);
            const QList<sql::SqlDatabaseInfo> rows = co_await service->GetAzureDatabasesAsync(services->TenantId(),
                                                                                              cancel);
            if (!self)
                co_return;
            for (const sql::SqlDatabaseInfo &row : rows) {
                const QString detail = QStringList{row.Server, row.SubscriptionName, row.ResourceGroup,
                                                   row.ServiceObjective}
                                           .join(QStringLiteral(", "));
                // Account rows use Entra and do not trust the certificate, whatever the by-name
                // fields say. The view model is the parent, so rows left in the list go with it.
                m_choices.append(new DatabaseChoiceViewModel(
                    sql::SqlTarget(row.Server, row.Database, sql::SqlSignIn::Entra, false), detail, this));
                emit choicesChanged();
            }
        } else {
            const QList<sql::SqlTarget> targets{listing};
            std::shared_ptr<sql::ISqlService> service = co_await services->GetSqlServiceAsync(targets, cancel);
            const QStringList names = co_await service->GetServerDatabasesAsync(listing, cancel);
            if (!self)
                co_return;
            const QString detail = PlentorServices::Describe(listing);
            for (const QString &name : names) {
                // The row keeps the sign-in and certificate choice of this listing, so picking it
                // later ignores edits made to those fields since.
                m_choices.append(new DatabaseChoiceViewModel(listing.WithDatabase(name), detail, this));
                emit choicesChanged();
            }
        }
        setStatus(m_choices.isEmpty() ? QStringLiteral("No databases found.")
                                      : QStringLiteral("Found ") + QString::number(m_choices.size())
                                            + QStringLiteral(". Pick one."));
        // Its own line, so the next status cannot hide it.
        setStoreNote(Confirm(typed).value_or(QString()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // A cancelled list only loses its progress line; it is not reported as an error.
        setStatus(QString());
        if (!cancel.isCancellationRequested())
            setError(Failure(failure, true, listing.Server()));
    }
    m_state.End(run);
}

QCoro::Task<> PickDatabaseViewModel::PickAsync(core::CancellationToken cancel)
{
    QPointer<PickDatabaseViewModel> self(this);
    PlentorServices *services = m_services;
    const bool azure = m_isAzure;
    // A typed target needs both fields: a name without a server falls through to the selected row,
    // and in Azure mode the typed name is not looked at.
    std::optional<sql::SqlTarget> target;
    // A typed name wins over the list's selection.
    if (!azure && !m_serverName.trimmed().isEmpty() && !m_databaseName.trimmed().isEmpty())
        target = ServerTarget(m_databaseName.trimmed());
    else if (m_selected)
        target = m_selected->Target();
    if (!target) {
        setError(azure ? QStringLiteral("Pick a database.") : QStringLiteral("Pick a database, or type one's name."));
        co_return;
    }
    std::optional<TypedPassword> typed;
    if (!azure && !TakePassword(*target, typed))
        co_return;
    const quint64 run = m_state.Begin();
    setError(QString());
    setStatus(QStringLiteral("Testing ") + target->Database() + QStringLiteral(" on ") + target->Server()
              + QStringLiteral("..."));
    std::exception_ptr failure;
    try {
        const QList<sql::SqlTarget> targets{*target};
        std::shared_ptr<sql::ISqlService> service = co_await services->GetSqlServiceAsync(targets, cancel);
        co_await service->TestAsync(*target, cancel);
    } catch (...) {
        // C++ does not allow co_await in a handler, and the question below has to wait for an
        // answer.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Ended before the questions below, so the picker is not held busy by this run while a dialog
    // is open.
    m_state.End(run);
    setStatus(QString());
    // Checked before the result, so a test that succeeded despite the cancel is not accepted
    // either.
    if (cancel.isCancellationRequested())
        co_return;
    if (failure) {
        const QString sentence = Failure(failure, false, target->Server());
        // A typed password stays in memory for this run only, unless the server refused it.
        const bool useAnyway = co_await services->Dialogs()->ConfirmAsync(
            QStringLiteral("Vintrell could not reach ") + target->Database() + QStringLiteral(" on ")
                + target->Server() + QStringLiteral(". Use it anyway?"),
            sentence);
        if (!self)
            co_return;
        // Yes goes on to acceptance without Confirm, so the typed password is not passed to
        // RememberPassword.
        if (!useAnyway) {
            setError(sentence);
            co_return;
        }
    } else if (const std::optional<QString> note = Confirm(typed)) {
        // The window closes on acceptance, so the store's sentence is asked about here.
        setStoreNote(*note);
        const bool useAnyway = co_await services->Dialogs()->ConfirmAsync(
            QStringLiteral("Use ") + target->Database() + QStringLiteral(" without remembering the password?"), *note);
        if (!self || !useAnyway)
            co_return;
    }
    setPassword(QString());
    // The target is set before isDoneChanged, whose listeners may read Picked at once.
    m_picked = *target;
    m_done = true;
    emit isDoneChanged();
}

} // namespace vintrell::app
