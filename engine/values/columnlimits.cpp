/*
 * Gathers the limits on one column and judges values against them. `Of` reads the table's enabled
 * checks and the user's settings once and stores them as parsed bounds and lists. `Keeps` then
 * compares a converted value with the stored limits, numbers as decimals and dates as ticks, so
 * the kind a value happens to be held in doesn't matter. `MostWhole` reads the same bounds to find
 * the last whole number a numbering may reach.
 */
#include "engine/values/columnlimits.h"

#include "core/textutil.h"
#include "core/valueerrors.h"
#include "engine/plan/checkrules.h"
#include "engine/plan/constraintplanner.h"
#include "engine/values/fillvalues.h"

#include <algorithm>

namespace vintrell::engine {

namespace {

// Boolean counts as a number, so a bit value can be held against a bound such as >= 1.
bool isNumberKind(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Byte:
    case ValueKind::Int16:
    case ValueKind::Int32:
    case ValueKind::Int64:
    case ValueKind::Decimal:
    case ValueKind::Single:
    case ValueKind::Double:
    case ValueKind::Boolean:
        return true;
    default:
        return false;
    }
}

std::optional<core::Decimal> numberOf(const FillValue &value)
{
    // Without a number `Keeps` refuses the value wherever a number bound stands, so nothing here
    // may throw out of the judgement.
    if (!isNumberKind(kindOf(value)))
        return std::nullopt;
    try {
        return FillValues::Decimal(value);
    } catch (const core::Error &) {
        return std::nullopt; // a float beyond the decimal range keeps no bound
    }
}

// Both date kinds come down to ticks, so one comparison serves them; other kinds give nothing and
// fail a date bound.
std::optional<std::int64_t> ticksOf(const FillValue &value)
{
    if (const auto *d = std::get_if<core::DateTime>(&value))
        return d->Ticks();
    // The fill writes offsets of +00:00, whose clock time is the instant SQL Server compares.
    if (const auto *d = std::get_if<core::DateTimeOffset>(&value))
        return d->UtcTicks();
    return std::nullopt;
}

QStringView withoutTrailingBlanks(QStringView text)
{
    // Only the space U+0020 is dropped; a tab at the end still counts. The result is a view into
    // the caller's text.
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.left(end);
}

// A list's literal read as the column's kind: a number, a date-time, a text or a GUID.
std::optional<FillValue> listValue(const QString &literal, const FillType &type)
{
    // The kind chosen here decides how `same` compares later, so the two functions must cover the
    // same kinds.
    if (type.IsNumber()) {
        if (auto number = core::Decimal::TryParse(literal))
            return FillValue(*number);
        return std::nullopt;
    }
    if (type.IsDate()) {
        if (auto date = detail::ReadDateLiteral(literal))
            return FillValue(*date);
        return std::nullopt;
    }
    if (type.Family() == FillFamily::Text)
        return FillValue(literal);
    if (type.Family() == FillFamily::Guid) {
        if (auto guid = core::Guid::TryParse(literal))
            return FillValue(*guid);
    }
    return std::nullopt;
}

bool same(const FillValue &value, const FillValue &listed)
{
    // The listed value's kind picks the comparison. An int 5 matches a listed 5.0, because both
    // are compared as decimals.
    if (const auto *number = std::get_if<core::Decimal>(&listed)) {
        const std::optional<core::Decimal> own = numberOf(value);
        return own && *own == *number;
    }
    if (const auto *date = std::get_if<core::DateTime>(&listed)) {
        const std::optional<std::int64_t> own = ticksOf(value);
        return own && *own == date->Ticks();
    }
    // Texts alike but for trailing blanks are equal under every collation; any other folding
    // depends on the collation, so only exact texts count.
    if (const auto *text = std::get_if<QString>(&listed)) {
        const auto *own = std::get_if<QString>(&value);
        return own && withoutTrailingBlanks(*own) == withoutTrailingBlanks(*text);
    }
    if (const auto *guid = std::get_if<core::Guid>(&listed)) {
        const auto *own = std::get_if<core::Guid>(&value);
        return own && *own == *guid;
    }
    return false;
}

template<class T>
bool keeps(const T &value, QStringView op, const T &bound)
{
    // An operator other than these four is judged as "=".
    if (op == u">=")
        return value >= bound;
    if (op == u"<=")
        return value <= bound;
    if (op == u">")
        return value > bound;
    if (op == u"<")
        return value < bound;
    return value == bound;
}

} // namespace

ColumnLimits ColumnLimits::Of(const sql::TableInfo &table, const ColumnFill &column, const ColumnSettings *user)
{
    ColumnLimits limits;
    const FillType &type = column.Type();
    for (const sql::CheckConstraintInfo &check : table.CheckConstraints()) {
        // SQL Server doesn't enforce a disabled check, so it must not narrow the values.
        if (check.IsDisabled())
            continue;
        const CheckRead read = CheckRules::Read(check.Name(), check.Definition());
        // A check may name several columns, so only the bounds on this one are taken, and only
        // those its type can follow.
        for (const CheckBound &bound : read.Bounds())
            if (core::EqualsOrdinalIgnoreCase(bound.Column(), column.Name()) && detail::CanFollow(bound, type))
                limits.add(bound, type);
        for (const CheckList &list : read.Lists())
            if (core::EqualsOrdinalIgnoreCase(list.Column(), column.Name()) && detail::CanFollow(list, type))
                limits.add(list, type);
    }
    // The user's limits are inclusive and join those of the checks instead of replacing them. With
    // a check of >= 10 and a user minimum of 5, a value still has to reach 10.
    if (user && type.IsNumber()) {
        if (user->Min())
            limits.m_bounds.push_back({QStringLiteral(">="), *user->Min(), std::nullopt});
        if (user->Max())
            limits.m_bounds.push_back({QStringLiteral("<="), *user->Max(), std::nullopt});
    }
    if (user && type.IsDate()) {
        if (user->From())
            limits.m_bounds.push_back({QStringLiteral(">="), std::nullopt, *user->From()});
        if (user->To())
            limits.m_bounds.push_back({QStringLiteral("<="), std::nullopt, *user->To()});
    }
    return limits;
}

void ColumnLimits::add(const CheckBound &bound, const FillType &type)
{
    // A literal that doesn't parse leaves both the number and the date empty, and `Keeps` and
    // `MostWhole` pass over such a bound.
    if (type.IsNumber())
        m_bounds.push_back({bound.Op(), core::Decimal::TryParse(bound.Literal()), std::nullopt});
    else
        m_bounds.push_back({bound.Op(), std::nullopt, detail::ReadDateLiteral(bound.Literal())});
}

void ColumnLimits::add(const CheckList &list, const FillType &type)
{
    std::vector<FillValue> values;
    // The dereference needs a literal that `listValue` can read for this type, so a list must pass
    // `detail::CanFollow` before it comes here, as it does in `Of`.
    for (const QString &literal : list.Values())
        values.push_back(*listValue(literal, type));
    m_lists.push_back(std::move(values));
}

bool ColumnLimits::Keeps(const FillValue &value) const
{
    if (isNull(value))
        return true;
    // The bounds are joined by AND: one that fails settles the answer. A value that gives no
    // number or no ticks fails too, since it can't be shown to keep the limit.
    for (const Bound &bound : m_bounds) {
        if (bound.number) {
            const std::optional<core::Decimal> own = numberOf(value);
            if (!own || !keeps(*own, bound.op, *bound.number))
                return false;
        } else if (bound.date) {
            const std::optional<std::int64_t> own = ticksOf(value);
            if (!own || !keeps(*own, bound.op, bound.date->Ticks()))
                return false;
        }
    }
    // Several lists narrow one another: with lists (1, 2) and (2, 3) only 2 passes.
    for (const std::vector<FillValue> &list : m_lists)
        if (std::none_of(list.begin(), list.end(), [&](const FillValue &listed) { return same(value, listed); }))
            return false;
    return true;
}

std::optional<core::Decimal> ColumnLimits::MostWhole() const
{
    std::optional<core::Decimal> most;
    // An upper bound <= 9.5 allows 9, and so does < 9.5, as 10 - 1. For < 10 the ceiling is 10
    // itself, which must be left out, so the result is again 9. Lower bounds leave `whole` empty,
    // and value lists are not looked at.
    for (const Bound &bound : m_bounds) {
        if (!bound.number)
            continue;
        std::optional<core::Decimal> whole;
        try {
            if (bound.op == u"<=" || bound.op == u"=")
                whole = core::Decimal::Floor(*bound.number);
            else if (bound.op == u"<")
                whole = core::Decimal::Ceiling(*bound.number) - core::Decimal(1);
        } catch (const core::Error &) {
            continue; // below the decimal range: no whole number fits, which the type's range shows
        }
        // The tightest bound wins, so the smallest candidate is kept.
        if (whole && (!most || *whole < *most))
            most = whole;
    }
    return most;
}

} // namespace vintrell::engine
