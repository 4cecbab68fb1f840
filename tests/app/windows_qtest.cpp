#include "app/application.h"
#include "app/passwordviewmodel.h"
#include "app/passwordwindow.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtQml/QQmlExtensionPlugin>
#include <QtTest/QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

// Every window of the application, rendered offscreen in the light and the dark variant; any
// QML warning fails. scripts/screenshots.sh runs this with SCREENSHOT_DIR set.
class AppWindowsTest : public QObject
{
    Q_OBJECT

private slots:
    void renders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<int>("width");
        QTest::newRow("password") << QStringLiteral("password") << vintrell::app::PasswordWindow::Url() << 460;
        QTest::newRow("password-reason") << QStringLiteral("password-reason") << vintrell::app::PasswordWindow::Url()
                                         << 460;
    }

    void renders()
    {
        QFETCH(QString, name);
        QFETCH(QUrl, url);
        QFETCH(int, width);
        std::unique_ptr<QObject> model = fixture(name);
        const vintrell::testing::DialogRender render = vintrell::testing::RenderDialog(url, model.get(), name, width);
        QVERIFY2(render.problems.isEmpty(), qPrintable(render.problems.join(QLatin1Char('\n'))));
        QVERIFY2(render.messages.isEmpty(), qPrintable(render.messages.join(QLatin1Char('\n'))));
    }

private:
    // The view model of a dialog, or none for a window that needs none.
    static std::unique_ptr<QObject> fixture(const QString &name)
    {
        if (name.startsWith(u"password"))
            return std::make_unique<vintrell::app::PasswordViewModel>(
                QStringLiteral("sql-prod.example.com"), QStringLiteral("report_reader"),
                name == u"password-reason" ? QStringLiteral("SQL Server refused the password. Type it again.") : QString());
        return nullptr;
    }
};

QTEST_MAIN(AppWindowsTest)
#include "windows_qtest.moc"
