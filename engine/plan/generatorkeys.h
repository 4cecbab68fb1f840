#pragma once

// The keys of the generator catalogue, as settings and project files store them. Value makers and
// rule checks compare a planned column's key with these exactly (the planner has already mapped
// the user's spelling to the catalogue's through `Generators::ByKey`).

#include <QtCore/QStringView>

namespace vintrell::engine::GeneratorKeys {

inline constexpr QStringView FirstName = u"first-name";
inline constexpr QStringView LastName = u"last-name";
inline constexpr QStringView FullName = u"full-name";
inline constexpr QStringView Email = u"email";
inline constexpr QStringView UserName = u"user-name";
inline constexpr QStringView Phone = u"phone";
inline constexpr QStringView JobTitle = u"job-title";
inline constexpr QStringView Gender = u"gender";
inline constexpr QStringView BirthDate = u"birth-date";
inline constexpr QStringView Company = u"company";
inline constexpr QStringView Department = u"department";
inline constexpr QStringView Product = u"product";
inline constexpr QStringView Amount = u"amount";
inline constexpr QStringView CurrencyCode = u"currency-code";
inline constexpr QStringView AccountNumber = u"account-number";
inline constexpr QStringView Iban = u"iban";
inline constexpr QStringView Street = u"street";
inline constexpr QStringView Street2 = u"street-2";
inline constexpr QStringView City = u"city";
inline constexpr QStringView State = u"state";
inline constexpr QStringView Postcode = u"postcode";
inline constexpr QStringView Country = u"country";
inline constexpr QStringView CountryCode = u"country-code";
inline constexpr QStringView Latitude = u"latitude";
inline constexpr QStringView Longitude = u"longitude";
inline constexpr QStringView Url = u"url";
inline constexpr QStringView Domain = u"domain";
inline constexpr QStringView IpAddress = u"ip-address";
inline constexpr QStringView Password = u"password";
inline constexpr QStringView Word = u"word";
inline constexpr QStringView Words = u"words";
inline constexpr QStringView Sentence = u"sentence";
inline constexpr QStringView Paragraph = u"paragraph";
inline constexpr QStringView Text = u"text";
inline constexpr QStringView Colour = u"colour";
inline constexpr QStringView Code = u"code";
inline constexpr QStringView Integer = u"integer";
inline constexpr QStringView Decimal = u"decimal";
inline constexpr QStringView Boolean = u"boolean";
inline constexpr QStringView Sequence = u"sequence";
inline constexpr QStringView Date = u"date";
inline constexpr QStringView DateTime = u"date-time";
inline constexpr QStringView Time = u"time";
inline constexpr QStringView Guid = u"guid";
inline constexpr QStringView Bytes = u"bytes";
inline constexpr QStringView List = u"list";
inline constexpr QStringView Pattern = u"pattern";
inline constexpr QStringView Sql = u"sql";
inline constexpr QStringView Csv = u"csv";
/// Pseudo-generators of the catalogue: leave the column to its default, or NULL.
inline constexpr QStringView Default = u"default";
inline constexpr QStringView Empty = u"empty";

/// The generator names of the planned roles that are not catalogue entries.
inline constexpr QStringView Identity = u"identity";
inline constexpr QStringView ForeignKey = u"foreign-key";
inline constexpr QStringView Server = u"server";

} // namespace vintrell::engine::GeneratorKeys
