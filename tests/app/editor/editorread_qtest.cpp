// The editor's read end to end: the real service hub and SQL service, our TDS client and the
// TDS test server serving the catalog fixtures, with a SQL login whose password the scripted
// window service withholds, gives, or gets wrong first.

#include "app/editor/filltableviewmodel.h"
#include "app/editor/fillviewmodel.h"
#include "sql/sqlservice.h"
#include "tests/app/editor/editortesting.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <nlohmann/json.hpp>

using namespace vintrell;
using namespace vintrell::app;

namespace {

nlohmann::ordered_json catalog(const char *name, int delayMs = 0)
{
    QFile file(QStringLiteral(SQL_DATA_DIR "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("fixture missing");
    nlohmann::ordered_json fixture = nlohmann::ordered_json::parse(file.readAll().toStdString());
    if (delayMs > 0) {
        for (auto &query : fixture["queries"])
            query["delayMs"] = delayMs;
    }
    return fixture;
}

QString fresh()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The server, the hub over a real SQL service that trusts the test CA, and a SQL-login target.
struct OverTds
{
    explicit OverTds(nlohmann::ordered_json fixture)
        : server(std::move(fixture)),
          hub([this](std::shared_ptr<core::TokenCredential> credential) -> std::shared_ptr<sql::ISqlService> {
              sql::SqlServiceSettings settings;
              settings.trustedCaPem = tds::testing::certificates().caPem;
              return std::make_shared<sql::SqlService>(std::move(credential), hub.passwords, settings);
          }),
          target(QStringLiteral("localhost,%1").arg(server.server->port()), QStringLiteral("Sales"),
                 sql::SqlSignIn::SqlLogin, false, server.user)
    {
    }
    ~OverTds() { hub.passwords->Forget(target.Server(), server.user); }

    SqlPasswordAnswer right() const { return SqlPasswordAnswer{server.password, false}; }
    QString refusal() const
    {
        return QStringLiteral("SQL Server refused the password for ") + server.user + QStringLiteral(" on ")
               + target.Server() + QStringLiteral(". Enter it again.");
    }
    QString question(const QString &reason) const { return target.Server() + u'|' + server.user + u'|' + reason; }

    tds::testing::ServerUnderTest server;
    vintrell::testing::EditorServices hub;
    sql::SqlTarget target;
};

} // namespace

class EditorReadTest : public QObject
{
    Q_OBJECT

private slots:
    void passwordsBeforeTheRead_data()
    {
        QTest::addColumn<QString>("answers");
        QTest::addColumn<int>("tables");
        QTest::addColumn<QString>("error");
        QTest::newRow("withheld") << "none" << 0 << "No password was given, so the database was not read.";
        QTest::newRow("given") << "right" << 10 << "";
        QTest::newRow("wrong, then given") << "wrong right" << 10 << "";
        QTest::newRow("wrong, then withheld") << "wrong none" << 0 << "No password was given, so the database was not read.";
        QTest::newRow("wrong twice") << "wrong wrong" << 0 << "refused";
    }

    void passwordsBeforeTheRead()
    {
        QFETCH(QString, answers);
        QFETCH(int, tables);
        QFETCH(QString, error);
        OverTds t(catalog("catalog-onprem.json"));
        for (const QString &answer : answers.split(u' ')) {
            if (answer == u"right")
                t.hub.windows.passwordAnswers << t.right();
            else if (answer == u"wrong")
                t.hub.windows.passwordAnswers << SqlPasswordAnswer{fresh(), false};
            else
                t.hub.windows.passwordAnswers << std::nullopt;
        }
        FillViewModel editor(&t.hub.services, SavedFill(t.target));
        QStringList progress;
        connect(editor.runs(), &FillRunsViewModel::progressChanged, [&] { progress << editor.runs()->progressText(); });
        QVERIFY(vintrell::testing::readNow(editor));
        QCOMPARE(editor.tables().size(), tables);
        QCOMPARE(editor.runs()->errorText(), error == u"refused" ? t.refusal() : error);
        QVERIFY(!editor.isBusy());
        QVERIFY(!editor.runs()->progress());
        // The second question carries SQL Server's refusal as its reason.
        QStringList expected{t.question(QString())};
        if (answers.startsWith(QStringLiteral("wrong")))
            expected << t.question(t.refusal());
        QCOMPARE(t.hub.windows.passwordQuestions, expected);
        if (tables > 0) {
            QVERIFY(progress.contains(QStringLiteral("Reading Sales")));
            QVERIFY(editor.Plan().has_value());
            QCOMPARE(editor.summaryText(), QStringLiteral("Tick the tables to fill."));
        }
    }

    void aKnownPasswordIsNotAskedFor()
    {
        OverTds t(catalog("catalog-onprem.json"));
        t.hub.passwords->Set(t.target.Server(), t.server.user, t.server.password, false);
        FillViewModel editor(&t.hub.services, SavedFill(t.target));
        QVERIFY(vintrell::testing::readNow(editor));
        QCOMPARE(editor.tables().size(), 10);
        QVERIFY(t.hub.windows.passwordQuestions.isEmpty());
    }

    void aFailedReadKeepsTheLastOne()
    {
        OverTds t(catalog("catalog-onprem.json"));
        t.hub.windows.passwordAnswers << t.right();
        FillViewModel editor(&t.hub.services, SavedFill(t.target));
        QVERIFY(vintrell::testing::readNow(editor));
        const QList<FillTableViewModel *> rows = editor.tables();
        editor.runs()->setMessage(QStringLiteral("kept"));
        t.server.server->setFixture(catalog("catalog-server-error.json"));
        QVERIFY(vintrell::testing::readNow(editor));
        QVERIFY(!editor.runs()->errorText().isEmpty());
        QCOMPARE(editor.tables(), rows);
        QVERIFY(editor.Plan().has_value());
        // A read touches neither the message nor anything but the error line.
        QCOMPARE(editor.runs()->messageText(), QStringLiteral("kept"));
        t.server.server->setFixture(catalog("catalog-onprem.json"));
        QVERIFY(vintrell::testing::readNow(editor));
        QVERIFY(!editor.error());
    }

    void cancellingTheRead()
    {
        OverTds t(catalog("catalog-onprem.json", 3000));
        t.hub.passwords->Set(t.target.Server(), t.server.user, t.server.password, false);
        FillViewModel editor(&t.hub.services, SavedFill(t.target));
        editor.readCommand()->execute();
        QTRY_COMPARE_WITH_TIMEOUT(editor.runs()->progressText(), QStringLiteral("Reading Sales"), 10000);
        QVERIFY(editor.isBusy());
        QVERIFY(editor.readCancelCommand()->canRun());
        editor.readCancelCommand()->execute();
        QTRY_VERIFY_WITH_TIMEOUT(!editor.isBusy(), 10000);
        QCOMPARE(editor.runs()->messageText(), QStringLiteral("Cancelled. The database was not read."));
        QVERIFY(!editor.error());
        QVERIFY(!editor.Schema());
        QVERIFY(!editor.runs()->progress());
    }

    // A read overtaken by a new one (the frame's "Read again") changes nothing when it ends: the
    // editor stays busy, says nothing of the cancel, and shows the newer read.
    void anOvertakenReadChangesNothingWhenItEnds()
    {
        OverTds t(catalog("catalog-onprem.json", 800));
        t.hub.passwords->Set(t.target.Server(), t.server.user, t.server.password, false);
        FillViewModel editor(&t.hub.services, SavedFill(t.target));
        QList<bool> busy;
        QStringList progress;
        connect(editor.runs(), &FillRunsViewModel::isBusyChanged, [&] { busy << editor.isBusy(); });
        connect(editor.runs(), &FillRunsViewModel::progressChanged, [&] { progress << editor.runs()->progressText(); });
        editor.readCommand()->execute();
        QTRY_COMPARE_WITH_TIMEOUT(editor.runs()->progressText(), QStringLiteral("Reading Sales"), 10000);
        QVERIFY(editor.readCommand()->canRun());
        editor.readCommand()->execute();
        // Long after the first read has given up, the second still runs.
        QTest::qWait(400);
        QVERIFY(editor.isBusy());
        QVERIFY(!editor.message());
        QCOMPARE(editor.runs()->progressText(), QStringLiteral("Reading Sales"));
        QVERIFY(!editor.Schema());
        QTRY_VERIFY_WITH_TIMEOUT(!editor.isBusy(), 10000);
        QCOMPARE(editor.tables().size(), 10);
        QVERIFY(!editor.message());
        QVERIFY(!editor.error());
        QCOMPARE(busy, (QList<bool>{true, false}));
        QCOMPARE(progress.last(), QString());
        QVERIFY(!progress.mid(0, progress.size() - 1).contains(QString()));
    }

    // The frame drops editors while they read: first after cancelling the read, as it does for
    // a busy editor, then without. Nothing touches the editor afterwards (ASan would say so),
    // and each read's connection is closed.
    void anEditorDroppedWhileItReads_data()
    {
        QTest::addColumn<bool>("cancelFirst");
        QTest::newRow("cancelled, then dropped") << true;
        QTest::newRow("dropped") << false;
    }

    void anEditorDroppedWhileItReads()
    {
        QFETCH(bool, cancelFirst);
        OverTds t(catalog("catalog-onprem.json", 500));
        t.hub.passwords->Set(t.target.Server(), t.server.user, t.server.password, false);
        auto editor = std::make_unique<FillViewModel>(&t.hub.services, SavedFill(t.target));
        editor->readCommand()->execute();
        // The catalog batch is on its way: the server holds it for half a second.
        QTRY_VERIFY_WITH_TIMEOUT(t.server.server->requests().size() >= 3, 10000);
        QVERIFY(editor->isBusy());
        if (cancelFirst)
            editor->readCancelCommand()->execute();
        editor.reset();
        QTRY_COMPARE_WITH_TIMEOUT(t.server.server->openConnections(), 0, 15000);
        QTest::qWait(50);
    }
};

QTEST_MAIN(EditorReadTest)
#include "editorread_qtest.moc"
