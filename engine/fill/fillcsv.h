#pragma once

// CSV value files: the values of one column of a CSV file, for the "csv" generator.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace vintrell::engine {

/// Splits CSV text into cells and rows as it arrives, in pieces of any size: "," ends a cell;
/// CR, LF or CR LF ends a row; a double quote anywhere in a cell starts quoted text, in which
/// commas and line ends are plain characters and two quotes make one. A last line end adds no
/// empty row; an empty line in the middle is a row with one empty cell.
class CsvSplitter
{
public:
    /// Called with each finished cell and at each row's end; returning false stops the split.
    using CellSink = std::function<bool(QString &&cell)>;
    using RowSink = std::function<bool()>;

    CsvSplitter(CellSink cell, RowSink rowEnd);
    /// Splits the next piece of text; false once a sink asked to stop.
    bool Feed(QStringView text);
    /// Ends the text: the last row, when it holds anything, is finished.
    bool Finish();

private:
    bool endCell();
    bool endRow();

    CellSink m_cell;
    RowSink m_rowEnd;
    QString m_current;
    bool m_quoted = false;
    bool m_quoteSeen = false;  // quoted, and the last character was a quote: decided by the next
    bool m_afterCr = false;    // the last character ended a row with CR: an LF now belongs to it
    bool m_rowHasCell = false;
    bool m_stopped = false;
};

/// Reads the values of one column of a CSV file. Stateless.
class FillCsv
{
public:
    /// The most values one file gives.
    static constexpr qsizetype MaxValues = 1000000;

    /// The non-empty cells of the chosen column below the header row, exactly as written, in file
    /// order, at most `MaxValues`; the file is read as a stream and no further than needed. UTF-8
    /// unless a byte-order mark names UTF-8, UTF-16 or UTF-32 (either byte order); invalid bytes
    /// become U+FFFD. Throws `PlentorException`: "The CSV file P can not be read." (also for
    /// anything that is not a regular file, such as a FIFO or a folder), "The CSV file P is
    /// empty.", "The CSV file P has no column C.".
    static QStringList Read(const QString &path, const std::optional<QString> &column);
    /// The 0-based index of the chosen column in the header row: blank gives 0; a header cell
    /// equal to the trimmed choice ignoring case wins; else a whole number n in 1..cells gives
    /// n − 1; else -1.
    static int Find(const QStringList &header, const std::optional<QString> &column);
    /// Every row of a whole text.
    static std::vector<QStringList> Rows(QStringView text);
};

} // namespace vintrell::engine
