/*
 * Checks the CSV reader that supplies values for filling a column, first on strings in memory and
 * then on files written into a temporary folder. The in-memory tests pin how text splits into rows
 * and how a column choice resolves to an index. The file tests then pin what a read of one column
 * adds: the header is dropped, missing and empty cells are skipped, byte order marks are honoured,
 * and the count is capped. Failures are compared by their full message, which includes the path,
 * so the wording is part of the contract.
 */
#include "engine/fill/fillcsv.h"

#include "engine/plentorexception.h"
#include "tests/engine/qstringprint.h"

#include <QtCore/QFile>
#include <QtCore/QStringEncoder>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sys/stat.h>

using namespace vintrell;
using engine::FillCsv;

namespace {

// Each test gets its own folder, removed with the fixture, so file names need to differ only
// within one test.
class FillCsvTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;

    // Writing the same name twice replaces the first file, so a test that needs several files at
    // once passes a name for each.
    QString write(const QByteArray &bytes, const QString &name = QStringLiteral("values.csv"))
    {
        const QString path = dir.filePath(name);
        // The file closes when this object leaves scope, so the bytes are flushed before the
        // caller reads the path.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Turns a failed read into its message. A read that succeeds gives "no failure", which matches
    // no expected sentence, and an exception of another type passes through and fails the test.
    static QString failure(const QString &path, const std::optional<QString> &column)
    {
        try {
            FillCsv::Read(path, column);
        } catch (const engine::PlentorException &e) {
            return e.message();
        }
        return QStringLiteral("no failure");
    }
};

QStringList row(std::initializer_list<const char *> cells)
{
    QStringList out;
    for (const char *cell : cells)
        out << QString::fromUtf8(cell);
    return out;
}

// An empty line is a row with one empty cell, while a final line end adds no row: "\n" gives one
// row, "" gives none.
TEST(FillCsvRows, SplitsCellsQuotesAndLineEnds)
{
    struct Case
    {
        const char *what;
        const char *text;
        std::vector<QStringList> rows;
    };
    // Quotes toggle even in the middle of a cell: in ab"c,d"e the first comma is quoted and the
    // second quote closes, leaving the single cell abc,de.
    const std::vector<Case> cases = {
        {"quoted comma and doubled quote", "\"a,\"\"b\"\"\"", {row({"a,\"b\""})}},
        {"quote inside an unquoted cell", "ab\"c,d\"e", {row({"abc,de"})}},
        {"quoted line break", "\"x\ny\",z\n", {row({"x\ny", "z"})}},
        {"CR LF", "a,b\r\nc,d\r\n", {row({"a", "b"}), row({"c", "d"})}},
        {"LF", "a,b\nc,d\n", {row({"a", "b"}), row({"c", "d"})}},
        {"CR", "a,b\rc,d\r", {row({"a", "b"}), row({"c", "d"})}},
        {"no last line end", "a,b\nc,d", {row({"a", "b"}), row({"c", "d"})}},
        {"empty line in the middle", "a\n\nb\n", {row({"a"}), row({""}), row({"b"})}},
        {"one line break", "\n", {row({""})}},
        {"trailing comma", "a,\n", {row({"a", ""})}},
        {"quote at the very end", "\"a\"", {row({"a"})}},
        {"ragged rows", "a,b,c\nd\n", {row({"a", "b", "c"}), row({"d"})}},
        {"empty", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FillCsv::Rows(QString::fromUtf8(c.text)), c.rows);
    }
}

// The header holds a column named "2" at index 2, so the choice "2" finds that name and not the
// second column. "4" names nothing and counts from one, giving index 3.
TEST(FillCsvFind, HeaderNamesWinOverNumbers)
{
    const QStringList header = row({"Id", " email ", "2", "Name"});
    struct Case
    {
        std::optional<QString> choice;
        // Zero-based, with -1 when the choice fits neither a name nor a number from 1 to the
        // column count.
        int index;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 0}, {u""_qs, 0}, {u"   "_qs, 0}, {u" Email "_qs, 1}, {u"EMAIL"_qs, 1},
        {u"2"_qs, 2}, {u"4"_qs, 3}, {u" +1 "_qs, 0}, {u"0"_qs, -1}, {u"-1"_qs, -1}, {u"5"_qs, -1},
        {u"Phone"_qs, -1}, {u"1.0"_qs, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FillCsv::Find(header, c.choice), c.index) << c.choice.value_or(u"(none)"_qs).toStdString();
}

// Row 2 has an empty Email and row 3 stops before it, so both are skipped, but the single space in
// row 4 is a value and stays.
TEST_F(FillCsvTest, ReadsTheChosenColumnBelowTheHeader)
{
    const QString path = write("Id,Email,Name\r\n1,a@x,Ann\r\n2,,Bob\r\n3\r\n4, ,Cy\r\n5,\"b@x\",Di\r\n");
    EXPECT_EQ(FillCsv::Read(path, u" email "_qs), row({"a@x", " ", "b@x"}));
    EXPECT_EQ(FillCsv::Read(path, u"3"_qs), row({"Ann", "Bob", "Cy", "Di"}));
    EXPECT_EQ(FillCsv::Read(path, std::nullopt), row({"1", "2", "3", "4", "5"}));
    EXPECT_EQ(failure(path, u"0"_qs), QStringLiteral("The CSV file %1 has no column 0.").arg(path));
    EXPECT_EQ(failure(path, u"-1"_qs), QStringLiteral("The CSV file %1 has no column -1.").arg(path));
    // The message quotes the choice untrimmed, hence the doubled spaces around 4.
    EXPECT_EQ(failure(path, u" 4 "_qs), QStringLiteral("The CSV file %1 has no column  4 .").arg(path));
}

// A lone line break still counts as a header row, so it reads as no values; only a file of zero
// bytes is reported as empty.
TEST_F(FillCsvTest, HeaderOnlyEmptyAndUnreadableFiles)
{
    EXPECT_TRUE(FillCsv::Read(write("Id,Name\n", "header.csv"), std::nullopt).isEmpty());
    EXPECT_TRUE(FillCsv::Read(write("\n", "break.csv"), std::nullopt).isEmpty());
    const QString empty = write("", "empty.csv");
    EXPECT_EQ(failure(empty, std::nullopt), QStringLiteral("The CSV file %1 is empty.").arg(empty));
    // A folder, a blank path and a missing parent folder share one sentence with a missing file.
    for (const QString &path : {dir.filePath(u"missing.csv"_qs), dir.path(), QString(), u"   "_qs, dir.filePath(u"no/such/dir.csv"_qs)})
        EXPECT_EQ(failure(path, std::nullopt), QStringLiteral("The CSV file %1 can not be read.").arg(path));
}

TEST_F(FillCsvTest, AFifoFailsAtOnce)
{
    const QString path = dir.filePath(u"pipe.csv"_qs);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, so the read runs on its own thread
    // with a time limit. The future's destructor also waits for that thread, so it must be
    // released before the test returns.
    auto read = std::async(std::launch::async, [&] { return failure(path, std::nullopt); });
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Unblock the reader so the test can end, then fail.
        QFile writer(path);
        (void)writer.open(QIODevice::WriteOnly);
        // Closing the only writer gives the reader its end of file.
        writer.close();
        read.wait();
        FAIL() << "reading a FIFO blocked";
    }
    EXPECT_EQ(read.get(), QStringLiteral("The CSV file %1 can not be read.").arg(path));
}

TEST_F(FillCsvTest, ByteOrderMarksNameTheEncoding)
{
    const QString text = QStringLiteral("Name,Word\nÉva,日本\n\"Zoë\",") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("\n");
    const QStringList names = row({"Éva", "Zoë"});
    const QStringList words = QStringList{QStringLiteral("日本"), QString::fromUcs4(U"\U0001F600")};
    struct Case
    {
        const char *what;
        QStringConverter::Encoding encoding;
        QByteArray mark;
    };
    // The UTF-32 LE mark begins with the two bytes of the UTF-16 LE mark, so the longer one has to
    // be recognised first. The explicit length 4 keeps the zero bytes that would otherwise end the
    // literal.
    const std::vector<Case> cases = {
        {"UTF-8 without a mark", QStringConverter::Utf8, {}},
        {"UTF-8", QStringConverter::Utf8, QByteArray("\xEF\xBB\xBF")},
        {"UTF-16 LE", QStringConverter::Utf16LE, QByteArray("\xFF\xFE")},
        {"UTF-16 BE", QStringConverter::Utf16BE, QByteArray("\xFE\xFF")},
        {"UTF-32 LE", QStringConverter::Utf32LE, QByteArray("\xFF\xFE\x00\x00", 4)},
        {"UTF-32 BE", QStringConverter::Utf32BE, QByteArray("\x00\x00\xFE\xFF", 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The encoder writes no mark by default, so the one put in front is the only one.
        QStringEncoder encoder(c.encoding);
        const QString path = write(c.mark + QByteArray(encoder.encode(text)), QString::fromLatin1(c.what) + u".csv"_qs);
        EXPECT_EQ(FillCsv::Read(path, u"name"_qs), names);
        EXPECT_EQ(FillCsv::Read(path, u"2"_qs), words);
    }
    // Bytes that are no UTF-8 become U+FFFD.
    const QString bad = write(QByteArray("v\nA\xFF" "B\n"), u"bad.csv"_qs);
    EXPECT_EQ(FillCsv::Read(bad, std::nullopt), QStringList{QStringLiteral("A\uFFFDB")});
}

TEST_F(FillCsvTest, StreamedReadAgreesWithTheWholeText)
{
    // Long enough to cross the read pieces: quotes, CR LF pairs and multi-byte characters land
    // on every boundary somewhere.
    QString text = QStringLiteral("k,v\r\n");
    // The run of 0 to 6 three-byte characters, plus the growing number, shifts each record's
    // length, which moves the read boundaries through the pattern.
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("%1,\"é\"\"%2\r\n\"\r\n").arg(i).arg(QString(i % 7, u'日'));
    const QString path = write(text.toUtf8(), u"long.csv"_qs);
    QStringList expected;
    // The expected values apply the same skipping rules to the whole text, starting at 1 to pass
    // the header.
    const auto rows = FillCsv::Rows(text);
    for (size_t i = 1; i < rows.size(); ++i)
        if (rows[i].size() > 1 && !rows[i][1].isEmpty())
            expected << rows[i][1];
    // Guards the comparison itself: no record may be lost or split by its quoted line break.
    ASSERT_EQ(expected.size(), 20000);
    EXPECT_EQ(FillCsv::Read(path, u"v"_qs), expected);
}

TEST_F(FillCsvTest, StopsAfterAMillionValues)
{
    QByteArray bytes("n\n");
    bytes.reserve(9000000);
    // The loop includes its upper bound, so the file holds 1,000,001 values, one more than is
    // kept.
    for (int i = 0; i <= 1000000; ++i)
        bytes += QByteArray::number(i) + '\n';
    const QStringList values = FillCsv::Read(write(bytes, u"million.csv"_qs), std::nullopt);
    ASSERT_EQ(values.size(), FillCsv::MaxValues);
    EXPECT_EQ(values.front(), u"0"_qs);
    // Values count from 0, so the millionth is 999999 and the surplus 1000000 is dropped without a
    // failure.
    EXPECT_EQ(values.back(), u"999999"_qs);
}

} // namespace
