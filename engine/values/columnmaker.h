#pragma once

// The value maker of one generated column: the fake-data call, arguments and ranges of its
// generator key, drawn from the column's own seeded source, converted to the column's type and
// replaced by NULL at the column's NULL share. Users keep seeds and expect the same values next
// year: every draw, its order and its arguments are fixed here.

#include "core/datetime.h"
#include "core/decimal.h"
#include "engine/plan/fillplan.h"
#include "engine/plan/fillsettings.h"
#include "engine/values/columnform.h"
#include "engine/values/fillvalue.h"
#include "engine/values/patterntext.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vintrell::fakedata {
class Faker;
class Person;
class Randomizer;
}

namespace vintrell::engine {

class FillState;

/// What a value maker reads per row: the person that the row's person columns share, or none.
struct RowContext
{
    fakedata::Person *Person = nullptr;
};

/// A value maker: one raw value (or null) per call.
using ValueMaker = std::function<FillValue(const RowContext &)>;

/// Makes the values of one generated column. Built once per column; `Make` runs for every cell.
class ColumnMaker
{
public:
    /// What the value makers of one table share, captured when they are built.
    struct Owner
    {
        TableFill Table;
        /// The fill state the table's values continue from; "sequence" moves it on. Not owned.
        FillState *State = nullptr;
        QString Language = QStringLiteral("en");
        /// The fill's reference date: the library's dates never follow the process clock.
        core::DateTime Reference;
        /// `FillSeeds::Table` of the fill seed and the table.
        qint32 TableSeed = 0;
        /// The user's settings of the table's columns: a column they chose keeps the limits
        /// they set, not the ones the planner left in its rule.
        NameMap<ColumnSettings> Settings;
    };

    /// A maker for `column` of the owner's table. Fails as `Build` fails.
    ColumnMaker(const Owner &owner, ColumnFill column);
    ~ColumnMaker();
    ColumnMaker(ColumnMaker &&) noexcept;
    ColumnMaker &operator=(ColumnMaker &&) noexcept;

    const ColumnFill &Column() const { return m_column; }
    /// The next value: made, converted to the column's type, then NULL at the column's share
    /// (the NULL draw comes after the value, so the values source moves the same either way).
    FillValue Make(const RowContext &context);

    /// The value maker of the column's generator key. Throws `PlentorException` for a key with
    /// no maker, an "sql" or "csv" column without values in the state, and a pattern that cannot
    /// be followed.
    static ValueMaker Build(const Owner &owner, const ColumnFill &column, fakedata::Faker &faker);

    /// The 15 keys whose makers read the row's shared person when there is one.
    static bool IsPersonGenerator(QStringView key);

    /// The rule's `Min`, else the fallback, held within the type's bounds.
    static core::Decimal Low(const ValueRule &rule, const FillType &type, const core::Decimal &fallback);
    /// The rule's `Max`, else the fallback, held within the type's bounds.
    static core::Decimal High(const ValueRule &rule, const FillType &type, const core::Decimal &fallback);
    /// `Date.Between` with the earlier bound first.
    static core::DateTime Between(fakedata::Faker &faker, const core::DateTime &a, const core::DateTime &b);
    /// The first UTF-16 unit upper-cased with invariant rules.
    static QString Capital(const QString &text);
    /// Lorem text for a column of `length` units: sentences until 0.6 of the length is reached
    /// (the conversion cuts it), or one paragraph for a column without a length.
    static QString Text(fakedata::Faker &faker, std::optional<qint32> length);
    /// An upper-case code: "???-#####" for 9 units or more (or no length), n letters below 4,
    /// else two letters and n − 2 digits.
    static QString Code(fakedata::Faker &faker, std::optional<qint32> length);
    /// A maker that follows the pattern with the faker's randomizer.
    static ValueMaker Patterned(PatternText pattern, fakedata::Faker &faker);
    /// A maker that picks one of the values with the faker's randomizer.
    static ValueMaker Picked(std::vector<FillValue> values, fakedata::Faker &faker);

private:
    ColumnFill m_column;
    ColumnForm m_form;
    std::unique_ptr<fakedata::Faker> m_faker;
    std::shared_ptr<fakedata::Randomizer> m_nulls;
    ValueMaker m_maker;
};

} // namespace vintrell::engine
