/*
 * Exercises StoreFile's Write, Read and KeepDamaged on real files in temporary folders, then
 * inspects the disk for contents and leftover *.tmp files. Failing writes run from a table of
 * cases that share one check. Two situations need a second process: a forked child carries a file
 * size limit the test process must not have, and the save order is read from an strace log of this
 * same test binary started again.
 */
#include "core/storefile.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using vintrell::core::StoreFile;
using vintrell::core::StoreFileError;

namespace {

// A path that cannot be opened reads as empty bytes, so a missing file, a folder and an empty file
// look alike. The failure cases use this to compare targets that never held a file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets up files without going through StoreFile. The ASSERT leaves only this helper when it fails,
// so the calling test runs on with a failure recorded.
void writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList temporaries(const QString &folder)
{
    // Hidden is included so that a temporary whose name starts with a dot is found too.
    return QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

// Runs `body` in a child process whose files may not grow past `limit` bytes; the child's exit
// code: 0 when the body threw a StoreFileError naming `path`, 1 when it did not throw, 2 when the
// message was wrong.
int inSizeLimitedChild(std::size_t limit, const QString &path, const std::function<void()> &body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // SIGXFSZ would kill the child by default. Ignored, it lets the oversized write fail with
        // an error code that can surface as an exception.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{rlim_t(limit), RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        int code = 1;
        try {
            body();
        } catch (const StoreFileError &error) {
            // The child ends at _exit below and never returns into the test, where its copy of the
            // QTemporaryDir would delete the folder the parent still has to inspect.
            code = error.message().contains(path) ? 0 : 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gives -1, which matches none of the exit codes above.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const QByteArray kOld = QByteArrayLiteral("{\n  \"old\": true\n}");

} // namespace

TEST(StoreFileTest, WritesWholeFileCreatingTheFolderAndLeavesNoTemporary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a/b/desktop.json"));
    // The folder a/b does not exist yet. Text is stored as UTF-8, so the one character U+00E9
    // becomes the two bytes c3 a9.
    StoreFile::Write(path, QStringLiteral("h\u00e9llo"));
    EXPECT_EQ(readAll(path), QByteArray("h\xc3\xa9llo"));
    StoreFile::Write(path, QByteArrayLiteral("second"));
    EXPECT_EQ(readAll(path), QByteArray("second"));
    EXPECT_TRUE(temporaries(dir.filePath(QStringLiteral("a/b"))).isEmpty());
}

struct FailureCase
{
    // Becomes part of the test's name, so it may hold only letters and digits.
    const char *name;
    // Prepares the folder and returns the target path.
    std::function<QString(const QString &root)> arrange;
    // Runs the write in the size-limited child. There the error kind is not compared, since only
    // an exit code comes back.
    bool sizeLimited;
};

class StoreFileFailureTest : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(StoreFileFailureTest, OldFileStaysAndNoTemporaryRemains)
{
    QTemporaryDir dir;
    const QString path = GetParam().arrange(dir.path());
    const QByteArray before = readAll(path);
    // 64 KiB is far beyond the 1024 bytes the child may write, so the save breaks off partway.
    const QByteArray big(64 * 1024, 'x');
    if (GetParam().sizeLimited) {
        EXPECT_EQ(inSizeLimitedChild(1024, path, [&] { StoreFile::Write(path, big); }), 0);
    } else {
        try {
            StoreFile::Write(path, big);
            // FAIL returns from the test at once, so the checks after the branch are skipped when
            // Write succeeds.
            FAIL() << "no failure";
        } catch (const StoreFileError &error) {
            EXPECT_TRUE(error.message().contains(path)) << error.message().toStdString();
            EXPECT_EQ(error.kind(), StoreFileError::Kind::Io);
        }
    }
    EXPECT_EQ(readAll(path), before);
    const QString folder = QFileInfo(path).path();
    // When the parent is itself a plain file, as with root/notafolder/desktop.json, there is no
    // folder to list and the root is searched instead.
    EXPECT_TRUE(temporaries(QFileInfo(folder).isDir() ? folder : dir.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreFileFailureTest,
    ::testing::Values(
        FailureCase{"FolderPartIsAFile",
                    [](const QString &root) {
                        // A plain file stands where a folder is needed, so desktop.json can be
                        // given no parent.
                        writePlain(root + QStringLiteral("/notafolder"), "file");
                        return root + QStringLiteral("/notafolder/desktop.json");
                    },
                    false},
        FailureCase{"TargetIsANonEmptyFolder",
                    [](const QString &root) {
                        // A file cannot be renamed over a folder, and the inner folder keeps this
                        // one from being removed as empty.
                        QDir(root).mkpath(QStringLiteral("desktop.json/inner"));
                        return root + QStringLiteral("/desktop.json");
                    },
                    false},
        FailureCase{"WriteCutShortByFileSizeLimit",
                    [](const QString &root) {
                        const QString path = root + QStringLiteral("/desktop.json");
                        writePlain(path, kOld);
                        return path;
                    },
                    true}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

TEST(StoreFileTest, ReadGivesNothingForMissingFileAndFailsForAFolder)
{
    QTemporaryDir dir;
    // A missing file is an ordinary outcome, reported as an empty optional. A path that exists but
    // is no file throws.
    EXPECT_FALSE(StoreFile::Read(dir.filePath(QStringLiteral("missing.json"))).has_value());
    EXPECT_THROW(StoreFile::Read(dir.path()), StoreFileError);
}

TEST(StoreFileTest, DamagedCopiesAreNumberedAndNeverOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("desktop.json"));
    writePlain(path, "{");
    EXPECT_EQ(StoreFile::KeepDamaged(path), path + QStringLiteral(".damaged"));
    // The same damage again adds nothing.
    EXPECT_EQ(StoreFile::KeepDamaged(path), path + QStringLiteral(".damaged"));
    // New contents at the same path need a copy of their own. The first copy carries no number, so
    // the second is .2.
    writePlain(path, "[1,");
    EXPECT_EQ(StoreFile::KeepDamaged(path), path + QStringLiteral(".damaged.2"));
    EXPECT_EQ(readAll(path + QStringLiteral(".damaged")), QByteArray("{"));
    EXPECT_EQ(readAll(path + QStringLiteral(".damaged.2")), QByteArray("[1,"));
    // Three calls saw only two different contents, so there are two copies.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".damaged.3")));
    EXPECT_FALSE(StoreFile::KeepDamaged(dir.filePath(QStringLiteral("missing.json"))).has_value());
}

// The save runs in a child under strace; its trace must show the temporary file written, synced,
// renamed over the target, and then the folder synced.
TEST(StoreFileTest, SaveSyncsTheFileBeforeTheRenameAndTheFolderAfterIt)
{
    // This test plays two parts. With the variable set it is the traced child, which saves once
    // and returns; without that return it would start strace again in turn.
    if (qEnvironmentVariableIsSet("STOREFILE_TRACE_TARGET")) {
        StoreFile::Write(qEnvironmentVariable("STOREFILE_TRACE_TARGET"), QByteArrayLiteral("traced"));
        return;
    }
    // applicationFilePath() below needs an application object.
    vintrell::testing::EnsureApp();
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    ASSERT_FALSE(strace.isEmpty()) << "strace is installed by scripts/setup.sh";
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("traced.json"));
    const QString log = dir.filePath(QStringLiteral("trace.txt"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("STOREFILE_TRACE_TARGET"), target);
    // LeakSanitizer cannot stop a process that is already traced.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(environment);
    // The filter makes the child run this test alone, so it must be changed along with the test's
    // name. A filter that matches nothing still exits with 0, and the check of the target's
    // contents catches that.
    process.start(strace, {QStringLiteral("-f"), QStringLiteral("-o"), log, QStringLiteral("-e"),
                           QStringLiteral("trace=openat,write,fsync,rename,renameat,renameat2"),
                           QCoreApplication::applicationFilePath(),
                           QStringLiteral("--gtest_filter=StoreFileTest.SaveSyncsTheFileBeforeTheRenameAndTheFolderAfterIt")});
    ASSERT_TRUE(process.waitForFinished(60000));
    // strace passes on the exit code of the program it runs, so this covers the child's own
    // result.
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    ASSERT_EQ(readAll(target), QByteArray("traced"));

    const QStringList lines = QString::fromUtf8(readAll(log)).split(QLatin1Char('\n'));
    // Captures the descriptor a successful call returned. A failed call ends in -1 and an error
    // name, which does not match and leaves the descriptor empty.
    const QRegularExpression result(QStringLiteral("= (\\d+)\\s*$"));
    // Write and fsync lines show only a number, so the descriptors from the openat lines tie them
    // to the temporary file or the folder.
    QString fileFd, folderFd;
    QStringList steps;
    for (const QString &line : lines) {
        // Lines are searched rather than matched from their start, because with -f each begins
        // with a process id.
        if (line.contains(QStringLiteral("openat(")) && line.contains(QStringLiteral(".tmp\""))
            && line.contains(QStringLiteral("O_CREAT"))) {
            fileFd = result.match(line).captured(1);
            steps << QStringLiteral("open temporary");
        } else if (!fileFd.isEmpty() && line.contains(QStringLiteral("write(%1,").arg(fileFd))
                   && line.contains(QStringLiteral("\"traced\""))) {
            steps << QStringLiteral("write");
        } else if (!fileFd.isEmpty() && line.contains(QStringLiteral("fsync(%1)").arg(fileFd))) {
            steps << QStringLiteral("sync file");
            // Descriptor numbers are reused after a close. If the file was 5 and the folder then
            // also gets 5, a kept value would count the folder's fsync as the file's.
            fileFd.clear();
        } else if (line.contains(QStringLiteral("rename")) && line.contains(QStringLiteral(".tmp\""))
                   && line.contains(QStringLiteral("\"%1\"").arg(target))) {
            // The bare word covers rename, renameat and renameat2, whichever the save uses.
            steps << QStringLiteral("rename");
        } else if (line.contains(QStringLiteral("openat(")) && line.contains(QStringLiteral("O_DIRECTORY"))
                   && line.contains(QStringLiteral("\"%1\"").arg(dir.path())) && steps.contains(QStringLiteral("rename"))) {
            // Only an opening after the rename counts, so an earlier look at the same folder
            // cannot pass for the final sync.
            folderFd = result.match(line).captured(1);
        } else if (!folderFd.isEmpty() && line.contains(QStringLiteral("fsync(%1)").arg(folderFd))) {
            steps << QStringLiteral("sync folder");
            folderFd.clear();
        }
    }
    // Comparing one joined string checks the order and also that no step is absent or repeated.
    EXPECT_EQ(steps.join(QStringLiteral(", ")).toStdString(),
              "open temporary, write, sync file, rename, sync folder");
}
