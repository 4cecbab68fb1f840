/*
 * Checks the look of the controls in a gallery page against the theme: colours, fonts, sizes and
 * icon shapes. One gallery window is loaded before the first test and shared by the tests that
 * look items up by object name; the render test loads its own copy. The theme is a single shared
 * object, so switching it to dark affects whatever is read next, and a test that depends on the
 * mode has to set it first.
 */
#include "desktop/theme.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using vintrell::desktop::Theme;

namespace {

// Reads a dotted path of properties ("background.border.color") from an item.
QVariant read(QObject *object, const QString &path)
{
    // All parts but the last are walked as objects, and the last is read as a plain property. For
    // "background.border.color" the loop steps to background, then to border, and the final return
    // reads color. A step that is not an object ends the walk with an invalid value.
    const QStringList parts = path.split(QLatin1Char('.'));
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QVariant next = object->property(parts[i].toUtf8().constData());
        // A font is a value and not a QObject, so the walk cannot step into it; the whole QFont is
        // returned instead.
        if (parts[i] == u"font")
            return next.value<QFont>().toString().isEmpty() ? QVariant() : QVariant(next.value<QFont>());
        object = next.value<QObject *>();
        if (!object)
            return {};
    }
    return object->property(parts.constLast().toUtf8().constData());
}

} // namespace

class StylesTest : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    // As a member it is destroyed before the QObject base deletes its children, so the window goes
    // before the engine that m_engine points to.
    std::unique_ptr<QQuickWindow> m_window;

    // Leaves the theme in the mode asked for. A name that matches no item gives an invalid value
    // instead of a crash.
    QVariant readIn(bool dark, const QString &objectName, const QString &path)
    {
        Theme::instance()->setDark(dark);
        auto *item = m_window->findChild<QQuickItem *>(objectName);
        return item ? read(item, path) : QVariant();
    }

private slots:
    void initTestCase()
    {
        m_engine = new QQmlEngine(this);
        vintrell::testing::PrepareEngine(*m_engine);
        QQmlComponent component(m_engine, QUrl::fromLocalFile(QStringLiteral(DATA_DIR "/StyleGallery.qml")));
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(m_window, qPrintable(component.errorString()));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 5000));
    }

    void cleanupTestCase()
    {
        // The theme outlives this window, so it is put back to light rather than left as the last
        // test set it.
        Theme::instance()->setDark(false);
        m_window.reset();
    }

    void colours_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("path");
        // Empty: the colour must change with the theme; otherwise the fixed colour it keeps.
        QTest::addColumn<QString>("fixed");
        QTest::newRow("header background") << "header" << "background.color" << QString();
        QTest::newRow("status bar background") << "status" << "background.color" << QString();
        QTest::newRow("muted text") << "muted" << "color" << QString();
        QTest::newRow("error text") << "error" << "color" << QString();
        QTest::newRow("column heading") << "column" << "color" << QString();
        QTest::newRow("card border") << "card" << "background.border.color" << QString();
        QTest::newRow("neutral tag") << "neutral" << "background.color" << QString();
        // Fixed colours are written in lower case because QColor::name() returns them so and the
        // strings are compared exactly.
        QTest::newRow("warn tag") << "warn" << "background.color" << "#d9a300";
        QTest::newRow("warn tag text") << "warn" << "contentItem.color" << "#000000";
        QTest::newRow("differs tag") << "differs" << "background.color" << "#d9a300";
        QTest::newRow("source tag") << "source" << "background.color" << "#2e9e4f";
        QTest::newRow("source tag text") << "source" << "contentItem.color" << "#ffffff";
        QTest::newRow("target tag") << "target" << "background.color" << "#d64545";
        QTest::newRow("failed tag") << "failed" << "background.color" << "#d64545";
        QTest::newRow("failed tag text") << "failed" << "contentItem.color" << "#ffffff";
    }

    void colours()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, path);
        QFETCH(QString, fixed);
        const QColor light = readIn(false, objectName, path).value<QColor>();
        const QColor dark = readIn(true, objectName, path).value<QColor>();
        // Needed before the names are compared: an invalid QColor also reports "#000000", so a
        // missing item would otherwise pass the "warn tag text" row.
        QVERIFY(light.isValid() && dark.isValid());
        if (fixed.isEmpty()) {
            QVERIFY2(light != dark, qPrintable(light.name()));
        } else {
            QCOMPARE(light.name(), fixed);
            QCOMPARE(dark.name(), fixed);
        }
    }

    void mutedValueIsGreyMonospace()
    {
        for (const bool dark : {false, true}) {
            // This call also switches the theme, so it has to come before the other item's colour
            // is read in the same mode.
            const QColor muted = readIn(dark, QStringLiteral("muted"), QStringLiteral("color")).value<QColor>();
            auto *value = m_window->findChild<QQuickItem *>(QStringLiteral("mutedValue"));
            QCOMPARE(value->property("color").value<QColor>(), muted);
            QCOMPARE(value->property("font").value<QFont>().family(), Theme::instance()->monoFamily());
        }
        QCOMPARE(Theme::instance()->monoFamily(), QStringLiteral("DejaVu Sans Mono"));
        auto *plain = m_window->findChild<QQuickItem *>(QStringLiteral("plain"));
        QVERIFY(plain->property("font").value<QFont>().family() != Theme::instance()->monoFamily());
        // The enum value arrives as a plain integer through the property system, so both sides are
        // compared as int.
        QCOMPARE(plain->property("textFormat").toInt(), int(Qt::PlainText));
    }

    void headingAndTabSizes()
    {
        auto *heading = m_window->findChild<QQuickItem *>(QStringLiteral("heading"));
        QCOMPARE(heading->property("font").value<QFont>().pixelSize(), 20);
        QCOMPARE(heading->property("font").value<QFont>().weight(), QFont::DemiBold);
        auto *tab = m_window->findChild<QQuickItem *>(QStringLiteral("tab"));
        QCOMPARE(tab->property("font").value<QFont>().pixelSize(), 16);
        QVERIFY(tab->height() >= 40);
    }

    void iconsAreKnownShapes()
    {
        const QStringList names = Theme::instance()->iconNames();
        // The exact count means that an icon added to or dropped from the theme needs a change
        // here too.
        QCOMPARE(names.size(), 6);
        for (const QString &name : names)
            QVERIFY(!Theme::instance()->iconPath(name).isEmpty());
        QVERIFY(Theme::instance()->iconPath(QStringLiteral("IconNothing")).isEmpty());
    }

    void rendersWithoutWarnings()
    {
        QQmlEngine engine;
        vintrell::testing::PrepareEngine(engine);
        // Set up before the component is loaded, so that messages from loading and creating the
        // page are collected as well.
        vintrell::testing::QmlMessages messages(engine);
        QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(DATA_DIR "/StyleGallery.qml")));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        const QStringList problems = vintrell::testing::RenderLightAndDark(window.get(), QStringLiteral("styles"), 560);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // The window is destroyed before the last check so that warnings raised by bindings during
        // teardown count too.
        window.reset();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.messages().join(QLatin1Char('\n'))));
    }
};

// Runs initTestCase first, then the test slots in the order they are declared, and cleanupTestCase
// last. The moc include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(StylesTest)
#include "styles_qtest.moc"
