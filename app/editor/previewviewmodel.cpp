/*
 * Turns an engine fill preview into values that a QML grid can bind to. The constructor does the
 * work in two passes over the rows: the first settles a width for each column, the second builds
 * the cells and copies those widths into them, so the column list must be complete before a row is
 * made. The list getters wrap the stored records in QVariant afresh on each call.
 */
#include "app/editor/previewviewmodel.h"

#include "core/textutil.h"

#include <QtCore/QLocale>

#include <algorithm>

namespace vintrell::app {

namespace {

const QString nullText = QStringLiteral("NULL");

} // namespace

QVariantList PreviewRowViewModel::cellValues() const
{
    QVariantList cells;
    for (const PreviewCellViewModel &cell : Cells)
        cells << QVariant::fromValue(cell);
    return cells;
}

PreviewViewModel::PreviewViewModel(const engine::FillPreview &preview, QObject *parent) : QObject(parent)
{
    // Widths count UTF-16 units: about 7.5 pixels each in the grid's font, with 16 of padding.
    const auto shownLength = [](const QString &value) { return value.isNull() ? nullText.size() : value.size(); };
    qsizetype column = 0;
    for (const QString &name : preview.Columns()) {
        qsizetype longest = name.size();
        for (const engine::TextList &row : preview.Rows()) {
            // A row may be shorter than the column list; it then has no say in the width of the
            // columns it lacks.
            if (column < qsizetype(row.size()))
                longest = std::max(longest, shownLength(row[size_t(column)]));
        }
        // A longest text of 10 units gives 10 * 7.5 + 16 = 91 pixels; 5 units give 53.5, raised to
        // 70, and 40 give 316, cut to 260.
        const double width = std::clamp(double(longest) * 7.5 + 16, MinWidth, MaxWidth);
        m_columns << PreviewColumnViewModel{name, width};
        ++column;
    }
    for (const engine::TextList &row : preview.Rows()) {
        std::vector<PreviewCellViewModel> cells;
        cells.reserve(row.size());
        for (qsizetype i = 0; i < qsizetype(row.size()); ++i) {
            const QString &value = row[size_t(i)];
            const double width = i < m_columns.size() ? m_columns[i].Width : MinWidth;
            // Only a null string becomes the NULL text; an empty one stays empty. The flag tells a
            // SQL NULL from a value that really reads "NULL".
            cells.push_back(PreviewCellViewModel{value.isNull() ? nullText : value, value.isNull(), width});
        }
        m_rows << PreviewRowViewModel{core::RecordList<PreviewCellViewModel>(std::move(cells))};
    }
    m_notes = QStringList(preview.Notes().begin(), preview.Notes().end());
    const qint64 count = qint64(preview.Rows().size());
    m_text = count == 0 ? QStringLiteral("The fill adds no rows to this table.")
                        : QStringLiteral("The first ") + core::FormatN0(count, QLocale()) + u' '
                              + (count == 1 ? QStringLiteral("row") : QStringLiteral("rows"))
                              + QStringLiteral(" the fill would add to ") + preview.Table()
                              + QStringLiteral(". Nothing is written.");
}

QVariantList PreviewViewModel::columnValues() const
{
    QVariantList columns;
    for (const PreviewColumnViewModel &column : m_columns)
        columns << QVariant::fromValue(column);
    return columns;
}

QVariantList PreviewViewModel::rowValues() const
{
    QVariantList rows;
    for (const PreviewRowViewModel &row : m_rows)
        rows << QVariant::fromValue(row);
    return rows;
}

} // namespace vintrell::app
