#pragma once

// Saved fills for the tests that start from a fill list: options that tell one fill from another,
// and a list written where the start-up reads it.

#include "app/fillstore.h"
#include "engine/plan/fillsettings.h"

#include <QtCore/QDir>
#include <QtCore/QStringList>

namespace vintrell::testing {

/// Options that tell one fill from another: a seed and one ticked table.
inline engine::FillOptions SeededOptions(qint32 seed)
{
    return engine::FillOptions().with([&](auto &fields) {
        fields.Seed = seed;
        fields.Tables = engine::NameMap<engine::TableSettings>({{QStringLiteral("dbo.Customer"), engine::TableSettings()}});
    });
}

/// Writes the fill list of the app-data folder `folder` (made when missing): a fill of each of
/// `databases` on `server` under Windows sign-in, trusting the server's certificate.
inline void WriteWindowsFills(const QString &folder, const QString &server, const QStringList &databases)
{
    QDir().mkpath(folder);
    QList<app::SavedFill> fills;
    for (const QString &database : databases)
        fills << app::SavedFill(sql::SqlTarget(server, database, sql::SqlSignIn::Windows, true));
    app::FillStore(QDir(folder).filePath(QStringLiteral("plentor-desktop.json"))).Write(fills);
}

} // namespace vintrell::testing
