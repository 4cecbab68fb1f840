#pragma once

// The names the schema model uses for the shared record pieces of core.

#include "core/datetime.h"
#include "core/recordlist.h"

namespace vintrell::sql {

/// The read-only list of a schema record, equal only to the same list object.
template<class T>
using SchemaList = core::RecordList<T>;

/// Date-times of the catalog, as the server gives them (no time-zone conversion).
using DateTime = core::DateTime;
using DateTimeKind = core::DateTimeKind;

} // namespace vintrell::sql
