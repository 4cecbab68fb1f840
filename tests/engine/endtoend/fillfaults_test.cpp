// All or nothing, through the engine front on a generated database: a server error, a dropped
// connection or a cancellation at each phase of a fill (the emptying, the state read, the loads
// of the first, a middle and the last table, the commit) gives the caller what it should, and
// the tables hold either the rows they had or, once the server committed, the fill's rows. A
// script whose state read fails or is cancelled leaves no file behind.

#include "engine/fill/fillrunner.h"
#include "engine/plan/generatorkeys.h"
#include "engine/plentorexception.h"
#include "sql/tds/error.h"
#include "tests/engine/endtoend/generatedserver.h"
#include "tests/engine/qstringprint.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace vintrell;
using namespace vintrell::engine;
using namespace vintrell::engine::testing;
using json = nlohmann::ordered_json;
using tds::testserver::RecordedRequest;

namespace {

// Runs fills against generated servers whose fixture errors, drops, waits or stalls at one chosen
// point, then checks what the caller got and what the tables hold. Faulted supplies the schema,
// the options and the base fixture, and failQuery and failLoad plant the fault in it. A server
// without faults makes a plan first, and the cases take their table names from it to build the
// request texts they lie in wait for. Each case then gets a server of its own. The last test does
// the same to a script and looks at the folder it leaves.
const json Boom = {{"number", 50001}, {"message", "Boom."}};
// The column settings, the fixture's answer and the faults share this text, so a fault meets the
// query the engine is told to run.
const QString UserQuery = QStringLiteral("SELECT Label FROM dbo.Labels");

// A generated database at a size that keeps each case quick; one text column takes its values
// from a user's query, so the state read has one to run.
struct Faulted
{
    // The seed is fixed, so the tables and columns picked by index further on are the same in each
    // run.
    GeneratedSchema schema = GenerateSchema(1);
    FillOptions options;
    // Points into the schema above, so a copied Faulted would still refer to the first one's
    // tables.
    const TableDescription *customer = nullptr;
    QString noteColumn;

    Faulted()
    {
        customer = &schema.description.tables[1];
        noteColumn = customer->columns[4].name;
        NameMap<TableSettings> tables;
        // Rebuilds the settings of each table with 5 rows. with returns a changed map, so its
        // result has to be assigned back.
        for (const auto &[name, settings] : schema.options.Tables()) {
            NameMap<ColumnSettings> columns = settings.Columns();
            if (core::EqualsOrdinalIgnoreCase(name, customer->schema + u'.' + customer->name))
                columns = columns.with(noteColumn, ColumnSettings({.Generator = GeneratorKeys::Sql.toString(), .Query = UserQuery}));
            tables = tables.with(name, TableSettings({.Rows = 5, .Columns = columns}));
        }
        options = schema.options.with([&](FillOptions::Fields &f) { f.Tables = tables; });
    }

    // The change runs last, when the base answers are in place, so that it can put a fault in
    // front of them or alter a table.
    json fixture(const std::function<void(json &)> &change) const
    {
        json f = MakeSchemaFixture(schema.description);
        f["queries"].push_back({{"text", UserQuery.toStdString()},
                                {"results", json::array({{{"columns", json::array({{{"name", "Label"}, {"type", "nvarchar(50)"}}})},
                                                          {"rows", json::array({{"alpha"}, {"beta"}})}}})}});
        change(f);
        return f;
    }
};

// A query of the fixture that answers first: the fault for `text` (exact, or a prefix).
void failQuery(json &fixture, const QString &text, json fault, bool prefix = false)
{
    fault["text"] = text.toStdString();
    fault["echo"] = false; // a call through sp_executesql answers as SQL Server does
    fault["match"] = prefix ? "prefix" : "exact";
    // The base fixture already answers UserQuery; the fault has to stand before that answer to be
    // the one used.
    fixture["queries"].insert(fixture["queries"].begin(), fault);
}

// The name must be in the quoted form the fixture uses. A name that matches no table changes
// nothing, and the case then fails because the fill succeeds.
void failLoad(json &fixture, const QString &quotedTable, json fault)
{
    for (json &t : fixture["tables"])
        if (t["name"] == quotedTable.toStdString())
            t["bulkFault"] = fault;
}

// What the caller ends up with: an exact message, a connection error handed on as it came, a
// cancellation, the lost commit's message, or a normal summary. Sentence and Lost are checked
// alike and differ for the reader of the cases.
enum class Gets { Sentence, Passed, Cancelled, Lost, Summary };

// After a run either summary or failure is set. The snapshots are taken in both events, as the
// tables must be right whatever the caller was told.
struct FaultRun
{
    std::optional<FillSummary> summary;
    std::exception_ptr failure;
    DatabaseRows before, after;
    std::vector<RecordedRequest> requests;
};

// Turns rows into texts that can be compared and printed. Row order counts. A table without rows
// gets no entry, so an empty table equals an absent one.
std::map<QString, QStringList> texts(const DatabaseRows &rows)
{
    std::map<QString, QStringList> out;
    for (const auto &[name, stored] : rows)
        for (const auto &row : stored) {
            QStringList values;
            for (const tds::SqlValue &v : row.values)
                values << tds::toText(v);
            out[name] << values.join(u'|');
        }
    return out;
}

} // namespace

TEST(FillFaults, EveryPhaseIsAllOrNothing)
{
    Faulted base;
    // The plan's order names the first, a middle and the last table.
    GeneratedServer probe(base.schema);
    const FillPlan plan = probe.plan(base.options);
    ASSERT_TRUE(plan.CanFill());
    const auto &tables = plan.Tables();
    // These refer into the plan, which has to outlive the cases. Of seven tables, the middle one
    // would be index 3.
    const TableFill &first = tables[0], &middle = tables[tables.size() / 2], &last = tables[tables.size() - 1];
    const auto quoted = [](const TableFill &t) { return FillRunner::Name(t.Table()); };
    const TableDescription &region = base.schema.description.tables[0];
    const TableDescription &product = base.schema.description.tables[3];
    const QString customerName = base.customer->schema + u'.' + base.customer->name;
    // These texts must begin as the engine's own requests do. If one did not, its fault would not
    // fire, the fill would succeed and the case would fail, so a change in the engine's SQL shows
    // up here.
    const QString poolRead = QStringLiteral("SELECT TOP (1000000) [RegionId] FROM ") + region.quotedName();
    const QString uniqueRead = QStringLiteral("SELECT TOP (1000000) [Code], [Kind] FROM ") + product.quotedName();
    const QString identityRead = QStringLiteral("SELECT CAST(last_value AS bigint)");
    const QString deleteLast = QStringLiteral("DELETE FROM ") + quoted(last) + u';';
    const QString failed = QStringLiteral(" failed: Boom. Nothing was changed.");

    struct Case
    {
        // The defaults let a case leave out the sentence and kept, which then means that the old
        // rows must still be there.
        Case(QString what, std::function<void(json &)> arrange, bool emptyFirst, QString cancelAtLine, QString cancelAtRequest,
             Gets gets, QString sentence = {}, bool kept = false)
            : what(std::move(what)), arrange(std::move(arrange)), emptyFirst(emptyFirst), cancelAtLine(std::move(cancelAtLine)),
              cancelAtRequest(std::move(cancelAtRequest)), gets(gets), sentence(std::move(sentence)), kept(kept)
        {
        }
        QString what;
        std::function<void(json &)> arrange;
        bool emptyFirst;
        QString cancelAtLine;    // cancel from the progress callback at the line starting so
        QString cancelAtRequest; // cancel once a request "kind:text prefix" reached the server
        Gets gets;
        QString sentence;        // Sentence and Lost: the message
        bool kept;               // the tables hold the fill's rows afterwards
    };
    // Holds the answer back long enough for the poll to see the request and cancel while the
    // engine is waiting.
    const auto delayed = json{{"delayMs", 5000}};
    // Lets two rows through first, so the fault strikes a load under way. The tables are asked for
    // 5 rows, which leaves some to come.
    const auto inLoad = [](json fault) {
        fault["afterRows"] = 2;
        return fault;
    };
    // A server error becomes a sentence that names the step, while a dropped connection keeps its
    // own error. The requests to cancel at carry their kind in front: "batch:" for plain text,
    // "rpc:" for the identity facts.
    const std::vector<Case> cases = {
        {"emptying: server error", [&](json &f) { failQuery(f, deleteLast, {{"error", Boom}}); }, true, {}, {}, Gets::Sentence,
         QStringLiteral("Filling ") + last.FullName() + failed},
        {"emptying: dropped", [&](json &f) { failQuery(f, deleteLast, {{"drop", true}}); }, true, {}, {}, Gets::Passed},
        {"emptying: cancelled", [](json &) {}, true, QStringLiteral("Emptying ") + last.FullName(), {}, Gets::Cancelled},
        {"state read, a pool: server error", [&](json &f) { failQuery(f, poolRead, {{"error", Boom}}, true); }, false, {}, {},
         Gets::Sentence, QStringLiteral("The fill") + failed},
        {"state read, a pool: dropped", [&](json &f) { failQuery(f, poolRead, {{"drop", true}}, true); }, false, {}, {}, Gets::Passed},
        {"state read, a pool: cancelled", [&](json &f) { failQuery(f, poolRead, delayed, true); }, false, {},
         QStringLiteral("batch:") + poolRead, Gets::Cancelled},
        {"state read, a unique set: server error", [&](json &f) { failQuery(f, uniqueRead, {{"error", Boom}}); }, false, {}, {},
         Gets::Sentence, QStringLiteral("The fill") + failed},
        {"state read, a unique set: dropped", [&](json &f) { failQuery(f, uniqueRead, {{"drop", true}}); }, false, {}, {}, Gets::Passed},
        {"state read, a unique set: cancelled", [&](json &f) { failQuery(f, uniqueRead, delayed); }, false, {},
         QStringLiteral("batch:") + uniqueRead, Gets::Cancelled},
        {"state read, identity facts: server error", [&](json &f) { failQuery(f, identityRead, {{"error", Boom}}, true); }, false, {},
         {}, Gets::Sentence, QStringLiteral("The fill") + failed},
        {"state read, identity facts: dropped", [&](json &f) { failQuery(f, identityRead, {{"drop", true}}, true); }, false, {}, {},
         Gets::Passed},
        {"state read, identity facts: cancelled", [&](json &f) { failQuery(f, identityRead, delayed, true); }, false, {},
         QStringLiteral("rpc:") + identityRead, Gets::Cancelled},
        {"state read, a user's query: server error", [&](json &f) { failQuery(f, UserQuery, {{"error", Boom}}); }, false, {}, {},
         Gets::Sentence, QStringLiteral("The SQL query for ") + customerName + u'.' + base.noteColumn + QStringLiteral(" failed: Boom.")},
        {"state read, a user's query: dropped", [&](json &f) { failQuery(f, UserQuery, {{"drop", true}}); }, false, {}, {}, Gets::Passed},
        {"state read, a user's query: cancelled", [&](json &f) { failQuery(f, UserQuery, delayed); }, false, {},
         QStringLiteral("batch:") + UserQuery, Gets::Cancelled},
    };
    std::vector<Case> all = cases;
    // The same six faults are tried at three places in the load order, so later tables fail when
    // earlier ones are already loaded.
    for (const auto &[position, table] : {std::pair{QStringLiteral("first"), &first}, std::pair{QStringLiteral("middle"), &middle},
                                          std::pair{QStringLiteral("last"), &last}}) {
        // The server knows the table by its quoted name, the messages and progress lines by its
        // full one. Both are locals of this loop, so the lambdas below copy them instead of
        // referring to them.
        const QString name = quoted(*table), full = table->FullName();
        const QString insert = QStringLiteral("INSERT BULK ") + name;
        const QString load = QStringLiteral("load of the ") + position + QStringLiteral(" table");
        all.push_back({load + QStringLiteral(", before it: server error"), [=](json &f) { failQuery(f, insert, {{"error", Boom}}, true); },
                       false, {}, {}, Gets::Sentence, QStringLiteral("Filling ") + full + failed});
        all.push_back({load + QStringLiteral(", before it: dropped"), [=](json &f) { failQuery(f, insert, {{"drop", true}}, true); }, false,
                       {}, {}, Gets::Passed});
        // The blank after the name keeps a table from matching the progress line of another whose
        // name merely starts the same.
        all.push_back({load + QStringLiteral(", before it: cancelled"), [](json &) {}, false, QStringLiteral("Filling ") + full + u' ', {},
                       Gets::Cancelled});
        // This fault sits on the table and not on a query, so the INSERT BULK itself is accepted
        // and the rows begin to flow.
        all.push_back({load + QStringLiteral(", mid-stream: server error"), [=](json &f) { failLoad(f, name, inLoad({{"error", Boom}})); },
                       false, {}, {}, Gets::Sentence, QStringLiteral("Filling ") + full + failed});
        all.push_back({load + QStringLiteral(", mid-stream: dropped"), [=](json &f) { failLoad(f, name, inLoad({{"drop", true}})); }, false,
                       {}, {}, Gets::Passed});
        // The server stops in the middle and records a "stalled" request. Nothing follows the
        // colon, so any text of that kind sets off the cancellation.
        all.push_back({load + QStringLiteral(", mid-stream: cancelled"), [=](json &f) { failLoad(f, name, inLoad({{"stall", true}})); },
                       false, {}, QStringLiteral("stalled:"), Gets::Cancelled});
    }
    // An error at the commit is reported under the last table's name, though its load went
    // through.
    all.push_back({QStringLiteral("commit: server error"), [](json &f) { f["commit"] = {{"error", Boom}}; }, false, {}, {},
                   Gets::Sentence, QStringLiteral("Filling ") + last.FullName() + failed});
    // Dropped before or after the commit, the caller gets the same message, since from its side
    // the two look alike. What the tables hold tells them apart, hence kept in the second case.
    all.push_back({QStringLiteral("commit: dropped before the server commits"), [](json &f) { f["commit"] = {{"dropBefore", true}}; },
                   false, {}, {}, Gets::Lost, FillRunner::LostCommit()});
    all.push_back({QStringLiteral("commit: dropped after the server commits"), [](json &f) { f["commit"] = {{"dropAfter", true}}; },
                   false, {}, {}, Gets::Lost, FillRunner::LostCommit(), true});
    // A cancellation that comes once the commit is on its way must not undo or hide it: the caller
    // gets the summary and the rows stay.
    all.push_back({QStringLiteral("commit: cancelled while it waits"), [](json &f) { f["commit"] = {{"delayMs", 300}}; }, false, {},
                   QStringLiteral("commit:"), Gets::Summary, {}, true});

    for (const Case &c : all) {
        SCOPED_TRACE(c.what.toStdString());
        const json fixture = base.fixture(c.arrange);
        GeneratedSchema schema = base.schema;
        GeneratedServer s(schema);
        s.server.server->setFixture(fixture);
        const FillOptions options = base.options.with([&](FillOptions::Fields &f) { f.EmptyFirst = c.emptyFirst; });

        FaultRun o;
        // Read after setFixture, so it shows the state this case's fill starts from.
        o.before = s.rows();
        core::CancellationSource source;
        // The cancellation happens inside the callback, so it is in force before the engine goes
        // on from that line.
        FillRunner::Progress progress = [&](QString line) -> QCoro::Task<void> {
            if (!c.cancelAtLine.isEmpty() && line.startsWith(c.cancelAtLine))
                source.cancel();
            co_return;
        };
        // Declared out here so that the timer lives through the fill; inside the if it would be
        // gone before the fill began.
        std::unique_ptr<QTimer> poll;
        if (!c.cancelAtRequest.isEmpty()) {
            // The kind ends at the first colon and the prefix is all that follows, further colons
            // included. The lambda copies both because they end with this block.
            const QString kind = c.cancelAtRequest.section(u':', 0, 0), prefix = c.cancelAtRequest.section(u':', 1);
            poll = s.cancelWhen(source, [kind, prefix](const RecordedRequest &r) { return r.kind == kind && r.text.startsWith(prefix); });
        }
        // Whatever is thrown is kept for later, so the tables and requests are read on each path
        // before the result is judged.
        try {
            o.summary = tds::testing::run(s.front.FillAsync(s.target, options, Reference, progress, source.token()));
        } catch (...) {
            o.failure = std::current_exception();
        }
        poll.reset();
        o.after = s.rows();
        o.requests = s.server.server->requests();

        // If nothing was thrown these keep their starting values, so a fill that succeeds where it
        // should not fails the checks below.
        QString message;
        bool cancelled = false, passed = false;
        try {
            if (o.failure)
                std::rethrow_exception(o.failure);
        } catch (const core::OperationCancelled &) {
            cancelled = true;
        } catch (const PlentorException &e) {
            message = e.message();
        } catch (const tds::TdsError &e) {
            // An error the server itself sent does not count as passed on; it should have reached
            // the caller as a sentence.
            passed = e.kind() != tds::TdsError::Kind::Server;
            message = e.message();
        } catch (const std::exception &e) {
            message = QString::fromUtf8(e.what());
        }
        switch (c.gets) {
        case Gets::Sentence:
        case Gets::Lost:
            EXPECT_EQ(message, c.sentence);
            break;
        case Gets::Passed:
            // With the connection gone, the message must not claim that nothing was changed.
            EXPECT_TRUE(passed) << message.toStdString();
            EXPECT_FALSE(message.contains(u"Nothing was changed.")) << message.toStdString();
            break;
        case Gets::Cancelled:
            EXPECT_TRUE(cancelled) << message.toStdString();
            break;
        case Gets::Summary: {
            ASSERT_TRUE(o.summary) << message.toStdString();
            // A TDS client cancels by sending an attention. None may appear here, as it could cut
            // into the commit.
            bool attention = false;
            for (const RecordedRequest &r : o.requests)
                attention = attention || r.kind == u"attention";
            EXPECT_FALSE(attention);
            // The probe's plan serves here, being made from the same options without emptying,
            // which is what the final false says.
            FillOutcome outcome{&schema, &plan, {o.summary->Tables().begin(), o.summary->Tables().end()}, o.before, o.after, false};
            EXPECT_TRUE(CheckFill(outcome).isEmpty()) << CheckFill(outcome).join(u'\n').toStdString();
            break;
        }
        }
        // Kept rows show as growth in each planned table. Otherwise the contents must equal the
        // old ones, which also catches rows deleted and not restored.
        if (c.kept) {
            for (const TableFill &t : tables)
                EXPECT_GT(o.after.at(t.FullName()).size(), o.before.at(t.FullName()).size()) << t.FullName().toStdString();
        } else {
            EXPECT_EQ(texts(o.after), texts(o.before));
        }
    }
}

// Both ways out, an error and a cancellation, are forced at the same read of the unique set.
TEST(FillFaults, AScriptWhoseStateReadFailsLeavesNoFile)
{
    Faulted base;
    const TableDescription &product = base.schema.description.tables[3];
    const QString uniqueRead = QStringLiteral("SELECT TOP (1000000) [Code], [Kind] FROM ") + product.quotedName();
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "server error");
        GeneratedServer s(base.schema);
        s.server.server->setFixture(base.fixture([&](json &f) {
            failQuery(f, uniqueRead, cancel ? json{{"delayMs", 5000}} : json{{"error", Boom}});
        }));
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("fill.sql"));
        core::CancellationSource source;
        // The poll runs in both rounds, but its condition begins with cancel, so in the error
        // round it does not fire.
        auto poll = s.cancelWhen(source, [&](const RecordedRequest &r) { return cancel && r.text.startsWith(uniqueRead); });
        std::exception_ptr failure;
        try {
            tds::testing::run(s.front.WriteScriptAsync(s.target, base.options, path, Reference,
                                                        core::DateTimeOffset(core::DateTime(2026, 1, 1, 9, 30, 0), 60), source.token()));
        } catch (...) {
            failure = std::current_exception();
        }
        // The kind of failure does not matter here, only that the caller is not told of success.
        EXPECT_TRUE(failure);
        // Hidden and system files are listed too, so a half-written file under another name would
        // be found as well as fill.sql.
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty())
            << QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
    }
}
