#pragma once

// One script and one fill of a generated database on a test server of its own, reduced to
// hashes: the whole script, its statement lines (all but the comments, whose row counts follow
// the culture) and the stored rows of every table. The repeatability test compares them within
// one process and across child processes that run the probe program under other locales, time
// zones and clocks.

#include "tests/engine/endtoend/generatedserver.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace vintrell::engine::testing {

struct FillFingerprint
{
    QString script;
    QString statements;
    QString rows;

    bool operator==(const FillFingerprint &) const = default;
    QString toString() const
    {
        return QStringLiteral("script %1\nstatements %2\nrows %3\n").arg(script, statements, rows);
    }
};

inline void PrintTo(const FillFingerprint &f, std::ostream *out)
{
    *out << f.toString().toStdString();
}

/// The settings of the probe's fill: the generated ones with one table over a thousand rows, so
/// the script's comments show the culture's digit grouping.
inline FillOptions ProbeOptions(const GeneratedSchema &schema)
{
    const TableDescription &product = schema.description.tables[3];
    const QString name = product.schema + u'.' + product.name;
    const TableSettings *settings = schema.options.Tables().find(name);
    return schema.options.with([&](FillOptions::Fields &f) {
        f.Tables = f.Tables.with(name, settings->with([](TableSettings::Fields &t) { t.Rows = 1200; }));
    });
}

inline QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

/// Writes the script of `seed`'s database, then fills it, and hashes both. The reference date
/// and the script's time stamp are fixed: the engine reads no clock.
inline FillFingerprint TakeFingerprint(quint64 seed)
{
    const core::DateTime reference(2026, 1, 1);
    const core::DateTimeOffset made(core::DateTime(2026, 1, 1, 9, 30, 0), 120);
    const GeneratedSchema generated = GenerateSchema(seed);
    const FillOptions options = ProbeOptions(generated);
    GeneratedServer s(generated);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fill.sql"));
    tds::testing::run(s.front.WriteScriptAsync(s.target, options, path, reference, made, {}));
    tds::testing::run(s.front.FillAsync(s.target, options, reference, {}, {}));

    FillFingerprint out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("The probe's script can not be read.");
    // The server's address is an input that differs from run to run (each test server takes a
    // free port), so the header names it by a placeholder.
    const QByteArray script = file.readAll().replace(s.target.Server().toUtf8(), "<server>");
    out.script = sha256(script);
    QByteArray statements;
    for (const QByteArray &line : script.split('\n'))
        if (!line.startsWith("--"))
            statements += line + '\n';
    out.statements = sha256(statements);
    QByteArray rows;
    for (const auto &[table, stored] : s.rows()) {
        rows += table.toUtf8() + '\n';
        for (const auto &row : stored) {
            for (qsizetype i = 0; i < row.columns->size() && size_t(i) < row.values.size(); ++i)
                rows += row.columns->at(i).toUtf8() + '=' + tds::toText(row.values[size_t(i)]).toUtf8() + '\x1f';
            rows += '\n';
        }
    }
    out.rows = sha256(rows);
    return out;
}

} // namespace vintrell::engine::testing
