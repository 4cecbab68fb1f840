/*
 * Puts together the fill editor's sentences from plans, options and summaries, without keeping
 * state. `Count` supplies the number with its noun, and `Done` builds the totals from it for both
 * the script and the fill result. Some pieces are made to be appended: `NotesText` and
 * `ReadAgainHint` bring their own leading space, while `Done` leaves the full stop to its caller.
 */
#include "app/editor/filltexts.h"

#include "core/textutil.h"

#include <QtCore/QLocale>
#include <QtCore/QStringList>

namespace vintrell::app {

// Exactly 1 takes the singular, so 0 gives the plural, as in "0 rows".
QString FillTexts::Count(qint64 count, const QString &singular, const QString &plural)
{
    return core::FormatN0(count, QLocale()) + u' ' + (count == 1 ? singular : plural);
}

QString FillTexts::PlanText(const engine::FillPlan &plan)
{
    if (plan.Tables().empty())
        return QStringLiteral("Tick the tables to fill.");
    // Summed in 64 bits, because the rows of several large tables together can pass what 32 bits
    // hold.
    qint64 rows = 0;
    for (const engine::TableFill &table : plan.Tables())
        rows += table.Rows();
    // Tables of 1000 and 1 rows give "2 tables, 1,001 rows to add" with English digit groups. The
    // part on left out tables follows only when there are some, and the full stop comes last.
    QString text = Count(qint64(plan.Tables().size()), QStringLiteral("table"), QStringLiteral("tables"))
                   + QStringLiteral(", ") + Count(rows, QStringLiteral("row"), QStringLiteral("rows"))
                   + QStringLiteral(" to add");
    if (!plan.LeftOut().empty())
        text += QStringLiteral(", ") + core::FormatN0(qint64(plan.LeftOut().size()), QLocale()) + QStringLiteral(" left out");
    return text + u'.';
}

// The first sentence is there for any options; the others follow when their option applies, in the
// order deleting, triggers, constraints. They are collected in a list so that the join puts one
// space between them, however many there are.
QString FillTexts::ConfirmText(const engine::FillPlan &plan, const engine::FillOptions &options,
                               const QString &database)
{
    qint64 rows = 0;
    for (const engine::TableFill &table : plan.Tables())
        rows += table.Rows();
    QStringList sentences;
    sentences << QStringLiteral("This adds ") + Count(rows, QStringLiteral("row"), QStringLiteral("rows"))
                     + QStringLiteral(" to ")
                     + Count(qint64(plan.Tables().size()), QStringLiteral("table"), QStringLiteral("tables"))
                     + QStringLiteral(" in ") + database
                     + QStringLiteral(", in one transaction, so it all goes in or none of it does. The database is "
                                      "read again first, so the rows fit it as it is now.");
    if (options.EmptyFirst()) {
        // A single table is named in full; with several, "those tables" points back to the count
        // in the first sentence.
        sentences << QStringLiteral("It first deletes every row in ")
                         + (plan.Tables().size() == 1 ? plan.Tables()[0].FullName() : QStringLiteral("those tables"))
                         + u'.';
    }
    if (options.FireTriggers())
        sentences << QStringLiteral("The tables' triggers fire as rows go in.");
    if (!options.CheckConstraints()) {
        // SQL Server marks constraints that were not checked during a load as not trusted, and its
        // query optimizer then no longer relies on them.
        sentences << QStringLiteral("Check constraints and foreign keys are not checked as rows go in, so SQL Server "
                                    "stops trusting them.");
    }
    return sentences.join(u' ');
}

QString FillTexts::Done(const engine::FillSummary &summary)
{
    return Count(summary.Rows(), QStringLiteral("row"), QStringLiteral("rows")) + QStringLiteral(" in ")
           + Count(qint64(summary.Tables().size()), QStringLiteral("table"), QStringLiteral("tables"));
}

// Gathers the notes of the tables in the summary's order and shows the first three. Five notes
// give three and " And 2 more."; with three or fewer, `mid` returns what there is and no count
// follows. The leading space lets callers append the text to a finished sentence, and the empty
// text adds nothing.
QString FillTexts::NotesText(const engine::FillSummary &summary)
{
    QStringList notes;
    for (const engine::TableResult &table : summary.Tables()) {
        for (const QString &note : table.Notes())
            notes << note;
    }
    if (notes.isEmpty())
        return QStringLiteral("");
    QString text = u' ' + notes.mid(0, 3).join(u' ');
    if (notes.size() > 3)
        text += QStringLiteral(" And ") + QString::number(notes.size() - 3) + QStringLiteral(" more.");
    return text;
}

QString FillTexts::SaveFailed(const QString &why)
{
    return QStringLiteral("Could not save the fill: ") + why;
}

QString FillTexts::CsvTitle(const QString &table, const QString &column)
{
    return QStringLiteral("The CSV file ") + table + u'.' + column + QStringLiteral(" picks its values from");
}

QString FillTexts::Reading(const QString &database)
{
    return QStringLiteral("Reading ") + database;
}

QString FillTexts::ReadCancelled()
{
    return QStringLiteral("Cancelled. The database was not read.");
}

QString FillTexts::ReadWithoutPassword()
{
    return QStringLiteral("No password was given, so the database was not read.");
}

QString FillTexts::RunCancelled()
{
    return QStringLiteral("Cancelled. Nothing was changed.");
}

QString FillTexts::MakingRows(const QString &table)
{
    return QStringLiteral("Making rows for ") + table;
}

QString FillTexts::ScriptFileName(const QString &safeDatabase)
{
    return safeDatabase + QStringLiteral("-fill.sql");
}

QString FillTexts::WritingScript()
{
    return QStringLiteral("Writing the fill script");
}

// The full stop goes between the totals and the notes, since `Done` ends without one and
// `NotesText` starts with its own space.
QString FillTexts::ScriptWritten(const QString &path, const engine::FillSummary &summary)
{
    return QStringLiteral("Wrote the fill script to ") + path + QStringLiteral(": ") + Done(summary) + u'.'
           + NotesText(summary);
}

QString FillTexts::FillQuestion(const QString &database, const QString &server)
{
    return QStringLiteral("Fill ") + database + QStringLiteral(" on ") + server + u'?';
}

QString FillTexts::FillStarting(bool backUp, const QString &database)
{
    return backUp ? QStringLiteral("Backing up ") + database : QStringLiteral("Filling ") + database;
}

QString FillTexts::Filled(const QString &database, const engine::FillSummary &summary,
                          const std::optional<QString> &backup)
{
    QString text = QStringLiteral("Filled ") + database + QStringLiteral(": ") + Done(summary) + u'.';
    // No backup path means that no backup sentence is shown. With one, it stands between the
    // totals and the notes.
    if (backup)
        text += QStringLiteral(" Backed it up first to ") + *backup + u'.';
    return text + NotesText(summary);
}

// Starts with a space because it is appended to a result that already ends its sentence.
QString FillTexts::ReadAgainHint()
{
    return QStringLiteral(" Read the database again to see its rows now.");
}

} // namespace vintrell::app
