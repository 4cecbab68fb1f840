// The engine front's fill scripts through the real SQL service against the TDS test server:
// where the file goes, that an existing file is replaced only once the new one is whole, and
// that a failure, a cancellation or a path that cannot be written leaves the old file and no
// temporary file beside it.

#include "engine/plentorservice.h"

#include "engine/plentorexception.h"
#include "tests/engine/plentortesting.h"
#include "tests/engine/qstringprint.h"
#include "tests/core/support/heldstep.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::testing;
using json = nlohmann::ordered_json;

namespace {

const core::DateTimeOffset Made(core::DateTime(2026, 1, 2, 3, 4, 0), 60);

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

/// What the folder held at the moment a script's first bytes reached its temporary file.
struct FirstBytes
{
    QString temporary; // the temporary file's full path; empty until that moment
    qint64 temporarySize = -1;
    QStringList entries;
    QByteArray target;
};

/// A front over the rig's SQL service whose scripts note, on their writing thread, what
/// `folder` and the target held at their first bytes, then call `then` there.
PlentorService watchingFront(const FrontRig &rig, QString folder, QString target, FirstBytes &seen,
                             std::function<void()> then = {})
{
    return PlentorService(rig.sql, [folder = std::move(folder), target = std::move(target), &seen,
                                    then = std::move(then)](const QString &temporary, const core::CancellationToken &) {
        seen.temporary = temporary;
        seen.temporarySize = QFileInfo(temporary).size();
        seen.entries = entries(folder);
        seen.target = contentOf(target);
        if (then)
            then();
    });
}

} // namespace

TEST(PlentorScript, ARelativePathIsWrittenToItsAbsolutePath)
{
    FrontRig rig(shop());
    QTemporaryDir folder;
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const auto run = outcome(rig.front.WriteScriptAsync(rig.target, shopOptions(3, 4, 5), u"fill.sql"_qs, Reference, Made, {}));
    QDir::setCurrent(current);
    ASSERT_FALSE(run.failure) << run.message<core::Error>().toStdString();

    const QString full = QDir(folder.path()).absoluteFilePath(u"fill.sql"_qs);
    EXPECT_EQ(run.value->Script(), std::optional<QString>(full));
    ASSERT_EQ(run.value->Tables().size(), 3u);
    EXPECT_EQ(run.value->Rows(), 12);
    EXPECT_EQ(entries(folder.path()), QStringList{u"fill.sql"_qs});
    const QByteArray script = contentOf(full);
    // UTF-8 without a byte-order mark, lines ended by LF alone.
    EXPECT_TRUE(script.startsWith("-- Vintrell SQL Plentor fill script\n-- Fills Sales on ")) << script.left(80).toStdString();
    EXPECT_FALSE(script.contains('\r'));
    EXPECT_TRUE(script.contains("-- Made 2026-01-02 03:04 +01:00, seed 1, language en\n"));
    EXPECT_TRUE(script.contains("INSERT INTO [dbo].[Lines]"));
}

TEST(PlentorScript, AnExistingFileIsReplacedOnlyOnceTheNewOneIsWhole)
{
    FrontRig rig(shop());
    QTemporaryDir folder;
    const QString path = folder.filePath(u"fill.sql"_qs);
    writeFile(path, "old script");
    FirstBytes seen;
    PlentorService front = watchingFront(rig, folder.path(), path, seen);
    const FillSummary summary =
        tds::testing::run(front.WriteScriptAsync(rig.target, shopOptions(10, 20000, 0), path, Reference, Made, {}));
    EXPECT_EQ(summary.Script(), std::optional<QString>(path));
    // While the new script was being written beside it, the old one was still in place.
    const QString temporary = QFileInfo(seen.temporary).fileName();
    EXPECT_TRUE(temporary.startsWith(u"fill.sql."_qs) && temporary.endsWith(u".tmp"_qs)) << temporary.toStdString();
    EXPECT_GT(seen.temporarySize, 0);
    EXPECT_EQ(seen.entries, (QStringList{u"fill.sql"_qs, temporary}));
    EXPECT_EQ(seen.target, QByteArray("old script"));
    EXPECT_TRUE(contentOf(path).startsWith("-- Vintrell SQL Plentor fill script\n"));
    EXPECT_EQ(entries(folder.path()), QStringList{u"fill.sql"_qs});
}

TEST(PlentorScript, AFailureOrACancellationLeavesTheOldFileAndNoTemporaryFile)
{
    // The orders' quantities come from a query whose values are not numbers: the script fails
    // at the first order, after the customers' lines were written.
    const QString query = u"SELECT Word FROM dbo.Words"_qs;
    json fixture = MakeSchemaFixture(shop());
    fixture["queries"].push_back({{"text", query.toStdString()},
                                  {"results", json::array({{{"columns", json::array({{{"name", "Word"}, {"type", "nvarchar(10)"}}})},
                                                            {"rows", json::array({{"many"}})}}})}});
    FrontRig rig(fixture);
    QTemporaryDir folder;
    const QString path = folder.filePath(u"fill.sql"_qs);
    writeFile(path, "old script");

    const FillOptions failing = [&] {
        const FillOptions options = shopOptions(3000, 5, 0);
        const TableSettings orders = TableSettings({.Rows = 5}).with([&](TableSettings::Fields &t) {
            t.Columns = t.Columns.with(u"Quantity"_qs, ColumnSettings({.Generator = u"sql"_qs, .Query = query}));
        });
        return options.with([&](FillOptions::Fields &f) { f.Tables = f.Tables.with(u"dbo.Orders"_qs, orders); });
    }();
    {
        FirstBytes seen;
        PlentorService front = watchingFront(rig, folder.path(), path, seen);
        const auto run = outcome(front.WriteScriptAsync(rig.target, failing, path, Reference, Made, {}));
        EXPECT_TRUE(run.message<PlentorException>().contains(u"Quantity"_qs)) << run.message<PlentorException>().toStdString();
        EXPECT_GT(seen.temporarySize, 0) << "the customers' lines reached the temporary file";
    }
    EXPECT_EQ(contentOf(path), QByteArray("old script"));
    EXPECT_EQ(entries(folder.path()), QStringList{u"fill.sql"_qs});

    // Cancelled on the writing thread itself, between two lines of the script.
    core::CancellationSource source;
    {
        FirstBytes seen;
        PlentorService front = watchingFront(rig, folder.path(), path, seen, [&source] { source.cancel(); });
        const auto run =
            outcome(front.WriteScriptAsync(rig.target, shopOptions(10, 200000, 0), path, Reference, Made, source.token()));
        run.message<core::OperationCancelled>();
        EXPECT_GT(seen.temporarySize, 0);
    }
    EXPECT_EQ(contentOf(path), QByteArray("old script"));
    EXPECT_EQ(entries(folder.path()), QStringList{u"fill.sql"_qs});
    EXPECT_TRUE(rig.allClosed());
}

// The end of the program stops every script being written and returns only once its thread is
// done: the old file is in place and no temporary file is left at that moment already.
TEST(PlentorScript, StoppingTheScriptsReturnsOnceTheirWritesHaveEnded)
{
    FrontRig rig(shop());
    QTemporaryDir folder;
    const QString path = folder.filePath(u"fill.sql"_qs);
    writeFile(path, "old script");
    // The write is held at its first bytes until it is stopped.
    const auto held = std::make_shared<vintrell::testing::HeldStep>();
    const auto release = qScopeGuard([held] { held->Release(); });
    PlentorService front(rig.sql, [held](const QString &, const core::CancellationToken &token) {
        held->Arrive(token, std::chrono::seconds(20));
    });
    // Stopped from the awaiting thread's event loop, as the application's end would.
    bool ended = false;
    QStringList entriesThen;
    QByteArray targetThen;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!held->HasArrived())
            return;
        poll.stop();
        ended = PlentorService::StopScripts(std::chrono::seconds(30));
        entriesThen = entries(folder.path());
        targetThen = contentOf(path);
    });
    poll.start(5);
    const auto run = outcome(front.WriteScriptAsync(rig.target, shopOptions(10, 200000, 0), path, Reference, Made, {}));
    run.message<core::OperationCancelled>();
    EXPECT_TRUE(ended);
    EXPECT_EQ(entriesThen, QStringList{u"fill.sql"_qs});
    EXPECT_EQ(targetThen, QByteArray("old script"));
    EXPECT_TRUE(rig.allClosed());
}

TEST(PlentorScript, APathThatCannotBeWrittenFailsWithItsFullPath)
{
    FrontRig rig(shop());
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"taken.sql"_qs));
    writeFile(folder.filePath(u"plain"_qs), "a file");
    struct Case
    {
        const char *what;
        QString path;
    };
    for (const Case &c : {Case{"a folder where the file should be", folder.filePath(u"taken.sql"_qs)},
                          Case{"a file where a folder should be", folder.filePath(u"plain/fill.sql"_qs)}}) {
        SCOPED_TRACE(c.what);
        const auto run = outcome(rig.front.WriteScriptAsync(rig.target, shopOptions(3, 0, 0), c.path, Reference, Made, {}));
        EXPECT_EQ(run.message<PlentorException>(), u"The fill script can not be written to "_qs + c.path + u'.');
        EXPECT_EQ(entries(folder.path()), (QStringList{u"plain"_qs, u"taken.sql"_qs}));
        EXPECT_TRUE(entries(folder.filePath(u"taken.sql"_qs)).isEmpty());
        EXPECT_EQ(contentOf(folder.filePath(u"plain"_qs)), QByteArray("a file"));
    }
}

TEST(PlentorScript, AFailingSchemaReadCreatesNoFile)
{
    json fixture = MakeSchemaFixture(shop());
    for (json &query : fixture["queries"])
        query["error"] = {{"number", 229}, {"class", 14}, {"message", "The SELECT permission was denied."}, {"afterResultSet", 0}};
    FrontRig rig(fixture);
    QTemporaryDir folder;
    const QString path = folder.filePath(u"fill.sql"_qs);
    const auto run = outcome(rig.front.WriteScriptAsync(rig.target, shopOptions(3, 0, 0), path, Reference, Made, {}));
    EXPECT_TRUE(run.message<core::Error>().contains(u"The SELECT permission was denied."_qs));
    EXPECT_TRUE(entries(folder.path()).isEmpty());
    EXPECT_TRUE(rig.allClosed());
}

TEST(PlentorScript, TheScriptsStateReadIsRolledBackAndCopiesNothing)
{
    FrontRig rig(shop());
    QTemporaryDir folder;
    rig.server.server->clearRequests();
    tds::testing::run(rig.front.WriteScriptAsync(rig.target, shopOptions(3, 4, 0), folder.filePath(u"fill.sql"_qs), Reference, Made, {}));
    EXPECT_EQ(rig.requests(u"begin"_qs).size(), 1u);
    EXPECT_EQ(rig.requests(u"rollback"_qs).size(), 1u);
    EXPECT_TRUE(rig.requests(u"commit"_qs).empty());
    EXPECT_TRUE(rig.requests(u"bulk"_qs).empty());
    EXPECT_TRUE(rig.server.server->tableRows(u"[dbo].[Customers]"_qs).empty());
    EXPECT_TRUE(rig.allClosed());
}

namespace {

/// Ticks on the awaiting thread's event loop every few milliseconds while a script is written
/// and notes, while a temporary script file beside the target holds bytes, how often it ticked
/// and its longest silence. `onWriting` runs on that thread at the first such tick.
class LoopWatch
{
public:
    LoopWatch(QString folder, std::function<void()> onWriting = {})
        : m_folder(std::move(folder)), m_onWriting(std::move(onWriting))
    {
        tds::testing::app();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start(5);
        m_clock.start();
    }

    int writingTicks() const { return m_writingTicks; }
    qint64 longestGapMs() const { return m_longestGap; }
    /// Milliseconds from the first tick that saw the file being written.
    qint64 sinceWriting() const { return m_writingSince < 0 ? -1 : m_clock.elapsed() - m_writingSince; }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        bool writing = false;
        for (const QFileInfo &info : QDir(m_folder).entryInfoList({u"*.tmp"_qs}, QDir::Files | QDir::Hidden))
            writing = writing || info.size() > 0;
        if (writing) {
            if (m_writingSince < 0) {
                m_writingSince = now;
                if (m_onWriting)
                    m_onWriting();
            } else {
                m_longestGap = std::max(m_longestGap, now - m_last);
            }
            ++m_writingTicks;
        }
        m_last = now;
    }

    QString m_folder;
    std::function<void()> m_onWriting;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_writingSince = -1;
    qint64 m_longestGap = 0;
    int m_writingTicks = 0;
};

} // namespace

TEST(PlentorScript, TheAwaitingThreadKeepsItsEventLoopWhileTheScriptIsWritten)
{
    FrontRig rig(shop());
    QTemporaryDir folder;
    const QString path = folder.filePath(u"fill.sql"_qs);
    const FillOptions options = shopOptions(10, 200000, 0);

    // The awaiting thread's timer keeps ticking while the rows are written: never silent for
    // long (a generous bound, for a loaded machine), however long the script takes.
    QElapsedTimer whole;
    whole.start();
    qint64 writing = 0;
    {
        LoopWatch watch(folder.path());
        const FillSummary summary = tds::testing::run(rig.front.WriteScriptAsync(rig.target, options, path, Reference, Made, {}));
        writing = watch.sinceWriting();
        EXPECT_EQ(summary.Rows(), 200010);
        EXPECT_GE(watch.writingTicks(), 3) << "the event loop did not run while the script was written";
        EXPECT_LT(watch.longestGapMs(), 1500);
    }
    EXPECT_TRUE(contentOf(path).endsWith("END;\nGO\n"));
    const qint64 full = whole.elapsed();

    // A cancellation made on that thread while the script is written (as the editor's cancel
    // command makes it) ends the run long before the script would be done, and leaves the old
    // file and no temporary one.
    writeFile(path, "old script");
    core::CancellationSource source;
    qint64 afterCancel = -1;
    QElapsedTimer sinceCancel;
    std::exception_ptr failure;
    {
        LoopWatch watch(folder.path(), [&] {
            source.cancel();
            sinceCancel.start();
        });
        try {
            tds::testing::run(rig.front.WriteScriptAsync(rig.target, options, path, Reference, Made, source.token()));
        } catch (...) {
            failure = std::current_exception();
        }
        if (sinceCancel.isValid())
            afterCancel = sinceCancel.elapsed();
    }
    ASSERT_TRUE(failure) << "the script was written whole: the cancellation came too late";
    EXPECT_THROW(std::rethrow_exception(failure), core::OperationCancelled);
    ASSERT_GE(afterCancel, 0);
    EXPECT_LT(afterCancel, std::max<qint64>(writing / 2, 500)) << "whole run " << full << " ms, writing " << writing << " ms";
    EXPECT_EQ(contentOf(path), QByteArray("old script"));
    EXPECT_EQ(entries(folder.path()), QStringList{u"fill.sql"_qs});
    EXPECT_TRUE(rig.allClosed());
}
