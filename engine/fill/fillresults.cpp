/*
 * Sums a run's rows over its tables, and gives the head of a script its text form and a hash that
 * agrees with its equality.
 */
#include "engine/fill/fillresults.h"

namespace vintrell::engine {

qint64 FillSummary::Rows() const
{
    // Two tables of 2,000,000,000 rows each give 4,000,000,000 here, more than 32 bits hold.
    qint64 rows = 0;
    for (const TableResult &table : Tables())
        rows += table.Rows();
    return rows;
}

size_t FillHeader::hash(size_t seed) const
{
    core::RecordHasher hasher(seed);
    hasher.add(Server());
    hasher.add(Database());
    // Equal offsets compare by instant, so the hash must too.
    hasher.add(qint64(Made().UtcTicks()));
    return hasher.value();
}

QString FillHeader::toString() const
{
    core::RecordText text("FillHeader");
    text.add("Server", Server());
    text.add("Database", Database());
    text.add("Made", Made().ToString());
    return text.finish();
}

} // namespace vintrell::engine
