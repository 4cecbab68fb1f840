/*
 * Holds the tick, the rows and the plan results of one table row, and turns a user's edit into a
 * call of the change callback. Edits come in through `setIsChecked` and `setRows`, which share
 * `m_quiet`: while it is set, neither corrects a value nor reports. The plan's answer comes back
 * through `ApplyPlan`, and its setters also emit the signals of the values computed from them. A
 * setter compares with the held value first, so an equal value ends there without a signal.
 */
#include "app/editor/filltableviewmodel.h"

#include "app/editor/fillcolumnviewmodel.h"
#include "app/editor/filllistmodels.h"
#include "app/editor/typedvalue.h"
#include "core/textutil.h"
#include "engine/plan/filloptionedits.h"

#include <QtCore/QLocale>

namespace vintrell::app {

namespace {

// One empty notes list for every row without plan notes, so that planning again without notes
// does not count as a change of the list.
const engine::TextList &noNotes()
{
    static const engine::TextList empty;
    return empty;
}

} // namespace

FillTableViewModel::FillTableViewModel(ChangeCallback changed, QString name, std::optional<qint64> rowsNow,
                                       QObject *parent)
    : QObject(parent), m_changed(std::move(changed)), m_name(std::move(name)), m_rowsNow(rowsNow), m_notes(noNotes()),
      m_columnModel(new FillRowListModel(QByteArrayLiteral("column"), this))
{
}

QVariant FillTableViewModel::rowsNowValue() const
{
    return m_rowsNow ? QVariant::fromValue(*m_rowsNow) : QVariant();
}

QString FillTableViewModel::rowsNowText() const
{
    if (!m_rowsNow)
        return QStringLiteral("");
    return core::FormatN0(*m_rowsNow, QLocale()) + QStringLiteral(" now");
}

// The quiet flag keeps `setRows` from reporting, so the one report comes after both tick and rows
// are settled. Ticking with 25 in the box keeps 25, with an empty box it sets 1000; clearing the
// tick removes the number. The callback runs before `isCheckedChanged` is emitted.
void FillTableViewModel::setIsChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    if (!m_quiet) {
        m_quiet = true;
        setRows(checked ? std::optional<core::Decimal>(m_rows.value_or(core::Decimal(1000))) : std::nullopt);
        m_quiet = false;
        report();
    }
    emit isCheckedChanged();
}

void FillTableViewModel::setRows(std::optional<core::Decimal> rows)
{
    // What the user gives becomes the rows the fill takes, which the box then shows.
    if (rows && !m_quiet)
        rows = core::Decimal(engine::FillOptionEdits::Rows(*rows));
    if (m_rows == rows)
        return;
    m_rows = rows;
    // Emptying the box of a ticked row leads to an inner call with 1000. That call makes the
    // report, so the callback does not see a ticked row without rows.
    if (!m_quiet && m_checked) {
        if (m_rows)
            report();
        else
            setRows(core::Decimal(1000));
    }
    emit rowsChanged();
}

QVariant FillTableViewModel::rowsValue() const
{
    return TypedValue::ToVariant(m_rows);
}

void FillTableViewModel::setRowsValue(const QVariant &value)
{
    if (const auto rows = TypedValue::FromVariant(value))
        setRows(*rows);
}

// While quiet, `setIsChecked` leaves the rows alone, so they are set here too. The signals still
// go out and views follow. The earlier flag is put back rather than cleared, for a caller that was
// already quiet.
void FillTableViewModel::SetQuietly(std::optional<qint32> rows)
{
    const bool wasQuiet = m_quiet;
    m_quiet = true;
    setIsChecked(rows.has_value());
    setRows(rows ? std::optional<core::Decimal>(core::Decimal(*rows)) : std::nullopt);
    m_quiet = wasQuiet;
}

void FillTableViewModel::ApplyPlan(const engine::TableFill *table, const engine::LeftOutTable *leftOut)
{
    setNotes(table ? table->Notes() : noNotes());
    setLeftOutWhy(leftOut ? std::optional<QString>(leftOut->Why()) : std::nullopt);
}

void FillTableViewModel::setLeftOutWhy(std::optional<QString> why)
{
    if (m_leftOutWhy == why)
        return;
    // The tag, its tip and `hasNotes` are computed from this reason, so their signals go out with
    // it.
    m_leftOutWhy = std::move(why);
    emit leftOutWhyChanged();
    emit isLeftOutChanged();
    emit tagTextChanged();
    emit tagTipChanged();
    emit hasTagChanged();
    emit hasNotesChanged();
}

QStringList FillTableViewModel::notesList() const
{
    return QStringList(m_notes.begin(), m_notes.end());
}

void FillTableViewModel::setNotes(engine::TextList notes)
{
    if (m_notes == notes)
        return;
    m_notes = std::move(notes);
    emit notesChanged();
    emit tagTextChanged();
    emit tagTipChanged();
    emit hasTagChanged();
    emit hasNotesChanged();
}

QString FillTableViewModel::tagText() const
{
    // Being left out wins over notes. Without either this gives "0 notes", and `hasTag` is false
    // then.
    if (isLeftOut())
        return QStringLiteral("left out");
    if (m_notes.size() == 1)
        return QStringLiteral("1 note");
    return QString::number(m_notes.size()) + QStringLiteral(" notes");
}

std::optional<QString> FillTableViewModel::tagTip() const
{
    if (m_leftOutWhy)
        return m_leftOutWhy;
    if (!m_notes.empty())
        return notesList().join(u'\n');
    return std::nullopt;
}

FillRowListModel *FillTableViewModel::columnModel() const
{
    return m_columnModel;
}

void FillTableViewModel::setColumns(QList<FillColumnViewModel *> columns)
{
    if (m_columns == columns)
        return;
    // The new rows get this row as parent and reach the model before the old ones are dropped, so
    // the model has let go of a row when its deletion is asked for. A row found in both lists is
    // kept.
    const QList<FillColumnViewModel *> old = std::exchange(m_columns, std::move(columns));
    for (FillColumnViewModel *column : m_columns)
        column->setParent(this);
    m_columnModel->setItems(QList<QObject *>(m_columns.begin(), m_columns.end()));
    emit columnsChanged();
    emit hasColumnsChanged();
    // A view may still hold a dropped row until the change reaches it: delete later.
    for (FillColumnViewModel *column : old) {
        if (!m_columns.contains(column))
            column->deleteLater();
    }
}

void FillTableViewModel::setIsShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    emit isShownChanged();
}

void FillTableViewModel::report()
{
    if (m_changed)
        m_changed(this);
}

} // namespace vintrell::app
