#include "app/editor/typedvalue.h"

#include "core/error.h"

#include <QtCore/QDate>
#include <QtCore/QString>

namespace vintrell::app {

namespace {

// The white space a number may have around it: blank, tab, line feed, vertical tab, form feed
// and carriage return, as the number formats of the system allow.
bool isBlank(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads one sign at `at`: the locale's own, or the ASCII one, which every keyboard types even
// where the locale writes its minus as U+2212.
bool readSign(QStringView text, qsizetype &at, const QLocale &locale, bool &negative)
{
    const QStringView rest = text.mid(at);
    const QString minus = locale.negativeSign();
    const QString plus = locale.positiveSign();
    if (!minus.isEmpty() && rest.startsWith(minus)) {
        at += minus.size();
        negative = true;
        return true;
    }
    if (!plus.isEmpty() && rest.startsWith(plus)) {
        at += plus.size();
        return true;
    }
    if (rest.startsWith(u'-')) {
        ++at;
        negative = true;
        return true;
    }
    if (rest.startsWith(u'+')) {
        ++at;
        return true;
    }
    return false;
}

// Whether a group separator starts at `at`. Locales that group with a no-break space also take a
// plain blank, which is what a person types.
qsizetype groupLength(QStringView text, qsizetype at, const QString &group)
{
    if (group.isEmpty())
        return 0;
    if (text.mid(at).startsWith(group))
        return group.size();
    const bool spaceGroup = group == QStringView(u"\u00A0") || group == QStringView(u"\u202F");
    return spaceGroup && text[at] == u' ' ? 1 : 0;
}

} // namespace

std::optional<core::Decimal> TypedValue::ReadNumber(QStringView text, const QLocale &locale)
{
    const QString point = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    qsizetype at = 0;
    const qsizetype end = text.size();
    while (at < end && isBlank(text[at]))
        ++at;
    bool negative = false;
    const bool leadingSign = readSign(text, at, locale, negative);

    QString whole, fraction;
    bool sawPoint = false;
    while (at < end) {
        const QChar c = text[at];
        if (isDigit(c)) {
            (sawPoint ? fraction : whole) += c;
            ++at;
        } else if (!sawPoint && !point.isEmpty() && text.mid(at).startsWith(point)) {
            sawPoint = true;
            at += point.size();
        } else if (!sawPoint && !whole.isEmpty()) {
            const qsizetype length = groupLength(text, at, group);
            if (length == 0)
                break;
            at += length;
        } else {
            break;
        }
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;

    while (at < end && isBlank(text[at]))
        ++at;
    if (!leadingSign && at < end && readSign(text, at, locale, negative)) {
        while (at < end && isBlank(text[at]))
            ++at;
    }
    if (at != end)
        return std::nullopt;

    QString invariant;
    if (negative)
        invariant += u'-';
    invariant += whole.isEmpty() ? QStringLiteral("0") : whole;
    if (!fraction.isEmpty())
        invariant += u'.' + fraction;
    // Only digits, a sign and a point reach the decimal reader, so it never sees an exponent;
    // it refuses a number beyond the decimal range.
    return core::Decimal::TryParse(invariant);
}

std::optional<core::DateTime> TypedValue::ReadDate(QStringView text)
{
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const auto number = [&](qsizetype from, qsizetype count) -> int {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            if (!isDigit(text[i]))
                return -1;
            value = value * 10 + (text[i].unicode() - u'0');
        }
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    if (year < 1 || month < 0 || day < 0 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return core::DateTime(year, month, day);
}

QVariant TypedValue::ToVariant(const std::optional<core::Decimal> &value)
{
    return value ? QVariant(value->ToDouble()) : QVariant();
}

std::optional<std::optional<core::Decimal>> TypedValue::FromVariant(const QVariant &value)
{
    using Box = std::optional<core::Decimal>;
    if (!value.isValid() || value.isNull())
        return Box();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return Box();
        if (const Box number = ReadNumber(text, QLocale()))
            return number;
        if (const Box number = ReadNumber(text, QLocale::c()))
            return number;
        return std::nullopt;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    try {
        return Box(core::Decimal::FromDouble(number));
    } catch (const core::Error &) {
        return std::nullopt;
    }
}

} // namespace vintrell::app
