#pragma once

#include "app/databasechoiceviewmodel.h"
#include "core/cancellation.h"
#include "desktop/asynccommand.h"
#include "desktop/operationstate.h"
#include "sql/sqltarget.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/QQmlListProperty>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace vintrell::app {

class PlentorServices;

/// The database picker: lists the Azure SQL databases of the signed-in account, or the databases
/// of a server reached by name with Windows sign-in, Entra or a SQL login, tests the chosen one
/// and accepts it (`Picked`, `IsDone`). A typed password is tried for this run only and reaches
/// the secure store (with Remember) only after a list or a test with it has succeeded. The
/// selection moves only on the user's click or key, never because a list arrived. UI thread only.
class PickDatabaseViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool isAzure READ isAzure WRITE setIsAzure NOTIFY isAzureChanged)
    Q_PROPERTY(QString serverName READ serverName WRITE setServerName NOTIFY serverNameChanged)
    Q_PROPERTY(bool useWindows READ useWindows WRITE setUseWindows NOTIFY useWindowsChanged)
    Q_PROPERTY(bool useEntra READ useEntra WRITE setUseEntra NOTIFY useEntraChanged)
    Q_PROPERTY(bool useSqlLogin READ useSqlLogin WRITE setUseSqlLogin NOTIFY useSqlLoginChanged)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool rememberPassword READ rememberPassword WRITE setRememberPassword NOTIFY rememberPasswordChanged)
    Q_PROPERTY(bool trustServerCertificate READ trustServerCertificate WRITE setTrustServerCertificate NOTIFY
                   trustServerCertificateChanged)
    Q_PROPERTY(QString databaseName READ databaseName WRITE setDatabaseName NOTIFY databaseNameChanged)
    Q_PROPERTY(QQmlListProperty<vintrell::app::DatabaseChoiceViewModel> choices READ choices NOTIFY choicesChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedChoiceChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString storeNote READ storeNote NOTIFY storeNoteChanged)
    Q_PROPERTY(bool isDone READ isDone NOTIFY isDoneChanged)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *listCommand READ listCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *listCancelCommand READ listCancelCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *pickCommand READ pickCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *pickCancelCommand READ pickCancelCommand CONSTANT)

public:
    /// A new fill starts in "Azure SQL" mode; with `current`, the picker starts from that target
    /// in "SQL Server by name" mode. `services` must outlive the view model.
    PickDatabaseViewModel(PlentorServices *services, QString title, std::optional<sql::SqlTarget> current,
                          QObject *parent = nullptr);

    QString title() const { return m_title; }
    bool isAzure() const { return m_isAzure; }
    void setIsAzure(bool value);
    QString serverName() const { return m_serverName; }
    /// An Azure SQL server name turns Windows sign-in into Entra.
    void setServerName(const QString &value);
    bool useWindows() const { return m_useWindows; }
    bool useEntra() const { return m_useEntra; }
    bool useSqlLogin() const { return m_useSqlLogin; }
    /// Choosing one sign-in clears the other two; clearing one changes nothing else.
    void setUseWindows(bool value);
    void setUseEntra(bool value);
    void setUseSqlLogin(bool value);
    QString userName() const { return m_userName; }
    void setUserName(const QString &value);
    QString password() const { return m_password; }
    void setPassword(const QString &value);
    bool rememberPassword() const { return m_rememberPassword; }
    void setRememberPassword(bool value);
    bool trustServerCertificate() const { return m_trustServerCertificate; }
    void setTrustServerCertificate(bool value);
    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &value);

    /// The listed rows as the view walks them.
    QQmlListProperty<DatabaseChoiceViewModel> choices();
    const QList<DatabaseChoiceViewModel *> &Choices() const { return m_choices; }
    DatabaseChoiceViewModel *SelectedChoice() const { return m_selected; }
    /// Selects a listed row (null clears the selection).
    void setSelectedChoice(DatabaseChoiceViewModel *choice);
    /// The row of the selection, or -1.
    int selectedIndex() const;
    /// The user's click on a row (-1 or out of range clears the selection).
    Q_INVOKABLE void select(int index);
    /// The user's Up or Down key in the list: the selection moves by `step`, from the first row
    /// when nothing is selected, and stays within the rows.
    Q_INVOKABLE void moveSelection(int step);

    bool isBusy() const { return m_state.isBusy(); }
    /// Null when none.
    QString status() const { return m_status; }
    /// Null when none.
    QString error() const { return m_state.errorText(); }
    /// The secure store's sentence when it would not remember a password; null when none.
    QString storeNote() const { return m_storeNote; }
    bool isDone() const { return m_done; }
    /// The accepted target, set together with `isDone`; none until then.
    const std::optional<sql::SqlTarget> &Picked() const { return m_picked; }

    desktop::AsyncCommand *listCommand() const { return m_listCommand; }
    desktop::Command *listCancelCommand() const { return m_listCommand->cancelCommand(); }
    desktop::AsyncCommand *pickCommand() const { return m_pickCommand; }
    desktop::Command *pickCancelCommand() const { return m_pickCommand->cancelCommand(); }

    /// Lists databases into the choices (behind `listCommand`).
    QCoro::Task<> ListAsync(core::CancellationToken cancel);
    /// Tests and accepts a target (behind `pickCommand`).
    QCoro::Task<> PickAsync(core::CancellationToken cancel);

    /// Whether a server name as typed is on an Azure SQL endpoint (`sql::IsAzureSqlServer`).
    static bool IsAzureServer(const QString &name);
    /// The target the server fields describe, for `database`.
    sql::SqlTarget ServerTarget(const QString &database) const;
    /// The sentence for a failure: the short text, then the certificate hint or, when listing by
    /// server name, the type-the-name hint.
    QString Failure(std::exception_ptr error, bool listing, const QString &server) const;

signals:
    void isAzureChanged();
    void serverNameChanged();
    void useWindowsChanged();
    void useEntraChanged();
    void useSqlLoginChanged();
    void userNameChanged();
    void passwordChanged();
    void rememberPasswordChanged();
    void trustServerCertificateChanged();
    void databaseNameChanged();
    void choicesChanged();
    void selectedChoiceChanged();
    void isBusyChanged();
    void statusChanged();
    void errorChanged();
    void storeNoteChanged();
    void isDoneChanged();

private:
    // A typed password tried for `target`: kept in memory until the work with it succeeds.
    struct TypedPassword
    {
        QString server;
        QString user;
        QString password;
    };

    /// Checks the login of a SQL-login target and keeps a typed password for it in memory only;
    /// false (with `error`) when the work cannot go on.
    bool TakePassword(const sql::SqlTarget &target, std::optional<TypedPassword> &typed);
    /// After a list or test with it succeeded: remembers a typed password as Remember says; the
    /// secure store's sentence when it refused, else none.
    std::optional<QString> Confirm(const std::optional<TypedPassword> &typed);

    void clearChoices();
    void setStatus(const QString &value);
    void setError(const QString &value);
    void setStoreNote(const QString &value);

    PlentorServices *m_services;
    QString m_title;
    bool m_isAzure = true;
    QString m_serverName;
    bool m_useWindows = true;
    bool m_useEntra = false;
    bool m_useSqlLogin = false;
    QString m_userName;
    QString m_password;
    bool m_rememberPassword = false;
    bool m_trustServerCertificate = false;
    QString m_databaseName;
    QList<DatabaseChoiceViewModel *> m_choices;
    DatabaseChoiceViewModel *m_selected = nullptr;
    // The lists and tests under way, and the error line.
    desktop::OperationState m_state;
    QString m_status;
    QString m_storeNote;
    bool m_done = false;
    std::optional<sql::SqlTarget> m_picked;
    desktop::AsyncCommand *m_listCommand;
    desktop::AsyncCommand *m_pickCommand;
};

} // namespace vintrell::app
