#include "tests/sql/tds/tdstestsupport.h"

#include <QtCore/QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace vintrell::tds::testing;

// The helpers run on the application the program made. Were they to make a second one, it would
// take the first one's place as the instance, and a Qt Test's GUI application would turn into a
// plain one under the windows it shows. This is the program's only test: its application must
// come first.
TEST(TdsTestSupportTest, HelpersKeepTheProgramsApplication)
{
    int argc = 1;
    char name[] = "own_application";
    char *argv[] = {name, nullptr};
    QCoreApplication own(argc, argv);

    EXPECT_EQ(app(), &own);
    EXPECT_FALSE(certificates().caPem.isEmpty());
    EXPECT_EQ(QCoreApplication::instance(), &own);
    const int answer = run([]() -> QCoro::Task<int> {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(10);
        co_await timer;
        co_return 42;
    }());
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(QCoreApplication::instance(), &own);
}
