/*
 * Walks the fill options table by table and column by column, and collects the columns whose
 * chosen generator is the SQL or the CSV one, with the query or file path given for each.
 */
#include "engine/plan/usersource.h"

#include "core/textutil.h"
#include "engine/plan/generatorkeys.h"

namespace vintrell::engine {

std::vector<UserSource> UserSource::Of(const FillOptions &options)
{
    std::vector<UserSource> sources;
    for (const auto &[table, settings] : options.Tables()) {
        for (const auto &[column, choice] : settings.Columns()) {
            if (!choice.Generator())
                continue;
            const QString &generator = *choice.Generator();
            // The key matches ignoring case, but the entry stores the spelling in `GeneratorKeys`.
            if (core::EqualsOrdinalIgnoreCase(generator, GeneratorKeys::Sql))
                sources.push_back({table, column, GeneratorKeys::Sql.toString(), choice.Query().value_or(QString())});
            else if (core::EqualsOrdinalIgnoreCase(generator, GeneratorKeys::Csv))
                sources.push_back({table, column, GeneratorKeys::Csv.toString(), choice.File().value_or(QString())});
        }
    }
    return sources;
}

} // namespace vintrell::engine
