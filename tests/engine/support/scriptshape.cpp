/*
 * Judges a script by its statement lines, without running it or parsing SQL. The script is cut
 * into batches at its GO lines, and one walk over them follows what a session would hold: the open
 * transaction and the table whose IDENTITY_INSERT is on. touchOf tells which table a line concerns
 * and how. Rules that need the whole script, such as the checks at the start of batches and the
 * order of the ending, are judged after the walk from the statements it remembered. Nothing
 * throws; a broken rule adds a sentence to the result.
 */
#include "tests/engine/support/scriptshape.h"

#include <optional>
#include <vector>

namespace vintrell::engine::testing {

namespace {

// After an error, or once the transaction is gone, NOEXEC makes the server compile the later
// batches without running them. The check compares this line letter by letter, so the script
// writer and this text have to change together.
const QString Guard = QStringLiteral("IF @@ERROR <> 0 OR @@TRANCOUNT = 0 SET NOEXEC ON;");

struct Statement
{
    int line; // 1-based
    QString text;
};

// The script's batches (split at the "GO" lines), each with its statement lines: no blank lines,
// comments or the rows of a multi-row INSERT.
std::vector<std::vector<Statement>> batchesOf(const QString &script)
{
    // Starts with one batch so that back() is valid before the first GO. A GO at the very end
    // leaves an empty batch behind, which the later checks pass over.
    std::vector<std::vector<Statement>> batches(1);
    const QStringList lines = script.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString text = lines[i].trimmed();
        if (text.compare(u"GO", Qt::CaseInsensitive) == 0) {
            batches.emplace_back();
            continue;
        }
        // The rows of an INSERT are known by their opening parenthesis, so a statement that began
        // with one would be skipped as well.
        if (text.isEmpty() || text.startsWith(u"--") || text.startsWith(u'('))
            continue;
        batches.back().push_back({int(i + 1), text});
    }
    return batches;
}

// A name as the script writes it, from `at`: bracketed parts ("]]" inside is one "]") joined by
// dots, or a bare word. Moves `at` past it; empty when there is none.
QString readName(const QString &text, qsizetype &at)
{
    // The name comes back with its brackets and doubled brackets, the form in which the caller's
    // table names are written. "[a]]b].[c] ON;" gives "[a]]b].[c]" and leaves `at` on the space.
    const qsizetype start = at;
    for (;;) {
        if (at < text.size() && text[at] == u'[') {
            ++at;
            while (at < text.size()) {
                if (text[at] == u']') {
                    // Both brackets of a pair are stepped over together; otherwise the second
                    // would end the name early.
                    if (at + 1 < text.size() && text[at + 1] == u']') {
                        at += 2;
                        continue;
                    }
                    break;
                }
                ++at;
            }
            // A bracket that is never closed gives no name, with `at` at the end of the text.
            if (at >= text.size())
                return {};
            ++at;
        } else {
            while (at < text.size() && text[at] != u' ' && text[at] != u';' && text[at] != u'.' && text[at] != u'(')
                ++at;
        }
        if (at < text.size() && text[at] == u'.') {
            ++at;
            continue;
        }
        return text.mid(start, at - start);
    }
}

// The table a statement changes or switches something on, with what it does to it; none for
// statements about no table.
struct Touch
{
    // Rows stands for INSERT, UPDATE and MERGE. Other still counts as a change that belongs inside
    // the transaction, but needs no IDENTITY_INSERT.
    enum class Kind { Rows, IdentityOn, IdentityOff, Other };
    Kind kind;
    QString table;
};

// Keywords are matched in capitals, while names are read from the original text because they are
// compared as written.
std::optional<Touch> touchOf(const QString &text)
{
    const QString upper = text.toUpper();
    // Gives the position just behind the prefix when the statement starts with it, which is where
    // the name begins.
    const auto after = [&](const char *prefix) -> std::optional<qsizetype> {
        const QString head = QString::fromLatin1(prefix);
        return upper.startsWith(head) ? std::optional<qsizetype>(head.size()) : std::nullopt;
    };
    if (const auto at = after("SET IDENTITY_INSERT ")) {
        qsizetype pos = *at;
        const QString name = readName(text, pos);
        const QString rest = upper.mid(pos).trimmed();
        if (rest == u"ON;")
            return Touch{Touch::Kind::IdentityOn, name};
        if (rest == u"OFF;")
            return Touch{Touch::Kind::IdentityOff, name};
        return Touch{Touch::Kind::Other, name};
    }
    // "MERGE INTO " has to be tried before "MERGE ", or INTO would be read as the table.
    for (const char *prefix : {"INSERT INTO ", "UPDATE ", "MERGE INTO ", "MERGE "}) {
        if (const auto at = after(prefix)) {
            qsizetype pos = *at;
            return Touch{Touch::Kind::Rows, readName(text, pos)};
        }
    }
    for (const char *prefix : {"DELETE FROM ", "TRUNCATE TABLE ", "ALTER TABLE "}) {
        if (const auto at = after(prefix)) {
            qsizetype pos = *at;
            return Touch{Touch::Kind::Other, readName(text, pos)};
        }
    }
    for (const char *prefix : {"DISABLE TRIGGER ", "ENABLE TRIGGER "}) {
        if (const auto at = after(prefix)) {
            qsizetype pos = *at;
            // Read only to get past the trigger's name; the table stands behind ON. "DISABLE
            // TRIGGER ALL ON [s].[t];" gives "[s].[t]".
            readName(text, pos);
            if (upper.mid(pos).startsWith(u" ON ")) {
                pos += 4;
                return Touch{Touch::Kind::Other, readName(text, pos)};
            }
            // Without a readable ON the statement is still reported as a change, with an empty
            // table name.
            return Touch{Touch::Kind::Other, QString()};
        }
    }
    return std::nullopt;
}

// Names a statement in the messages, cut to 80 characters so a long INSERT head does not swamp
// them.
QString at(const Statement &statement)
{
    return QStringLiteral("line %1 (%2)").arg(statement.line).arg(statement.text.left(80));
}

} // namespace

// The order of the tests inside the loop matters: transaction and IDENTITY_INSERT state is brought
// up to date by one statement before the next is held against it.
ScriptShape CheckScriptShape(const QString &script, const QSet<QString> &identityTables)
{
    ScriptShape shape;
    const std::vector<std::vector<Statement>> batches = batchesOf(script);
    std::optional<Statement> xactAbort, begin, commit, firstChange;
    int begins = 0, commits = 0;
    qsizetype beginBatch = -1, commitBatch = -1;
    std::vector<Statement> noexecOff, rollbacks;
    QString identityOn;      // the table whose IDENTITY_INSERT is on now
    QString lastIdentity;    // the last table whose IDENTITY_INSERT was on, until another is touched
    for (qsizetype b = 0; b < qsizetype(batches.size()); ++b) {
        for (const Statement &statement : batches[size_t(b)]) {
            const QString upper = statement.text.toUpper();
            if (upper == u"SET XACT_ABORT ON;") {
                // The first one is kept, since it has to stand before the transaction and the
                // first change.
                if (!xactAbort)
                    xactAbort = statement;
            } else if (upper.startsWith(u"SET XACT_ABORT")) {
                shape.broken << QStringLiteral("XACT_ABORT is switched off at %1.").arg(at(statement));
            } else if (upper == u"BEGIN TRANSACTION;" || upper == u"BEGIN TRAN;") {
                ++begins;
                // A second BEGIN overwrites the first; the count reports it afterwards.
                begin = statement;
                beginBatch = b;
            } else if (upper.startsWith(u"COMMIT")) {
                ++commits;
                commit = statement;
                commitBatch = b;
                // Looked at here, because a table left on at this point has passed the place where
                // it should have been switched off.
                if (!identityOn.isEmpty())
                    shape.broken << QStringLiteral("IDENTITY_INSERT of %1 is still on at the commit, %2.").arg(identityOn, at(statement));
            } else if (upper.startsWith(u"ROLLBACK")) {
                rollbacks.push_back(statement);
            } else if (upper == u"SET NOEXEC OFF;") {
                noexecOff.push_back(statement);
            }

            const std::optional<Touch> touch = touchOf(statement.text);
            if (!touch)
                continue;
            if (!firstChange)
                firstChange = statement;
            if (!begin)
                shape.broken << QStringLiteral("%1 changes the database before BEGIN TRANSACTION.").arg(at(statement));
            if (commit)
                shape.broken << QStringLiteral("%1 changes the database after the commit.").arg(at(statement));
            // Counted once per table: IDENTITY_INSERT on, rows and off for [s].[a], then any
            // change to [s].[b], makes one. Clearing the name keeps the next line for [s].[b] from
            // counting again.
            if (!lastIdentity.isEmpty() && touch->table != lastIdentity) {
                ++shape.identityHandOvers;
                lastIdentity.clear();
            }
            // SQL Server lets one table per session have IDENTITY_INSERT on, so the next may not
            // be touched before the switch-off.
            if (!identityOn.isEmpty() && touch->table != identityOn) {
                shape.broken << QStringLiteral("%1 touches another table while IDENTITY_INSERT of %2 is on.")
                                    .arg(at(statement), identityOn);
                identityOn.clear(); // said once; the rest follows from it
            }
            switch (touch->kind) {
            case Touch::Kind::IdentityOn:
                // Switching on a table that is on already is not counted twice; for another table
                // the name was cleared just above.
                if (identityOn.isEmpty()) {
                    ++shape.identityTables;
                    identityOn = touch->table;
                    lastIdentity = touch->table;
                }
                break;
            case Touch::Kind::IdentityOff:
                if (identityOn != touch->table)
                    shape.broken << QStringLiteral("%1 switches off an IDENTITY_INSERT that is not on.").arg(at(statement));
                identityOn.clear();
                break;
            case Touch::Kind::Rows:
                // Tables outside the caller's set are not held to this, so with the default empty
                // set the rule is silent.
                if (identityTables.contains(touch->table) && identityOn != touch->table)
                    shape.broken << QStringLiteral("%1 inserts identity values while IDENTITY_INSERT of %2 is off.")
                                        .arg(at(statement), touch->table);
                break;
            case Touch::Kind::Other:
                break;
            }
        }
    }
    // With a commit this was reported there, so here it would be said twice.
    if (!identityOn.isEmpty() && !commit)
        shape.broken << QStringLiteral("IDENTITY_INSERT of %1 is still on at the end.").arg(identityOn);

    // The opening: XACT_ABORT on, then the one transaction, before anything changes.
    if (begins != 1)
        shape.broken << QStringLiteral("The script begins %1 transactions instead of one.").arg(begins);
    if (!xactAbort)
        shape.broken << QStringLiteral("The opening lines never set XACT_ABORT ON.");
    else if (begin && xactAbort->line > begin->line)
        shape.broken << QStringLiteral("XACT_ABORT ON comes after BEGIN TRANSACTION, at %1.").arg(at(*xactAbort));
    // Also covers a script without BEGIN TRANSACTION, which the comparison above can not judge.
    if (xactAbort && firstChange && xactAbort->line > firstChange->line)
        shape.broken << QStringLiteral("XACT_ABORT ON comes after the first change, at %1.").arg(at(*xactAbort));

    // Every batch after the transaction's start, the commit's included, runs only when nothing
    // before it failed.
    if (beginBatch >= 0) {
        // Without a commit the rule runs to the last batch. It starts behind the batch of BEGIN
        // TRANSACTION, where the guard would find no open transaction and stop the script.
        const qsizetype last = commitBatch >= 0 ? commitBatch : qsizetype(batches.size()) - 1;
        for (qsizetype b = beginBatch + 1; b <= last; ++b) {
            const std::vector<Statement> &batch = batches[size_t(b)];
            if (!batch.empty() && batch.front().text != Guard)
                shape.broken << QStringLiteral("The batch of %1 does not begin by checking that nothing failed.")
                                    .arg(at(batch.front()));
        }
    }

    // The end: one commit after the last change, execution switched back on only after it, and
    // a rollback of a transaction the commit did not end.
    if (commits != 1)
        shape.broken << QStringLiteral("The script commits %1 times instead of once.").arg(commits);
    for (const Statement &off : noexecOff) {
        // Without a commit each NOEXEC OFF is reported, and one at the very top of the script is
        // too.
        if (!commit || off.line < commit->line)
            shape.broken << QStringLiteral("NOEXEC is switched off before the commit, at %1, so a failed batch "
                                           "would not stop it.").arg(at(off));
    }
    if (commit) {
        // The loops do not stop at a hit, so the last match counts. The rollback has to follow the
        // switch-off, because under NOEXEC ON it would not run.
        const Statement *off = nullptr;
        for (const Statement &candidate : noexecOff)
            if (candidate.line > commit->line)
                off = &candidate;
        const Statement *rollback = nullptr;
        for (const Statement &candidate : rollbacks)
            if (off && candidate.line > off->line)
                rollback = &candidate;
        if (!off)
            shape.broken << QStringLiteral("Nothing switches NOEXEC off after the commit.");
        else if (!rollback)
            shape.broken << QStringLiteral("Nothing rolls back a transaction left open after a failed batch.");
    }
    return shape;
}

} // namespace vintrell::engine::testing
