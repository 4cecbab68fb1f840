/*
 * Extracts one column of a CSV file in a single pass, holding only a chunk of the file at a time.
 * Bytes are decoded by the encoding that the first chunk reveals, then fed to a
 * character-by-character splitter whose flags carry over between pieces. The splitter hands cells
 * and row ends to two callbacks: the first row settles the column, the later ones supply values. A
 * callback that returns false ends both the splitting and the reading.
 */
#include "engine/fill/fillcsv.h"

#include "core/textutil.h"
#include "engine/plentorexception.h"

#include <QtCore/QFile>
#include <QtCore/QStringDecoder>

#include <filesystem>

namespace vintrell::engine {

CsvSplitter::CsvSplitter(CellSink cell, RowSink rowEnd) : m_cell(std::move(cell)), m_rowEnd(std::move(rowEnd)) { }

bool CsvSplitter::endCell()
{
    // Tells Finish() that a row is open even when the current cell is empty: "a," at the end of
    // the text still gives a second, empty cell.
    m_rowHasCell = true;
    if (!m_cell(std::move(m_current)))
        m_stopped = true;
    // The sink may leave the text unmoved, as Read() does for cells of other columns, so it must
    // be cleared before the next cell.
    m_current.clear();
    return !m_stopped;
}

bool CsvSplitter::endRow()
{
    m_rowHasCell = false;
    if (!m_rowEnd())
        m_stopped = true;
    return !m_stopped;
}

bool CsvSplitter::Feed(QStringView text)
{
    for (QChar c : text) {
        if (m_stopped)
            return false;
        const char16_t u = c.unicode();
        // The flag outlives the call, so a CR LF pair cut between two pieces still ends only one
        // row.
        if (m_afterCr) {
            m_afterCr = false;
            if (u == u'\n')
                continue;
        }
        // Inside quotes a quote is undecided until the next character. In "a""b" the second of the
        // middle quotes adds one quote and the text stays quoted, giving a"b; after the last
        // quote, a comma ends the cell.
        if (m_quoteSeen) {
            m_quoteSeen = false;
            if (u == u'"') {
                m_current += c;
                continue;
            }
            m_quoted = false; // and the character is read as unquoted text below
        }
        if (m_quoted) {
            if (u == u'"')
                m_quoteSeen = true;
            else
                m_current += c;
            continue;
        }
        switch (u) {
        case u',':
            endCell();
            break;
        case u'"':
            m_quoted = true;
            break;
        case u'\r':
        case u'\n':
            // Once the cell sink has asked to stop, the row sink is not called any more.
            if (endCell())
                endRow();
            m_afterCr = u == u'\r';
            break;
        default:
            m_current += c;
            break;
        }
    }
    return !m_stopped;
}

bool CsvSplitter::Finish()
{
    if (m_stopped)
        return false;
    // After "a" and a line end both conditions are false, so no extra row appears. Quoted text
    // that was not closed is finished as it stands.
    if (!m_current.isEmpty() || m_rowHasCell) {
        if (endCell())
            endRow();
    }
    return !m_stopped;
}

std::vector<QStringList> FillCsv::Rows(QStringView text)
{
    std::vector<QStringList> rows;
    QStringList row;
    CsvSplitter splitter([&](QString &&cell) { row.append(std::move(cell)); return true; },
                         [&] { rows.push_back(std::exchange(row, {})); return true; });
    splitter.Feed(text);
    splitter.Finish();
    return rows;
}

int FillCsv::Find(const QStringList &header, const std::optional<QString> &column)
{
    const QStringView choice = column ? QStringView(*column).trimmed() : QStringView();
    if (choice.isEmpty())
        return 0;
    // Names are tried before numbers: with the header cells "2" and "name", the choice "2" gives 0
    // by name, not 1 by position. Among equal names the first wins.
    for (qsizetype i = 0; i < header.size(); ++i)
        if (core::EqualsOrdinalIgnoreCase(QStringView(header[i]).trimmed(), choice))
            return int(i);
    bool ok = false;
    const qlonglong number = choice.toLongLong(&ok);
    if (ok && number >= 1 && number <= header.size())
        return int(number - 1);
    return -1;
}

namespace {

[[noreturn]] void unreadable(const QString &path)
{
    throw PlentorException(QStringLiteral("The CSV file %1 can not be read.").arg(path));
}

// The encoding that a byte-order mark at the start names, and the mark's length; UTF-8 without.
std::pair<QStringConverter::Encoding, int> encodingOf(const QByteArray &start)
{
    auto begins = [&](std::initializer_list<unsigned char> mark) {
        if (start.size() < qsizetype(mark.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char b : mark)
            if (static_cast<unsigned char>(start[i++]) != b)
                return false;
        return true;
    };
    // Must come before the UTF-16 test, because the little-endian UTF-32 mark begins with the same
    // two bytes, FF FE.
    if (begins({0xFF, 0xFE, 0x00, 0x00}))
        return {QStringConverter::Utf32LE, 4};
    if (begins({0x00, 0x00, 0xFE, 0xFF}))
        return {QStringConverter::Utf32BE, 4};
    if (begins({0xEF, 0xBB, 0xBF}))
        return {QStringConverter::Utf8, 3};
    if (begins({0xFF, 0xFE}))
        return {QStringConverter::Utf16LE, 2};
    if (begins({0xFE, 0xFF}))
        return {QStringConverter::Utf16BE, 2};
    return {QStringConverter::Utf8, 0};
}

} // namespace

QStringList FillCsv::Read(const QString &path, const std::optional<QString> &column)
{
    // Only a regular file is read: a FIFO or a device would block or never end.
    std::error_code error;
    // The error_code overload reports a failed lookup through `error` instead of throwing, so the
    // caller gets the same PlentorException.
    if (path.trimmed().isEmpty() || path.contains(QChar(0))
        || !std::filesystem::is_regular_file(std::filesystem::path(path.toStdU16String()), error) || error)
        unreadable(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        unreadable(path);

    constexpr qint64 ChunkBytes = 64 * 1024;
    // An empty chunk without an error is an empty file, which is reported further down as such.
    QByteArray chunk = file.read(ChunkBytes);
    if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
        unreadable(path);
    const auto [encoding, markLength] = encodingOf(chunk);
    // The mark is taken off here, so the decoder keeps any later one as text.
    QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom);
    chunk.remove(0, markLength);

    QStringList header;
    bool inHeader = true;
    bool anyRow = false;
    int index = -1;
    qsizetype cellIndex = 0;
    QStringList values;
    CsvSplitter splitter(
        [&](QString &&cell) {
            if (inHeader)
                header.append(std::move(cell));
            else if (cellIndex++ == index && !cell.isEmpty())
                values.append(std::move(cell));
            // The cell that brings the list to MaxValues is kept, and the false returned with it
            // stops the splitter.
            return values.size() < MaxValues;
        },
        [&] {
            anyRow = true;
            if (inHeader) {
                inHeader = false;
                // A header without a line end gets here through Finish(), so a missing column is
                // reported for that file too.
                index = Find(header, column);
                if (index < 0)
                    throw PlentorException(QStringLiteral("The CSV file %1 has no column %2.").arg(path, column.value_or(QString())));
            }
            cellIndex = 0;
            return true;
        });

    bool going = true;
    while (going && !chunk.isEmpty()) {
        // The decoder keeps the bytes of a character cut off at the end of a chunk and completes
        // it with the next one.
        going = splitter.Feed(QString(decoder.decode(chunk)));
        if (going) {
            chunk = file.read(ChunkBytes);
            if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
                unreadable(path);
        }
    }
    if (going)
        splitter.Finish();
    // Reached with no row when the file has no bytes or only a byte-order mark; a lone line end
    // already counts as a row.
    if (!anyRow)
        throw PlentorException(QStringLiteral("The CSV file %1 is empty.").arg(path));
    return values;
}

} // namespace vintrell::engine
