// Generated databases filled end to end, then judged from the rows the test server keeps: keys,
// unique sets, identities, check constraints, NULL shares and row counts, after a first fill, a
// second fill on top of it, and a fill that empties the tables first.

#include "tests/engine/endtoend/generatedserver.h"
#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::testing;

namespace {


/// Fills with `options` and checks what the fill left; the failures, each naming the step.
QStringList fillAndCheck(GeneratedServer &s, const FillOptions &options, const QString &step)
{
    const FillPlan plan = s.plan(options);
    if (!plan.CanFill()) {
        QStringList problems(plan.Problems().begin(), plan.Problems().end());
        return {step + QStringLiteral(": the plan can not fill: ") + problems.join(u' ')};
    }
    FillOutcome outcome{&s.schema, &plan, {}, s.rows(), {}, options.EmptyFirst()};
    const FillSummary summary = tds::testing::run(s.front.FillAsync(s.target, options, Reference, {}, {}));
    outcome.results.assign(summary.Tables().begin(), summary.Tables().end());
    if (summary.Script())
        return {step + QStringLiteral(": a fill reports a script")};
    outcome.after = s.rows();
    QStringList broken = CheckFill(outcome);
    for (QString &b : broken)
        b = step + QStringLiteral(": ") + b;
    return broken;
}

} // namespace

TEST(GeneratedFill, FillsKeepKeysUniqueSetsChecksAndShares)
{
    const SeedChoice choice = ChosenSeeds();
    for (const quint64 seed : choice.seeds) {
        SCOPED_TRACE(QStringLiteral("schema seed %1").arg(seed).toStdString());
        const GeneratedSchema generated = GenerateSchema(seed, choice.rowScale);
        GeneratedServer s(generated);
        QStringList broken = fillAndCheck(s, generated.options, QStringLiteral("first fill"));
        broken += fillAndCheck(s, generated.options, QStringLiteral("second fill"));
        broken += fillAndCheck(s, generated.options.with([](FillOptions::Fields &f) { f.EmptyFirst = true; }),
                               QStringLiteral("emptying fill"));
        if (!broken.isEmpty()) {
            ADD_FAILURE() << "schema seed " << seed << " (fixture " << WriteReplayFixture(generated).toStdString() << "):\n"
                          << broken.join(u'\n').toStdString();
        }
    }
}
