#pragma once

// What a column's collation name says about its 8-bit text: the code page that char, varchar and
// text values are stored in, and how many bytes a text takes in it.

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace vintrell::sql {

/// The code page of UTF-8 collations, and of every name this table does not know.
constexpr int CodePageUtf8 = 65001;

/// The Windows code page of char, varchar and text values in the named collation (ignoring
/// case): names ending "_UTF8" are 65001; SQL collations take the code page in their name
/// ("SQL_Latin1_General_CP1250_CI_AS" is 1250, "CP1" is 1252); Windows collations take the code
/// page of their designator ("Japanese_CI_AS" is 932). A Unicode-only designator, an unknown
/// name and an empty name count as UTF-8, whose byte counts are the largest, so a text cut to
/// them never grows too long for the column.
int CollationCodePage(QStringView collation);

/// Whether text in the code page may take more than one byte a character: UTF-8 and the
/// double-byte pages 932, 936, 949 and 950.
bool IsMultiByteCodePage(int codePage);

/// How many bytes the text takes in the code page, as the server stores it (a character the
/// code page cannot hold is one "?"). Counts UTF-8 without converting; other pages go through
/// the client's own encoder. Throws std::runtime_error for a code page this system cannot
/// convert.
qsizetype EncodedLength(QStringView text, int codePage);

/// The text as a char, varchar or text value of the code page holds it: each character the
/// code page cannot hold is one "?" (no "best fit" look-alike is chosen), the rest unchanged.
/// `unheld`, when given, receives how many characters were replaced. Throws std::runtime_error
/// for a code page this system cannot convert.
QString StoredText(QStringView text, int codePage, qsizetype *unheld = nullptr);

} // namespace vintrell::sql
