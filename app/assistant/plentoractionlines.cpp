// The lines that describe the fill on show in the assistant's context, and in the actions'
// answers.

#include "app/assistant/plentoractions.h"

#include "app/editor/fillcolumnviewmodel.h"
#include "app/editor/filltableviewmodel.h"
#include "app/editor/fillviewmodel.h"
#include "assistant/schemaobjects.h"
#include "core/decimal.h"

#include <QtCore/QLocale>

#include <limits>

namespace vintrell::app {

namespace {

// The whole part of a rows box, held within the 64-bit range (the box takes any decimal).
qint64 wholeRows(const core::Decimal &rows)
{
    // The bounds are compared before ToInt64 runs, so a box holding 10 to the power of 20 reads as
    // the highest 64-bit value and never reaches a conversion that cannot hold it.
    static const core::Decimal Highest(std::numeric_limits<qint64>::max());
    static const core::Decimal Lowest(std::numeric_limits<qint64>::min());
    if (rows >= Highest)
        return std::numeric_limits<qint64>::max();
    if (rows <= Lowest)
        return std::numeric_limits<qint64>::min();
    return rows.ToInt64();
}

QString onOff(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace

// Joins the rows now, what the fill adds and a tail of reasons. A ticked table with 1,200 rows and
// 50 to add gives "dbo.Customer: 1,200 rows now, ticked, adds 50 rows"; a count that is not known
// is said to be unknown, not shown as 0.
QString PlentorActions::TableLine(const FillTableViewModel &row)
{
    const QString now = row.rowsNow() ? Count(*row.rowsNow(), QStringLiteral("row"), QStringLiteral("rows")) + QStringLiteral(" now")
                                      : QStringLiteral("rows now unknown");
    const QString adds = row.isChecked() && row.rows()
                             ? QStringLiteral("ticked, adds ") + Count(wholeRows(*row.rows()), QStringLiteral("row"), QStringLiteral("rows"))
                             : QStringLiteral("not ticked");
    QString tail;
    // A reason for being left out takes the place of the notes: the line carries one or the other,
    // not both.
    if (row.leftOutWhy()) {
        tail = QStringLiteral("; left out: ") + *row.leftOutWhy();
    } else if (!row.notes().empty()) {
        QStringList first;
        for (const QString &note : row.notes()) {
            // Three notes at most keep the line short, as callers join many such lines into one
            // answer that is cut by length.
            if (first.size() == 3)
                break;
            first.append(note);
        }
        tail = QStringLiteral("; ") + first.join(QStringLiteral("; "));
    }
    return row.name() + QStringLiteral(": ") + now + QStringLiteral(", ") + adds + tail;
}

// Gives one of three forms: not ticked, ticked without column rows, or a heading with a line per
// column. The text depends on which column rows exist at the moment, so showTable picks the table
// before it calls this.
QString PlentorActions::ColumnLines(const FillTableViewModel &row)
{
    if (!row.isChecked())
        return row.name() + QStringLiteral(" is not ticked, so the fill adds nothing to it.");
    if (row.columns().isEmpty()) {
        QString line = row.name() + QStringLiteral(" is ticked but not planned");
        if (row.leftOutWhy())
            line += QStringLiteral(": ") + *row.leftOutWhy();
        return line + QLatin1Char('.');
    }
    QStringList lines{QStringLiteral("How the fill writes ") + row.name() + QLatin1Char(':')};
    for (const FillColumnViewModel *column : row.columns()) {
        // A column that offers a choice shows its generator and whether the user picked it; one
        // that offers none shows its fixed text instead.
        QString fills = column->canChoose()
                            ? column->generator() + (column->isChosen() ? QStringLiteral(" (chosen by the user)") : QString())
                            : column->fixedText();
        // The type text ends in " null" exactly when the column is nullable.
        const bool nullable = column->typeText().endsWith(QStringLiteral(" null"));
        lines.append(column->name() + QLatin1Char(' ') + column->typeText() + (nullable ? QStringLiteral(" NULL") : QString()) + QStringLiteral(": ") + fills
                     + QStringLiteral("; ") + column->why());
    }
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> PlentorActions::PlanLines(const FillViewModel &editor)
{
    const auto &tables = editor.tables();
    if (tables.isEmpty()) {
        // An empty list has two meanings. Without a schema nothing has been read yet and the
        // caller gets no text; with one, the database really has no tables.
        if (!editor.Schema())
            return std::nullopt;
        return QStringLiteral("The database has no tables.");
    }
    QStringList lines{QStringLiteral("Plan: ") + editor.summary().value_or(QStringLiteral("not planned yet"))};
    // With 153 tables the first 150 get a line each, and the note below counts the other 3.
    for (qsizetype i = 0; i < tables.size() && i < PlanTableLimit; ++i)
        lines.append(TableLine(*tables[i]));
    if (tables.size() > PlanTableLimit)
        lines.append(QStringLiteral("(%1 more tables are not listed; use list_tables with a filter)").arg(tables.size() - PlanTableLimit));
    return lines.join(QLatin1Char('\n'));
}

QString PlentorActions::SettingsLines(const FillViewModel &editor)
{
    const engine::FillOptions &options = editor.fill().Options();
    QLocale locale;
    // Without group separators the seed stays one unbroken number, such as 12345 and not 12,345.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QStringList lines{QStringLiteral("Seed ") + locale.toString(options.Seed()) + QStringLiteral(", language ")
                      + options.Locale() + QStringLiteral(", empty tables first ") + onOff(options.EmptyFirst())
                      + QStringLiteral(", let triggers fire ") + onOff(options.FireTriggers())
                      + QStringLiteral(", check constraints ") + onOff(options.CheckConstraints()) + QLatin1Char('.')};
    for (const QString &problem : editor.problems())
        lines.append(QStringLiteral("Stops the fill: ") + problem);
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> PlentorActions::PickedTable(const FillViewModel &editor)
{
    const FillTableViewModel *row = editor.selectedTable();
    if (row == nullptr || !editor.Schema())
        return std::nullopt;
    QString text;
    // The schema text is cut by itself, before the column lines join it, so a long one cannot push
    // out how the columns are filled. When the schema holds no object of the row's name, the
    // column lines stand alone.
    if (const std::optional<QString> found = assistant::SchemaObjects::Find(*editor.Schema(), row->name()))
        text = Cut(assistant::SchemaObjects::Describe(*editor.Schema(), *found, SchemaLimit), SchemaLimit) + QLatin1Char('\n');
    return (text + ColumnLines(*row)).trimmed();
}

} // namespace vintrell::app
