/*
 * Keeps the saved fills in memory and in step with one JSON file. Loading parses the text, drops
 * incomplete entries and sorts the rest. Each change hands a complete list to Write, which
 * replaces the file before it touches the list in memory. Same decides which fills share a target,
 * and so which ones a save or a removal leaves out.
 */
#include "app/fillstore.h"

#include "app/fillstorejsoncontext.h"
#include "core/jsonreader.h"
#include "core/textutil.h"

#include <algorithm>

namespace vintrell::app {

namespace {

void sortFills(QList<SavedFill> &fills)
{
    // For "Sales" on "b" and "sales" on "A" the databases compare equal, so the server decides and
    // "A" comes first. Being stable, the sort keeps the given order of fills that tie on both.
    std::stable_sort(fills.begin(), fills.end(), [](const SavedFill &a, const SavedFill &b) {
        const int database = core::CompareOrdinalIgnoreCase(a.Target().Database(), b.Target().Database());
        if (database != 0)
            return database < 0;
        return core::CompareOrdinalIgnoreCase(a.Target().Server(), b.Target().Server()) < 0;
    });
}

} // namespace

FillStore::FillStore(QString path) : m_path(std::move(path))
{
    // Load only returns the fills and leaves m_fills alone, though it sets the defaults itself.
    m_fills = Load();
}

QList<SavedFill> FillStore::Load()
{
    const std::optional<QByteArray> text = core::StoreFile::Read(m_path);
    if (!text)
        return {};
    FillList list;
    try {
        list = FillStoreJsonContext::Read(*text);
    } catch (const core::JsonReadError &) {
        m_damaged.LoadedDamaged(m_path);
        return {};
    }
    m_defaults = list.Fill;
    QList<SavedFill> fills;
    fills.reserve(list.Fills.size());
    for (const SavedFill &fill : std::as_const(list.Fills)) {
        // An entry without a usable target is skipped here, so the next write also drops it from
        // the file.
        if (Whole(fill.Target()))
            fills.append(fill.WithOptions(SavedFill::IgnoringCase(fill.Options())));
    }
    sortFills(fills);
    return fills;
}

QList<SavedFill> FillStore::others(std::initializer_list<const sql::SqlTarget *> targets) const
{
    QList<SavedFill> kept;
    for (const SavedFill &fill : m_fills) {
        if (std::none_of(targets.begin(), targets.end(),
                         [&](const sql::SqlTarget *target) { return Same(fill.Target(), *target); }))
            kept.append(fill);
    }
    return kept;
}

void FillStore::Save(const SavedFill &fill)
{
    QList<SavedFill> fills = others({&fill.Target()});
    fills.append(fill);
    Write(std::move(fills));
}

void FillStore::SaveReplacing(const SavedFill &fill, const SavedFill &replaced)
{
    // Moving a fill from target A to B drops the old entries of both, then adds the new one, so B
    // can not end up listed twice. The two targets may also be the same.
    QList<SavedFill> fills = others({&fill.Target(), &replaced.Target()});
    fills.append(fill);
    Write(std::move(fills));
}

void FillStore::Remove(const SavedFill &fill)
{
    Write(others({&fill.Target()}));
}

void FillStore::SaveFillDefaults(const FillDefaults &defaults)
{
    m_defaults = defaults;
    // Write takes its list by value, so sorting it does not disturb m_fills, even when m_fills
    // itself is passed.
    Write(m_fills);
}

void FillStore::Write(QList<SavedFill> fills)
{
    sortFills(fills);
    // The text is made before the file is touched, and the list is still needed afterwards, so it
    // is moved only in the last step.
    const QByteArray text = FillStoreJsonContext::Write(FillList{fills, m_defaults});
    // A damaged file whose copy failed at load is copied aside first, or not replaced at all.
    m_damaged.BeforeReplace(m_path);
    core::StoreFile::Write(m_path, text);
    m_fills = std::move(fills);
}

bool FillStore::Same(const sql::SqlTarget &a, const sql::SqlTarget &b)
{
    // " SQL1 " and "sql1" are the same server, but "sql1" and "sql1,1433" are two, as no port is
    // taken off.
    return core::EqualsOrdinalIgnoreCase(a.Server().trimmed(), b.Server().trimmed())
        && core::EqualsOrdinalIgnoreCase(a.Database().trimmed(), b.Database().trimmed());
}

bool FillStore::Whole(const std::optional<sql::SqlTarget> &target)
{
    // The target must be tested first, since the calls after it read through the optional.
    return target && !target->Server().trimmed().isEmpty() && !target->Database().trimmed().isEmpty();
}

} // namespace vintrell::app
