/*
 * Checks the SQL script that is written from a fill plan: its exact text, how rows are split into
 * batches, how names and comments are treated, how keys in a loop are cleared, and what cancelling
 * or refusing leaves behind. Small builders assemble columns, tables, schemas and plans, which the
 * writer turns into bytes in a memory buffer. The run helpers drive the coroutines to their end
 * inside the calling test and pass on their exceptions, so a test can look at the bytes, the
 * results per table and the fill state straight after the call.
 */
#include "engine/script/fillscript.h"

#include "core/error.h"
#include "engine/plentorexception.h"
#include "engine/script/scriptwriter.h"
#include "engine/values/fillstate.h"
#include "tests/engine/qstringprint.h"

#include <QCoro/QCoroTask>
#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <stdexcept>

namespace vintrell::engine {
namespace {

using namespace Qt::StringLiterals;

// Handed to the writer in place of today's date, so the output does not change with the day the
// tests run.
const core::DateTime Reference(2024, 5, 1);

// The script writer never waits on anything, so a task has finished when it returns; its
// failure is rethrown here.
template<class T>
T run(QCoro::Task<T> task)
{
    // The optional tells a finished task from one that is still waiting, and spares T a default
    // constructor.
    std::optional<T> result;
    std::exception_ptr failure;
    // A QCoro task starts running when it is called, so the body below has gone as far as it can
    // once runner() returns. It works on this function's locals by reference, which holds only
    // because the task finishes before they go away.
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
    };
    auto running = runner();
    if (failure)
        std::rethrow_exception(failure);
    // Neither a value nor an exception means that the task is suspended. Nothing here runs an
    // event loop to resume it, so that is reported as an error instead of waited for.
    if (!result)
        throw std::logic_error("the script task did not finish at once");
    return std::move(*result);
}

// Wraps a task without a value in one that gives a bool, as the overload above has to store a
// result. The lambda and the parameter it refers to live until the full expression ends, which is
// after the inner task has finished.
void run(QCoro::Task<> task)
{
    run([&]() -> QCoro::Task<bool> {
        co_await std::move(task);
        co_return true;
    }());
}

// The type text is used twice, as the column's declared type and parsed into the fill type, so the
// two can not disagree. Columns start out not nullable; loopPlan overrides that where it needs to.
ColumnFill column(const char *name, const char *type, ColumnRole role, const char *generator = "", ValueRule rule = {})
{
    return ColumnFill({.Column = sql::ColumnInfo({.Name = QString::fromUtf8(name), .Type = QString::fromLatin1(type),
                                                  .Nullable = false}),
                       .Type = FillType::Parse(QString::fromLatin1(type)),
                       .Role = role,
                       .Generator = QString::fromLatin1(generator),
                       .Rule = std::move(rule)});
}

ColumnFill identity() { return column("Id", "int", ColumnRole::Identity, "identity"); }

// Schema and name are set over whatever info holds, so a caller passes only the keys, constraints
// or columns it cares about.
TableFill table(const char *name, qint32 rows, std::vector<ColumnFill> columns, sql::TableInfo info = {},
                std::vector<UniqueFill> uniques = {})
{
    info = info.with([name](sql::TableInfo::Fields &f) {
        f.Schema = u"dbo"_s;
        f.Name = QString::fromUtf8(name);
    });
    return TableFill({.Table = info,
                      .Rows = rows,
                      .Columns = core::RecordList<ColumnFill>(std::move(columns)),
                      .Uniques = core::RecordList<UniqueFill>(std::move(uniques))});
}

struct Written
{
    QByteArray bytes;
    std::vector<TableResult> results;
    // Expects the bytes to end with a line feed: "a\nb\n" splits into a, b and an empty text, and
    // the empty one is dropped. Without that final line feed a real line would be lost.
    QStringList lines() const
    {
        QStringList out = QString::fromUtf8(bytes).split(u'\n');
        out.removeLast(); // after the last terminator
        return out;
    }
};

// The default header has a fixed time, as the time is printed in the script and the bytes are
// compared. A call gets its own FillState, so unique keys from one script do not limit the next.
Written write(const FillPlan &plan, const FillOptions &options, sql::DatabaseSchema schema = {},
              FillHeader header = FillHeader({.Server = u"localhost"_s, .Database = u"Shop"_s,
                                              .Made = core::DateTimeOffset(core::DateTime(2024, 5, 1, 9, 30, 0), 120)}),
              core::CancellationToken token = {})
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ScriptWriter writer(&buffer);
    FillState state;
    Written out;
    out.results = run(FillScript::WriteAsync(writer, header, schema, plan, options, state, Reference, token));
    // Read without a Flush, because a completed script is expected to have handed over its bytes.
    // Tests that stop the writer midway flush it themselves.
    out.bytes = buffer.data();
    return out;
}

FillPlan planOf(std::vector<TableFill> tables) { return FillPlan({.Tables = core::RecordList<TableFill>(std::move(tables))}); }

// A small plan touching every group of lines: emptying first, an identity table, triggers of
// every sort, and check constraints and foreign keys switched off.
FillPlan goldenPlan()
{
    const ValueRule codes({.Min = core::Decimal(1), .Max = core::Decimal(50)});
    // One foreign key and one check constraint are already disabled, which sets them apart from
    // those that the script has to switch. The bracket in CK]Odd has to be doubled when the name
    // is quoted.
    sql::TableInfo child({.ForeignKeys = sql::SchemaList<sql::ForeignKeyInfo>(
                              {sql::ForeignKeyInfo({.Name = u"FK_Child_Parent"_s}),
                               sql::ForeignKeyInfo({.Name = u"FK_Off"_s, .IsDisabled = true})}),
                          .CheckConstraints = sql::SchemaList<sql::CheckConstraintInfo>(
                              {sql::CheckConstraintInfo({.Name = u"CK_Amount"_s}),
                               sql::CheckConstraintInfo({.Name = u"CK_Off"_s, .IsDisabled = true}),
                               sql::CheckConstraintInfo({.Name = u"CK]Odd"_s})})});
    // With 1000 rows to an INSERT, the 1001 rows of Child need a second statement that holds a
    // single row.
    return planOf({table("Parent", 3,
                         {identity(), column("Name", "nvarchar(40)", ColumnRole::Value, "first-name"),
                          column("Born", "date", ColumnRole::Value, "birth-date")}),
                   table("Child", 1001,
                         {column("Code", "int", ColumnRole::Value, "integer", codes),
                          column("Amount", "decimal(9,2)", ColumnRole::Value, "amount"),
                          column("Note", "varchar(20)", ColumnRole::Default)},
                         child)});
}

sql::DatabaseSchema goldenSchema()
{
    const auto trigger = [](std::optional<QString> schema, const char *name, const char *parent, bool disabled) {
        return sql::TriggerInfo({.Schema = std::move(schema), .Name = QString::fromLatin1(name),
                                 .Parent = QString::fromLatin1(parent), .IsDisabled = disabled});
    };
    // The four cases are an enabled trigger, a disabled one, one on a table outside the plan, and
    // one without a schema whose parent is spelt DBO.CHILD. The last belongs to dbo.Child only if
    // names are compared without regard to case.
    return sql::DatabaseSchema({.Triggers = sql::SchemaList<sql::TriggerInfo>(
                                    {trigger(u"dbo"_s, "trParentAudit", "dbo.Parent", false),
                                     trigger(u"dbo"_s, "trParentOff", "dbo.Parent", true),
                                     trigger(u"dbo"_s, "trOther", "dbo.Other", false),
                                     trigger(std::nullopt, "trChild", "DBO.CHILD", false)})});
}

FillOptions goldenOptions()
{
    return FillOptions({.Seed = 42, .Locale = u"en"_s, .EmptyFirst = true, .FireTriggers = false, .CheckConstraints = false});
}

class DefaultLocale
{
public:
    // m_saved is built before this body runs, and a default QLocale is a copy of the current
    // default, so it holds the old locale by the time the new one is set. The default belongs to
    // the whole process, so objects of this class have to be destroyed in the reverse order of
    // their making.
    explicit DefaultLocale(const char *name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~DefaultLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

TEST(FillScriptTest, GoldenScriptIsWrittenByteForByte)
{
    // The row counts in the script's comments are grouped according to the default locale, so it
    // has to be fixed for a comparison of bytes.
    DefaultLocale locale("en_US");
    const Written written = write(goldenPlan(), goldenOptions(), goldenSchema());
    const QString path = QDir::cleanPath(QStringLiteral(DATA_DIR "/../../data/fill-script.sql"));
    // With the variable set, the golden file is replaced by the current output first, so the
    // comparison below then proves nothing about the content. The new file has to be read by a
    // person before it is kept. The block also closes the file before it is opened again for
    // reading.
    if (qEnvironmentVariableIsSet("VINTRELL_WRITE_GOLDEN")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(written.bytes);
    }
    QFile golden(path);
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_EQ(written.bytes, golden.readAll());
    ASSERT_EQ(written.results.size(), 2u);
    EXPECT_EQ(written.results[1].Table(), u"dbo.Child");
    EXPECT_EQ(written.results[1].Rows(), 1001);
    EXPECT_EQ(written.results[1].Requested(), 1001);
}

TEST(FillScriptTest, StatementLinesDoNotDependOnTheLocale)
{
    // Leaves out comment lines, which may follow the locale. What remains is what the server runs.
    const auto statements = [](const Written &w) {
        QStringList out;
        for (const QString &line : w.lines())
            if (!line.startsWith(u"--"))
                out << line;
        return out;
    };
    QByteArray first;
    QStringList expected;
    // German swaps the roles of point and comma in numbers, and Turkish changes the case of i
    // differently, so formatting or case changes that used the default locale would show. The
    // first pass sets the expected lines and the later ones are compared with them.
    for (const char *name : {"en_US", "de_DE", "tr_TR"}) {
        DefaultLocale locale(name);
        const Written written = write(goldenPlan(), goldenOptions(), goldenSchema());
        if (expected.isEmpty())
            expected = statements(written);
        else
            EXPECT_EQ(statements(written), expected) << name;
        if (QByteArray(name) == "tr_TR") {
            // Under one locale a second run has to give the same bytes, comments included.
            EXPECT_EQ(write(goldenPlan(), goldenOptions(), goldenSchema()).bytes, written.bytes);
            EXPECT_TRUE(written.lines().contains(u"-- dbo.Child: 1.001 rows"_s));
        }
    }
}

TEST(FillScriptTest, RowsAreBatchedByAThousandWithTheLastRowEndingTheStatement)
{
    const Written written = write(planOf({table("T", 2500, {column("N", "int", ColumnRole::Value, "integer")})}), FillOptions());
    const QStringList lines = written.lines();
    std::vector<int> batches;
    int rows = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i] == u"INSERT INTO [dbo].[T] ([N]) VALUES") {
            rows = 0;
            continue;
        }
        if (!lines[i].startsWith(u'('))
            continue;
        ++rows;
        // Looking one line ahead stays in range, as a batch's last row is followed by GO and the
        // error check.
        const bool last = lines[i + 1] == u"GO";
        // A row ends with a comma while more follow, and with a semicolon when it closes the
        // statement.
        EXPECT_TRUE(lines[i].endsWith(last ? u");" : u"),")) << lines[i].toStdString();
        if (last) {
            batches.push_back(rows);
            // After an error, or once the transaction is gone, NOEXEC makes the server compile the
            // later batches without running them, so they can not add rows outside the
            // transaction.
            EXPECT_EQ(lines[i + 2], u"IF @@ERROR <> 0 OR @@TRANCOUNT = 0 SET NOEXEC ON;");
        }
    }
    // A batch that did not end in GO would not have been added, so a missing end shows here as
    // well as a wrong split: 2500 rows make 1000, 1000 and 500.
    EXPECT_EQ(batches, (std::vector<int>{1000, 1000, 500}));
    EXPECT_EQ(written.results[0].Rows(), 2500);
}

TEST(FillScriptTest, TableCutShortWritesOnlyItsMadeRowsAndSaysSo)
{
    // The range 1 to 255 has 255 different values and the column is unique, so only 255 of the
    // 1000 requested rows can be made.
    const ValueRule tiny({.Min = core::Decimal(1), .Max = core::Decimal(255)});
    const UniqueFill unique({.Name = u"UX"_s, .Columns = TextList({u"N"_s})});
    const Written written =
        write(planOf({table("T", 1000, {column("N", "tinyint", ColumnRole::Value, "integer", tiny)}, {}, {unique})}),
              FillOptions());
    qsizetype rowLines = 0;
    for (const QString &line : written.lines())
        rowLines += line.startsWith(u'(') ? 1 : 0;
    EXPECT_EQ(rowLines, 255);
    EXPECT_EQ(written.results[0].Rows(), 255);
    // The result keeps the requested number next to the one reached, so a caller can tell that the
    // table was cut short.
    EXPECT_EQ(written.results[0].Requested(), 1000);
    ASSERT_FALSE(written.results[0].Notes().items().empty());
    EXPECT_TRUE(written.results[0].Notes().items().back().contains(u"255"));
}

TEST(FillScriptTest, TableWithoutRowsWritesItsCommentAndSwitchBatchesOnly)
{
    const Written written = write(planOf({table("T", 0, {identity()})}), FillOptions());
    const QStringList lines = written.lines();
    // The lines before this comment depend on header and options, so the check starts from where
    // the comment stands.
    const qsizetype comment = lines.indexOf(u"-- dbo.T: 0 rows"_s);
    ASSERT_GE(comment, 0);
    // The identity column alone brings in the two IDENTITY_INSERT batches, even though no row
    // stands between them. A batch takes three lines: the statement, GO and the error check.
    const QStringList expected{u"-- dbo.T: 0 rows"_s,
                               u"SET IDENTITY_INSERT [dbo].[T] ON;"_s,
                               u"GO"_s,
                               u"IF @@ERROR <> 0 OR @@TRANCOUNT = 0 SET NOEXEC ON;"_s,
                               u"SET IDENTITY_INSERT [dbo].[T] OFF;"_s,
                               u"GO"_s,
                               u"IF @@ERROR <> 0 OR @@TRANCOUNT = 0 SET NOEXEC ON;"_s,
                               QString(),
                               u"COMMIT TRANSACTION;"_s};
    // The slice runs on to the COMMIT, so an INSERT slipping in between would shift the lines and
    // fail.
    EXPECT_EQ(lines.mid(comment, expected.size()), expected);
}

TEST(FillScriptTest, TableOfServerColumnsOnlyInsertsDefaultValues)
{
    const Written written = write(planOf({table("T", 3, {column("Made", "datetime", ColumnRole::Default)})}), FillOptions());
    const QStringList lines = written.lines();
    // DEFAULT VALUES inserts a single row in T-SQL, so three rows take three statements rather
    // than one list.
    EXPECT_EQ(lines.count(u"INSERT INTO [dbo].[T] DEFAULT VALUES;"_s), 3);
    // An empty column or value list is not valid T-SQL.
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains(u"()")) << line.toStdString();
    EXPECT_EQ(written.results[0].Rows(), 3);
}

TEST(FillScriptTest, ControlCharactersInCommentTextBecomeSpaces)
{
    const Written written = write(planOf({table("T", 1, {column("N", "int", ColumnRole::Value, "integer")})}), FillOptions(),
                                  {},
                                  FillHeader({.Server = u"srv\r\nGO"_s, .Database = u"Shop\nDROP TABLE x"_s,
                                              .Made = core::DateTimeOffset(core::DateTime(2024, 5, 1), 0)}));
    const QStringList lines = written.lines();
    // One space replaces one control character, so the CR and LF after srv leave two. A line break
    // kept here would put GO on a line of its own, where script tools take it as the end of a
    // batch.
    EXPECT_EQ(lines[1], u"-- Fills Shop DROP TABLE x on srv  GO");
    EXPECT_FALSE(lines.contains(u"DROP TABLE x"_s));
    // The seed of 1 and the language en are those of options built without values.
    EXPECT_EQ(lines[2], u"-- Made 2024-05-01 00:00 +00:00, seed 1, language en");
}

TEST(FillScriptTest, NameWithALineBreakRefusesTheScriptBeforeAnyLine)
{
    // A line break in a comment can be turned into a space, but in a statement that would name a
    // different object, so the script is refused. The message itself does show the name with
    // spaces: N, CR, LF, x appears with two.
    struct Case
    {
        const char *what;
        FillPlan plan;
        sql::DatabaseSchema schema;
        QString message;
    };
    const std::vector<Case> cases{
        {"table", planOf({table("T\nGO", 1, {column("N", "int", ColumnRole::Value, "integer")})}), {},
         u"Plentor can not write a fill script for dbo.T GO, as its name holds a line break."_s},
        {"column", planOf({table("T", 1, {column("N\r\nx", "int", ColumnRole::Value, "integer")})}), {},
         u"Plentor can not write a fill script for N  x, as its name holds a line break."_s},
        {"trigger", planOf({table("T", 1, {column("N", "int", ColumnRole::Value, "integer")})}),
         sql::DatabaseSchema({.Triggers = sql::SchemaList<sql::TriggerInfo>(
                                  {sql::TriggerInfo({.Name = u"tr\nX"_s, .Parent = u"dbo.T"_s})})}),
         u"Plentor can not write a fill script for tr X, as its name holds a line break."_s},
    };
    for (const Case &c : cases) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        ScriptWriter writer(&buffer);
        FillState state;
        try {
            run(FillScript::WriteAsync(writer, FillHeader(), c.schema, c.plan, FillOptions(), state, Reference, {}));
            ADD_FAILURE() << c.what << ": no refusal";
        } catch (const PlentorException &error) {
            EXPECT_EQ(error.message(), c.message) << c.what;
        }
        // Pushes out text that the writer may still hold, as an empty buffer would otherwise not
        // prove that no line was written.
        writer.Flush();
        EXPECT_TRUE(buffer.data().isEmpty()) << c.what;
    }
}

TEST(FillScriptTest, CancelledTokenStopsAtTheNextLine)
{
    core::CancellationSource source;
    source.cancel();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ScriptWriter writer(&buffer);
    // The token is checked before the line is taken in, so even after a flush nothing of it
    // appears.
    EXPECT_THROW(writer.WriteLine(u"x", source.token()), core::OperationCancelled);
    writer.Flush();
    EXPECT_TRUE(buffer.data().isEmpty());

    // Cancelled before the script: nothing at all is written.
    FillState state;
    EXPECT_THROW(run(FillScript::WriteAsync(writer, FillHeader(), {}, goldenPlan(), goldenOptions(), state,
                                                       Reference, source.token())),
                 core::OperationCancelled);
    writer.Flush();
    EXPECT_TRUE(buffer.data().isEmpty());
}

// Cancels its source the first time the writer hands it bytes, in the middle of a script.
class CancellingDevice : public QBuffer
{
public:
    explicit CancellingDevice(core::CancellationSource &source) : m_source(source) { }

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        // Cancelling before passing the bytes on means that this write still goes through whole,
        // and the next check of the token sees the cancellation.
        m_source.cancel();
        return QBuffer::writeData(data, size);
    }

private:
    // Not owned: the source has to be declared before the device so that it outlives it.
    core::CancellationSource &m_source;
};

TEST(FillScriptTest, CancellationDuringTheScriptStopsAtTheNextLine)
{
    core::CancellationSource source;
    CancellingDevice device(source);
    device.open(QIODevice::WriteOnly);
    ScriptWriter writer(&device);
    FillState state;
    // The 20000 rows are more than the writer holds back, so it writes to the device in mid-script
    // and sets off the cancellation there.
    EXPECT_THROW(run(FillScript::WriteAsync(writer, FillHeader(), {},
                                            planOf({table("T", 20000, {column("N", "int", ColumnRole::Value, "integer")})}),
                                            FillOptions(), state, Reference, source.token())),
                 core::OperationCancelled);
    writer.Flush();
    const QByteArray bytes = device.data();
    // The first flush went out whole; nothing after the line that saw the cancellation.
    EXPECT_TRUE(bytes.endsWith('\n'));
    // Without the COMMIT, the rows that did go out are not made permanent by the script.
    EXPECT_FALSE(bytes.contains("COMMIT TRANSACTION;"));
    // A row line takes at least five bytes, such as "(1)," and its line feed, so the whole script
    // would have over 100000. Staying under 70000 shows that it stopped early.
    EXPECT_LT(bytes.size(), 70000);
}

// The rows are made on a thread of their own ahead of the writing: a cancellation stops that
// making within a few batches (the unique set counts every row made), and the call ends only
// once that thread has.
TEST(FillScriptTest, CancellationStopsTheRowMakingAheadOfTheWriting)
{
    core::CancellationSource source;
    CancellingDevice device(source);
    device.open(QIODevice::WriteOnly);
    ScriptWriter writer(&device);
    FillState state;
    // The sequence does not repeat, so the unique set grows by one key for a row made and serves
    // as a counter.
    const TableFill big = table("Big", 1000000, {column("N", "int", ColumnRole::Value, "sequence")}, {},
                                {UniqueFill({.Name = u"UX"_s, .Columns = TextList({u"N"_s})})});
    EXPECT_THROW(run(FillScript::WriteAsync(writer, FillHeader(), {}, planOf({big}), FillOptions(), state, Reference,
                                            source.token())),
                 core::OperationCancelled);
    // Reading the sets without a lock relies on the making thread having ended before the call
    // above returned.
    qsizetype made = 0;
    for (const auto &[name, keys] : state.UniqueKeys)
        made += keys.size();
    EXPECT_GT(made, 0);
    // With 1000 rows to an INSERT the bound is 20000 out of a million. The margin is wide because
    // how far the making gets ahead depends on how the threads are scheduled.
    EXPECT_LT(made, 20 * FillScript::RowsPerInsert);
}

// Departments and employees pointing at each other, the loop broken at the department's
// manager (left empty): the plan puts departments first. `nullable` false gives a loop no key
// can break; each table also has a key to itself and one to a table outside the plan.
FillPlan loopPlan(bool nullable)
{
    // The department's keys are left empty, as the planner leaves a loop's nullable key, a key
    // to an empty table outside the plan, or (here) one to the table itself.
    const auto key = [](const char *name, std::initializer_list<const char *> columns, const char *parent, bool self,
                        bool leftEmpty) {
        // A key's columns all point to a column called Id, so the two-column key to Emp gets two
        // parent columns of that name.
        std::vector<QString> names, parentColumns;
        for (const char *column : columns) {
            names.push_back(QString::fromLatin1(column));
            parentColumns.push_back(u"Id"_s);
        }
        return KeyFill({.Name = QString::fromLatin1(name), .Columns = TextList(names),
                        .Parent = u"dbo."_s + QLatin1String(parent), .ParentSchema = u"dbo"_s,
                        .ParentName = QString::fromLatin1(parent), .ParentColumns = TextList(parentColumns),
                        .IsSelf = self, .LeftEmpty = leftEmpty});
    };
    // Starts from the shared builder, which makes columns not nullable, and changes only that flag
    // on a copy of the column information.
    const auto nullableColumn = [](const char *name) {
        return column(name, "int", ColumnRole::Empty, "empty").with([](ColumnFill::Fields &f) {
            f.Column = f.Column.with([](sql::ColumnInfo::Fields &c) { c.Nullable = true; });
        });
    };
    // The parameter reaches the plan only here, in the table's own column list; the MgrB column
    // fill below is nullable either way. Whether the key can be cleared is therefore decided from
    // the table information.
    const sql::TableInfo deptInfo({.Columns = sql::SchemaList<sql::ColumnInfo>(
                                       {sql::ColumnInfo({.Name = u"MgrA"_s, .Nullable = true}),
                                        sql::ColumnInfo({.Name = u"MgrB"_s, .Nullable = nullable})})});
    const TableFill dept = table("Dept", 2, {column("Id", "int", ColumnRole::Value, "sequence"), nullableColumn("MgrA"),
                                             nullableColumn("MgrB"), nullableColumn("ParentId"), nullableColumn("Outside")},
                                 deptInfo)
                               .with([&](TableFill::Fields &f) {
                                   // Of the three keys, one closes the loop with Emp, one points
                                   // back to Dept, and one to Site, which is not in the plan. Only
                                   // the first has to be cleared before emptying.
                                   f.Keys = core::RecordList<KeyFill>({key("FK_Dept_Emp", {"MgrA", "MgrB"}, "Emp", false, true),
                                                                       key("FK_Dept_Parent", {"ParentId"}, "Dept", true, true),
                                                                       key("FK_Dept_Site", {"Outside"}, "Site", false, true)});
                               });
    const TableFill emp = table("Emp", 2, {column("Id", "int", ColumnRole::Value, "sequence"),
                                           column("DeptId", "int", ColumnRole::ForeignKey)})
                              .with([&](TableFill::Fields &f) {
                                  f.Keys = core::RecordList<KeyFill>({key("FK_Emp_Dept", {"DeptId"}, "Dept", false, false)});
                              });
    // Filling goes in this order and emptying in reverse, so Emp loses its rows while Dept still
    // points to them. That is what makes the clearing necessary.
    return planOf({dept, emp});
}

TEST(FillScriptTest, EmptyingALoopOfKeysClearsItsNullableKeyBeforeTheDeletes)
{
    const Written written = write(loopPlan(true), FillOptions({.EmptyFirst = true}));
    const QStringList lines = written.lines();
    // Skips the three lines of the opening batch: BEGIN TRANSACTION, GO and the error check.
    const qsizetype first = lines.indexOf(u"BEGIN TRANSACTION;"_s) + 3;
    // Only the key from a table emptied later to one emptied before it; not the key to its own
    // table nor the one to a table the plan does not empty.
    const QStringList expected{
        u"UPDATE [dbo].[Dept] SET [MgrA] = NULL, [MgrB] = NULL WHERE [MgrA] IS NOT NULL OR [MgrB] IS NOT NULL;"_s,
        u"GO"_s,
        u"IF @@ERROR <> 0 OR @@TRANCOUNT = 0 SET NOEXEC ON;"_s,
        u"DELETE FROM [dbo].[Emp];"_s,
        u"GO"_s,
        u"IF @@ERROR <> 0 OR @@TRANCOUNT = 0 SET NOEXEC ON;"_s,
        u"DELETE FROM [dbo].[Dept];"_s,
        u"GO"_s,
        u"IF @@ERROR <> 0 OR @@TRANCOUNT = 0 SET NOEXEC ON;"_s,
        u"-- dbo.Dept: 2 rows"_s};
    // The slice reaches the first table's comment, so an UPDATE for the key to Dept itself or to
    // Site would not go unnoticed.
    EXPECT_EQ(lines.mid(first, expected.size()), expected);
    // Adding rows only: nothing is cleared.
    EXPECT_FALSE(write(loopPlan(true), FillOptions()).bytes.contains("UPDATE"));

    // A loop whose key has a column that can not be NULL is refused before the first line.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ScriptWriter writer(&buffer);
    FillState state;
    try {
        // One column of the pair that can not be NULL is enough for a refusal, although MgrA could
        // be cleared.
        run(FillScript::WriteAsync(writer, FillHeader(), {}, loopPlan(false), FillOptions({.EmptyFirst = true}), state,
                                   Reference, {}));
        ADD_FAILURE() << "no refusal";
    } catch (const PlentorException &error) {
        EXPECT_EQ(error.message(), u"dbo.Dept and dbo.Emp point to each other through FK_Dept_Emp, whose columns can not be "
                                   u"empty, so Plentor can not empty them first."_s);
    }
    writer.Flush();
    EXPECT_TRUE(buffer.data().isEmpty());
    // Without emptying the same plan is written.
    EXPECT_FALSE(write(loopPlan(false), FillOptions()).bytes.isEmpty());
}

TEST(FillScriptTest, InsertAndBatchWriteTheirLinesThenTheBatchEnd)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The line ending is the writer's second argument. Using CR LF here shows that it is applied
    // to the GO and error check lines as well as to the rows.
    ScriptWriter writer(&buffer, QByteArrayLiteral("\r\n"));
    std::vector<QString> rows{u"(1)"_s, u"(2)"_s};
    run(FillScript::InsertAsync(writer, u"INSERT INTO [dbo].[T] ([N]) VALUES"_s, rows, {}));
    // InsertAsync empties the vector it is given, so a caller can fill it again for the next
    // batch.
    EXPECT_TRUE(rows.empty());
    run(FillScript::BatchAsync(writer, {u"DELETE FROM [dbo].[T];"_s}, {}));
    writer.Flush();
    // The writer adds the separators, as the rows were passed bare: (1) gets a comma, and (2), the
    // last, a semicolon.
    EXPECT_EQ(buffer.data(), QByteArrayLiteral("INSERT INTO [dbo].[T] ([N]) VALUES\r\n(1),\r\n(2);\r\nGO\r\n"
                                               "IF @@ERROR <> 0 OR @@TRANCOUNT = 0 SET NOEXEC ON;\r\n"
                                               "DELETE FROM [dbo].[T];\r\nGO\r\n"
                                               "IF @@ERROR <> 0 OR @@TRANCOUNT = 0 SET NOEXEC ON;\r\n"));
    // Only the closing bracket needs doubling within brackets, so s]x becomes [s]]x], while the
    // space in Order Lines stays as it is.
    EXPECT_EQ(FillScript::Name(sql::TableInfo({.Schema = u"s]x"_s, .Name = u"Order Lines"_s})), u"[s]]x].[Order Lines]");
}

} // namespace
} // namespace vintrell::engine
