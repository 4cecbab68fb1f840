#include <QtCore/QProcess>

#include <gtest/gtest.h>

namespace {

// A thread that used OpenSSL and ends while the process exits still frees its OpenSSL state:
// without that, LeakSanitizer failed test programs whose HTTP worker threads ended late.
TEST(OpenSslExit, ThreadEndingDuringExitLeavesNoLeak)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only a LeakSanitizer build can see the thread's state being lost";
#endif
    QProcess program;
    program.start(QStringLiteral(LATE_THREAD_PROGRAM), QStringList{});
    ASSERT_TRUE(program.waitForFinished(60000)) << program.errorString().toStdString();
    const QByteArray errors = program.readAllStandardError();
    EXPECT_FALSE(errors.contains("LeakSanitizer")) << errors.left(2000).toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
