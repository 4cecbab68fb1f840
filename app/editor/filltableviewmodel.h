#pragma once

#include "app/editor/filllistmodels.h"
#include "core/decimal.h"
#include "engine/plan/fillplan.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace vintrell::app {

class FillColumnViewModel;

/// One table of the fill editor's list: its tick and rows to add (what the user edits), the rows
/// it holds now, and what the latest plan says of it. Every edit by the user is reported to the
/// editor through the change callback; the row itself never saves or plans.
class FillTableViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QVariant rowsNow READ rowsNowValue CONSTANT)
    Q_PROPERTY(QString rowsNowText READ rowsNowText CONSTANT)
    Q_PROPERTY(bool isChecked READ isChecked WRITE setIsChecked NOTIFY isCheckedChanged)
    Q_PROPERTY(QVariant rows READ rowsValue WRITE setRowsValue NOTIFY rowsChanged)
    Q_PROPERTY(QString leftOutWhy READ leftOutWhyText NOTIFY leftOutWhyChanged)
    Q_PROPERTY(bool isLeftOut READ isLeftOut NOTIFY isLeftOutChanged)
    Q_PROPERTY(QStringList notes READ notesList NOTIFY notesChanged)
    Q_PROPERTY(bool hasNotes READ hasNotes NOTIFY hasNotesChanged)
    Q_PROPERTY(bool hasTag READ hasTag NOTIFY hasTagChanged)
    Q_PROPERTY(QString tagText READ tagText NOTIFY tagTextChanged)
    Q_PROPERTY(QString tagTip READ tagTipText NOTIFY tagTipChanged)
    Q_PROPERTY(vintrell::app::FillRowListModel *columns READ columnModel NOTIFY columnsChanged)
    Q_PROPERTY(bool hasColumns READ hasColumns NOTIFY hasColumnsChanged)
    Q_PROPERTY(bool isShown READ isShown WRITE setIsShown NOTIFY isShownChanged)

public:
    using ChangeCallback = std::function<void(FillTableViewModel *)>;

    /// Unticked, no rows, shown, no plan. `rowsNow` is nothing for a table that is only in the
    /// saved fill or has no size figures.
    FillTableViewModel(ChangeCallback changed, QString name, std::optional<qint64> rowsNow,
                       QObject *parent = nullptr);

    const QString &name() const { return m_name; }
    const std::optional<qint64> &rowsNow() const { return m_rowsNow; }
    QVariant rowsNowValue() const;
    /// Empty without figures, else the count with the user's digit groups and " now".
    QString rowsNowText() const;

    bool isChecked() const { return m_checked; }
    /// Ticking gives the rows in the box, or 1000 when it is empty; clearing empties the box.
    /// Either reports once.
    void setIsChecked(bool checked);
    /// The rows the fill takes, which the rows box shows.
    const std::optional<core::Decimal> &rows() const { return m_rows; }
    /// A number becomes the rows the fill takes (`FillOptionEdits::Rows`: the whole part, held
    /// within 0 and 2147483647). On a ticked row it reports the change and an emptied box puts
    /// 1000 back; an unticked row keeps the number without reporting it.
    void setRows(std::optional<core::Decimal> rows);
    /// The rows as a number for QML, null for none.
    QVariant rowsValue() const;
    /// Null, undefined or blank text empty the box; a number or a number text sets it; anything
    /// else is ignored (`TypedValue::FromVariant`).
    void setRowsValue(const QVariant &value);

    /// Ticks with `rows` (unticks without) and fills the box, reporting nothing.
    void SetQuietly(std::optional<qint32> rows);
    /// Takes the plan's notes on the table and its reason for leaving it out; either may be null.
    void ApplyPlan(const engine::TableFill *table, const engine::LeftOutTable *leftOut);

    const std::optional<QString> &leftOutWhy() const { return m_leftOutWhy; }
    QString leftOutWhyText() const { return m_leftOutWhy.value_or(QString()); }
    void setLeftOutWhy(std::optional<QString> why);
    bool isLeftOut() const { return m_leftOutWhy.has_value(); }
    const engine::TextList &notes() const { return m_notes; }
    QStringList notesList() const;
    void setNotes(engine::TextList notes);
    bool hasNotes() const { return !isLeftOut() && !m_notes.empty(); }
    bool hasTag() const { return isLeftOut() || hasNotes(); }
    /// "left out", "1 note", or the count of notes and " notes".
    QString tagText() const;
    /// The reason when left out, else the notes one per line, else nothing.
    std::optional<QString> tagTip() const;
    QString tagTipText() const { return tagTip().value_or(QString()); }

    /// The column rows; the editor fills them for the picked table only. Replacing them drops
    /// the rows that the new list does not hold.
    const QList<FillColumnViewModel *> &columns() const { return m_columns; }
    /// The column rows as a list model (role `column`), the same model for the row's life;
    /// `columnsChanged` still tells when its rows were replaced.
    FillRowListModel *columnModel() const;
    void setColumns(QList<FillColumnViewModel *> columns);
    bool hasColumns() const { return !m_columns.isEmpty(); }

    bool isShown() const { return m_shown; }
    void setIsShown(bool shown);

signals:
    void isCheckedChanged();
    void rowsChanged();
    void leftOutWhyChanged();
    void isLeftOutChanged();
    void notesChanged();
    void hasNotesChanged();
    void hasTagChanged();
    void tagTextChanged();
    void tagTipChanged();
    void columnsChanged();
    void hasColumnsChanged();
    void isShownChanged();

private:
    void report();

    ChangeCallback m_changed;
    QString m_name;
    std::optional<qint64> m_rowsNow;
    bool m_checked = false;
    std::optional<core::Decimal> m_rows;
    std::optional<QString> m_leftOutWhy;
    engine::TextList m_notes;
    QList<FillColumnViewModel *> m_columns;
    FillRowListModel *m_columnModel;
    bool m_shown = true;
    // Set while the row is set from code (`SetQuietly`, the ticking rule): no reactions then.
    bool m_quiet = false;
};

} // namespace vintrell::app
