// Times the fill editor on the generated catalog of the schema benchmark (5,000 tables of 12
// columns): `ShowTables` after a read (rows for every table, then the plan), and one tick of a
// table (save, plan again, refresh of the rows), each beside the planner's and the store write's
// share measured in the same run on the same settings. A tick plans again through the editor's
// replanner, which works out afresh only the tables the tick reaches; the full plan of the same
// settings is shown beside it, made as the editor makes one (its replanner starting afresh, the
// new plan replacing the one before it). The editor's own share of a tick is what is left after
// the replan and the save. Two saved fills: 50 tables ticked, and every table ticked.
// Usage: fill_editor_bench [rounds] [layout fixture]

#include "app/editor/filltableviewmodel.h"
#include "app/editor/fillviewmodel.h"
#include "app/fillstore.h"
#include "app/plentorservices.h"
#include "core/textutil.h"
#include "engine/plan/fillplanner.h"
#include "engine/values/languagesample.h"
#include "sql/schemareader.h"
#include "tests/sql/support/catalogfixture.h"
#include "tests/sql/support/generatedcatalog.h"
#include "tests/sql/support/syncwait.h"
#include "tests/app/editor/editortesting.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace vintrell;

namespace {

double medianMs(int rounds, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Rows a rebuild replaced go at the next turn of the loop, as they would in the app.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A full plan as the editor makes one after a read or a change of schema, reference date or
// language: its replanner starts afresh, and the new plan replaces the one it held only once it
// is made. A plan thrown away as soon as it is made would time something the editor never does:
// with nothing else on the heap's top, glibc gives the freed plan back to the system at once and
// each round faults it all in again.
double fullPlanMs(int rounds, const sql::DatabaseSchema &schema, const engine::FillOptions &options)
{
    engine::FillReplanner planner(&engine::HoldsLanguage);
    std::optional<engine::FillPlan> held = planner.Plan(schema, options, core::DateTime::Today());
    return medianMs(rounds, [&] {
        planner.Forget();
        held = planner.Plan(schema, options, core::DateTime::Today());
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const QString layout = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(SQL_DATA_DIR "/catalog-onprem.json");
    sql::testing::FixtureConnection connection(sql::testing::GeneratedCatalog::generate(sql::testing::Fixture::load(layout)));
    const sql::DatabaseSchema schema = sql::testing::syncWait(sql::SchemaReader::ReadAsync(&connection, {}));
    QStringList names;
    for (const sql::TableInfo &table : schema.Tables())
        names << table.FullName();
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return core::LessOrdinalIgnoreCase(a, b); });

    std::printf("tables %lld, rounds %d\n", static_cast<long long>(schema.Tables().size()), rounds);
    std::printf("ticked | ShowTables ms | its plan ms | tick ms | full plan ms | replan ms | save ms | editor's own ms\n");
    for (const qsizetype ticked : {qsizetype(50), names.size()}) {
        std::vector<engine::NameMap<engine::TableSettings>::Entry> tables;
        for (qsizetype i = 0; i < ticked && i < names.size() - 1; ++i)
            tables.emplace_back(names[i], engine::TableSettings());
        const engine::FillOptions options = engine::FillOptions().with(
            [&](auto &f) { f.Tables = engine::NameMap<engine::TableSettings>(std::move(tables)); });

        QTemporaryDir folder;
        app::FillStore store(folder.filePath(QStringLiteral("plentor-desktop.json")));
        auto schemas = std::make_shared<testing::SchemaService>(std::make_shared<const sql::DatabaseSchema>(schema));
        app::PlentorServices services([schemas](std::shared_ptr<core::TokenCredential>) { return schemas; }, nullptr,
                                      nullptr, nullptr, &store, nullptr, nullptr, nullptr);
        const sql::SqlTarget target(QStringLiteral("sqlhost"), QStringLiteral("Bench"), sql::SqlSignIn::Windows);
        app::FillViewModel editor(&services, app::SavedFill(target, options));
        QCoro::waitFor(editor.readCommand()->executeAsync());
        if (size_t(editor.tables().size()) != schema.Tables().size())
            std::abort();

        const double show = medianMs(rounds, [&] { editor.ShowTables(); });
        const double showPlan = fullPlanMs(rounds, schema, editor.fill().Options());

        // The last table is never ticked at the start: each round ticks it, or clears it again.
        app::FillTableViewModel *last = editor.tables().last();
        const engine::FillOptions untickedOptions = editor.fill().Options();
        const double tick = medianMs(rounds, [&] { last->setIsChecked(!last->isChecked()); });
        last->setIsChecked(true);
        const engine::FillOptions tickedOptions = editor.fill().Options();
        const double plan = fullPlanMs(rounds, schema, tickedOptions);
        // The replanner alone, taking turns between the two settings as the ticks above did.
        engine::FillReplanner replanner(&engine::HoldsLanguage);
        replanner.Plan(schema, untickedOptions, core::DateTime::Today());
        bool ticks = false;
        const double replan = medianMs(rounds, [&] {
            ticks = !ticks;
            replanner.Plan(schema, ticks ? tickedOptions : untickedOptions, core::DateTime::Today());
        });
        const double save = medianMs(rounds, [&] { store.Save(editor.fill()); });
        std::printf("%lld | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f\n", static_cast<long long>(ticked), show,
                    showPlan, tick, plan, replan, save, tick - replan - save);
    }
    return 0;
}
