#pragma once

// What the fill editor's tests share: a SQL service that serves a schema read beforehand, a
// window service that answers from a script, and an editor over the real service hub and
// saved-fills store on a temporary file.

#include "app/editor/fillchoicesviewmodel.h"
#include "app/editor/fillviewmodel.h"
#include "app/fillstore.h"
#include "app/iplentorwindows.h"
#include "app/plentorservices.h"
#include "core/invalidoperationerror.h"
#include "core/secretstore.h"
#include "sql/schemareader.h"
#include "sql/sqlpasswords.h"
#include "tests/sql/support/catalogfixture.h"
#include "tests/sql/support/syncwait.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <functional>
#include <memory>

namespace vintrell::testing {

/// The schema of a catalog fixture of the SQL module's tests, read through its fixture reader.
inline sql::DatabaseSchema fixtureSchema(const char *name)
{
    sql::testing::FixtureConnection connection(
        sql::testing::Fixture::load(QStringLiteral(SQL_DATA_DIR "/") + QString::fromLatin1(name)));
    return sql::testing::syncWait(sql::SchemaReader::ReadAsync(&connection, {}));
}

/// A schema of bare tables, each with one int column "Id", named as given.
inline sql::DatabaseSchema tablesSchema(const QStringList &fullNames)
{
    std::vector<sql::TableInfo> tables;
    for (const QString &fullName : fullNames) {
        sql::TableInfo::Fields table;
        table.Schema = fullName.section(u'.', 0, 0);
        table.Name = fullName.section(u'.', 1);
        table.Columns = sql::SchemaList<sql::ColumnInfo>(
            {sql::ColumnInfo(sql::ColumnInfo::Fields{.Name = QStringLiteral("Id"), .Type = QStringLiteral("int")})});
        tables.emplace_back(table);
    }
    sql::DatabaseSchema::Fields schema;
    schema.Database = QStringLiteral("Shop");
    schema.Tables = sql::SchemaList<sql::TableInfo>(std::move(tables));
    return sql::DatabaseSchema(schema);
}

/// A SQL service that only reads a schema: the one it is given, after `delayMs`.
class SchemaService : public sql::ISqlService
{
public:
    explicit SchemaService(std::shared_ptr<const sql::DatabaseSchema> schema) : m_schema(std::move(schema)) { }

    int delayMs = 0;
    int reads = 0;

    QCoro::Task<QList<sql::SqlDatabaseInfo>> GetAzureDatabasesAsync(std::optional<QString>, core::CancellationToken) override
    {
        throw core::InvalidOperationError(QStringLiteral("not served"));
    }
    QCoro::Task<QStringList> GetServerDatabasesAsync(sql::SqlTarget, core::CancellationToken) override
    {
        throw core::InvalidOperationError(QStringLiteral("not served"));
    }
    QCoro::Task<sql::SqlConnectionReport> TestAsync(sql::SqlTarget, core::CancellationToken) override
    {
        throw core::InvalidOperationError(QStringLiteral("not served"));
    }
    QCoro::Task<std::unique_ptr<tds::Connection>> OpenAsync(sql::SqlTarget, core::CancellationToken) override
    {
        throw core::InvalidOperationError(QStringLiteral("not served"));
    }
    QCoro::Task<sql::DatabaseSchema> ReadSchemaAsync(sql::SqlTarget, core::CancellationToken cancel) override
    {
        ++reads;
        const std::shared_ptr<const sql::DatabaseSchema> schema = m_schema;
        if (delayMs > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delayMs);
            co_await qCoro(&timer, &QTimer::timeout);
        }
        cancel.throwIfCancellationRequested();
        co_return *schema;
    }

    void Serve(sql::DatabaseSchema schema) { m_schema = std::make_shared<const sql::DatabaseSchema>(std::move(schema)); }

private:
    std::shared_ptr<const sql::DatabaseSchema> m_schema;
};

/// Answers every dialog and picker from what the test put here, and records what was asked.
class ScriptedWindows : public app::IPlentorWindows
{
public:
    /// The password answers, one per question, in order; none left answers "cancelled".
    QList<std::optional<app::SqlPasswordAnswer>> passwordAnswers;
    /// "server|user|reason" per question.
    QStringList passwordQuestions;
    std::optional<QString> scriptPath;
    QStringList suggestedScripts;
    std::optional<QString> csvPath;
    QStringList csvTitles;
    /// Answers the fill window; without it, the window is closed unanswered.
    std::function<void(app::FillChoicesViewModel *)> fillAnswer;
    int fillQuestions = 0;
    QStringList opened;

    /// The editor never picks a database: the picker closes without a pick.
    QCoro::Task<> ShowPickDatabaseAsync(app::PickDatabaseViewModel *) override { co_return; }
    QCoro::Task<std::optional<app::SqlPasswordAnswer>> AskPasswordAsync(QString server, QString user, QString reason) override
    {
        passwordQuestions << server + u'|' + user + u'|' + reason;
        co_return passwordAnswers.isEmpty() ? std::nullopt : passwordAnswers.takeFirst();
    }
    QCoro::Task<std::optional<QString>> PickSaveScriptAsync(QString suggestedName) override
    {
        suggestedScripts << suggestedName;
        co_return scriptPath;
    }
    QCoro::Task<> ShowFillAsync(QObject *choices) override
    {
        ++fillQuestions;
        if (fillAnswer)
            fillAnswer(qobject_cast<app::FillChoicesViewModel *>(choices));
        co_return;
    }
    QCoro::Task<std::optional<QString>> PickCsvAsync(QString title) override
    {
        csvTitles << title;
        co_return csvPath;
    }
    QCoro::Task<std::optional<QString>> PickProjectAsync() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> PickSaveProjectAsync(QString) override { co_return std::nullopt; }
    QCoro::Task<> OpenFileAsync(QString path) override
    {
        opened << path;
        co_return;
    }
};

/// The real service hub over a saved-fills store on a temporary file, the scripted windows and
/// a SQL-service factory the test chooses.
struct EditorServices
{
    explicit EditorServices(app::SqlServiceFactory factory)
        : store(dir.filePath(QStringLiteral("plentor-desktop.json"))),
          passwords(std::make_shared<sql::SqlPasswords>(std::make_shared<core::OsSecretStore>())),
          services(std::move(factory), nullptr, nullptr, nullptr, &store, nullptr, &windows, passwords)
    {
    }
    /// Serving one schema through a `SchemaService`.
    explicit EditorServices(std::shared_ptr<SchemaService> schemas)
        : EditorServices([schemas](std::shared_ptr<core::TokenCredential>) { return schemas; })
    {
    }

    /// The saved fills as the store file holds them now.
    QList<app::SavedFill> SavedFills() const { return app::FillStore(store.Path()).Fills(); }

    QTemporaryDir dir;
    app::FillStore store;
    ScriptedWindows windows;
    std::shared_ptr<sql::SqlPasswords> passwords;
    app::PlentorServices services;
};

/// A Windows sign-in target: no password is ever asked for it.
inline sql::SqlTarget windowsTarget()
{
    return sql::SqlTarget(QStringLiteral("sqlhost"), QStringLiteral("Shop"), sql::SqlSignIn::Windows);
}

/// Runs the editor's read command and waits until it has ended.
inline bool readNow(app::FillViewModel &editor, int timeoutMs = 10000)
{
    bool done = false;
    auto waiter = [&]() -> QCoro::Task<> {
        co_await editor.readCommand()->executeAsync();
        done = true;
    };
    auto task = waiter();
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done;
}

} // namespace vintrell::testing
