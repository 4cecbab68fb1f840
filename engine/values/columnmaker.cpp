/*
 * Makes the values of one planned column, row after row. `Build` finds the generator's entry in
 * `Makers` and runs its builder once; the builder settles ranges, lengths and lists from the plan
 * and returns a closure. `Make` calls that closure for a row, converts the raw result to the
 * column's type and then decides whether NULL takes its place. Values and NULLs draw from two
 * sources seeded by the table's seed and the column's name, so the order and number of draws are
 * part of the result. Sequences also share their counter through the `FillState`.
 */
#include "engine/values/columnmaker.h"

#include "core/guid.h"
#include "core/textutil.h"
#include "engine/plan/generators.h"
#include "engine/plentorexception.h"
#include "engine/values/columnlimits.h"
#include "engine/values/fillseeds.h"
#include "engine/values/fillstate.h"
#include "engine/values/fillvalues.h"
#include "fakedata/bson/barray.h"
#include "fakedata/database.h"
#include "fakedata/faker.h"

#include <limits>

namespace vintrell::engine {

namespace {

using core::Decimal;
using fakedata::Faker;

/// Everything one maker may capture.
struct Parts
{
    // The references are good only while a builder runs. A maker lives on for all the rows, so it
    // must copy what it needs; of these fields only the `faker` pointer may go into the closure as
    // it is.
    const ColumnMaker::Owner &owner;
    const ColumnFill &column;
    Faker *faker;
    const FillType &type;
    const ValueRule &rule;
};

using Builder = ValueMaker (*)(const Parts &);

// A whole number within 64 bits: bounds of a decimal(38,0) column lie far beyond them.
qint64 toInt64(const Decimal &value)
{
    // The range is tested before `ToInt64` is called, so a bound such as 10^20 becomes
    // 9223372036854775807 instead of reaching a conversion it doesn't fit.
    static const Decimal least(std::numeric_limits<long long>::min());
    static const Decimal most(std::numeric_limits<long long>::max());
    if (value <= least)
        return std::numeric_limits<qint64>::min();
    if (value >= most)
        return std::numeric_limits<qint64>::max();
    return value.ToInt64();
}

// A maker that reads the row's person when there is one, else draws from the column's source.
template<class FromPerson, class Otherwise>
ValueMaker personOr(FromPerson fromPerson, Otherwise otherwise)
{
    // With a person in the row the fallback isn't called, so the column's source stands still for
    // that row. Columns that read the same person agree with one another.
    return [fromPerson, otherwise](const RowContext &row) -> FillValue {
        if (row.Person)
            return fromPerson(*row.Person);
        return otherwise();
    };
}

// Called while the maker is built, so the data is looked up once per column and not once per row.
QStringList freeEmailDomains(const QString &language)
{
    QStringList domains;
    const fakedata::BValuePtr list = fakedata::Database::Get(QStringLiteral("internet"), QStringLiteral("free_email"), language,
                                                             QStringLiteral("en"));
    // A missing entry, or one that isn't an array, gives an empty list, which the caller has to
    // handle.
    if (const fakedata::BArray *array = list ? list->AsArray() : nullptr)
        for (qsizetype i = 0; i < array->Count(); ++i)
            domains << (*array)[i]->StringValue();
    return domains;
}

// The key under which the state holds a column's picked values, its next number and its
// exhaustion. Whatever fills those containers must spell it the same way, or the column finds
// nothing.
QString entryName(const ColumnMaker::Owner &owner, const ColumnFill &column)
{
    return owner.Table.FullName() + QLatin1Char('|') + column.Name();
}

// The limits a maker with its own range keeps: the ones the user set on a column they chose,
// else the planned rule's, which only a check constraint gives to these makers.
struct Shown
{
    std::optional<Decimal> min, max;
    std::optional<core::DateTime> from, to;
};

Shown shownLimits(const Parts &p)
{
    // On a chosen column the rule's limits are left aside, even where the user set none; without a
    // settings entry the result is empty and the maker keeps its usual range.
    if (!p.column.Chosen())
        return {p.rule.Min(), p.rule.Max(), p.rule.From(), p.rule.To()};
    const ColumnSettings *user = p.owner.Settings.find(p.column.Name());
    return user ? Shown{user->Min(), user->Max(), user->From(), user->To()} : Shown{};
}

// Dates of birth between the shown dates; a missing one is the usual 18-to-90-year bound, or,
// when that lies on the wrong side of the given one, 72 years from it.
std::pair<core::DateTime, core::DateTime> birthDates(const core::DateTime &reference, std::optional<core::DateTime> from,
                                                     std::optional<core::DateTime> to)
{
    // With a reference in 2024 the usual range runs from 1934 to 2006. A `from` in 2010 alone lies
    // above that end, so the end moves to 2082; a `to` in 1920 alone moves the start to 1848. Two
    // given dates are returned as they are, even in reverse, and `Between` puts them in order
    // later.
    core::DateTime low = from.value_or(reference.AddYearsSaturated(-90));
    core::DateTime high = to.value_or(reference.AddYearsSaturated(-18));
    if (low.Ticks() > high.Ticks()) {
        if (!to)
            high = low.AddYearsSaturated(72);
        else if (!from)
            low = high.AddYearsSaturated(-72);
    }
    return {low, high};
}

// The shown range of a latitude (limit 90) or longitude (limit 180) column, inside the
// coordinates where it overlaps them; none when nothing narrows the column.
std::optional<std::pair<double, double>> coordinates(const Parts &p, int limit)
{
    // One limit is enough to narrow the column: a latitude with only a minimum of 40 gets 40 to
    // 90. Both ends are also held to what the column's type can store.
    const Shown shown = shownLimits(p);
    if (!shown.min && !shown.max)
        return std::nullopt;
    const double low = FillValues::Clamp(shown.min.value_or(Decimal(-limit)), p.type).ToDouble();
    const double high = FillValues::Clamp(shown.max.value_or(Decimal(limit)), p.type).ToDouble();
    const double inLow = std::max(low, -double(limit));
    const double inHigh = std::min(high, double(limit));
    // Limits outside the coordinates still bind: SQL Server checks them, not the globe.
    return inLow <= inHigh ? std::pair(inLow, inHigh) : std::pair(low, std::max(low, high));
}

// A coordinate inside the range: the person's when it falls there, else one drawn there from
// the column's source (rounded to four places by the library, so held at the range's ends).
template<class FromPerson, class Draw>
ValueMaker within(std::pair<double, double> range, Faker *faker, FromPerson fromPerson, Draw draw)
{
    return [range, faker, fromPerson, draw](const RowContext &row) {
        const auto [low, high] = range;
        // The person's own coordinate is preferred so that it fits the row's address, but the
        // column's limit outranks that. Both ends of the range count as inside.
        if (row.Person) {
            const double own = fromPerson(*row.Person);
            if (own >= low && own <= high)
                return FillValue(Decimal::FromDouble(own));
        }
        return FillValue(Decimal::FromDouble(std::clamp(draw(*faker, low, high), low, high)));
    };
}

// The largest number a "sequence" column can take: its type's largest whole number (for a text
// column, the most digits its length holds), a check constraint's upper bound, and the user's
// own largest value; none when only the 64-bit range ends it. A conversion would clamp or cut a
// number past it, repeating one.
std::optional<qint64> mostNumber(const Parts &p)
{
    // A decimal(5,2) column ends at 999, the whole part of 999.99, and a text of length 3 ends at
    // 999 too. Lengths above 18 set no cap here, because nineteen nines no longer fit in 64 bits.
    std::optional<Decimal> most;
    if (p.type.IsNumber())
        most = Decimal::Floor(p.type.MaxValue());
    else if (p.type.Family() == FillFamily::Text && p.type.Length() && *p.type.Length() >= 1 && *p.type.Length() <= 18)
        most = FillType::Pow10(*p.type.Length()) - Decimal(1);
    // The user's settings count only on a chosen column; the check constraints count either way.
    // The smaller of the caps wins: an int column with a check of < 1000 stops at 999.
    const ColumnSettings *user = p.column.Chosen() ? p.owner.Settings.find(p.column.Name()) : nullptr;
    if (const std::optional<Decimal> bound = ColumnLimits::Of(p.owner.Table.Table(), p.column, user).MostWhole())
        most = most ? std::min(*most, *bound) : *bound;
    return most ? std::optional<qint64>(toInt64(*most)) : std::nullopt;
}

ValueMaker pickedFromState(const Parts &p)
{
    // Runs at build time, so a column without values fails before its first row is made. A missing
    // state, a missing entry and an empty list end in the same exception.
    const QString entry = entryName(p.owner, p.column);
    const std::vector<FillValue> *values = nullptr;
    if (p.owner.State) {
        const auto found = p.owner.State->UserValues.find(entry);
        if (found != p.owner.State->UserValues.end())
            values = &found->second;
    }
    if (!values || values->empty())
        throw PlentorException(QStringLiteral("There are no values for %1.%2 to pick from.")
                                   .arg(p.owner.Table.FullName(), p.column.Name()));
    // `Picked` takes its list by value, so the maker has its own copy and doesn't depend on the
    // state's container.
    return ColumnMaker::Picked(*values, *p.faker);
}

// Whether a maker reads the row's shared person when there is one, or only its column's source.
enum class Reads { Own, Person };

struct Maker
{
    // `Id` only serves the compile-time check of the order; `From` answers `IsPersonGenerator`. A
    // null `Build` marks a generator that `Build` refuses.
    GeneratorId Id;
    Reads From;
    Builder Build;
};

// The maker of every generator, in the order of the generator rows (`VINTRELL_GENERATORS`).
// "default" has none: a column left to its default is never made.
constexpr Maker Makers[] = {
    {GeneratorId::FirstName, Reads::Person, [](const Parts &p) {
         return personOr([](fakedata::Person &person) { return FillValue(person.FirstName); },
                         [f = p.faker] { return FillValue(f->Name()->FirstName()); });
     }},
    {GeneratorId::LastName, Reads::Person, [](const Parts &p) {
         return personOr([](fakedata::Person &person) { return FillValue(person.LastName); },
                         [f = p.faker] { return FillValue(f->Name()->LastName()); });
     }},
    {GeneratorId::FullName, Reads::Person, [](const Parts &p) {
         return personOr([](fakedata::Person &person) { return FillValue(person.FullName); },
                         [f = p.faker] { return FillValue(f->Name()->FullName()); });
     }},
    {GeneratorId::Email, Reads::Person, [](const Parts &p) {
         return personOr([](fakedata::Person &person) { return FillValue(person.Email); },
                         [f = p.faker, domains = freeEmailDomains(p.owner.Language)] {
                             // The user name is drawn in its own statement before the domain. Both
                             // draw from one source and C++ doesn't fix the order of operands of
                             // "+", so a single expression could give other addresses under
                             // another compiler.
                             const QString user = f->Internet()->UserName();
                             const QString domain = domains.isEmpty() ? QString() : f->Random()->ArrayElement(domains);
                             return FillValue(user + QLatin1Char('@') + domain);
                         });
     }},
    {GeneratorId::UserName, Reads::Person, [](const Parts &p) {
         return personOr([](fakedata::Person &person) { return FillValue(person.UserName); },
                         [f = p.faker] { return FillValue(f->Internet()->UserName()); });
     }},
    {GeneratorId::Phone, Reads::Person, [](const Parts &p) {
         return personOr([](fakedata::Person &person) { return FillValue(person.Phone); },
                         [f = p.faker] {
                             // The format is filled in two passes, the second working on the
                             // result of the first. Swapping them or leaving one out changes the
                             // numbers a seed gives.
                             const QString format = f->Phone()->PhoneFormat();
                             const QString digits = f->Phone()->ReplaceExclamChar(format);
                             return FillValue(f->Random()->Replace(digits));
                         });
     }},
    {GeneratorId::JobTitle, Reads::Own, [](const Parts &p) -> ValueMaker { return [f = p.faker](const RowContext &) { return FillValue(f->Name()->JobTitle()); }; }},
    {GeneratorId::Gender, Reads::Person, [](const Parts &p) {
         return personOr(
             [](fakedata::Person &person) {
                 // Anything but Female is written as "Male", so the column holds one of the two
                 // words the fallback also uses.
                 return FillValue(person.Gender == fakedata::datasets::Name::Gender::Female ? QStringLiteral("Female")
                                                                                            : QStringLiteral("Male"));
             },
             [f = p.faker] {
                 static const QStringList genders = {QStringLiteral("Female"), QStringLiteral("Male")};
                 return FillValue(f->Random()->ArrayElement(genders));
             });
     }},
    {GeneratorId::BirthDate, Reads::Person, [](const Parts &p) -> ValueMaker {
         const Shown shown = shownLimits(p);
         // Without limits the person's date is used as it is, whatever the age. Only the fallback
         // keeps to 18 to 90 years before the reference date.
         if (!shown.from && !shown.to) {
             return personOr([](fakedata::Person &person) { return FillValue(person.DateOfBirth); },
                             [f = p.faker, ref = p.owner.Reference] {
                                 return FillValue(f->Date()->Between(ref.AddYears(-90), ref.AddYears(-18)));
                             });
         }
         // Within the dates the plan shows: the person's own date when it falls inside them,
         // else one drawn there from the column's source.
         const std::pair<core::DateTime, core::DateTime> range = birthDates(p.owner.Reference, shown.from, shown.to);
         return [f = p.faker, low = range.first, high = range.second](const RowContext &row) {
             // Both ends are allowed. A person outside the range keeps the other columns, and only
             // this one gets a drawn date.
             if (row.Person && row.Person->DateOfBirth.Ticks() >= low.Ticks() && row.Person->DateOfBirth.Ticks() <= high.Ticks())
                 return FillValue(row.Person->DateOfBirth);
             return FillValue(ColumnMaker::Between(*f, low, high));
         };
     }},
    {GeneratorId::Company, Reads::Person, [](const Parts &p) {
         return personOr([](fakedata::Person &person) { return FillValue(person.Company.Name); },
                         [f = p.faker] { return FillValue(f->Company()->CompanyName()); });
     }},
    {GeneratorId::Department, Reads::Own, [](const Parts &p) -> ValueMaker {
         return [f = p.faker](const RowContext &) { return FillValue(f->Commerce()->Department(1, false)); };
     }},
    {GeneratorId::Product, Reads::Own, [](const Parts &p) -> ValueMaker { return [f = p.faker](const RowContext &) { return FillValue(f->Commerce()->ProductName()); }; }},
    {GeneratorId::Amount, Reads::Own, [](const Parts &p) -> ValueMaker {
         // Two places at most, and fewer when the column can't hold them: decimal(10,0) gets 0 and
         // decimal(10,4) gets 2. Other families use 2.
         const int places = p.type.Family() == FillFamily::Decimal ? std::clamp(p.type.Scale(), 0, 2) : 2;
         return [f = p.faker, low = ColumnMaker::Low(p.rule, p.type, 1), high = ColumnMaker::High(p.rule, p.type, 1000),
                 places](const RowContext &) { return FillValue(f->Finance()->Amount(low, high, places)); };
     }},
    {GeneratorId::CurrencyCode, Reads::Own, [](const Parts &p) -> ValueMaker {
         return [f = p.faker](const RowContext &) { return FillValue(f->Finance()->Currency(false).Code); };
     }},
    {GeneratorId::AccountNumber, Reads::Own, [](const Parts &p) -> ValueMaker { return [f = p.faker](const RowContext &) { return FillValue(f->Finance()->Account(8)); }; }},
    {GeneratorId::Iban, Reads::Own, [](const Parts &p) -> ValueMaker { return [f = p.faker](const RowContext &) { return FillValue(f->Finance()->Iban(false)); }; }},
    {GeneratorId::Street, Reads::Person, [](const Parts &p) {
         return personOr([](fakedata::Person &person) { return FillValue(person.Address.Street); },
                         [f = p.faker] { return FillValue(f->Address()->GetFormattedValue(QStringLiteral("street_address"))); });
     }},
    {GeneratorId::Street2, Reads::Own, [](const Parts &p) -> ValueMaker {
         return [f = p.faker](const RowContext &) { return FillValue(f->Address()->GetFormattedValue(QStringLiteral("secondary_address"))); };
     }},
    {GeneratorId::City, Reads::Person, [](const Parts &p) {
         return personOr([](fakedata::Person &person) { return FillValue(person.Address.City); },
                         [f = p.faker] { return FillValue(f->Address()->GetFormattedValue(QStringLiteral("city"))); });
     }},
    {GeneratorId::State, Reads::Person, [](const Parts &p) {
         return personOr([](fakedata::Person &person) { return FillValue(person.Address.State); },
                         [f = p.faker] { return FillValue(f->Address()->State()); });
     }},
    {GeneratorId::Postcode, Reads::Person, [](const Parts &p) {
         return personOr([](fakedata::Person &person) { return FillValue(person.Address.ZipCode); },
                         [f = p.faker] { return FillValue(f->Address()->GetFormattedValue(QStringLiteral("postcode"))); });
     }},
    {GeneratorId::Country, Reads::Own, [](const Parts &p) -> ValueMaker { return [f = p.faker](const RowContext &) { return FillValue(f->Address()->Country()); }; }},
    {GeneratorId::CountryCode, Reads::Own, [](const Parts &p) -> ValueMaker {
         // Only a length of exactly 3 asks for three letters; a column without a length compares
         // unequal to 3 and gets two.
         const auto format = p.type.Length() == 3 ? fakedata::datasets::Iso3166Format::Alpha3 : fakedata::datasets::Iso3166Format::Alpha2;
         return [f = p.faker, format](const RowContext &) { return FillValue(f->Address()->CountryCode(format)); };
     }},
    {GeneratorId::Latitude, Reads::Person, [](const Parts &p) -> ValueMaker {
         // A range exists only when a limit narrows the column. Without one the person's
         // coordinate is taken unchecked and the fallback draws over the whole globe.
         if (const auto range = coordinates(p, 90))
             return within(*range, p.faker, [](fakedata::Person &person) { return person.Address.Geo.Lat; },
                           [](Faker &f, double low, double high) { return f.Address()->Latitude(low, high); });
         return personOr([](fakedata::Person &person) { return FillValue(Decimal::FromDouble(person.Address.Geo.Lat)); },
                         [f = p.faker] { return FillValue(Decimal::FromDouble(f->Address()->Latitude(-90, 90))); });
     }},
    {GeneratorId::Longitude, Reads::Person, [](const Parts &p) -> ValueMaker {
         // Works as for the latitude, with 180 degrees in place of 90.
         if (const auto range = coordinates(p, 180))
             return within(*range, p.faker, [](fakedata::Person &person) { return person.Address.Geo.Lng; },
                           [](Faker &f, double low, double high) { return f.Address()->Longitude(low, high); });
         return personOr([](fakedata::Person &person) { return FillValue(Decimal::FromDouble(person.Address.Geo.Lng)); },
                         [f = p.faker] { return FillValue(Decimal::FromDouble(f->Address()->Longitude(-180, 180))); });
     }},
    {GeneratorId::Url, Reads::Own, [](const Parts &p) -> ValueMaker {
         return [f = p.faker](const RowContext &) {
             // Drawn in a statement of its own so that it comes before the domain name, whatever
             // order a compiler gives the operands.
             const QString protocol = f->Internet()->Protocol();
             return FillValue(protocol + QStringLiteral("://") + f->Internet()->DomainName());
         };
     }},
    {GeneratorId::Domain, Reads::Own, [](const Parts &p) -> ValueMaker { return [f = p.faker](const RowContext &) { return FillValue(f->Internet()->DomainName()); }; }},
    {GeneratorId::IpAddress, Reads::Own, [](const Parts &p) -> ValueMaker { return [f = p.faker](const RowContext &) { return FillValue(f->Internet()->Ip()); }; }},
    {GeneratorId::Password, Reads::Own, [](const Parts &p) -> ValueMaker {
         // A varchar(50) column gets 16 characters, a varchar(8) column gets 8, and one without a
         // length gets 12.
         const int length = p.type.Length() ? std::clamp(*p.type.Length(), 4, 16) : 12;
         return [f = p.faker, length](const RowContext &) {
             return FillValue(f->Internet()->Password(length, false, QStringLiteral("\\w"), QString()));
         };
     }},
    {GeneratorId::Word, Reads::Own, [](const Parts &p) -> ValueMaker { return [f = p.faker](const RowContext &) { return FillValue(f->Lorem()->Word()); }; }},
    {GeneratorId::Words, Reads::Own, [](const Parts &p) -> ValueMaker {
         return [f = p.faker](const RowContext &) {
             // The count comes from the same source as the words, so changing its range also
             // changes which words follow.
             const int count = f->Random()->Number(2, 4);
             return FillValue(ColumnMaker::Capital(f->Lorem()->Words(count).join(QLatin1Char(' '))));
         };
     }},
    {GeneratorId::Sentence, Reads::Own, [](const Parts &p) -> ValueMaker { return [f = p.faker](const RowContext &) { return FillValue(f->Lorem()->Sentence()); }; }},
    {GeneratorId::Paragraph, Reads::Own, [](const Parts &p) -> ValueMaker { return [f = p.faker](const RowContext &) { return FillValue(f->Lorem()->Paragraph(3)); }; }},
    {GeneratorId::Text, Reads::Own, [](const Parts &p) -> ValueMaker {
         return [f = p.faker, length = p.type.Length()](const RowContext &) { return FillValue(ColumnMaker::Text(*f, length)); };
     }},
    {GeneratorId::Colour, Reads::Own, [](const Parts &p) -> ValueMaker { return [f = p.faker](const RowContext &) { return FillValue(f->Commerce()->Color()); }; }},
    {GeneratorId::Code, Reads::Own, [](const Parts &p) -> ValueMaker {
         return [f = p.faker, length = p.type.Length()](const RowContext &) { return FillValue(ColumnMaker::Code(*f, length)); };
     }},
    {GeneratorId::Integer, Reads::Own, [](const Parts &p) -> ValueMaker {
         // The ends are rounded inwards, so a rule from 1.5 to 9.7 draws from 2 to 9. The two
         // `max` calls keep the ends in order: a minimum of 200000 without a maximum meets the
         // fallback of 100000, which is raised to 200000, and the column then holds that one
         // number.
         const Decimal low = ColumnMaker::Low(p.rule, p.type, 1);
         const Decimal high = std::max(ColumnMaker::High(p.rule, p.type, 100000), low);
         const qint64 least = toInt64(Decimal::Ceiling(low));
         const qint64 most = std::max(least, toInt64(Decimal::Floor(high)));
         return [f = p.faker, least, most](const RowContext &) { return FillValue(qint64(f->Random()->Long(least, most))); };
     }},
    {GeneratorId::Decimal, Reads::Own, [](const Parts &p) -> ValueMaker {
         const Decimal low = ColumnMaker::Low(p.rule, p.type, 0);
         // A rule with only a minimum above the fallback of 1000 would turn the range around, so
         // the upper end is lifted to the lower one.
         const Decimal high = std::max(ColumnMaker::High(p.rule, p.type, 1000), low);
         return [f = p.faker, low, high](const RowContext &) { return FillValue(f->Random()->Decimal(low, high)); };
     }},
    {GeneratorId::Boolean, Reads::Own, [](const Parts &p) -> ValueMaker { return [f = p.faker](const RowContext &) { return FillValue(f->Random()->Number(0, 1) == 0); }; }},
    {GeneratorId::Sequence, Reads::Own, [](const Parts &p) -> ValueMaker {
         // The larger of the next free number and the rule's lower bound (a check constraint
         // such as [Id] >= 1000). The rule's upper bound mostly comes from the name rules and is
         // no cap; the cap is the largest number the column may hold (`mostNumber`).
         FillState *state = p.owner.State;
         // The maker keeps its own copy of the key, as it may have to write it to `Exhausted` long
         // after the builder has returned.
         const QString entry = entryName(p.owner, p.column);
         // A table the state never read starts at 1, as an empty one does.
         qint64 *next = state ? &state->NextSequence.try_emplace(entry, 1).first->second : nullptr;
         // Rounded up, as the first number has to reach the bound: 99.5 gives 100.
         const std::optional<qint64> least = p.rule.Min() ? std::optional<qint64>(toInt64(Decimal::Ceiling(*p.rule.Min()))) : std::nullopt;
         const std::optional<qint64> most = mostNumber(p);
         // Once the column has no number left it makes NULL, and the state names it, so the row
         // maker ends the table there instead of repeating a number.
         bool ended = state && state->Exhausted.contains(entry);
         // `next` points into the state's `NextSequence`, so that entry must stay in place while
         // the maker lives. Through it a later maker of the same column goes on where this one
         // stopped. Without a state the closure counts in `own`, which is why it is mutable.
         return [state, entry, next, own = qint64(1), least, most, ended](const RowContext &) mutable -> FillValue {
             if (ended)
                 return FillValue();
             qint64 &counter = next ? *next : own;
             // With the counter at 1 and a lower bound of 1000 the first value is 1000 and the
             // counter then stands at 1001, so the jump happens once.
             const qint64 value = least ? std::max(counter, *least) : counter;
             // On a tinyint column 255 is still made and leaves the counter at 256; the next call
             // ends here without moving it.
             if (most && value > *most) {
                 ended = true;
                 if (state)
                     state->Exhausted.insert(entry);
                 return FillValue();
             }
             // The largest 64-bit number is still returned. The builtin has by then stored the
             // wrapped sum in the counter, so the counter is put back, and the column counts as
             // ended from the next call on.
             if (__builtin_add_overflow(value, qint64(1), &counter)) {
                 counter = value;
                 ended = true;
                 if (state)
                     state->Exhausted.insert(entry);
             }
             return FillValue(value);
         };
     }},
    {GeneratorId::Date, Reads::Own, [](const Parts &p) -> ValueMaker {
         // The usual range is the five years up to the reference date. A rule may give only a
         // start after the reference; `Between` accepts the ends in either order, so dates are
         // still drawn.
         return [f = p.faker, from = p.rule.From().value_or(p.owner.Reference.AddYears(-5)),
                 to = p.rule.To().value_or(p.owner.Reference)](const RowContext &) { return FillValue(ColumnMaker::Between(*f, from, to)); };
     }},
    {GeneratorId::DateTime, Reads::Own, [](const Parts &p) -> ValueMaker {
         // The same range as for a date. Cutting to the precision of the column's type is left to
         // the conversion in `Make`.
         return [f = p.faker, from = p.rule.From().value_or(p.owner.Reference.AddYears(-5)),
                 to = p.rule.To().value_or(p.owner.Reference)](const RowContext &) { return FillValue(ColumnMaker::Between(*f, from, to)); };
     }},
    {GeneratorId::Time, Reads::Own, [](const Parts &p) -> ValueMaker {
         // The upper end is the last tick of a day, 23:59:59.9999999; one more would be 24 hours,
         // which a time column can't hold.
         return [f = p.faker](const RowContext &) { return FillValue(core::TimeSpan(f->Random()->Long(0, 863999999999LL))); };
     }},
    {GeneratorId::Guid, Reads::Own, [](const Parts &p) -> ValueMaker {
         // Built from the column's own source instead of `NewGuid`, so the same seeds give the
         // same GUIDs again.
         return [f = p.faker](const RowContext &) { return FillValue(core::Guid::FromBytes(f->Random()->Bytes(16))); };
     }},
    {GeneratorId::Bytes, Reads::Own, [](const Parts &p) -> ValueMaker {
         // A varbinary(200) column gets 64 bytes, a binary(8) column gets 8, and one without a
         // length gets 16.
         const int count = p.type.Length() ? std::clamp(*p.type.Length(), 1, 64) : 16;
         return [f = p.faker, count](const RowContext &) { return FillValue(f->Random()->Bytes(count)); };
     }},
    {GeneratorId::List, Reads::Own, [](const Parts &p) -> ValueMaker {
         // Copied out of the rule, which the builder only holds by reference.
         std::vector<QString> values(p.rule.Values().begin(), p.rule.Values().end());
         // An empty list makes NULLs; drawing an index from 0 to -1 has no meaning.
         if (values.empty())
             return [](const RowContext &) { return FillValue(); };
         return [f = p.faker, values = std::move(values)](const RowContext &) {
             return FillValue(values[size_t(f->Random()->Number(0, int(values.size()) - 1))]);
         };
     }},
    {GeneratorId::Pattern, Reads::Own, [](const Parts &p) -> ValueMaker {
         // The pattern is parsed once here, and a missing one is read as an empty text.
         return ColumnMaker::Patterned(PatternText::Parse(p.rule.Pattern().value_or(QString())), *p.faker);
     }},
    {GeneratorId::Sql, Reads::Own, pickedFromState},
    {GeneratorId::Csv, Reads::Own, pickedFromState},
    {GeneratorId::Default, Reads::Own, nullptr},
    {GeneratorId::Empty, Reads::Own, [](const Parts &) -> ValueMaker {
         // The closure holds no state, so one shared maker is copied for each such column.
         static const ValueMaker none = [](const RowContext &) { return FillValue(); };
         return none;
     }},
};

// A generator's id is the index of its maker: one maker per generator, in the generators' order.
constexpr bool oneMakerPerGenerator()
{
    // Checked when compiling, because `makerOf` uses the id as an index without a test of its own.
    // A generator added or moved without its row here stops the build.
    if (std::size(Makers) != GeneratorCount)
        return false;
    for (std::size_t i = 0; i < std::size(Makers); ++i)
        if (Makers[i].Id != GeneratorId(i))
            return false;
    return true;
}
static_assert(oneMakerPerGenerator(), "every generator has exactly one maker, in the generators' order");

// The maker of a planned column's key, matched exactly, or null.
const Maker *makerOf(QStringView key)
{
    // An unknown key gives null, and both callers test for it.
    const std::optional<GeneratorId> id = Generators::IdOf(key);
    return id ? &Makers[std::size_t(*id)] : nullptr;
}

} // namespace

// `m_form` is made from the member and not from the parameter, which has been moved from by then;
// `m_column` must therefore be declared before it.
ColumnMaker::ColumnMaker(const Owner &owner, ColumnFill column)
    : m_column(std::move(column)), m_form(ColumnForm::Of(m_column))
{
    m_faker = std::make_unique<Faker>(owner.Language);
    // Every draw of the column, through any data set, comes from this one source; the library's
    // dates follow the fill's reference date, never the clock.
    m_faker->SetDateTimeReference(owner.Reference);
    m_faker->SetRandom(std::make_shared<fakedata::Randomizer>(FillSeeds::Values(owner.TableSeed, m_column.Name())));
    // NULLs have their own source so that the share of them doesn't shift the values: with another
    // percentage the rows that stay filled keep what they had.
    m_nulls = std::make_shared<fakedata::Randomizer>(FillSeeds::Nulls(owner.TableSeed, m_column.Name()));
    m_maker = Build(owner, m_column, *m_faker);
}

ColumnMaker::~ColumnMaker() = default;
// The makers hold a plain pointer to the `Faker`. Moving the `unique_ptr` leaves that object where
// it is, so the pointer stays valid in the new owner.
ColumnMaker::ColumnMaker(ColumnMaker &&) noexcept = default;
ColumnMaker &ColumnMaker::operator=(ColumnMaker &&) noexcept = default;

FillValue ColumnMaker::Make(const RowContext &context)
{
    FillValue raw;
    try {
        // Plentor's own exceptions pass through unchanged, because their text already says what is
        // wrong; only the other library errors are reworded below.
        raw = m_maker(context);
    } catch (const PlentorException &) {
        throw;
    } catch (const core::Error &) {
        // The library's own refusals (an empty list in a language's data, an empty range) end
        // the table with a sentence that names the column, never as a crash.
        throw PlentorException(QStringLiteral("Plentor can not make values for column %1.").arg(m_column.Name()));
    }
    // This stands outside the `try`, so an error of the conversion keeps its own text.
    FillValue value = FillValues::Convert(std::move(raw), m_form, m_column.Name());
    // The value is made even when NULL then replaces it, so the value source moves on alike for
    // any share. A sequence therefore spends a number on such a row too.
    const qint32 share = m_column.Rule().NullPercent();
    if (share > 0) {
        // Draws run from 1 to 100, so a share of 25 turns 1 to 25 into NULL and a share of 100
        // catches them all. A share of 0 draws nothing.
        const int draw = m_nulls->Number(1, 100);
        if (share >= draw)
            return FillValue();
    }
    return value;
}

ValueMaker ColumnMaker::Build(const Owner &owner, const ColumnFill &column, Faker &faker)
{
    const Parts parts{owner, column, &faker, column.Type(), column.Rule()};
    const QString &key = column.Generator();
    // An unknown key and a generator without a builder, such as "default", both fall through to
    // the exception.
    if (const Maker *maker = makerOf(key); maker && maker->Build)
        return maker->Build(parts);
    throw PlentorException(QStringLiteral("Column %1 uses %2, which Plentor can not make yet.").arg(column.Name(), key));
}

bool ColumnMaker::IsPersonGenerator(QStringView key)
{
    // An unknown key answers false instead of throwing; the error is left to `Build`.
    const Maker *maker = makerOf(key);
    return maker && maker->From == Reads::Person;
}

Decimal ColumnMaker::Low(const ValueRule &rule, const FillType &type, const Decimal &fallback)
{
    // The rule's bound or the fallback is held to what the type can store, so a maker doesn't draw
    // below the column's range.
    return FillValues::Clamp(rule.Min().value_or(fallback), type);
}

Decimal ColumnMaker::High(const ValueRule &rule, const FillType &type, const Decimal &fallback)
{
    // A tinyint column without a rule and with a fallback of 1000 gets 255.
    return FillValues::Clamp(rule.Max().value_or(fallback), type);
}

core::DateTime ColumnMaker::Between(Faker &faker, const core::DateTime &a, const core::DateTime &b)
{
    // Callers may mix a rule's date with a default one, so the ends can arrive in reverse and are
    // swapped here.
    return a.Ticks() <= b.Ticks() ? faker.Date()->Between(a, b) : faker.Date()->Between(b, a);
}

QString ColumnMaker::Capital(const QString &text)
{
    if (text.isEmpty())
        return text;
    // Only the first UTF-16 unit changes; the rest keeps its case.
    QString out = text;
    out[0] = QChar(core::ToUpperInvariant(out[0].unicode()));
    return out;
}

QString ColumnMaker::Text(Faker &faker, std::optional<qint32> length)
{
    if (!length)
        return faker.Lorem()->Paragraph(3);
    // In double exactly as written: 100 × 0.6 is 60.00000000000001, so a text of exactly 60
    // units still gets one more sentence.
    const double wanted = double(*length) * 0.6;
    QString text = faker.Lorem()->Sentence();
    // Sentences are added until 60 percent of the length is reached: a length of 100 asks for 60
    // units, one of 8000 for 4800, but the loop stops adding at 2000. The last sentence is added
    // whole, so the text may run past the wanted size.
    while (wanted > double(text.size()) && text.size() < 2000)
        text += QLatin1Char(' ') + faker.Lorem()->Sentence();
    return text;
}

QString ColumnMaker::Code(Faker &faker, std::optional<qint32> length)
{
    // A length of 6 gives two letters and four digits, a length of 3 gives three letters, and zero
    // or less gives an empty mask. A column without a length is treated as 12 and so takes the
    // nine-character form.
    const qint32 n = length.value_or(12);
    QString mask;
    // The literal is written in two pieces because two question marks followed by a hyphen form a
    // trigraph in older C++ modes and would turn into a tilde.
    if (n >= 9)
        mask = QStringLiteral("??" "?-#####"); // three letters, a hyphen, five digits
    else if (n < 4)
        mask = QString(std::max(n, 0), u'?');
    else
        mask = QStringLiteral("??") + QString(n - 2, u'#');
    // Upper case is applied after the mask is filled, so it reaches the drawn letters.
    return core::ToUpperInvariant(faker.Random()->Replace(mask));
}

ValueMaker ColumnMaker::Patterned(PatternText pattern, Faker &faker)
{
    // The pattern moves into the maker, but the `Faker` is only pointed to and must outlive it.
    return [pattern = std::move(pattern), f = &faker](const RowContext &) { return FillValue(pattern.Make(*f->Random())); };
}

ValueMaker ColumnMaker::Picked(std::vector<FillValue> values, Faker &faker)
{
    // NULL for an empty list; `pickedFromState` has already refused that case for its own columns.
    if (values.empty())
        return [](const RowContext &) { return FillValue(); };
    return [values = std::move(values), f = &faker](const RowContext &) {
        // Rows draw independently of one another, so a value can come up more than once. The index
        // range includes both ends, hence the size less one.
        return values[size_t(f->Random()->Number(0, int(values.size()) - 1))];
    };
}

} // namespace vintrell::engine
