#pragma once

#include "core/datetime.h"

#include <QtCore/QString>

#include <optional>

namespace vintrell::engine::detail {

/// Reads the ISO 8601 forms a project file takes for a date: yyyy-MM-dd, optionally followed by
/// "T" and HH:mm[:ss[.up to 7 digits]], the time optionally followed by "Z" or ±HH:mm. "Z" gives
/// a UTC value; an offset gives the same instant as local time (local kind); no suffix gives an
/// unspecified value. Nothing for any other text or an impossible date.
std::optional<core::DateTime> ReadIsoDateTime(QStringView text);

/// The form ReadIsoDateTime reads back: date, "T", time to the second, a fraction only when not
/// zero (trailing zeros dropped), then "Z" for UTC, the local offset for local time and nothing
/// for an unspecified value.
QString WriteIsoDateTime(const core::DateTime &value);

} // namespace vintrell::engine::detail
