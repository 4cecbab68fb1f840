/*
 * Pins down the text ErrorText::Short gives for each kind of failure and the log line it writes on
 * the way. Failures are passed as std::exception_ptr, so one table can mix the program's own
 * errors, standard exceptions, failed requests and even a thrown number. A second test checks that
 * masking a password applies to the log line only and leaves the returned text alone.
 */
#include "desktop/errortext.h"

#include "core/error.h"
#include "core/httpmessage.h"
#include "tests/core/support/logcapture.h"

#include <QtTest/QtTest>

#include <stdexcept>

using vintrell::core::HttpRequestException;
using vintrell::desktop::ErrorText;

namespace {

// The status is 403 for every kind, transport failures included, so rows that differ in kind show
// that the kind decides and not the number.
std::exception_ptr cloud(const QString &message, HttpRequestException::Kind kind = HttpRequestException::Kind::Status)
{
    return std::make_exception_ptr(HttpRequestException(kind, message, 403));
}

} // namespace

class ErrorTextTest : public QObject
{
    Q_OBJECT

private slots:
    void shortLine_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("expected");
        const QString address = QStringLiteral("The vault's firewall blocks your address 203.0.113.7. Add it under the "
                                               "vault's Networking, or use an allowed network.");
        const QString network = QStringLiteral("The vault's firewall blocks your network. Add your address under the "
                                               "vault's Networking, or use an allowed network.");
        // The program's own messages pass through whole, line breaks included; cutting to the
        // first line is for status failures.
        QTest::newRow("ours, several lines unchanged")
            << std::make_exception_ptr(vintrell::core::Error(QStringLiteral("First line.\nSecond line.")))
            << QStringLiteral("First line.\nSecond line.");
        QTest::newRow("foreign exception") << std::make_exception_ptr(std::runtime_error("plain failure"))
                                           << QStringLiteral("plain failure");
        QTest::newRow("cloud, first line trimmed")
            << cloud(QStringLiteral("  Forbidden: no access.  \nStatus: 403\nErrorCode: Forbidden"))
            << QStringLiteral("Forbidden: no access.");
        QTest::newRow("cloud firewall with client address")
            << cloud(QStringLiteral("Request refused\nCode: ForbiddenByFirewall\n  Client address:   203.0.113.7  \nx"))
            << address;
        QTest::newRow("cloud firewall without address")
            << cloud(QStringLiteral("Request refused\nCode: ForbiddenByFirewall")) << network;
        // The code is matched with its exact case. Here it does not match, so the address line is
        // ignored and the first line, trimmed, is the result.
        QTest::newRow("firewall code in another case is no firewall")
            << cloud(QStringLiteral(" Request refused \nCode: forbiddenbyfirewall\nClient address: 1.2.3.4"))
            << QStringLiteral("Request refused");
        // The same code in a transport failure is not looked at, and the second line stays.
        QTest::newRow("transport failure keeps its message")
            << cloud(QStringLiteral("No route.\nCode: ForbiddenByFirewall"), HttpRequestException::Kind::Transport)
            << QStringLiteral("No route.\nCode: ForbiddenByFirewall");
        // An int carries no message, so a fixed sentence takes its place.
        QTest::newRow("not an exception") << std::make_exception_ptr(42)
                                          << QStringLiteral("Something failed that the app did not expect.");
    }

    void shortLine()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, expected);
        // Made anew for each row and before the call, so the single entry counted below belongs to
        // this failure.
        vintrell::testing::LogCapture log;
        QCOMPARE(ErrorText::Short(error), expected);
        // Exactly one line for the screen, whatever the failure's type.
        QCOMPARE(log.Entries(QStringLiteral("Screen")).size(), 1);
        QVERIFY(log.Entries(QStringLiteral("Screen")).constFirst().startsWith(
            QStringLiteral("What the screen shows failed: ")));
    }

    void passwordIsMaskedInTheLogLine()
    {
        vintrell::testing::LogCapture log;
        const vintrell::core::Error error(
            QStringLiteral("Login failed for Server=db;User Id=sa;Password=Hunter2Secret;"));
        // The caller gets the message unchanged, while the logged copy has the password's value
        // replaced by asterisks.
        QCOMPARE(ErrorText::Short(error), error.message());
        const QStringList lines = log.Entries(QStringLiteral("Screen"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(!lines.constFirst().contains(QStringLiteral("Hunter2Secret")), qPrintable(lines.constFirst()));
        QVERIFY(lines.constFirst().contains(QStringLiteral("***")));
    }
};

// Only text is handled here, so a core application is enough and the test needs no display.
QTEST_GUILESS_MAIN(ErrorTextTest)
#include "errortext_qtest.moc"
