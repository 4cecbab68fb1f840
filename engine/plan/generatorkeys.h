#pragma once

// The generators, one row each in the order of the editor's list: the name the code gives it,
// the key settings and project files store, the label lists and reasons show, the group it is
// listed under, and the kind of value it makes (`GeneratorOutput`), which decides the columns it
// suits (`Generators::Fits`). Keys and labels are stored and shown: never change one. The
// catalogue (`Generators`) is built from these rows, the keys below are named from them, and the
// value makers (`ColumnMaker`) keep one maker per row, found by its `GeneratorId`.
// "default" and "empty" are pseudo-generators: leave the column to its default, or NULL.

#include <QtCore/QStringView>

#include <cstddef>

#define VINTRELL_GENERATORS(G) \
    G(FirstName, u"first-name", u"First name", u"Person", Text)               \
    G(LastName, u"last-name", u"Last name", u"Person", Text)                  \
    G(FullName, u"full-name", u"Full name", u"Person", Text)                  \
    G(Email, u"email", u"Email", u"Person", Text)                             \
    G(UserName, u"user-name", u"User name", u"Person", Text)                  \
    G(Phone, u"phone", u"Phone number", u"Person", Text)                      \
    G(JobTitle, u"job-title", u"Job title", u"Person", Text)                  \
    G(Gender, u"gender", u"Gender", u"Person", Text)                          \
    G(BirthDate, u"birth-date", u"Date of birth", u"Person", Date)            \
    G(Company, u"company", u"Company", u"Business", Text)                     \
    G(Department, u"department", u"Department", u"Business", Text)            \
    G(Product, u"product", u"Product name", u"Business", Text)                \
    G(Amount, u"amount", u"Amount of money", u"Business", Decimal)            \
    G(CurrencyCode, u"currency-code", u"Currency code", u"Business", Text)    \
    G(AccountNumber, u"account-number", u"Account number", u"Business", Text) \
    G(Iban, u"iban", u"IBAN", u"Business", Text)                              \
    G(Street, u"street", u"Street address", u"Address", Text)                 \
    G(Street2, u"street-2", u"Second address line", u"Address", Text)         \
    G(City, u"city", u"City", u"Address", Text)                               \
    G(State, u"state", u"County or state", u"Address", Text)                  \
    G(Postcode, u"postcode", u"Postcode", u"Address", Text)                   \
    G(Country, u"country", u"Country", u"Address", Text)                      \
    G(CountryCode, u"country-code", u"Country code", u"Address", Text)        \
    G(Latitude, u"latitude", u"Latitude", u"Address", Decimal)                \
    G(Longitude, u"longitude", u"Longitude", u"Address", Decimal)             \
    G(Url, u"url", u"Web address", u"Internet", Text)                         \
    G(Domain, u"domain", u"Domain name", u"Internet", Text)                   \
    G(IpAddress, u"ip-address", u"IP address", u"Internet", Text)             \
    G(Password, u"password", u"Password", u"Internet", Text)                  \
    G(Word, u"word", u"One word", u"Text", Text)                              \
    G(Words, u"words", u"A few words", u"Text", Text)                         \
    G(Sentence, u"sentence", u"Sentence", u"Text", Text)                      \
    G(Paragraph, u"paragraph", u"Paragraph", u"Text", Text)                   \
    G(Text, u"text", u"Text to fill the column", u"Text", Text)               \
    G(Colour, u"colour", u"Colour", u"Text", Text)                            \
    G(Code, u"code", u"Code, such as ABC-12345", u"Text", Text)               \
    G(Integer, u"integer", u"Whole number", u"Number", Integer)               \
    G(Decimal, u"decimal", u"Decimal number", u"Number", Decimal)             \
    G(Boolean, u"boolean", u"True or false", u"Number", Boolean)              \
    G(Sequence, u"sequence", u"Sequence, 1, 2, 3", u"Number", Integer)        \
    G(Date, u"date", u"Date", u"Date and time", Date)                         \
    G(DateTime, u"date-time", u"Date and time", u"Date and time", Date)       \
    G(Time, u"time", u"Time of day", u"Date and time", Time)                  \
    G(Guid, u"guid", u"GUID", u"Other", Guid)                                 \
    G(Bytes, u"bytes", u"Bytes", u"Other", Bytes)                             \
    G(List, u"list", u"From a list", u"Your own values", Any)                 \
    G(Pattern, u"pattern", u"From a pattern", u"Your own values", Any)        \
    G(Sql, u"sql", u"From a SQL query", u"Your own values", Any)              \
    G(Csv, u"csv", u"From a CSV file", u"Your own values", Any)               \
    G(Default, u"default", u"The column's default", u"Your own values", Any)  \
    G(Empty, u"empty", u"Always empty (NULL)", u"Your own values", Any)

namespace vintrell::engine {

/// A generator's place in the catalogue, the index of its row.
enum class GeneratorId : qint32 {
#define VINTRELL_GENERATOR_ID(name, key, label, group, output) name,
    VINTRELL_GENERATORS(VINTRELL_GENERATOR_ID)
#undef VINTRELL_GENERATOR_ID
};

/// The number of generators, "default" and "empty" among them.
inline constexpr std::size_t GeneratorCount = 0
#define VINTRELL_GENERATOR_ONE(name, key, label, group, output) +1
    VINTRELL_GENERATORS(VINTRELL_GENERATOR_ONE)
#undef VINTRELL_GENERATOR_ONE
    ;

// The keys as settings and project files store them. Value makers and rule checks compare a
// planned column's key with these exactly (the planner has already mapped the user's spelling to
// the catalogue's through `Generators::ByKey`).
namespace GeneratorKeys {

#define VINTRELL_GENERATOR_KEY(name, key, label, group, output) inline constexpr QStringView name = key;
VINTRELL_GENERATORS(VINTRELL_GENERATOR_KEY)
#undef VINTRELL_GENERATOR_KEY

/// The generator names of the planned roles that are not catalogue entries.
inline constexpr QStringView Identity = u"identity";
inline constexpr QStringView ForeignKey = u"foreign-key";
inline constexpr QStringView Server = u"server";

} // namespace GeneratorKeys

} // namespace vintrell::engine
