// Times one save of the saved-fills store, as the fill editor makes after every edit, for 10, 200
// and 1,000 fills of 20 tables with 10 columns each. Beside it, in the same run: the text alone,
// the same write without fsync (temporary file, rename, no syncs), and a load of the same file.
// Usage: fillstore_bench [folder] [rounds]

#include "app/fillstore.h"
#include "app/fillstorejsoncontext.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace vintrell;

namespace {

// Builds synthetic fills, writes them to one store file per fill count, and prints a row of median
// times for each count. The timed steps run in a fixed order on the same store and path: the saves
// come first, then the text is made from the fills the store holds, the write without syncs
// replaces the file with that text, and the load reads it back.
app::SavedFill makeFill(int number)
{
    std::vector<engine::NameMap<engine::TableSettings>::Entry> tables;
    for (int t = 0; t < 20; ++t) {
        std::vector<engine::NameMap<engine::ColumnSettings>::Entry> columns;
        for (int c = 0; c < 10; ++c) {
            engine::ColumnSettings::Fields fields;
            fields.Generator = c % 2 ? QStringLiteral("email") : QStringLiteral("list");
            if (c % 2 == 0)
                fields.Values = engine::TextList(std::vector<QString>{QStringLiteral("Zürich"), QStringLiteral("a & b")});
            fields.Min = core::Decimal::Parse(u"1.50");
            fields.NullPercent = 10;
            columns.emplace_back(QStringLiteral("Column%1").arg(c), engine::ColumnSettings(std::move(fields)));
        }
        tables.emplace_back(QStringLiteral("dbo.Table%1").arg(t), engine::TableSettings().with([&](auto &f) {
            f.Rows = 1000 + t;
            f.Columns = engine::NameMap<engine::ColumnSettings>(std::move(columns));
        }));
    }
    // The database name keeps the targets distinct: fills 0 and 7 share server0.example but differ
    // in Database0 and Database7.
    return app::SavedFill(
        sql::SqlTarget(QStringLiteral("server%1.example").arg(number % 7), QStringLiteral("Database%1").arg(number),
                       sql::SqlSignIn::Entra),
        engine::FillOptions().with([&](auto &f) { f.Tables = engine::NameMap<engine::TableSettings>(std::move(tables)); }));
}

// The store file's write path without its two syncs.
void writeWithoutSync(const QString &path, const QByteArray &bytes)
{
    // The temporary file sits beside the target, so the rename stays within one file system.
    const QString temporary = path + QStringLiteral(".bench.tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    // std::rename replaces an existing file on POSIX, whereas QFile::rename refuses to, and the
    // target exists from the first round on.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
        std::abort();
}

// Needs at least one round, which main ensures. Nine rounds give the fifth fastest time; an even
// number gives the upper of the two middle ones.
double medianMs(int rounds, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir temporary;
    // A named folder decides which disk the syncs are measured on, and its files stay there after
    // the run.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    std::printf("fills | file KiB | save ms | text ms | write without fsync ms | fsync share | load ms\n");
    for (const int count : {10, 200, 1000}) {
        const QString path = QDir(folder).filePath(QStringLiteral("plentor-desktop-%1.json").arg(count));
        QFile::remove(path);
        app::FillStore store(path);
        QList<app::SavedFill> fills;
        for (int i = 0; i < count; ++i)
            fills.append(makeFill(i));
        store.Write(fills);
        // Same target as a fill already written, Database5 of 10, so the save must replace it: the
        // load below aborts unless the count is unchanged.
        const app::SavedFill edited = makeFill(count / 2);
        const double save = medianMs(rounds, [&] { store.Save(edited); });
        QByteArray text;
        const double serialise = medianMs(rounds, [&] { text = app::FillStoreJsonContext::Write({store.Fills(), store.Defaults()}); });
        // Makes the text inside the timed work, so that its gap to the full save is not the cost
        // of serialising.
        const double noSync = medianMs(rounds, [&] {
            writeWithoutSync(path, app::FillStoreJsonContext::Write({store.Fills(), store.Defaults()}));
        });
        const double load = medianMs(rounds, [&] {
            if (store.Load().size() != count)
                std::abort();
        });
        // With a save of 8 ms and 2 ms without fsync the share is 75%; noise that makes the second
        // slower shows as 0%.
        std::printf("%d | %lld | %.1f | %.1f | %.1f | %.0f%% | %.1f\n", count, static_cast<long long>(text.size() / 1024),
                    save, serialise, noSync, save > 0 ? 100.0 * std::max(0.0, save - noSync) / save : 0.0, load);
    }
    return 0;
}
