#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace vintrell::fakedata::detail {

/// value in decimal with leading zeros to width digits (a negative value keeps its sign first).
inline QString Padded(std::int64_t value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

/// Each element (0..9) as its digit character.
inline QString DigitText(const std::vector<int> &digits)
{
    QString text;
    text.reserve(static_cast<qsizetype>(digits.size()));
    for (const int d : digits)
        text += QChar(u'0' + d);
    return text;
}

/// The digits of text, which holds only digits.
inline std::vector<int> DigitsOf(const QString &text)
{
    std::vector<int> digits;
    digits.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text)
        digits.push_back(c.digitValue());
    return digits;
}

/// Date parts as two digits each, as a national number writes them.
inline QString TwoDigits(int value)
{
    return Padded(value, 2);
}

} // namespace vintrell::fakedata::detail
