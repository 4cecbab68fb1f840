#pragma once

// The shape a fill script must keep whatever rows it holds, judged from its text alone: it opens
// with XACT_ABORT on and one transaction, every later batch up to the commit first checks that
// nothing failed, each table's IDENTITY_INSERT is switched off before the next table is touched,
// and the end commits only when nothing failed and rolls back otherwise. The byte-for-byte golden
// script pins one small plan; this reads any script, so generated schemas can be held to it.

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace vintrell::engine::testing {

/// What a script's shape broke, and how much of it was seen.
struct ScriptShape
{
    /// One sentence per broken rule, naming the line; empty when the shape holds.
    QStringList broken;
    /// Tables whose IDENTITY_INSERT was switched on.
    int identityTables = 0;
    /// Times another table was touched right after a table whose IDENTITY_INSERT had been on.
    int identityHandOvers = 0;
};

/// Checks the shape of `script`. Rows of the tables in `identityTables` (quoted as the script
/// writes them, "[s].[t]") may be inserted only while that table's IDENTITY_INSERT is on.
ScriptShape CheckScriptShape(const QString &script, const QSet<QString> &identityTables = {});

} // namespace vintrell::engine::testing
