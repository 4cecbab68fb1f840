/*
 * Walks the columns of one drafted table and appends a sentence to the draft's notes for each one
 * that fails the caller's check; the columns themselves stay as planned.
 */
#include "engine/plan/codepageplanner.h"

#include "sql/collations.h"

namespace vintrell::engine::detail {

void PlanCodePages(TableDraft &draft, const QString &language, const CodePageCheck &holds)
{
    if (!holds)
        return;
    for (const ColumnFill &column : draft.Columns) {
        if (column.Role() != ColumnRole::Value || column.Type().Family() != FillFamily::Text || column.Type().IsUnicode())
            continue;
        const std::optional<QString> &collation = column.Column().Collation();
        // A column without a collation is looked up under an empty name, so the check gets a
        // number either way.
        const int codePage = sql::CollationCodePage(collation ? QStringView(*collation) : QStringView());
        if (holds(column, language, codePage))
            continue;
        draft.Notes.push_back(QStringLiteral("Column %1 is %2 in code page %3, which can not hold all the letters its "
                                             "generator makes in %4, so SQL Server stores those letters as \"?\".")
                                  .arg(column.Name(), column.Type().Name(), QString::number(codePage), language));
    }
}

} // namespace vintrell::engine::detail
