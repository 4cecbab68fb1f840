/*
 * Picks a value generator for a column, with its limits and a short reason, from the column's type
 * family, its name and, for some text columns, the table's name. Names are first reduced to
 * lower-case letters and digits, then the type family selects the number, date or text rules or a
 * fixed generator. Number and text rules sit in ordered tables where the first row that settles
 * the matter wins, and a fallback by type or length follows. One table of table-name words serves
 * both the choice for "name" columns and the index that TableWords returns. The rule tables are
 * built on first use from the fixed word lists and only read afterwards.
 */
#include "engine/plan/namerules.h"

#include "core/textutil.h"
#include "engine/plan/generatorkeys.h"

#include <algorithm>
#include <vector>

namespace vintrell::engine {

namespace {

using Words = std::vector<QStringView>;
namespace K = GeneratorKeys;

// The fixed word lists, in their agreed order.
const Words PersonTableWords = {u"customer", u"client", u"person", u"people", u"employee", u"staff",
                                u"user", u"member", u"contact", u"student", u"teacher", u"author",
                                u"patient", u"doctor", u"driver", u"agent", u"owner", u"guest",
                                u"player", u"volunteer", u"applicant", u"candidate"};
// These are looked for inside the table's name, so "supplier" also covers "suppliers". "companies"
// needs its own entry because it does not contain "company". The person words are tried before
// this list.
const Words CompanyTableWords = {u"company", u"companies", u"supplier", u"vendor", u"manufacturer",
                                 u"organisation", u"organization", u"partner", u"business", u"firm",
                                 u"bank", u"brand", u"publisher", u"carrier", u"shipper", u"agency",
                                 u"store", u"shop"};
// Tried after the person and company words, so a table "supplierproducts" counts as a company
// table, while "orderitems" reaches this list.
const Words ProductTableWords = {u"product", u"item", u"article", u"goods", u"sku", u"inventory", u"stock"};
const Words DescriptionWords = {u"description", u"notes", u"note", u"comment", u"remark", u"detail",
                                u"summary", u"bio", u"body", u"message", u"content", u"text",
                                u"instructions", u"reason"};
// "wage" must be caught here: it ends with "age", and the age rule further down does not exclude
// it.
const Words MoneyWords = {u"price", u"cost", u"amount", u"total", u"balance", u"salary", u"wage", u"fee",
                          u"charge", u"tax", u"revenue", u"income", u"payment", u"subtotal", u"budget",
                          u"value"};
// "expir" is a stem, so that "expires", "expiry" and "expiration" all match. The joined words such
// as "enddate" match names like "End_Date" because the separators are dropped before the test.
const Words ExpiryWords = {u"expir", u"due", u"until", u"renew", u"deadline", u"validto", u"enddate",
                           u"endtime", u"endson", u"endon"};

// The comparison is case-sensitive, here and in the two tests below, so the name must be
// normalised and new words must be written in lower case without separators. An empty list matches
// nothing, which lets a rule leave out the tests it does not need.
bool containsAny(QStringView name, const Words &words)
{
    return std::any_of(words.begin(), words.end(), [&](QStringView w) { return name.contains(w); });
}

// Meant for words that would hit too much if found anywhere: "age" fits the end of "customerage"
// but not "agent".
bool endsWithAny(QStringView name, const Words &words)
{
    return std::any_of(words.begin(), words.end(), [&](QStringView w) { return name.endsWith(w); });
}

// Compares the whole name, for short words that also occur inside others: "lat" must not match
// "platform".
bool isAny(QStringView name, const Words &words)
{
    return std::find(words.begin(), words.end(), name) != words.end();
}

// One word test on a normalised name: it contains one of `contains`, ends with one of
// `endsWith` (and then contains none of `unlessContains`), or is one of `is`.
struct Test
{
    Words contains = {};
    Words endsWith = {};
    Words is = {};
    // Holds back only the `endsWith` test; a hit through `contains` or `is` stands whatever is
    // listed here.
    Words unlessContains = {};

    // With the age rule, "customerage" passes by its ending, "age" passes by equality, and
    // "mileage" ends with "age" but is refused because it holds an excluded word.
    bool operator()(QStringView name) const
    {
        if (containsAny(name, contains) || isAny(name, is))
            return true;
        return endsWithAny(name, endsWith) && !containsAny(name, unlessContains);
    }
};

// Used where the generator key alone is the choice and no range or list of values goes with it.
ValueRule emptyRule()
{
    return ValueRule();
}

// Builds the reason from the generator's own label, so it needs a key that Generators::ByKey
// finds: the entry is dereferenced at once. A new rule that ends here must use a registered key.
GeneratorChoice fromName(QStringView key)
{
    const GeneratorInfo *entry = Generators::ByKey(key);
    return GeneratorChoice({.Generator = key.toString(),
                            .Rule = emptyRule(),
                            .Why = entry->Label() + QStringLiteral(", from the column's name")});
}

GeneratorChoice range(QStringView key, core::Decimal min, core::Decimal max, const char16_t *why)
{
    return GeneratorChoice({.Generator = key.toString(),
                            .Rule = ValueRule({.Min = min, .Max = max}),
                            .Why = QString::fromUtf16(why)});
}

// Offers a fixed set of values instead of a range; the views are copied into strings that the rule
// then owns.
GeneratorChoice list(Words values, const char16_t *why)
{
    std::vector<QString> texts;
    for (QStringView value : values)
        texts.push_back(value.toString());
    return GeneratorChoice({.Generator = K::List.toString(),
                            .Rule = ValueRule({.Values = TextList(std::move(texts))}),
                            .Why = QString::fromUtf16(why)});
}

// Takes the reason as given and looks nothing up, for choices whose reason is more than the
// generator's label and the column's name.
GeneratorChoice withWhy(QStringView key, const char16_t *why)
{
    return GeneratorChoice({.Generator = key.toString(), .Rule = emptyRule(), .Why = QString::fromUtf16(why)});
}

// ---- Numbers ----------------------------------------------------------------------------------

// Which key a number range takes: the one named, "decimal" unless the family is Integer, or
// "amount" unless the family is Integer.
enum class NumberKey { Named, DecimalOrInteger, AmountOrInteger };
// A bound that depends on the reference date: the year rule's top.
enum class NumberTop { Fixed, ReferenceYear };

// One row of the number table. The rows fill these fields by position, so adding or moving a field
// means changing every row.
struct NumberRule
{
    Test test;
    NumberKey keyKind;
    QStringView key;          // for Named; empty with min/max absent means "from the name"
    // Set for latitude and longitude: the choice then carries no range, and min, max and why are
    // not read.
    bool fromName;
    int min;
    int max;
    // With ReferenceYear the row's max is ignored and the year of the reference date takes its
    // place.
    NumberTop top;
    const char16_t *why;
};

const std::vector<NumberRule> &numberRules()
{
    // Row order decides between overlapping words. "discountpercent" stops at the discount row
    // with 0 to 50 and never sees the percentage row, and "discount" itself would otherwise match
    // the quantity row through its ending "count". The money row copies MoneyWords when this table
    // is first built, so the first call must come after the word lists are initialised.
    static const std::vector<NumberRule> rules = {
        // 1.
        {{.contains = {u"latitude"}, .is = {u"lat"}}, NumberKey::Named, K::Latitude, true, 0, 0, NumberTop::Fixed, nullptr},
        // 2.
        {{.contains = {u"longitude"}, .is = {u"lng", u"lon", u"long"}}, NumberKey::Named, K::Longitude, true, 0, 0,
         NumberTop::Fixed, nullptr},
        // 3.
        {{.contains = {u"discount"}}, NumberKey::DecimalOrInteger, {}, false, 0, 50, NumberTop::Fixed,
         u"A discount, from the column's name"},
        // 4.
        {{.contains = {u"percent", u"percentage"}, .endsWith = {u"pct"}}, NumberKey::DecimalOrInteger, {}, false, 0, 100,
         NumberTop::Fixed, u"A percentage, from the column's name"},
        // 5.
        {{.contains = MoneyWords}, NumberKey::AmountOrInteger, {}, false, 1, 1000, NumberTop::Fixed,
         u"An amount of money, from the column's name"},
        // 6.
        {{.contains = {u"quantity", u"qty"}, .endsWith = {u"count"}, .is = {u"count"}}, NumberKey::Named, K::Integer,
         false, 1, 100, NumberTop::Fixed, u"A quantity, from the column's name"},
        // 7.
        {{.endsWith = {u"age"},
          .is = {u"age"},
          .unlessContains = {u"page", u"usage", u"image", u"message", u"mileage", u"percentage", u"storage", u"voltage"}},
         NumberKey::Named, K::Integer, false, 18, 90, NumberTop::Fixed, u"An age, from the column's name"},
        // 8.
        {{.endsWith = {u"year"}, .is = {u"year"}}, NumberKey::Named, K::Integer, false, 1950, 0, NumberTop::ReferenceYear,
         u"A year, from the column's name"},
        // 9.
        {{.contains = {u"rating", u"stars"}}, NumberKey::Named, K::Integer, false, 1, 5, NumberTop::Fixed,
         u"A rating, from the column's name"},
        // 10.
        {{.contains = {u"score"}}, NumberKey::Named, K::Integer, false, 0, 100, NumberTop::Fixed,
         u"A score, from the column's name"},
    };
    return rules;
}

// Tries the rows in order and falls back on the type when none fits. A column that is not an
// integer then gets 0 to 1000, or up to the type's own maximum when that is lower: a maximum of 99
// gives 0 to 99.
GeneratorChoice numberRules(const QString &n, const FillType &type, core::DateTime referenceDate)
{
    const bool integer = type.Family() == FillFamily::Integer;
    for (const NumberRule &rule : numberRules()) {
        if (!rule.test(n))
            continue;
        if (rule.fromName)
            return fromName(rule.key);
        // The row's key stands for Named rows; the other two kinds leave it empty and depend on
        // the family. "unitprice" becomes an amount from 1 to 1000 in a decimal column and a whole
        // number from 1 to 1000 in an integer one.
        QStringView key = rule.key;
        if (rule.keyKind == NumberKey::DecimalOrInteger)
            key = integer ? K::Integer : K::Decimal;
        else if (rule.keyKind == NumberKey::AmountOrInteger)
            key = integer ? K::Integer : K::Amount;
        // Copied because the rows are shared and constant, while the year rule replaces both ends.
        int min = rule.min;
        int max = rule.max;
        // A reference date in 2020 gives 1950 to 2020; one in 1940 gives 1940 to 1940, since the
        // lower end is pulled down to the new top.
        if (rule.top == NumberTop::ReferenceYear) {
            // A reference date before 1950 keeps the range in order.
            max = referenceDate.Year();
            min = std::min(min, max);
        }
        return range(key, core::Decimal(min), core::Decimal(max), rule.why);
    }
    // 11.
    if (!integer)
        return range(K::Decimal, core::Decimal(0), std::min(type.MaxValue(), core::Decimal(1000)),
                     u"A number, from the column's type");
    // 12.
    const QString &name = type.Name();
    // The type name is compared in lower case. 255 is the largest value a tinyint holds, the other
    // tops stay well inside their types, and any other integer name, such as bigint, gets 1000000.
    const int top = name == u"tinyint" ? 255 : name == u"smallint" ? 1000 : name == u"int" ? 100000 : 1000000;
    // Only tinyint starts at 0, which opens its whole range of 256 values; the others start at 1.
    return range(K::Integer, core::Decimal(name == u"tinyint" ? 0 : 1), core::Decimal(top),
                 u"A whole number, from the column's type");
}

// ---- Dates ------------------------------------------------------------------------------------

core::DateTime clampDate(core::DateTime date, const FillType &type)
{
    // Both ends of a range pass through here separately. Their order is kept, and a range that
    // lies wholly outside the type's span shrinks to the single nearest limit.
    if (date < type.MinDate())
        return type.MinDate();
    if (date > type.MaxDate())
        return type.MaxDate();
    return date;
}

// The birth test comes first and returns without a range. For other names, only the direction in
// time depends on the name: expiry words look forward from the reference date, and the rest look
// back.
GeneratorChoice dateRules(const QString &n, const FillType &type, core::DateTime referenceDate)
{
    // 1.
    if (Test{.contains = {u"birth"}, .is = {u"dob", u"birthday"}}(n))
        return fromName(K::BirthDate);
    // DateTimeOffset columns share the DateTime generator; only a pure date column gets the Date
    // one.
    const QStringView key = type.Family() == FillFamily::Date ? K::Date : K::DateTime;
    core::DateTime from;
    core::DateTime to;
    const char16_t *why;
    // With a reference date in 2020, "duedate" runs from that day to the same day in 2022, and
    // "createdat" from 2015 up to it. Both ends are still clamped to the type below.
    if (containsAny(n, ExpiryWords)) {
        // 2.
        from = referenceDate;
        to = referenceDate.AddYearsSaturated(2);
        why = u"A date in the next two years, from the column's name";
    } else {
        // 3.
        from = referenceDate.AddYearsSaturated(-5);
        to = referenceDate;
        why = u"A date in the last five years, from the column's type";
    }
    return GeneratorChoice({.Generator = key.toString(),
                            .Rule = ValueRule({.From = clampDate(from, type), .To = clampDate(to, type)}),
                            .Why = QString::fromUtf16(why)});
}

// ---- Texts ------------------------------------------------------------------------------------

// What a text rule gives besides "the key, from the column's name".
enum class TextResult {
    FromName,
    CountryCodeIfShort, // 10: only when the length is present and at most 3
    PersonTitle,        // 14: only when the table's name holds a person-table word
    Gender,             // 15
    Description,        // 30
    TableName,          // 31
};

struct TextRule
{
    Test test;
    // Left empty in the description and table-name rows, whose cases pick the key themselves.
    QStringView key;
    TextResult result;
};

const std::vector<TextRule> &textRules()
{
    using R = TextResult;
    // Specific rows must stay above the general ones they overlap. "emailaddress" has to meet the
    // email row before the street row's "address", "address2" the second address line before the
    // street, and "postcode" and "currencycode" their own rows before the one for names ending in
    // "code". "companyname" likewise stops at the company row, ahead of the rows for plain names.
    static const std::vector<TextRule> rules = {
        /* 1 */ {{.contains = {u"email"}, .is = {u"mail"}}, K::Email, R::FromName},
        /* 2 */ {{.contains = {u"firstname", u"forename", u"givenname", u"middlename"}, .is = {u"first"}}, K::FirstName, R::FromName},
        /* 3 */ {{.contains = {u"lastname", u"surname", u"familyname"}, .is = {u"last"}}, K::LastName, R::FromName},
        /* 4 */ {{.contains = {u"fullname", u"contactname", u"displayname", u"personname", u"customername", u"employeename"}}, K::FullName, R::FromName},
        /* 5 */ {{.contains = {u"username", u"loginname"}, .is = {u"login"}}, K::UserName, R::FromName},
        /* 6 */ {{.contains = {u"password"}}, K::Password, R::FromName},
        /* 7 */ {{.contains = {u"phone", u"mobile", u"fax"}}, K::Phone, R::FromName},
        /* 8 */ {{.contains = {u"postcode", u"postalcode", u"zip"}}, K::Postcode, R::FromName},
        /* 9 */ {{.contains = {u"countrycode"}, .is = {u"iso", u"iso2", u"iso3"}}, K::CountryCode, R::FromName},
        /* 10 */ {{.contains = {u"country"}}, K::CountryCode, R::CountryCodeIfShort},
        /* 11 */ {{.contains = {u"currency"}}, K::CurrencyCode, R::FromName},
        /* 12 */ {{.contains = {u"sku", u"reference"}, .endsWith = {u"code"}, .is = {u"ref"}}, K::Code, R::FromName},
        /* 13 */ {{.contains = {u"jobtitle", u"position", u"occupation"}}, K::JobTitle, R::FromName},
        /* 14 */ {{.is = {u"title"}}, K::JobTitle, R::PersonTitle},
        /* 15 */ {{.contains = {u"gender"}, .is = {u"sex"}}, K::Gender, R::Gender},
        /* 16 */ {{.contains = {u"company", u"organisation", u"organization", u"employer", u"supplier", u"vendor", u"manufacturer"}}, K::Company, R::FromName},
        /* 17 */ {{.contains = {u"department"}}, K::Department, R::FromName},
        /* 18 */ {{.contains = {u"product"}, .is = {u"item", u"itemname"}}, K::Product, R::FromName},
        /* 19 */ {{.contains = {u"address2", u"addressline2", u"line2", u"suite", u"apartment"}}, K::Street2, R::FromName},
        /* 20 */ {{.contains = {u"street", u"address", u"line1"}}, K::Street, R::FromName},
        /* 21 */ {{.contains = {u"city", u"town"}}, K::City, R::FromName},
        /* 22 */ {{.contains = {u"country", u"nation"}}, K::Country, R::FromName},
        /* 23 */ {{.endsWith = {u"county", u"state", u"province", u"region"}}, K::State, R::FromName},
        /* 24 */ {{.contains = {u"url", u"website", u"homepage"}}, K::Url, R::FromName},
        /* 25 */ {{.contains = {u"domain"}}, K::Domain, R::FromName},
        /* 26 */ {{.contains = {u"ipaddress"}, .is = {u"ip"}}, K::IpAddress, R::FromName},
        /* 27 */ {{.contains = {u"iban"}}, K::Iban, R::FromName},
        /* 28 */ {{.contains = {u"accountnumber", u"accountno"}}, K::AccountNumber, R::FromName},
        /* 29 */ {{.contains = {u"colour", u"color"}}, K::Colour, R::FromName},
        /* 30 */ {{.contains = DescriptionWords}, {}, R::Description},
        /* 31 */ {{.endsWith = {u"name"}, .is = {u"name"}}, {}, R::TableName},
        /* 32 */ {{.endsWith = {u"title"}, .is = {u"title"}}, K::Words, R::FromName},
    };
    return rules;
}

struct TableRule
{
    // Looked for anywhere in the table's normalised name, not the column's.
    Words contains;
    QStringView key;
    const char16_t *why;
};

// The position of a row is also the number TableWords returns, so inserting or moving a row
// changes that result as well as which row wins.
const std::vector<TableRule> &tableRules()
{
    static const std::vector<TableRule> rules = {
        {PersonTableWords, K::FullName, u"A person's name, from the column's and the table's names"},
        {CompanyTableWords, K::Company, u"A company, from the column's and the table's names"},
        {ProductTableWords, K::Product, u"A product, from the column's and the table's names"},
        {{u"city", u"cities", u"town"}, K::City, u"A city, from the column's and the table's names"},
        {{u"country", u"countries"}, K::Country, u"A country, from the column's and the table's names"},
        {{u"department"}, K::Department, u"A department, from the column's and the table's names"},
    };
    return rules;
}

// Reached only for a column whose name is or ends with "name" and that no earlier text row took.
// "name" in a table "customers" gives a full name; in "orders", where no row fits, it gives a few
// words.
GeneratorChoice tableNameRules(const QString &t)
{
    for (const TableRule &rule : tableRules()) {
        if (containsAny(t, rule.contains))
            return withWhy(rule.key, rule.why);
    }
    return withWhy(K::Words, u"A few words, from the column's name");
}

// A matching row may still decline, in which case the search goes on with the rows below it. When
// nothing settles, only the length counts.
GeneratorChoice textRules(const QString &n, const QString &t, std::optional<qint32> length)
{
    for (const TextRule &rule : textRules()) {
        if (!rule.test(n))
            continue;
        switch (rule.result) {
        case TextResult::FromName:
            return fromName(rule.key);
        // "country" with length 2 gives a country code. With length 60 or no length this row
        // declines, and the later country row gives a full country name.
        case TextResult::CountryCodeIfShort:
            if (length && *length <= 3)
                return fromName(rule.key);
            continue;
        // "title" in a table "employees" is a job title. In "books" the row declines and the last
        // row, for names ending in "title", gives a few words.
        case TextResult::PersonTitle:
            if (containsAny(t, PersonTableWords))
                return fromName(rule.key);
            continue;
        // A length of exactly 1 can not hold a longer word, so the two letters are listed
        // outright; any other length, or none, leaves it to the gender generator.
        case TextResult::Gender:
            if (length && *length == 1)
                return list({u"F", u"M"}, u"F or M, from the column's name");
            return fromName(rule.key);
        // Length 199 gives a sentence and 200 a paragraph; a column without a stated length also
        // gets a paragraph.
        case TextResult::Description:
            return fromName(length && *length < 200 ? K::Sentence : K::Paragraph);
        case TextResult::TableName:
            return tableNameRules(t);
        }
    }
    // 33.
    if (length && *length < 4)
        return withWhy(K::Code, u"A code, from the column's length");
    // Reached with a length of 4 or more, or with none at all.
    return withWhy(K::Text, u"Text, from the column's type");
}

} // namespace

// Turns "Customer_ID 2" into "customerid2", so that spelling styles with spaces, underscores or
// hyphens meet the same rules. A name without letters or digits becomes empty; it then matches no
// word and ends in the fallbacks.
QString NameRules::Normalize(QStringView name)
{
    QString kept;
    kept.reserve(name.size());
    // Works on single UTF-16 units, so a character stored as a surrogate pair is dropped: neither
    // half has a letter or digit category.
    for (QChar unit : name) {
        switch (unit.category()) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Number_DecimalDigit:
            kept.append(unit);
            break;
        default:
            break;
        }
    }
    return core::ToLowerInvariant(kept);
}

// The type family is decided before the name is looked at, so an integer column called "email"
// goes through the number rules and ends as a whole number.
GeneratorChoice NameRules::Choose(const sql::TableInfo &table, const sql::ColumnInfo &column,
                                  const FillType &type, core::DateTime referenceDate)
{
    const QString n = Normalize(column.Name());
    switch (type.Family()) {
    case FillFamily::Integer:
    case FillFamily::Decimal:
    case FillFamily::Float:
        return numberRules(n, type, referenceDate);
    case FillFamily::Bit:
        return withWhy(K::Boolean, u"True or false, from the column's type");
    case FillFamily::Text:
    case FillFamily::Xml:
    case FillFamily::Variant:
        // Only this branch looks at the table's name, and it needs it in the same normalised form
        // as the column's.
        return textRules(n, Normalize(table.Name()), type.Length());
    case FillFamily::Date:
    case FillFamily::DateTime:
    case FillFamily::DateTimeOffset:
        return dateRules(n, type, referenceDate);
    case FillFamily::Time:
        return withWhy(K::Time, u"A time of day, from the column's type");
    case FillFamily::Guid:
        return withWhy(K::Guid, u"A GUID, from the column's type");
    // Catches every family not named above, so a family added later gets bytes until it has a case
    // of its own.
    default:
        return withWhy(K::Bytes, u"Bytes, from the column's type");
    }
}

// Gives the index of the first matching row, from 0 for person tables to 5 for departments, and 6,
// the number of rows, when none matches. "customers" gives 0 and "orders" gives 6, so a caller
// must not use the result as an index into the rows without checking it.
int NameRules::TableWords(const sql::TableInfo &table)
{
    const QString t = Normalize(table.Name());
    const std::vector<TableRule> &rules = tableRules();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (containsAny(t, rules[i].contains))
            return int(i);
    }
    return int(rules.size());
}

} // namespace vintrell::engine
