/*
 * Turns typed text into a Decimal or a DateTime and compares the result with an expected text.
 * ReadNumber and ReadDate are called directly, while FillColumnViewModel::Number is checked as the
 * layer that tries two cultures and reports problems. Qt Test runs each test slot once per row of
 * the matching _data slot, and an empty expected text stands for no value. ReadNumber receives its
 * locale as an argument; Number has no such parameter, so its test changes the process-wide
 * default locale first.
 */
#include "app/editor/fillcolumnviewmodel.h"
#include "app/editor/typedvalue.h"

#include <QtTest/QtTest>

using namespace vintrell;
using namespace vintrell::app;
using core::Decimal;

// The numbers and dates a person types, under the cultures whose separators swap places.
class TypedValueTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each data row, also when a check has returned early, so a default
    // locale set by one row cannot reach the next.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void numbers_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("value"); // invariant text, or empty for "not a number"
        struct Case
        {
            const char *name, *locale, *typed, *value;
        };
        // The group separator is dropped without checking for groups of three, so "1,5" under
        // en_US gives 15. It is refused before the first digit (",5") and after the decimal point
        // ("1.2,3").
        const Case cases[] = {
            {"en point", "en_US", "1.5", "1.5"},
            {"en comma groups", "en_US", "1,5", "15"},
            {"de comma", "de_DE", "1,5", "1.5"},
            {"de point groups", "de_DE", "1.5", "15"},
            {"de both", "de_DE", "1.234,5", "1234.5"},
            {"en both", "en_US", "1,234.5", "1234.5"},
            {"negative", "en_US", "-12", "-12"},
            {"trailing sign", "en_US", "12-", "-12"},
            {"plus", "en_US", "+7", "7"},
            {"blanks around", "en_US", "  -3.25\t", "-3.25"},
            {"blank after a sign", "en_US", "- 5", ""},
            {"two signs", "en_US", "-5-", ""},
            {"point alone", "en_US", ".", ""},
            {"no whole part", "en_US", ".5", "0.5"},
            {"no fraction", "en_US", "5.", "5"},
            {"exponent", "en_US", "1e30", ""},
            {"exponent de", "de_DE", "1E3", ""},
            {"parentheses", "en_US", "(5)", ""},
            {"currency", "en_US", "$5", ""},
            {"group first", "en_US", ",5", ""},
            {"group in the fraction", "en_US", "1.2,3", ""},
            {"two points", "en_US", "1.2.3", ""},
            {"full-width digits", "en_US", "\uFF11\uFF12", ""},
            {"arabic-indic digits", "en_US", "\u0661", ""},
            {"beyond the range", "en_US", "100000000000000000000000000000", ""},
            {"28 digits", "en_US", "9999999999999999999999999999", "9999999999999999999999999999"},
            {"many decimals round", "en_US", "0.12345678901234567890123456789", "0.1234567890123456789012345679"},
            {"fr blank groups", "fr_FR", "1 234,5", "1234.5"},
            {"sv minus sign", "sv_SE", "\u22124", "-4"},
            {"sv ascii minus", "sv_SE", "-4", "-4"},
            {"empty", "en_US", "", ""},
        };
        // The typed text is decoded as UTF-8 because some rows hold characters outside ASCII:
        // U+2212 takes three bytes, which Latin-1 would turn into three characters.
        for (const Case &c : cases)
            QTest::newRow(c.name) << QString::fromLatin1(c.locale) << QString::fromUtf8(c.typed) << QString::fromLatin1(c.value);
    }

    void numbers()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QString, value);
        const std::optional<Decimal> read = TypedValue::ReadNumber(typed, QLocale(locale));
        if (value.isEmpty()) {
            // The inner test guards the message itself, which must not dereference an empty
            // optional if it is evaluated while the check holds.
            QVERIFY2(!read, qPrintable(read ? read->ToString() : QString()));
        } else {
            QVERIFY(read);
            // Comparing text also fixes the digits that are kept: 29 typed decimals ending in 89
            // come back as 28 ending in 9.
            QCOMPARE(read->ToString(), value);
        }
    }

    // The column row reads the user's culture first and the invariant one after it.
    void userCultureThenInvariant_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("problems");
        const QStringList notANumber{QStringLiteral("The smallest number is not a number.")};
        // The German reading succeeds with 15, so the invariant reading, which would give 1.5, is
        // not used.
        QTest::newRow("de point is a group") << "de_DE" << "1.5" << "15" << QStringList();
        // Two decimal commas fail in German; the invariant culture then drops both as group
        // separators and gives 155.
        QTest::newRow("de second comma: invariant groups") << "de_DE" << "1,5,5" << "155" << QStringList();
        QTest::newRow("de invariant fallback") << "de_DE" << "1,000.5" << "1000.5" << QStringList();
        QTest::newRow("en comma") << "en_US" << "1,5" << "15" << QStringList();
        // A blank field gives no value and no problem, unlike text that cannot be read.
        QTest::newRow("blank") << "en_US" << "   " << "" << QStringList();
        QTest::newRow("1e30") << "en_US" << "1e30" << "" << notANumber;
    }

    void userCultureThenInvariant()
    {
        QFETCH(QString, locale);
        QFETCH(QString, typed);
        QFETCH(QString, value);
        QLocale::setDefault(QLocale(locale));
        QStringList problems;
        const std::optional<Decimal> read = FillColumnViewModel::Number(typed, QStringLiteral("smallest number"), problems);
        // The blank row and the 1e30 row both give an empty text here; the problems compared next
        // tell them apart.
        QCOMPARE(read ? read->ToString() : QString(), value);
        QTEST(problems, "problems");
    }

    void dates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "2024-02-03" << "2024-02-03";
        QTest::newRow("leap day") << "2024-02-29" << "2024-02-29";
        QTest::newRow("not a leap year") << "2023-02-29" << "";
        QTest::newRow("30 February") << "2024-02-30" << "";
        QTest::newRow("one-digit month") << "2024-2-03" << "";
        QTest::newRow("one-digit parts") << "2024-2-3" << "";
        QTest::newRow("month 13") << "2024-13-01" << "";
        QTest::newRow("day 0") << "2024-01-00" << "";
        // Years 0000 and 9999 probe both ends of the range: the first is refused, the second
        // accepted.
        QTest::newRow("year 0") << "0000-01-01" << "";
        QTest::newRow("year 9999") << "9999-12-31" << "9999-12-31";
        QTest::newRow("slashes") << "2024/02/03" << "";
        QTest::newRow("with a time") << "2024-02-03T00:00" << "";
        QTest::newRow("full-width") << "\uFF12\uFF10\uFF12\uFF14-01-01" << "";
        // The sign fills one of the four year places, so the length is right and the digits have
        // to be checked one by one.
        QTest::newRow("signed") << "+024-01-01" << "";
    }

    void dates()
    {
        QFETCH(QString, typed);
        QFETCH(QString, value);
        const std::optional<core::DateTime> read = TypedValue::ReadDate(typed);
        QCOMPARE(read ? read->ToString(u"yyyy-MM-dd") : QString(), value);
        // A date that was read must stand at midnight, which the formatted text above would not
        // show.
        if (read)
            QCOMPARE(read->TimeOfDaySpan().Ticks(), 0);
    }
};

// Starts a QCoreApplication without a GUI. The moc include below is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TypedValueTest)
#include "typedvalue_qtest.moc"
