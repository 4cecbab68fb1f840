#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace vintrell::tds {

/// The code page of UTF-8 collations.
constexpr int CodePageUtf8 = 65001;

/// Encodes text into a Windows code page (1250..1258, 874, 437, 850, the double-byte 932, 936,
/// 949 and 950, or 65001 for UTF-8). A character the code page cannot hold becomes one "?", as
/// SQL Server stores it when it converts Unicode text to such a column; no "best fit" look-alike
/// is chosen, so the result is the same on every platform. A broken surrogate counts as such a
/// character. `replaced`, when given, receives how many characters were replaced.
/// Throws `std::runtime_error` when this system cannot convert the code page at all.
QByteArray encodeCodePage(const QString &text, int codePage, int *replaced = nullptr);

/// Decodes 8-bit text of a code page; a byte sequence the code page does not define becomes
/// U+FFFD. Throws `MalformedData` when this system cannot convert the code page at all.
QString decodeCodePage(const QByteArray &bytes, int codePage);

/// Whether this system can convert text of the code page.
bool codePageSupported(int codePage);

} // namespace vintrell::tds
