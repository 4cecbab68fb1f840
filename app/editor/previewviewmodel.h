#pragma once

#include "engine/fill/fillresults.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

namespace vintrell::app {

/// One column of the preview grid: its name and the fixed width of its header and cells.
struct PreviewColumnViewModel
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER Name CONSTANT)
    Q_PROPERTY(double width MEMBER Width CONSTANT)

public:
    QString Name;
    double Width = 0;
    bool operator==(const PreviewColumnViewModel &other) const = default;
};

/// One cell: the text shown ("NULL" for SQL NULL), whether it is NULL, and its width.
struct PreviewCellViewModel
{
    Q_GADGET
    Q_PROPERTY(QString text MEMBER Text CONSTANT)
    Q_PROPERTY(bool isNull MEMBER IsNull CONSTANT)
    Q_PROPERTY(double width MEMBER Width CONSTANT)

public:
    QString Text;
    bool IsNull = false;
    double Width = 0;
    bool operator==(const PreviewCellViewModel &other) const = default;
};

/// One row of the grid. Equal only to a row holding the same list of cells.
struct PreviewRowViewModel
{
    Q_GADGET
    Q_PROPERTY(QVariantList cells READ cellValues CONSTANT)

public:
    core::RecordList<PreviewCellViewModel> Cells;
    QVariantList cellValues() const;
    bool operator==(const PreviewRowViewModel &other) const = default;
};

/// The first rows the fill would add to one table, laid out as a grid of fixed-width cells. Made
/// once from the engine's preview; nothing changes afterwards.
class PreviewViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QVariantList columns READ columnValues CONSTANT)
    Q_PROPERTY(QVariantList rows READ rowValues CONSTANT)
    Q_PROPERTY(QStringList notes READ notes CONSTANT)

public:
    explicit PreviewViewModel(const engine::FillPreview &preview, QObject *parent = nullptr);

    /// The line above the grid: how many rows it shows of which table, or that there are none.
    const QString &text() const { return m_text; }
    const QList<PreviewColumnViewModel> &columns() const { return m_columns; }
    const QList<PreviewRowViewModel> &rows() const { return m_rows; }
    const QStringList &notes() const { return m_notes; }
    QVariantList columnValues() const;
    QVariantList rowValues() const;

    /// The narrowest and widest a column is drawn; also the width of a cell beyond the columns.
    static constexpr double MinWidth = 70;
    static constexpr double MaxWidth = 260;

private:
    QString m_text;
    QList<PreviewColumnViewModel> m_columns;
    QList<PreviewRowViewModel> m_rows;
    QStringList m_notes;
};

} // namespace vintrell::app
