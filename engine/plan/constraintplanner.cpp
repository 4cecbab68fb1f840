/*
 * Fits a drafted table to the database's own rules by rewriting its column fills in place. One
 * step works per unique index: it records the column set, marks the columns and limits foreign
 * keys that cover the set. Another works per enabled check constraint, turning lists into list
 * fills and bounds into narrower ranges, and leaves a note where something can't be followed.
 * Fills and rules are changed through `with`, and the result is assigned back into the draft. A
 * last step works across tables and reports filled tables that can't be emptied because rows kept
 * elsewhere point at them.
 */
#include "engine/plan/constraintplanner.h"

#include "core/guid.h"
#include "core/textutil.h"
#include "core/valueerrors.h"
#include "engine/plan/generatorkeys.h"
#include "engine/plan/indexfilter.h"

#include <algorithm>

namespace vintrell::engine::detail {

namespace {

namespace K = GeneratorKeys;

// An overflow can only happen in the direction b pushes, so the sign of b tells which end of the
// range to hold the result at.
core::Decimal sum(const core::Decimal &a, const core::Decimal &b)
{
    try {
        return a + b;
    } catch (const core::OverflowError &) {
        return b.Sign() > 0 ? core::Decimal::MaxValue() : core::Decimal::MinValue();
    }
}

// The mirror of `sum`: taking away a positive b can only overflow downwards, so that case ends at
// the smallest value.
core::Decimal difference(const core::Decimal &a, const core::Decimal &b)
{
    try {
        return a - b;
    } catch (const core::OverflowError &) {
        return b.Sign() > 0 ? core::Decimal::MinValue() : core::Decimal::MaxValue();
    }
}

core::DateTime later(core::DateTime date, std::int64_t ticks)
{
    // The room left is compared before adding, so the tick sum never passes the end of the
    // calendar; a longer step stops at the last tick and keeps the date's kind.
    const std::int64_t room = core::DateTime::MaxTicks - date.Ticks();
    return ticks > room ? core::DateTime(core::DateTime::MaxTicks, date.Kind()) : core::DateTime(date.Ticks() + ticks, date.Kind());
}

core::DateTime earlier(core::DateTime date, std::int64_t ticks)
{
    // Ticks count up from 0, so a step longer than the date's own ticks stops at 0 instead of
    // going negative.
    return ticks > date.Ticks() ? core::DateTime(0, date.Kind()) : core::DateTime(date.Ticks() - ticks, date.Kind());
}

// The smallest step of a number type.
core::Decimal unitOf(const FillType &type)
{
    if (type.Family() == FillFamily::Integer)
        return core::Decimal(1);
    // A scale of 2 gives 0.01, so "> 10" on such a column becomes a minimum of 10.01.
    if (type.Family() == FillFamily::Decimal)
        return FillType::Pow10(-type.Scale());
    // Other number types have no fixed step here, so a small one stands for "just above" or "just
    // below".
    return core::Decimal::Parse(u"0.000001");
}

bool isReadDigits(QStringView text, qsizetype from, qsizetype count, int &value)
{
    // The length is checked here, so callers may ask for digits past the end of the text and
    // simply get false.
    if (from + count > text.size())
        return false;
    value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        // QChar::isDigit also accepts digits of other scripts; the second test keeps only 0 to 9,
        // which the subtraction below relies on.
        if (!text[i].isDigit() || text[i].unicode() > u'9')
            return false;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return true;
}

} // namespace

// Each index is first read through to its last key column, and only then is the draft changed, so
// a skipped index leaves no half-marked columns behind.
void PlanUniques(TableDraft &draft)
{
    for (const sql::IndexInfo &index : draft.Table.Indexes()) {
        if (!index.IsUnique())
            continue;
        std::vector<QString> columns;
        bool missing = false;
        bool identity = false;
        bool leftToServer = false;
        for (const sql::IndexColumn &column : index.KeyColumns()) {
            const ColumnFill *fill = draft.Column(column.Name());
            // An index with a key column the draft doesn't hold is passed over without a note.
            if (!fill) {
                missing = true;
                break;
            }
            identity = identity || fill->Role() == ColumnRole::Identity;
            // The values of these columns are not made by the fill, so it can't promise that the
            // set stays unique. An identity column in the same index outweighs this, as it is
            // tested first below.
            leftToServer = leftToServer || fill->Role() == ColumnRole::Default || fill->Role() == ColumnRole::Server
                           || fill->Role() == ColumnRole::Empty;
            columns.push_back(fill->Name());
        }
        // An identity column keeps the set unique by itself.
        if (missing || identity || columns.empty())
            continue;
        if (leftToServer) {
            draft.Notes.push_back(index.Name()
                                  + QStringLiteral(" is unique, but some of its columns are left to SQL Server, so rows may clash."));
            continue;
        }
        draft.Uniques.emplace_back(UniqueFill::Fields{.Name = index.Name(), .Columns = TextList(columns)});
        // A copy, taken before the loop below replaces the column's fill, so the primary key test
        // further down sees the fill as it was planned.
        const ColumnFill before = *draft.Column(columns.front());
        for (const QString &name : columns) {
            ColumnFill *fill = draft.Column(name);
            *fill = fill->with([&](ColumnFill::Fields &f) {
                f.Rule = f.Rule.with([&](ValueRule::Fields &r) {
                    // A unique index holds one NULL, as it counts NULLs alike: only a filter that
                    // leaves the column's NULL rows out lets the column keep its share.
                    if (!index.Filter() || !IndexFilter::LeavesOutNulls(*index.Filter(), name))
                        r.NullPercent = 0;
                    // Only a single column has to be unique by itself. With two columns A and B,
                    // the rows (1, 1) and (1, 2) are both allowed, so neither column is marked.
                    if (columns.size() == 1)
                        r.Unique = true;
                });
            });
        }
        // Only an integer column that the planner fills with values of its own is numbered on. A
        // primary key that takes its parent's values, or that the user has set, keeps its
        // generator.
        if (index.IsPrimaryKey() && columns.size() == 1 && before.Role() == ColumnRole::Value && !before.Chosen()
            && before.Type().Family() == FillFamily::Integer) {
            ColumnFill *fill = draft.Column(columns.front());
            *fill = fill->with([](ColumnFill::Fields &f) {
                f.Generator = K::Sequence.toString();
                f.Why = QStringLiteral("Numbered on from the table's highest value, as it is the primary key");
            });
        }
        // If every column of the unique set comes from one foreign key, two rows with the same
        // parent would repeat the set, so each parent may be used once. A set (OrderId) inside a
        // key on OrderId is such a case; (OrderId, Line) is not, as Line can tell the rows apart.
        for (KeyFill &key : draft.Keys) {
            const bool holdsAll = std::all_of(columns.begin(), columns.end(), [&](const QString &c) {
                return std::any_of(key.Columns().begin(), key.Columns().end(),
                                   [&](const QString &k) { return core::EqualsOrdinalIgnoreCase(k, c); });
            });
            if (holdsAll)
                key = key.with([](KeyFill::Fields &f) { f.OnePerParent = true; });
        }
    }
}

void PlanChecks(TableDraft &draft)
{
    for (const sql::CheckConstraintInfo &check : draft.Table.CheckConstraints()) {
        if (check.IsDisabled())
            continue;
        const CheckRead read = CheckRules::Read(check.Name(), check.Definition());
        // Starts as the reader's verdict and can only turn false below, so a constraint gets at
        // most one note however many of its parts can't be followed.
        bool readable = read.Readable();
        // Gives the fill only when the planner may change it: a column with values of its own that
        // the user did not set. For other columns the callers do nothing.
        const auto open = [&](const QString &column) -> ColumnFill * {
            ColumnFill *fill = draft.Column(column);
            return fill && fill->Role() == ColumnRole::Value && !fill->Chosen() ? fill : nullptr;
        };
        // A key column takes its parent's values: the row maker picks only parent rows that keep
        // what can be followed, and the column's reason says so; what can not be followed is
        // noted as not read.
        const auto keyColumn = [&](const QString &column, bool followable) {
            ColumnFill *fill = draft.Column(column);
            // The result says whether the column is a foreign key, not whether it can be followed;
            // on true the caller skips the list or bound, so a key's generator and rule stay
            // untouched.
            if (!fill || fill->Role() != ColumnRole::ForeignKey)
                return false;
            if (followable)
                *fill = fill->with([&](ColumnFill::Fields &f) { f.Why = Inside(f.Why, check.Name()); });
            else
                readable = false;
            return true;
        };
        // Lists come before bounds, because the bound loop passes over columns that already draw
        // from a list.
        for (const CheckList &list : read.Lists()) {
            const ColumnFill *listed = draft.Column(list.Column());
            if (keyColumn(list.Column(), listed && CanFollow(list, listed->Type())))
                continue;
            if (ColumnFill *fill = open(list.Column())) {
                *fill = fill->with([&](ColumnFill::Fields &f) {
                    f.Generator = K::List.toString();
                    f.Rule = f.Rule.with([&](ValueRule::Fields &r) {
                        r.Values = list.Values();
                        // A range left by an earlier constraint is cleared, so that the list alone
                        // decides the values.
                        r.Min.reset();
                        r.Max.reset();
                        r.From.reset();
                        r.To.reset();
                    });
                    f.Why = QStringLiteral("From the check constraint ") + check.Name();
                });
            }
        }
        for (const CheckBound &bound : read.Bounds()) {
            const ColumnFill *bounded = draft.Column(bound.Column());
            if (keyColumn(bound.Column(), bounded && CanFollow(bound, bounded->Type())))
                continue;
            ColumnFill *fill = open(bound.Column());
            if (!fill || fill->Generator() == K::List)
                continue;
            // A bound the fill can not follow would be refused by the server: say so.
            if (std::optional<ColumnFill> bounded = Bound(*fill, bound, check.Name()))
                *fill = std::move(*bounded);
            else
                readable = false;
        }
        for (const OrderFill &order : read.Orders()) {
            const ColumnFill *lower = draft.Column(order.Lower());
            const ColumnFill *upper = draft.Column(order.Upper());
            // An ordering is kept only between two columns of the same type family that both have
            // values of their own. Columns set by the user count too, as recording the order
            // doesn't alter their fills.
            if (lower && upper && lower->Role() == ColumnRole::Value && upper->Role() == ColumnRole::Value
                && lower->Type().Family() == upper->Type().Family()) {
                draft.Orders.push_back(order);
            }
        }
        if (!readable) {
            draft.Notes.push_back(QStringLiteral("Plentor can not read the check constraint ") + check.Name()
                                  + QStringLiteral(", so some rows may be refused. Set its columns' values to suit it, or turn off checking."));
        }
    }
}

std::optional<ColumnFill> Bound(const ColumnFill &fill, const CheckBound &bound, const QString &name)
{
    const FillType &type = fill.Type();
    // Equality is handled before the type is looked at: a single allowed value becomes a list of
    // one, for text as well as for numbers and dates.
    if (bound.Op() == u"=") {
        return fill.with([&](ColumnFill::Fields &f) {
            f.Generator = K::List.toString();
            f.Rule = f.Rule.with([&](ValueRule::Fields &r) { r.Values = TextList({bound.Literal()}); });
            f.Why = QStringLiteral("From the check constraint ") + name;
        });
    }
    if (type.IsNumber()) {
        const std::optional<core::Decimal> value = core::Decimal::TryParse(bound.Literal());
        if (!value)
            return std::nullopt;
        return fill.with([&](ColumnFill::Fields &f) {
            f.Rule = Narrow(f.Rule, bound.Op(), *value, unitOf(type));
            f.Why = Inside(f.Why, name);
        });
    }
    if (type.IsDate()) {
        const std::optional<core::DateTime> date = ReadDateLiteral(bound.Literal());
        if (!date)
            return std::nullopt;
        // The step used for a strict comparison: "> 2024-01-01" starts at 2024-01-02 on a date
        // column, but one second after midnight on the other date types.
        const core::TimeSpan unit(type.Family() == FillFamily::Date ? core::TimeSpan::TicksPerDay : core::TimeSpan::TicksPerSecond);
        return fill.with([&](ColumnFill::Fields &f) {
            f.Rule = NarrowDates(f.Rule, bound.Op(), *date, unit);
            f.Why = Inside(f.Why, name);
        });
    }
    return fill;
}

QString Inside(const QString &why, const QString &name)
{
    // A constraint such as "x >= 0 AND x <= 10" gets here once per bound, and must be named once.
    // The searched text leaves out "inside", so a reason starting "From the check constraint" is
    // recognised too.
    if (why.contains(QStringLiteral("the check constraint ") + name))
        return why;
    return why + QStringLiteral(", inside the check constraint ") + name;
}

ValueRule Narrow(const ValueRule &rule, QStringView op, const core::Decimal &value, const core::Decimal &unit)
{
    // A missing minimum counts as 0 and a missing maximum as 1000, or as the minimum if that is
    // higher, so the assumed range is never upside down.
    const core::Decimal lo = rule.Min().value_or(core::Decimal(0));
    const core::Decimal hi = rule.Max().value_or(std::max(lo, core::Decimal(1000)));
    // The old width, used when the range has to move. It is at least one step, even where the
    // maximum equals or lies below the minimum.
    const core::Decimal widen = std::max(difference(hi, lo), unit);
    core::Decimal v = value;
    core::Decimal min = lo;
    core::Decimal max = hi;
    if (op == u">" || op == u">=") {
        if (op == u">")
            v = sum(v, unit);
        min = std::max(lo, v);
        // If the whole range lies below the bound, it moves up and keeps its width: 0 to 1000 with
        // "> 5000" and a step of 1 becomes 5001 to 6001.
        max = hi >= v ? hi : sum(v, widen);
    } else if (op == u"<" || op == u"<=") {
        if (op == u"<")
            v = difference(v, unit);
        max = std::min(hi, v);
        // The same downwards: 0 to 1000 with "< 0" and a step of 1 becomes -1001 to -1.
        min = lo <= v ? lo : difference(v, widen);
    }
    return rule.with([&](ValueRule::Fields &f) {
        f.Min = min;
        f.Max = max;
    });
}

ValueRule NarrowDates(const ValueRule &rule, QStringView op, core::DateTime date, core::TimeSpan unit)
{
    // Missing ends are taken five years either side of the bound's own date, so a rule without
    // dates gets a range that touches the bound.
    const core::DateTime lo = rule.From().value_or(date.AddYearsSaturated(-5));
    const core::DateTime hi = rule.To().value_or(date.AddYearsSaturated(5));
    // From and To may be in either order in a hand-made rule; a span is never negative here.
    const std::int64_t span = std::max<std::int64_t>(0, hi.Ticks() - lo.Ticks());
    core::DateTime d = date;
    core::DateTime from = lo;
    core::DateTime to = hi;
    if (op == u">" || op == u">=") {
        if (op == u">")
            d = later(d, unit.Ticks());
        from = std::max(lo, d);
        // A range that ends before the bound moves past it with its length kept: 2020-01-01 to
        // 2021-01-01, 366 days, with ">= 2023-01-01" becomes 2023-01-01 to 2024-01-02.
        to = hi >= d ? hi : later(d, span);
    } else if (op == u"<" || op == u"<=") {
        if (op == u"<")
            d = earlier(d, unit.Ticks());
        to = std::min(hi, d);
        from = lo <= d ? lo : earlier(d, span);
    }
    return rule.with([&](ValueRule::Fields &f) {
        f.From = from;
        f.To = to;
    });
}

std::optional<core::DateTime> ReadDateLiteral(QStringView text)
{
    text = text.trimmed();
    int year = 0;
    int month = 0;
    int day = 0;
    qsizetype at = 0;
    // The length test comes first because it guards the reads at 4 and 7. Both separators must be
    // alike; a mixed "2024-01/15" falls to the compact form and fails there on the dash.
    if (text.size() >= 10 && (text[4] == u'-' || text[4] == u'/') && text[7] == text[4]) {
        if (!isReadDigits(text, 0, 4, year) || !isReadDigits(text, 5, 2, month) || !isReadDigits(text, 8, 2, day))
            return std::nullopt;
        at = 10;
    } else {
        if (!isReadDigits(text, 0, 4, year) || !isReadDigits(text, 4, 2, month) || !isReadDigits(text, 6, 2, day))
            return std::nullopt;
        at = 8;
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int64_t fraction = 0;
    if (at < text.size()) {
        if (text[at] != u'T' && text[at] != u' ')
            return std::nullopt;
        ++at;
        // Two digits may end exactly at the end of the text, so the length is tested again before
        // the colon is read. An hour without minutes is refused.
        if (!isReadDigits(text, at, 2, hour) || at + 2 >= text.size() || text[at + 2] != u':'
            || !isReadDigits(text, at + 3, 2, minute))
            return std::nullopt;
        at += 5;
        if (at < text.size()) {
            if (text[at] != u':' || !isReadDigits(text, at + 1, 2, second))
                return std::nullopt;
            at += 3;
            if (at < text.size()) {
                // Only a fraction may follow the seconds, and its point needs at least one digit
                // after it, so a zone suffix such as "Z" is refused.
                if (text[at] != u'.' || at + 1 >= text.size())
                    return std::nullopt;
                ++at;
                int digits = 0;
                for (; at < text.size(); ++at, ++digits) {
                    if (!text[at].isDigit() || text[at].unicode() > u'9' || digits >= 7)
                        return std::nullopt;
                    fraction = fraction * 10 + (text[at].unicode() - u'0');
                }
                // Padding to seven digits turns the fraction into ticks: ".5" becomes 5,000,000,
                // half a second. An eighth digit was refused above rather than rounded.
                for (; digits < 7; ++digits)
                    fraction *= 10;
            }
        }
        // Keeps the time below a full day, so adding it can't move the result to another date;
        // "24:00" is refused.
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;
    }
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    try {
        const core::DateTime date(year, month, day, core::DateTimeKind::Utc);
        return date.AddTicks(((hour * 60LL + minute) * 60 + second) * core::TimeSpan::TicksPerSecond + fraction);
    } catch (const core::Error &) {
        return std::nullopt; // a day the month does not have
    }
}

bool CanFollow(const CheckBound &bound, const FillType &type)
{
    // The operator isn't looked at, and bounds on types other than numbers and dates give false.
    // On a text key column even an equality therefore leads to the note in `PlanChecks`.
    if (type.IsNumber())
        return core::Decimal::TryParse(bound.Literal()).has_value();
    if (type.IsDate())
        return ReadDateLiteral(bound.Literal()).has_value();
    return false;
}

bool CanFollow(const CheckList &list, const FillType &type)
{
    // The empty test is needed because all_of is true for an empty list. One literal that doesn't
    // read as the column's type rejects the whole list.
    return !list.Values().empty() && std::all_of(list.Values().begin(), list.Values().end(), [&](const QString &literal) {
        if (type.IsNumber())
            return core::Decimal::TryParse(literal).has_value();
        if (type.IsDate())
            return ReadDateLiteral(literal).has_value();
        if (type.Family() == FillFamily::Guid)
            return core::Guid::TryParse(literal).has_value();
        return type.Family() == FillFamily::Text;
    });
}

// Whether emptying was asked for is not looked at here, so this belongs only in the planning of
// fills that empty their tables first.
void FindEmptyProblems(const PlanningRun &run, std::vector<QString> &problems)
{
    // The schema's keys by the table they point at, and the tables being filled.
    std::unordered_map<const sql::TableInfo *, std::vector<const sql::TableInfo *>> pointingAt;
    const auto &tables = run.Schema.Tables();
    for (const sql::TableInfo &table : tables) {
        for (const sql::ForeignKeyInfo &key : table.ForeignKeys()) {
            if (const sql::TableInfo *parent = run.Index.Find(key.ReferencedFullName())) {
                auto &list = pointingAt[parent];
                // A table may have several keys to the same parent. Its keys are scanned one after
                // another, so comparing with the last entry is enough to list it once.
                if (list.empty() || list.back() != &table)
                    list.push_back(&table);
            }
        }
    }
    std::vector<const sql::TableInfo *> filled;
    for (std::size_t i = 0; i < run.Drafts.size(); ++i) {
        // Drafts, Alive and Sources share one index. The tables in Sources must be the same
        // objects that the index finds, as the lookup below goes by address.
        if (run.Alive[i])
            filled.push_back(run.Sources[i]);
    }
    const auto isFilled = [&](const sql::TableInfo *table) {
        const int draft = run.DraftOf(table->FullName());
        return draft >= 0 && run.Alive[draft];
    };
    // Sorting by name, ignoring case, gives the messages a steady order that doesn't depend on how
    // the drafts are arranged.
    const auto byName = [](const sql::TableInfo *a, const sql::TableInfo *b) {
        return core::CompareOrdinalIgnoreCase(a->FullName(), b->FullName()) < 0;
    };
    std::stable_sort(filled.begin(), filled.end(), byName);
    for (const sql::TableInfo *target : filled) {
        auto found = pointingAt.find(target);
        if (found == pointingAt.end())
            continue;
        std::vector<const sql::TableInfo *> others = found->second;
        std::stable_sort(others.begin(), others.end(), byName);
        for (const sql::TableInfo *other : others) {
            // A table that is filled too is no obstacle, which also covers a table pointing at
            // itself. One without space figures is taken to hold rows, so it is reported.
            if (isFilled(other) || (other->Space() && other->Space()->Rows() <= 0))
                continue;
            problems.push_back(target->FullName() + QStringLiteral(" can not be emptied first, as ") + other->FullName()
                               + QStringLiteral(" points to it and keeps its rows. Fill ") + other->FullName()
                               + QStringLiteral(" too, or add rows without emptying."));
        }
    }
}

} // namespace vintrell::engine::detail
