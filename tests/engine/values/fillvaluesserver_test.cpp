// Values against our client and the in-process TDS test server: what the server sends back keys
// the same as what the fill made, cut texts are accepted by their columns, and the collation
// table agrees with the collation bytes the server sends.

#include "engine/values/fillvalues.h"

#include "sql/collations.h"
#include "sql/tds/bulkcopy.h"
#include "sql/tds/detail/typeinfo.h"
#include "tests/engine/qstringprint.h"
#include "tests/sql/tds/server/serverwire.h"
#include "tests/sql/tds/tdstestsupport.h"

using namespace vintrell;
using engine::ColumnForm;
using engine::FillType;
using engine::FillValue;
using engine::FillValues;
using json = nlohmann::ordered_json;

namespace {

const char *const Utf8 = "Latin1_General_100_CI_AS_SC_UTF8";
const char *const Japanese = "Japanese_CI_AS";

ColumnForm form(const char *type, const char *collation = nullptr)
{
    return ColumnForm(FillType::Parse(QString::fromLatin1(type)),
                      collation ? std::optional<QString>(QString::fromLatin1(collation)) : std::nullopt);
}

// The texts to cut, and what each column keeps of them.
const std::vector<std::pair<const char *, const char *>> TextColumns = {
    {"varchar(10)", Utf8}, {"varchar(10)", Japanese}, {"char(5)", "Latin1_General_CI_AS"}, {"nvarchar(5)", nullptr}};

QStringList texts()
{
    return {QStringLiteral("Hello, world"), QStringLiteral("Ça été déjà là"), QStringLiteral("日本語のテキストです"),
            QStringLiteral("ab") + QString::fromUcs4(U"\U0001F600\U0001F601") + QStringLiteral("cd")};
}

json fixture()
{
    json readColumns = json::array();
    for (auto [name, type] : std::vector<std::pair<const char *, const char *>>{
             {"amount", "decimal(10,2)"}, {"day", "date"}, {"at", "time(7)"}, {"old", "datetime"},
             {"stamp", "datetime2(7)"}, {"zoned", "datetimeoffset(7)"}, {"name", "nvarchar(20)"}})
        readColumns.push_back({{"name", name}, {"type", type}});
    json row = json::array({"1.50", "2024-05-01", "13:45:12.1234567", "2024-05-01T12:00:00.003", "2024-05-01T12:00:00.1234567",
                            "2024-05-01T12:00:00.1234567+02:00", "Name"});
    json tables = json::array();
    for (size_t i = 0; i < TextColumns.size(); ++i) {
        json column = {{"name", "t"}, {"type", TextColumns[i].first}};
        if (TextColumns[i].second)
            column["collation"] = TextColumns[i].second;
        tables.push_back({{"name", "[dbo].[T" + std::to_string(i) + "]"}, {"columns", json::array({column})}});
    }
    json queries = json::array();
    queries.push_back({{"text", "SELECT stored"}, {"match", "exact"},
                       {"results", json::array({{{"columns", readColumns}, {"rows", json::array({row})}}})}});
    return json{{"queries", queries}, {"tables", tables}};
}

/// Texts as bulk copy rows, each converted for the one column.
class TextSource : public tds::BulkRowSource
{
public:
    explicit TextSource(std::vector<FillValue> values) : m_values(std::move(values)) {}
    int FieldCount() const override { return 1; }
    QString GetName(int) const override { return QStringLiteral("t"); }
    bool Read() override { return ++m_current < qsizetype(m_values.size()); }
    tds::SqlValue GetValue(int) const override { return FillValues::ToSql(m_values[size_t(m_current)]); }

private:
    std::vector<FillValue> m_values;
    qsizetype m_current = -1;
};

class FillValuesServerTest : public ::testing::Test
{
protected:
    tds::testing::ServerUnderTest server{fixture()};
};

} // namespace

TEST_F(FillValuesServerTest, ValuesReadBackKeyAsTheValuesMade)
{
    const std::vector<ColumnForm> forms = {form("decimal(10,2)"), form("date"), form("time(7)"), form("datetime"),
                                           form("datetime2(7)"), form("datetimeoffset(7)"), form("nvarchar(20)")};
    const core::DateTime noon(2024, 5, 1, 12, 0, 0);
    // What a fill would have made for the stored row: another scale, a time of day on a date
    // column, .004 s where datetime stored .003 s, the same instant at another offset.
    const std::vector<FillValue> made = {
        core::Decimal::Parse(u"1.5"),
        core::DateTime(2024, 5, 1, 9, 30, 0),
        core::TimeSpan(core::TimeSpan(13, 45, 12).Ticks() + 1234567),
        core::DateTime(noon.Ticks() + 4 * core::TimeSpan::TicksPerMillisecond),
        core::DateTime(noon.Ticks() + 1234567, core::DateTimeKind::Utc),
        core::DateTimeOffset(core::DateTime(noon.Ticks() - 2 * core::TimeSpan::TicksPerHour + 1234567), 0),
        QStringLiteral("NAME  "),
    };
    auto c = server.open();
    const std::vector<FillValue> read = tds::testing::run(
        [](tds::Connection *c) -> QCoro::Task<std::vector<FillValue>> {
            std::vector<FillValue> values;
            auto reader = co_await c->ExecuteReaderAsync(tds::SqlCommand(QStringLiteral("SELECT stored")));
            const bool any = co_await reader->ReadAsync();
            if (any)
                for (int i = 0; i < reader->FieldCount(); ++i)
                    values.push_back(FillValues::FromSql(reader->GetValue(i)));
            co_await reader->CloseAsync();
            co_return values;
        }(c.get()));
    ASSERT_EQ(read.size(), made.size());
    std::vector<FillValue> converted;
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        converted.push_back(FillValues::Convert(made[i], forms[i], u"C"));
        EXPECT_EQ(FillValues::Key(read[i], forms[i]), FillValues::Key(converted[i], forms[i]));
        EXPECT_EQ(engine::kindOf(read[i]), FillValues::FieldKind(forms[i].Type()));
    }
    EXPECT_EQ(FillValues::Key(read, forms), FillValues::Key(converted, forms));
    // The datetime key is the stored 1/300 s: .005 s is stored as another value.
    const FillValue later = FillValues::Convert(core::DateTime(noon.Ticks() + 5 * core::TimeSpan::TicksPerMillisecond), forms[3], u"C");
    EXPECT_NE(FillValues::Key(read[3], forms[3]), FillValues::Key(later, forms[3]));
}

TEST_F(FillValuesServerTest, CutTextsFitTheirColumns)
{
    const std::vector<QStringList> expected = {
        // varchar(10) in UTF-8: bytes; accented letters take two, CJK three, emoji four; the blank
        // left at the cut goes.
        {"Hello, wor", "Ça été", "日本語", "ab" + QString::fromUcs4(U"\U0001F600\U0001F601")},
        // varchar(10) in code page 932: CJK and kana two bytes; what 932 lacks is one "?".
        {"Hello, wor", "?a ?t? d?j", "日本語のテ", "ab??cd"},
        // char(5): single-byte, padded by the server; a pair that does not fit whole goes.
        {"Hello", "Ça ét", "?????", "ab?  "},
        // nvarchar(5): UTF-16 units, never half a pair.
        {"Hello", "Ça ét", "日本語のテ", "ab" + QString::fromUcs4(U"\U0001F600")},
    };
    auto c = server.open();
    for (size_t i = 0; i < TextColumns.size(); ++i) {
        SCOPED_TRACE(i);
        const ColumnForm f = form(TextColumns[i].first, TextColumns[i].second);
        std::vector<FillValue> values;
        for (const QString &text : texts())
            values.push_back(FillValues::Convert(text, f, u"t"));
        TextSource source(values);
        tds::BulkCopy bulk(*c);
        bulk.DestinationTableName = QStringLiteral("dbo.T%1").arg(i);
        EXPECT_EQ(tds::testing::run(bulk.WriteToServerAsync(source)), qint64(values.size()));
        QStringList stored;
        for (const QStringList &row : server.server->tableRows(QStringLiteral("[dbo].[T%1]").arg(i)))
            stored << row.value(0);
        EXPECT_EQ(stored, expected[i]);
    }
}

TEST(CollationCodePages, AgreeWithTheCollationBytesTheServerSends)
{
    for (const char *name : {"Latin1_General_CI_AS", "SQL_Latin1_General_CP1_CI_AS", "Japanese_CI_AS", "Chinese_PRC_CI_AS",
                             "Chinese_Taiwan_Stroke_CI_AS", "Korean_Wansung_CI_AS", "Cyrillic_General_CI_AS", "Greek_CI_AS",
                             "Latin1_General_100_CI_AS_SC_UTF8"}) {
        SCOPED_TRACE(name);
        const auto type = tds::testserver::ColumnType::FromJson(json{{"type", "varchar(10)"}, {"collation", name}});
        const tds::detail::Collation sent{type.collationInfo, type.collationSortId};
        EXPECT_EQ(sql::CollationCodePage(QString::fromLatin1(name)), sent.codePage());
    }
}

TEST(CollationCodePages, NameTable)
{
    const std::vector<std::pair<const char *, int>> cases = {
        {"SQL_Latin1_General_CP1_CI_AS", 1252}, {"SQL_Latin1_General_CP1250_CS_AS", 1250},
        {"SQL_Latin1_General_CP437_BIN", 437}, {"SQL_Scandinavian_CP850_CI_AS", 850},
        {"SQL_Ukrainian_Cp1251_CI_AS", 1251}, {"sql_latin1_general_cp1_ci_as", 1252},
        {"Latin1_General_100_CI_AI_SC_UTF8", 65001}, {"Japanese_XJIS_140_CI_AS", 932},
        {"Chinese_Hong_Kong_Stroke_90_CI_AS", 950}, {"Chinese_PRC_Stroke_CI_AS", 936},
        {"Korean_100_CS_AS", 949}, {"Turkish_CI_AS", 1254}, {"Azeri_Cyrillic_100_CI_AS", 1251},
        {"Vietnamese_CI_AS", 1258}, {"Thai_CI_AS", 874}, {"Hebrew_BIN2", 1255}, {"Arabic_100_CS_AS", 1256},
        {"Hindi_CI_AS", 65001}, {"Latin1_GeneralX_CI_AS", 65001}, {"", 65001}, {"Nonsense", 65001},
    };
    for (const auto &[name, codePage] : cases)
        EXPECT_EQ(sql::CollationCodePage(QString::fromLatin1(name)), codePage) << name;
}

TEST_F(FillValuesServerTest, KeysOfVarcharTextAreOfWhatTheServerStores)
{
    // Texts of several scripts through bulk copy into varchar of code page 932 and char of
    // 1252: the key of each made text is the key of what the column stored, so two texts that
    // differ only in letters the page lacks share a key, as they share a stored value.
    const QStringList made = {QStringLiteral("Иван"), QStringLiteral("Олег"), QStringLiteral("山田"), QStringLiteral("Zoë"),
                              QStringLiteral("한국"), QStringLiteral("علی"), QStringLiteral("ab")};
    auto c = server.open();
    for (const size_t table : {size_t(1), size_t(2)}) {
        SCOPED_TRACE(table);
        const ColumnForm f = form(TextColumns[table].first, TextColumns[table].second);
        std::vector<FillValue> values;
        for (const QString &text : made)
            values.push_back(FillValues::Convert(text, f, u"t"));
        TextSource source(values);
        tds::BulkCopy bulk(*c);
        bulk.DestinationTableName = QStringLiteral("dbo.T%1").arg(table);
        EXPECT_EQ(tds::testing::run(bulk.WriteToServerAsync(source)), qint64(values.size()));
        const auto stored = server.server->tableRows(QStringLiteral("[dbo].[T%1]").arg(table));
        ASSERT_EQ(stored.size(), values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(made[qsizetype(i)].toStdString() + " stored as " + stored[i].value(0).toStdString());
            EXPECT_EQ(FillValues::Key(values[i], f), FillValues::Key(FillValue(stored[i].value(0)), f));
        }
    }
    // Cyrillic in 1252 is all question marks; in 932 it is kept.
    const auto key = [](const char *text, const ColumnForm &f) { return FillValues::Key(FillValue(QString::fromUtf8(text)), f); };
    EXPECT_EQ(key("Иван", form("char(5)", "Latin1_General_CI_AS")), key("Олег", form("char(5)", "Latin1_General_CI_AS")));
    EXPECT_NE(key("Иван", form("varchar(10)", Japanese)), key("Олег", form("varchar(10)", Japanese)));
}
