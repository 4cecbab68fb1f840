// The main view model's flows through the real database picker and its window, over the service
// hub's real parts and the TDS test server (tests/app/support/hubfixture.h).
#include "app/editor/filltableviewmodel.h"
#include "app/editor/fillviewmodel.h"
#include "app/fillstore.h"
#include "app/mainviewmodel.h"
#include "app/pickdatabaseviewmodel.h"
#include "assistant/assistantservice.h"
#include "core/secretstore.h"
#include "desktop/taskstarter.h"
#include "desktop/windowregistry.h"
#include "tests/app/support/hubfixture.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell;
using app::FillStore;
using app::MainViewModel;
using app::PickDatabaseViewModel;
using app::SavedFill;
using desktop::WindowRegistry;
using engine::FillOptions;
using engine::NameMap;
using engine::TableSettings;
using json = nlohmann::ordered_json;
using sql::SqlSignIn;
using sql::SqlTarget;
using testing::HubFixture;

namespace {

const QString TestStatement = QStringLiteral(
    "SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)), CAST(SERVERPROPERTY('Edition') AS "
    "nvarchar(128)), SUSER_SNAME(), DB_NAME()");

FillOptions options(qint32 seed)
{
    return FillOptions().with([&](auto &fields) {
        fields.Seed = seed;
        fields.Tables = NameMap<TableSettings>({{QStringLiteral("dbo.Customer"), TableSettings()}});
    });
}

} // namespace

class MainViewModelFlowsTest : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    QQuickWindow *m_main = nullptr;
    std::unique_ptr<HubFixture> f;
    std::unique_ptr<FillStore> m_store;
    std::unique_ptr<assistant::AssistantService> m_assistant;
    std::unique_ptr<app::PlentorServices> m_hub;
    std::unique_ptr<MainViewModel> m_model;

    QString storePath() const { return f->dir.filePath(QStringLiteral("plentor-desktop.json")); }

    void open(const QList<SavedFill> &fills)
    {
        m_model.reset();
        m_hub.reset();
        FillStore(storePath()).Write(fills);
        m_store = std::make_unique<FillStore>(storePath());
        m_hub = std::make_unique<app::PlentorServices>(f->hub->SqlFactory(), f->account.get(), m_assistant.get(),
                                                       f->settings.get(), m_store.get(), f->dialogs.get(),
                                                       f->windows.get(), f->passwords);
        m_model = std::make_unique<MainViewModel>(m_hub.get());
    }

    // Runs a command; `done` turns true when it has ended.
    std::shared_ptr<bool> start(desktop::AsyncCommand *command)
    {
        auto done = std::make_shared<bool>(false);
        desktop::TaskStarter::StartUi([](desktop::AsyncCommand *c, std::shared_ptr<bool> d) -> QCoro::Task<> {
            co_await c->executeAsync();
            *d = true;
        }(command, done));
        return done;
    }

    // The picker window with this title, and the view model it shows.
    PickDatabaseViewModel *picker(const QString &title, QQuickWindow **window)
    {
        *window = testing::WaitForDialog(title);
        return *window ? qobject_cast<PickDatabaseViewModel *>((*window)->property("model").value<QObject *>()) : nullptr;
    }

    // Fills the picker with the test server's SQL login and the database "Sales", and picks.
    void pickSales(PickDatabaseViewModel *model, QQuickWindow *window)
    {
        model->setIsAzure(false);
        model->setServerName(f->address);
        model->setUseSqlLogin(true);
        model->setUserName(f->user);
        model->setPassword(f->password);
        model->setDatabaseName(QStringLiteral("Sales"));
        QVERIFY(testing::Click(window, QStringLiteral("PickButton")));
    }

private slots:
    void initTestCase()
    {
        m_engine = new QQmlEngine(this);
        testing::PrepareEngine(*m_engine);
        m_main = new QQuickWindow();
        m_main->resize(1000, 900);
        m_main->show();
        WindowRegistry::instance()->setMainWindow(m_main);
        QVERIFY(QTest::qWaitForWindowExposed(m_main, 5000));
        f = std::make_unique<HubFixture>(m_engine);
    }

    void init()
    {
        f->Renew();
        const json empty = json{{"name", ""}, {"type", "nvarchar(128)"}};
        json fixture = f->server->fixture();
        fixture["queries"] = json::array(
            {{{"text", TestStatement.toStdString()},
              {"results", json::array({{{"columns", json::array({empty, empty, empty, empty})},
                                        {"rows", json::array({json::array({"16.0", "Developer", f->user.toStdString(),
                                                                           "Sales"})})}}})}}});
        f->server->setFixture(fixture);
        m_assistant = std::make_unique<assistant::AssistantService>(
            assistant::AssistantSettingsStore(f->dir.filePath(QStringLiteral("assistant.json"))),
            assistant::AssistantSecrets(std::make_shared<core::OsSecretStore>(f->secretFolder)));
    }

    void cleanup()
    {
        // A read the flow started ends before its editor and the hub go.
        if (m_model && m_model->Current())
            QTRY_VERIFY_WITH_TIMEOUT(!m_model->Current()->isBusy(), 10000);
        m_model.reset();
        m_hub.reset();
        m_store.reset();
        m_assistant.reset();
        QFile::remove(storePath());
        QTRY_COMPARE_WITH_TIMEOUT(WindowRegistry::instance()->lastOpen(), m_main, 5000);
    }

    void cleanupTestCase()
    {
        f.reset();
        delete m_main;
    }

    void newFillPicksAndSelects()
    {
        // The same database under Windows sign-in: the picked SQL login takes its place, the
        // options stay.
        open({SavedFill(SqlTarget(f->address, QStringLiteral("Sales"), SqlSignIn::Windows), options(7))});
        QCOMPARE(m_model->Selected(), nullptr);
        const auto done = start(m_model->NewFillCommand());
        QQuickWindow *window = nullptr;
        PickDatabaseViewModel *model = picker(QStringLiteral("The database to fill with test data"), &window);
        QVERIFY(model);
        QVERIFY(model->isAzure());
        pickSales(model, window);
        QTRY_VERIFY_WITH_TIMEOUT(*done, 10000);
        QCOMPARE(m_model->Fills()->count(), 1);
        QVERIFY(m_model->Selected());
        QCOMPARE(m_model->Selected()->Saved().Target(), f->Login(QStringLiteral("Sales")));
        QCOMPARE(m_model->Selected()->Saved().Options().Seed(), 7);
        QCOMPARE(FillStore(storePath()).Fills().constFirst().Target(), f->Login(QStringLiteral("Sales")));
    }

    void changeDatabaseStartsFromTheSelectedTarget()
    {
        const SqlTarget old(QStringLiteral("elsewhere"), QStringLiteral("Alpha"), SqlSignIn::Windows);
        open({SavedFill(old, options(3))});
        QVERIFY(!m_model->ChangeDatabaseCommand()->canRun());
        m_model->SetSelected(m_model->Fills()->At(0));
        QVERIFY(m_model->ChangeDatabaseCommand()->canRun());
        const QByteArray before = [&] {
            QFile file(storePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        // Closing the picker changes nothing.
        auto done = start(m_model->ChangeDatabaseCommand());
        QQuickWindow *window = nullptr;
        PickDatabaseViewModel *model = picker(QStringLiteral("The database to fill, in place of Alpha"), &window);
        QVERIFY(model);
        QVERIFY(!model->isAzure());
        QCOMPARE(model->serverName(), QStringLiteral("elsewhere"));
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(*done, 10000);
        QFile file(storePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QCOMPARE(m_model->Selected()->Saved().Target(), old);

        // Another server: the old entry goes, its options move to the new one.
        done = start(m_model->ChangeDatabaseCommand());
        model = picker(QStringLiteral("The database to fill, in place of Alpha"), &window);
        QVERIFY(model);
        pickSales(model, window);
        QTRY_VERIFY_WITH_TIMEOUT(*done, 10000);
        QCOMPARE(m_model->Fills()->count(), 1);
        QCOMPARE(m_model->Selected()->Saved().Target(), f->Login(QStringLiteral("Sales")));
        QCOMPARE(m_model->Selected()->Saved().Options().Seed(), 3);
    }
};

QTEST_MAIN(MainViewModelFlowsTest)
#include "mainviewmodelflows_qtest.moc"
