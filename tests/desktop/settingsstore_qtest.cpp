/*
 * Pins down the settings file: the exact bytes written, what is accepted when read, and what
 * survives when reading or writing fails. A SettingsStore reads its file when it is built, so the
 * tests put the bytes in place first and build a second store wherever they want to see the disk
 * and not the memory. A file that cannot be understood gives default settings and is copied aside
 * as ".damaged", while the file itself stays until a save replaces it. Failed writes are provoked
 * in a forked child with a small file size limit or by a folder in the way, and the old file or
 * the old settings must then still be there.
 */
#include "desktop/settingsstore.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vintrell::desktop;
using vintrell::core::StoreFileError;

// Lets DesktopSettings travel in a QVariant, which the table columns of that type need.
Q_DECLARE_METATYPE(vintrell::desktop::DesktopSettings)

namespace {

// Gives empty bytes both for an empty file and for one that cannot be opened, so the tests ask
// QFile::exists where the difference matters.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns from the function it stands in, which is why this one returns void; a failure is
// recorded, but the calling test goes on. The file is closed on return, so a store built next sees
// all the bytes.
void writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Each field differs from its default, so one that is not written or not read back shows up. The
// texts hold letters outside ASCII and the characters &, + and the quote, which the file writes as
// escapes.
DesktopSettings fullSettings()
{
    DesktopSettings settings;
    settings.TenantId = QStringLiteral("t\u00e9nant-\u65e5\u672c");
    settings.RulesFile = QStringLiteral("/home/u/R&D +\"x\"/vintrell.json");
    settings.UseAzureCli = true;
    settings.Theme = ThemeChoice::Dark;
    settings.Diagnostics = true;
    return settings;
}

// Default settings but for the theme, for tests that only need to tell one save from another.
DesktopSettings with(ThemeChoice theme)
{
    DesktopSettings settings;
    settings.Theme = theme;
    return settings;
}

} // namespace

// Each test works in its own QTemporaryDir, so no file carries over from one test or row to the
// next.
class SettingsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void savesGoldenBytes_data()
    {
        QTest::addColumn<DesktopSettings>("settings");
        QTest::addColumn<QString>("golden");
        QTest::newRow("default") << DesktopSettings() << QStringLiteral("desktop-default.json");
        QTest::newRow("every field set") << fullSettings() << QStringLiteral("desktop-full.json");
    }

    void savesGoldenBytes()
    {
        QFETCH(DesktopSettings, settings);
        QFETCH(QString, golden);
        QTemporaryDir dir;
        // The folder does not exist yet: the save creates it.
        const QString path = dir.filePath(QStringLiteral("new/desktop.json"));
        SettingsStore store(path);
        store.Save(settings);
        // A golden file that is missing reads as empty bytes and so fails against what was saved.
        QCOMPARE(readAll(path), readAll(QStringLiteral(DATA_DIR "/") + golden));
        // A new store has to read the file, whereas the first one could answer from memory.
        SettingsStore again(path);
        QCOMPARE(again.Current(), settings);
    }

    // The theme column is a plain number so that it can hold values no theme name stands for. The
    // damaged column says whether a ".damaged" copy is expected; in those rows the other columns
    // are the defaults.
    void reads_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<qint32>("theme");
        QTest::addColumn<bool>("diagnostics");
        QTest::addColumn<QString>("tenant");
        // Theme names are matched without regard to case: "dark" and "DARK" both give 2.
        QTest::newRow("lower-case name") << QByteArray(R"({"theme": "dark"})") << false << 2 << false << QString();
        QTest::newRow("upper-case name") << QByteArray(R"({"theme": "DARK"})") << false << 2 << false << QString();
        QTest::newRow("number") << QByteArray(R"({"theme": 1})") << false << 1 << false << QString();
        // An unknown number is kept as it is, while an unknown name, in the next row, makes the
        // whole file damaged: a name has no number to keep.
        QTest::newRow("unknown number kept") << QByteArray(R"({"theme": 7})") << false << 7 << false << QString();
        QTest::newRow("unknown name") << QByteArray(R"({"theme": "Purple"})") << true << 0 << false << QString();
        QTest::newRow("missing key") << QByteArray(R"({"tenantId": "t"})") << false << 0 << false << QStringLiteral("t");
        // Keys, unlike theme names, are matched exactly. "TenantId" is an unknown key just like
        // "colour", so both are passed over and the tenant stays empty.
        QTest::newRow("extra key") << QByteArray(R"({"diagnostics": true, "colour": 3, "TenantId": "x"})") << false << 0
                                   << true << QString();
        // A bare null is read as default settings and not as damage, although other values that
        // are not an object, such as [1] below, are damage.
        QTest::newRow("literal null") << QByteArray("null") << false << 0 << false << QString();
        QTest::newRow("opening brace") << QByteArray("{") << true << 0 << false << QString();
        QTest::newRow("comment") << QByteArray("{ // note\n \"theme\": 2 }") << true << 0 << false << QString();
        QTest::newRow("trailing comma") << QByteArray(R"({"theme": 2,})") << true << 0 << false << QString();
        // Null is allowed only where a setting may be absent. For the tenant it means none, as the
        // last row shows; a flag or the theme has no such state.
        QTest::newRow("diagnostics null") << QByteArray(R"({"diagnostics": null})") << true << 0 << false << QString();
        QTest::newRow("tenant a number") << QByteArray(R"({"tenantId": 5})") << true << 0 << false << QString();
        QTest::newRow("not an object") << QByteArray("[1]") << true << 0 << false << QString();
        // Plain JSON only, in well-formed UTF-8; a leading byte-order mark is skipped.
        QTest::newRow("block comment") << QByteArray("/* a */ {\"theme\": 2}") << true << 0 << false << QString();
        QTest::newRow("trailing comma in an array") << QByteArray(R"({"extra": [1,], "theme": 2})") << true << 0 << false
                                                    << QString();
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"theme\": 2}") << false << 2 << false << QString();
        // 0xC3 opens a two-byte sequence, but 0x28 is a plain "(" and cannot continue it.
        QTest::newRow("bad UTF-8") << QByteArray("{\"tenantId\": \"t\xC3\x28\"}") << true << 0 << false << QString();
        QTest::newRow("text after the object") << QByteArray(R"({"theme": 2} {})") << true << 0 << false << QString();
        // Of a name given twice, the last value stands.
        QTest::newRow("twice") << QByteArray(R"({"theme": "Light", "tenantId": "a", "theme": 2, "tenantId": null})")
                               << false << 2 << false << QString();
        // A theme number is any whole number of 32 bits, in integer form.
        QTest::newRow("negative number kept") << QByteArray(R"({"theme": -7})") << false << -7 << false << QString();
        QTest::newRow("largest number kept") << QByteArray(R"({"theme": 2147483647})") << false << 2147483647 << false
                                             << QString();
        // One more than the largest 32-bit number, 2147483647, which the row above still accepts.
        QTest::newRow("number beyond 32 bits") << QByteArray(R"({"theme": 2147483648})") << true << 0 << false << QString();
        // The value is whole, but the form is not an integer's. What counts is how the number is
        // written, as the exponent in the next row shows too.
        QTest::newRow("number with a fraction") << QByteArray(R"({"theme": 1.0})") << true << 0 << false << QString();
        QTest::newRow("number with an exponent") << QByteArray(R"({"theme": 1e0})") << true << 0 << false << QString();
        QTest::newRow("number in quotes") << QByteArray(R"({"theme": "1"})") << true << 0 << false << QString();
        QTest::newRow("theme null") << QByteArray(R"({"theme": null})") << true << 0 << false << QString();
        QTest::newRow("theme true") << QByteArray(R"({"theme": true})") << true << 0 << false << QString();
        QTest::newRow("use of the cli null") << QByteArray(R"({"useAzureCli": null})") << true << 0 << false << QString();
        QTest::newRow("tenant null") << QByteArray(R"({"tenantId": null, "theme": 1})") << false << 1 << false << QString();
    }

    void reads()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, damaged);
        QFETCH(qint32, theme);
        QFETCH(bool, diagnostics);
        QFETCH(QString, tenant);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("desktop.json"));
        // Must come before the store is built, because the constructor is what reads the file.
        writePlain(path, text);
        SettingsStore store(path);
        // For a damaged file this also shows that nothing is half taken over: {"theme": 2,} gives
        // 0, although the 2 comes before the fault.
        QCOMPARE(qint32(store.Current().Theme), theme);
        QCOMPARE(store.Current().Diagnostics, diagnostics);
        QCOMPARE(store.Current().TenantId.value_or(QString()), tenant);
        QCOMPARE(QFile::exists(path + QStringLiteral(".damaged")), damaged);
        // The copy has to match byte for byte, since it is what the user can still recover
        // settings from after the next save.
        if (damaged)
            QCOMPARE(readAll(path + QStringLiteral(".damaged")), text);
        // The damaged file itself stays until the next save.
        QCOMPARE(readAll(path), text);
    }

    // The exact bytes of texts on every escaping path, and of a theme number no member names.
    void savesExactBytes_data()
    {
        // The settings to save and the settings expected on reading are separate columns, because
        // the lone surrogate does not survive the trip.
        QTest::addColumn<DesktopSettings>("settings");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<DesktopSettings>("readBack");
        DesktopSettings awkward;
        // The last character, U+1F600, lies beyond 16 bits and is written as two escapes: 0x1F600
        // - 0x10000 = 0xF600, whose upper ten bits give D83D and lower ten DE00. Newline, tab and
        // backslash get their short escapes; the quote gets a numbered one, with the hex digits in
        // upper case.
        awkward.TenantId = QStringLiteral("a\"b&c'd+e<f>g`h\\i\nj\tk") + QChar(0x01) + QChar(0x7F)
                           + QStringLiteral("Z\u00fcrich") + QString::fromUtf8("\xF0\x9F\x98\x80");
        awkward.Theme = ThemeChoice::Light;
        QTest::newRow("escapes") << awkward
                                 << QByteArray("{\n  \"tenantId\": \"a\\u0022b\\u0026c\\u0027d\\u002Be\\u003Cf\\u003Eg"
                                               "\\u0060h\\\\i\\nj\\tk\\u0001\\u007FZ\\u00FCrich\\uD83D\\uDE00\",\n"
                                               "  \"rulesFile\": null,\n  \"useAzureCli\": false,\n  \"theme\": \"Light\",\n"
                                               "  \"diagnostics\": false\n}")
                                 << awkward;
        // Half of a surrogate pair, which UTF-8 cannot hold, is written as "?".
        DesktopSettings lone;
        // 0xD800 is the first half of a pair, and an "s" follows where the second half should be.
        lone.RulesFile = QStringLiteral("r") + QChar(0xD800) + QStringLiteral("s");
        DesktopSettings replaced;
        replaced.RulesFile = QStringLiteral("r?s");
        QTest::newRow("lone surrogate") << lone
                                        << QByteArray("{\n  \"tenantId\": null,\n  \"rulesFile\": \"r?s\",\n"
                                                      "  \"useAzureCli\": false,\n  \"theme\": \"System\",\n"
                                                      "  \"diagnostics\": false\n}")
                                        << replaced;
        // The smallest 32-bit number, built by subtraction because 2147483648 by itself does not
        // fit an int. It has no theme name, so the file gets the bare number without quotes.
        const DesktopSettings unknown = with(static_cast<ThemeChoice>(-2147483647 - 1));
        QTest::newRow("unknown theme number") << unknown
                                              << QByteArray("{\n  \"tenantId\": null,\n  \"rulesFile\": null,\n"
                                                            "  \"useAzureCli\": false,\n  \"theme\": -2147483648,\n"
                                                            "  \"diagnostics\": false\n}")
                                              << unknown;
    }

    void savesExactBytes()
    {
        QFETCH(DesktopSettings, settings);
        QFETCH(QByteArray, bytes);
        QFETCH(DesktopSettings, readBack);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("desktop.json"));
        // The store lives only for this statement, so the one built two lines below has to take
        // the settings from the file.
        SettingsStore(path).Save(settings);
        QCOMPARE(readAll(path), bytes);
        QCOMPARE(SettingsStore(path).Current(), readBack);
        // What the store writes itself must never count as damaged when it is read again.
        QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
    }

    // Loading and saving unchanged settings must not lose a theme number this program has no name
    // for: 7 comes back as 7, not as a default.
    void unknownThemeNumberIsWrittenBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("desktop.json"));
        writePlain(path, R"({"theme": 7})");
        SettingsStore store(path);
        store.Save(store.Current());
        QVERIFY(readAll(path).contains("\"theme\": 7,\n"));
    }

    // Copies are told apart by content. The first "{" goes to ".damaged" and is not copied again
    // for the same bytes; different bytes go to ".damaged.2", so the first copy is never
    // overwritten here.
    void damagedCopiesAreKeptApart()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("desktop.json"));
        writePlain(path, "{");
        SettingsStore first(path);
        // The same damage again adds no copy.
        SettingsStore same(path);
        QVERIFY(!QFile::exists(path + QStringLiteral(".damaged.2")));
        writePlain(path, "{\"theme\": ");
        SettingsStore second(path);
        QCOMPARE(readAll(path + QStringLiteral(".damaged")), QByteArray("{"));
        QCOMPARE(readAll(path + QStringLiteral(".damaged.2")), QByteArray("{\"theme\": "));
    }

    // The copy aside fails at load and again at the save (the child may write only 1 KiB per
    // file): the damaged file must survive, and the save must say why with both names.
    void damagedFileSurvivesSaveWhoseCopyFailed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("desktop.json"));
        // More than 8 KiB, so the copy aside is sure to hit the limit of 1 KiB. The object is
        // never closed, which makes the file damaged.
        const QByteArray damaged = "{\"tenantId\": \"" + QByteArray(8192, 'a') + "\",";
        writePlain(path, damaged);
        // The size limit holds for a whole process, so it is set in a child and this process can
        // go on writing freely.
        const pid_t child = ::fork();
        // The child leaves through _exit, so it runs neither the destructor of the temporary
        // folder, which would delete the files the parent checks next, nor the rest of the tests.
        if (child == 0) {
            // By default this signal ends the process when a write passes the limit. Ignored, it
            // lets the write fail with an error that the store can report.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1024, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // Exit codes tell the parent what happened: 1 when the save threw nothing, 0 when it
            // threw with the expected names in the message, 2 when it threw without them.
            int code = 1;
            try {
                SettingsStore store(path);
                store.Save(with(ThemeChoice::Dark));
            } catch (const StoreFileError &error) {
                code = error.message().contains(path) && error.message().contains(path + QStringLiteral(".damaged"))
                    ? 0 : 2;
            }
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // False when a signal ended the child; the exit code below means something only after a
        // normal exit.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(readAll(path), damaged);
        // A copy cut off at 1 KiB must not stay under the final name, where it would pass for a
        // whole one.
        QVERIFY(!QFile::exists(path + QStringLiteral(".damaged")));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files).size(), 0);

        // Without the limit the next save copies the file aside first, then replaces it.
        SettingsStore store(path);
        store.Save(with(ThemeChoice::Dark));
        // All of the more than 8 KiB are there, so the earlier failed attempts do not stand in the
        // way of a full copy.
        QCOMPARE(readAll(path + QStringLiteral(".damaged")), damaged);
        QCOMPARE(store.Current().Theme, ThemeChoice::Dark);
    }

    // Changed means "saved", not "different": the second save holds equal settings and still
    // raises the signal, so a handler cannot take it as proof of a change.
    void changedOncePerSaveEvenForEqualSettings()
    {
        QTemporaryDir dir;
        SettingsStore store(dir.filePath(QStringLiteral("desktop.json")));
        QSignalSpy changed(&store, &SettingsStore::Changed);
        // Starts at a theme the test never saves, so Light can only have come from the handler.
        ThemeChoice seen = ThemeChoice::System;
        connect(&store, &SettingsStore::Changed, this, [&] { seen = store.Current().Theme; });
        store.Save(with(ThemeChoice::Light));
        QCOMPARE(changed.count(), 1);
        // Current is already set when the handlers run.
        QCOMPARE(seen, ThemeChoice::Light);
        store.Save(with(ThemeChoice::Light));
        QCOMPARE(changed.count(), 2);
    }

    void failedSaveChangesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("desktop.json"));
        SettingsStore store(path);
        // A good save first, so that there are earlier settings for the failed one to leave in
        // place.
        store.Save(with(ThemeChoice::Light));
        // A folder where the file's folder should be makes the move fail.
        QFile::remove(path);
        // With the file gone, a folder with content takes its name, and a file cannot be moved
        // over that.
        QDir(dir.path()).mkpath(QStringLiteral("desktop.json/inner"));
        // Created after the good save, so its count starts at zero and covers the failed save
        // alone.
        QSignalSpy changed(&store, &SettingsStore::Changed);
        QVERIFY_THROWS_EXCEPTION(StoreFileError, store.Save(with(ThemeChoice::Dark)));
        QCOMPARE(changed.count(), 0);
        // Current may change only once the file is in place, or the program would run on settings
        // that the disk does not have.
        QCOMPARE(store.Current().Theme, ThemeChoice::Light);
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files).size(), 0);
    }

    // A write that fails half-way (the child may write only 1 KiB per file, the new settings are
    // larger) leaves the old file byte for byte and no temporary file, as a crash or a full disk
    // in the middle of a save would.
    void failedWriteLeavesTheOldFileWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("desktop.json"));
        SettingsStore(path).Save(fullSettings());
        const QByteArray old = readAll(path);
        // The old file must be smaller than the limit, so that the failure comes from the larger
        // settings alone. It must not be empty either, or the comparison at the end would also
        // hold for a file that was lost.
        QVERIFY(old.size() > 0 && old.size() < 1024);
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{1024, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // Stays 1 unless the save throws StoreFileError, so a save that wrongly succeeds under
            // the limit fails the test.
            int code = 1;
            try {
                SettingsStore store(path);
                DesktopSettings larger = fullSettings();
                // 4096 letters push the new file well past 1024 bytes, so the write breaks off
                // part of the way through.
                larger.RulesFile = QStringLiteral("/home/u/") + QString(4096, QLatin1Char('r'));
                store.Save(larger);
            } catch (const StoreFileError &) {
                code = 0;
            }
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(readAll(path), old);
        // Hidden files are listed too, so a temporary file with a leading dot would be found. A
        // list of exactly one name also rules out a ".damaged" copy.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("desktop.json")});
        QCOMPARE(SettingsStore(path).Current(), fullSettings());
    }

    // The path is a folder, which exists but cannot be read as a file. The constructor throws then
    // and does not fall back to defaults, as it does for a missing file; otherwise the next save
    // could replace settings that were never read.
    void unreadableFileReachesTheCaller()
    {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(StoreFileError, SettingsStore store(dir.path()));
    }

    // The text form shows the values as they are, without the file's escapes, and writes the flags
    // as True, where the file has lower-case true and false.
    void textForm()
    {
        QCOMPARE(fullSettings().ToString(),
                 QStringLiteral("DesktopSettings { TenantId = t\u00e9nant-\u65e5\u672c, RulesFile = /home/u/R&D +\"x\"/"
                                "vintrell.json, UseAzureCli = True, Theme = Dark, Diagnostics = True }"));
    }
};

// The store needs no window system, so a core application is enough and the tests run without a
// display.
QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "settingsstore_qtest.moc"
