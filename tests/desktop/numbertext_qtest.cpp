/*
 * Checks how a number becomes the text of an input box, how typed text becomes a number again, and
 * how the value steps, first by direct calls on one NumberText object and then through QML. The
 * format and parse tests set the process-wide default locale before they call, since the calls
 * pass none. Values travel as QVariant so that null, undefined and zero stay three different
 * things: the first two mean an empty box, zero is a value. The limits are tested on both ways in,
 * typing and stepping.
 */
#include "desktop/numbertext.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtCore/QLocale>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest/QtTest>

#include <memory>

// A statically linked QML plugin has to be imported by name in the program; without this the
// engine in servesQml could not resolve "import Vintrell.Desktop".
Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using vintrell::desktop::NumberText;

namespace {

// A valid QVariant that holds a nullptr, which QML sees as null. A default QVariant() is invalid
// instead and reaches QML as undefined, so the two cannot stand in for each other in the rows
// below.
const QVariant kNull = QVariant::fromValue(nullptr);

// Null as QML's null (not undefined, which a view model's property refuses), or the number.
QString describe(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<std::nullptr_t>())
        return QStringLiteral("null");
    if (!value.isValid())
        return QStringLiteral("undefined");
    // 17 significant digits keep any two different doubles apart. Going through double also makes
    // an int 7 and a double 7.0 both read "7", so rows may use either.
    return QString::number(value.toDouble(), 'g', 17);
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row. The rows share m_text, so an expected value may rest on the row's arguments and
// the default locale, not on an earlier row.
class NumberTextTest : public QObject
{
    Q_OBJECT

    NumberText m_text;

private slots:
    // Qt Test calls this after each test function and after each row of a table. The default
    // locale belongs to the whole process, so a de_DE row would otherwise leak into the next test.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void format_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QString>("expected");
        // Seven digits must come out in full. QLocale's usual six significant digits would turn
        // this double into an exponent form.
        QTest::newRow("en grouped") << "en_US" << QVariant(1234567.0) << true << "1,234,567";
        QTest::newRow("de grouped") << "de_DE" << QVariant(1234567.0) << true << "1.234.567";
        QTest::newRow("en ungrouped") << "en_US" << QVariant(1234567) << false << "1234567";
        QTest::newRow("de ungrouped") << "de_DE" << QVariant(1234567) << false << "1234567";
        QTest::newRow("grouped, below a thousand") << "de_DE" << QVariant(999) << true << "999";
        QTest::newRow("grouped, a fraction shows as it is") << "en_US" << QVariant(2.5) << true << "2.5";
        QTest::newRow("de grouped, a fraction shows as it is") << "de_DE" << QVariant(1234.5) << true << "1.234,5";
        QTest::newRow("ungrouped, a half shows as it is") << "en_US" << QVariant(-2.5) << false << "-2.5";
        QTest::newRow("ungrouped, a small fraction shows") << "en_US" << QVariant(-0.4) << false << "-0.4";
        // -0.0 equals 0.0 but carries a sign bit, which a plain conversion would print as "-0".
        QTest::newRow("negative zero has no sign") << "en_US" << QVariant(-0.0) << false << "0";
        QTest::newRow("null is empty") << "en_US" << kNull << true << "";
        QTest::newRow("undefined is empty") << "de_DE" << QVariant() << false << "";
        QTest::newRow("zero is a value") << "de_DE" << QVariant(0) << true << "0";
    }

    // A value shows exactly, in the locale's digit groups only when asked; no value shows nothing.
    // The box rounds nothing: the view model keeps the whole number that is used.
    void format()
    {
        QFETCH(QString, locale);
        QFETCH(QVariant, value);
        QFETCH(bool, grouped);
        QFETCH(QString, expected);
        // Has to come before the call, which passes no locale of its own.
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(m_text.format(value, grouped), expected);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("fallback");
        QTest::addColumn<QVariant>("expected");
        // The fallback 7 differs from the number in the text, so a parse that merely handed the
        // fallback back would fail the row.
        QTest::newRow("en grouped") << "en_US" << "1,234,567" << QVariant(7) << QVariant(1234567.0);
        QTest::newRow("de grouped") << "de_DE" << "1.234.567" << QVariant(7) << QVariant(1234567.0);
        QTest::newRow("en ungrouped") << "en_US" << "1234" << kNull << QVariant(1234.0);
        QTest::newRow("de ungrouped") << "de_DE" << "1234" << kNull << QVariant(1234.0);
        QTest::newRow("spaces around") << "en_US" << "  42 " << QVariant(7) << QVariant(42.0);
        QTest::newRow("de decimal comma") << "de_DE" << "1,5" << QVariant(7) << QVariant(1.5);
        // Empty text means the user cleared the box, so the fallback 7 is dropped and null comes
        // back.
        QTest::newRow("empty is no value") << "en_US" << "" << QVariant(7) << kNull;
        QTest::newRow("blank is no value") << "de_DE" << "   " << QVariant(7) << kNull;
        // The commas do not stand before groups of three digits, so this is not read as 123 and
        // the fallback stays.
        QTest::newRow("junk keeps the value") << "en_US" << "1,2,3" << QVariant(7) << QVariant(7);
        // The comma is the decimal mark in de_DE, and a number cannot have two of them. The next
        // row is the same case for the point in en_US.
        QTest::newRow("en groups read in de keep the value") << "de_DE" << "1,234,567" << QVariant(7) << QVariant(7);
        QTest::newRow("de groups read in en keep the value") << "en_US" << "1.234.567" << QVariant(7) << QVariant(7);
        QTest::newRow("junk keeps no value") << "en_US" << ".." << kNull << kNull;
        // An undefined fallback is turned into null on the way out, not handed back as it came.
        QTest::newRow("junk over undefined is no value") << "en_US" << "'" << QVariant() << kNull;
    }

    // Typed text reads back in the locale; empty is no value, and what reads as no number keeps
    // the value shown before.
    void parse()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QVariant, fallback);
        QFETCH(QVariant, expected);
        QLocale::setDefault(QLocale(locale));
        // Both sides go through describe so that an int fallback and a double result compare by
        // their number while null and undefined stay apart.
        QCOMPARE(describe(m_text.parse(text, fallback)), describe(expected));
    }

    void parseHoldsTheLimits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("fallback");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<QVariant>("expected");
        // A number that is too large is still a number: it becomes the maximum, 1e8, and not the
        // fallback 10.
        QTest::newRow("rows above the most") << "999,999,999,999" << QVariant(10) << 1e8 << QVariant(1e8);
        QTest::newRow("rows at the most") << "100,000,000" << QVariant(10) << 1e8 << QVariant(1e8);
        QTest::newRow("empty share above the most") << "150" << kNull << 100.0 << QVariant(100.0);
        // 99999999999 does not fit in 32 bits. It has to end at the maximum 2147483647, not at a
        // wrapped value.
        QTest::newRow("seed past a whole int") << "99999999999" << QVariant(1) << 2147483647.0 << QVariant(2147483647.0);
        QTest::newRow("within stays") << "55" << QVariant(1) << 100.0 << QVariant(55.0);
        // No value is not held within the limits: null must not become the minimum 0.
        QTest::newRow("empty stays no value") << " " << QVariant(1) << 100.0 << kNull;
        QTest::newRow("junk keeps the value") << "1,2,3" << QVariant(7) << 100.0 << QVariant(7);
    }

    // A typed value is held within the box's limits, below as above.
    void parseHoldsTheLimits()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, fallback);
        QFETCH(double, maximum);
        QFETCH(QVariant, expected);
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        QCOMPARE(describe(m_text.parse(text, fallback, 0, maximum)), describe(expected));
        // Runs again for each row with that row's fallback and maximum, neither of which may
        // matter: -5 reads as a number and is raised to the minimum 0.
        QCOMPARE(describe(m_text.parse(QStringLiteral("-5"), fallback, 0, maximum)), QStringLiteral("0"));
    }

    void step_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("expected");
        QTest::newRow("up") << QVariant(10) << 1.0 << 0.0 << 100.0 << 11.0;
        QTest::newRow("down") << QVariant(10.0) << -5.0 << 0.0 << 100.0 << 5.0;
        // An empty box counts as the minimum and the step is then added: 0 + 100 = 100. In the
        // next row 10 + 5 = 15.
        QTest::newRow("up from empty starts at the minimum") << kNull << 100.0 << 0.0 << 1e8 << 100.0;
        QTest::newRow("up from undefined starts at the minimum") << QVariant() << 5.0 << 10.0 << 100.0 << 15.0;
        QTest::newRow("down from empty stays at the minimum") << kNull << -100.0 << 0.0 << 1e8 << 0.0;
        // 98 + 5 = 103, which is cut to 100 and not refused.
        QTest::newRow("held at the maximum") << QVariant(98) << 5.0 << 0.0 << 100.0 << 100.0;
        QTest::newRow("held at the minimum") << QVariant(3) << -5.0 << 0.0 << 100.0 << 0.0;
        // 150 - 1 = 149 is still too high, so one step down lands on the maximum, 100.
        QTest::newRow("above the maximum comes back") << QVariant(150) << -1.0 << 0.0 << 100.0 << 100.0;
        // One more than this would overflow a 32-bit int, so the sum has to be made in a wider
        // type before it is held.
        QTest::newRow("largest seed") << QVariant(2147483647) << 1.0 << 0.0 << 2147483647.0 << 2147483647.0;
    }

    // The arrow keys and the spinner step from the value (the minimum while empty), held within
    // the limits.
    void step()
    {
        QFETCH(QVariant, value);
        QFETCH(double, step);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(double, expected);
        QCOMPARE(m_text.step(value, step, minimum, maximum), expected);
    }

    // The box's QML reaches the singleton, and no value arrives there as null.
    void servesQml()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        QQmlEngine engine;
        vintrell::testing::PrepareEngine(engine);
        // Made before the component, so that messages raised while the object is created are in
        // the list checked at the end.
        vintrell::testing::QmlMessages messages(engine);
        QQmlComponent component(&engine);
        // The file name is only the component's address; nothing is read from it.
        component.setData("import QtQml\n"
                          "import Vintrell.Desktop\n"
                          "QtObject {\n"
                          "    property bool emptyIsNull: NumberText.parse(\"  \", 5) === null\n"
                          "    property var kept: NumberText.parse(\"1,2,3\", 5)\n"
                          "    property var held: NumberText.parse(\"250\", 5, 0, 100)\n"
                          "    property string shown: NumberText.format(1234567, true)\n"
                          "    property string none: NumberText.format(null, true)\n"
                          "    property real up: NumberText.step(null, 100, 0, 1000)\n"
                          "}\n",
                          QUrl::fromLocalFile(QStringLiteral(DATA_DIR "/NumberTextCheck.qml")));
        // create() hands ownership to the caller and gives null when the QML does not compile. The
        // pointer is declared after the engine, so the object goes first even on an early return.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        // The comparison with === is made inside the QML, where undefined would not pass for null.
        QVERIFY(object->property("emptyIsNull").toBool());
        QCOMPARE(object->property("kept").toDouble(), 5.0);
        QCOMPARE(object->property("held").toDouble(), 100.0);
        QCOMPARE(object->property("shown").toString(), QStringLiteral("1,234,567"));
        QCOMPARE(object->property("none").toString(), QString());
        QCOMPARE(object->property("up").toDouble(), 100.0);
        // Destroyed before the messages are checked, so that a warning raised during destruction
        // counts too.
        object.reset();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.messages().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(NumberTextTest)
#include "numbertext_qtest.moc"
