/*
 * Loads the main window into a fresh QML engine, checks its title, waits until it is exposed, then
 * closes it and waits until it is hidden; both waits give up after five seconds, which fails the
 * test.
 */
#include "app/application.h"

#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void opensAndClosesCleanly()
    {
        QQmlApplicationEngine engine;
        QVERIFY(vintrell::app::loadMainWindow(engine));
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        QCOMPARE(window->title(), QStringLiteral("Vintrell SQL Plentor"));
        QVERIFY(QTest::qWaitForWindowExposed(window, 5000));
        QVERIFY(window->close());
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
    }
};

QTEST_MAIN(MainWindowTest)
#include "mainwindow_qtest.moc"
