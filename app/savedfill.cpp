/*
 * Makes saved fills from a target with its options or from an opened project, and rebuilds options
 * into the form that the store keeps.
 */
#include "app/savedfill.h"

#include "engine/project/plentorproject.h"

namespace vintrell::app {

SavedFill::SavedFill(sql::SqlTarget target, engine::FillOptions options)
    : m_target(std::move(target)), m_options(std::move(options))
{
}

SavedFill SavedFill::FromProject(const engine::PlentorProject &project)
{
    return SavedFill(project.Target(), project.Options());
}

// The given options stay untouched: entries are copied into vectors, new maps are built from them,
// and `with` returns the changed copy.
engine::FillOptions SavedFill::IgnoringCase(const engine::FillOptions &options)
{
    std::vector<engine::NameMap<engine::TableSettings>::Entry> tables;
    tables.reserve(options.Tables().size());
    for (const auto &[name, table] : options.Tables()) {
        std::vector<engine::NameMap<engine::ColumnSettings>::Entry> columns;
        columns.reserve(table.Columns().size());
        for (const auto &[column, settings] : table.Columns())
            columns.emplace_back(column, settings);
        tables.emplace_back(name, table.with([&](auto &fields) {
            // The vector is emptied by this move, which is why each table starts with a fresh one.
            fields.Columns = engine::NameMap<engine::ColumnSettings>(std::move(columns));
        }));
    }
    return options.with([&](auto &fields) {
        fields.Tables = engine::NameMap<engine::TableSettings>(std::move(tables));
        // Only a blank locale is replaced: "  " becomes "en", while " de " stays as it is, spaces
        // included.
        if (fields.Locale.trimmed().isEmpty())
            fields.Locale = QStringLiteral("en");
    });
}

} // namespace vintrell::app
