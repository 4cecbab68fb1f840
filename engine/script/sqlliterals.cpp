/*
 * Turns one fill value into the T-SQL text that spells it in a script. `Format` settles NULL
 * first, then lets the family pick the spelling; a value whose kind doesn't fit the family ends in
 * a `core::ArgumentError` from `as`. Text goes on to `Text`, which hands harmless content to
 * `Quote` in one piece and cuts the rest into quoted runs and character codes. Dates and times
 * become a CAST of a fixed pattern, so the server's date settings don't decide how they read. No
 * state is kept between calls.
 */
#include "engine/script/sqlliterals.h"

#include "core/error.h"
#include "core/textutil.h"
#include "engine/script/datatypes.h"

#include <vector>

namespace vintrell::engine {

namespace {

// Longest text a plain literal carries: beyond it a literal without a (max) cast would be cut to
// 4000 (or 8000) characters by the server.
constexpr qsizetype PlainLimit = 4000;

// `text` goes between the apostrophes as it is, without doubling, so hand it only text that holds
// none, such as the digits and date marks used here.
QString cast(const QString &text, QStringView sqlType)
{
    return QStringLiteral("CAST('") + text + QStringLiteral("' AS ") + sqlType.toString() + u')';
}

// The reference points into `value`, so it must not outlive it.
template <typename T>
const T &as(const FillValue &value, FillFamily family)
{
    if (const T *held = std::get_if<T>(&value))
        return *held;
    throw core::ArgumentError(QStringLiteral("value"), QStringLiteral("A value of kind %1 can not be written as family %2.")
                               .arg(int(value.index()))
                               .arg(int(family)));
}

qint64 integer(const FillValue &value)
{
    // The narrower kinds widen to 64 bits without loss. The default branch only serves to throw,
    // since Int64 was taken above.
    switch (kindOf(value)) {
    case ValueKind::Byte: return std::get<quint8>(value);
    case ValueKind::Int16: return std::get<qint16>(value);
    case ValueKind::Int32: return std::get<qint32>(value);
    case ValueKind::Int64: return std::get<qint64>(value);
    default: return as<qint64>(value, FillFamily::Integer);
    }
}

double floating(const FillValue &value)
{
    // A float widens exactly, so the script shows the double it becomes: 0.1f is written as
    // 0.10000000149011612E0.
    if (const float *single = std::get_if<float>(&value))
        return double(*single);
    return as<double>(value, FillFamily::Float);
}

} // namespace

QString SqlLiterals::Format(const FillValue &value, FillFamily family, QStringView type)
{
    if (isNull(value))
        return QStringLiteral("NULL");
    switch (family) {
    case FillFamily::Integer: return QString::number(integer(value));
    case FillFamily::Decimal: return as<core::Decimal>(value, family).ToString();
    case FillFamily::Float: return Float(floating(value));
    case FillFamily::Bit: return as<bool>(value, family) ? QStringLiteral("1") : QStringLiteral("0");
    // Text outside ASCII gets the N prefix even for a varchar column. Without it the server would
    // first squeeze the literal into the database's code page and could lose characters the
    // column's own collation can hold.
    case FillFamily::Text: {
        const QString &text = as<QString>(value, family);
        return Text(text, DataTypes::IsUnicodeName(DataTypes::Name(type)) || !Ascii(text));
    }
    case FillFamily::Binary: return Bytes(as<QByteArray>(value, family));
    case FillFamily::Date: return cast(as<core::DateTime>(value, family).ToString(u"yyyy-MM-dd"), u"date");
    case FillFamily::DateTime: return DateTimeLiteral(as<core::DateTime>(value, family), type);
    case FillFamily::DateTimeOffset:
        return cast(as<core::DateTimeOffset>(value, family).ToString(u"yyyy-MM-ddTHH:mm:ss.fffffffzzz"),
                    u"datetimeoffset(7)");
    case FillFamily::Time:
        return cast(as<core::TimeSpan>(value, family).ToString(u"hh\\:mm\\:ss\\.fffffff"), u"time(7)");
    case FillFamily::Guid: return u'\'' + as<core::Guid>(value, family).ToString() + u'\'';
    case FillFamily::Xml: return Text(as<QString>(value, family), true);
    default: break;
    }
    throw core::ArgumentError(QStringLiteral("family"), QStringLiteral("Family %1 has no literal.").arg(int(family)));
}

QString SqlLiterals::DateTimeLiteral(const core::DateTime &value, QStringView type)
{
    // The fraction digits follow the type: casting a text with seven of them to datetime fails on
    // the server, which takes at most three there.
    const QString name = DataTypes::Name(type);
    if (name == u"datetime")
        return cast(value.ToString(u"yyyy-MM-ddTHH:mm:ss.fff"), u"datetime");
    if (name == u"smalldatetime")
        return cast(value.ToString(u"yyyy-MM-ddTHH:mm:ss"), u"smalldatetime");
    return cast(value.ToString(u"yyyy-MM-ddTHH:mm:ss.fffffff"), u"datetime2(7)");
}

QString SqlLiterals::Float(double value)
{
    // T-SQL reads 1.5 as a decimal and 1.5E0 as a float, so the exponent is what keeps the literal
    // a float.
    QString text = core::DoubleToRoundTrip(value);
    if (!text.contains(u'E', Qt::CaseInsensitive))
        text += QStringLiteral("E0");
    return text;
}

QString SqlLiterals::Bytes(const QByteArray &value)
{
    // An empty array gives "0x", the T-SQL spelling of an empty binary value.
    return QStringLiteral("0x") + QString::fromLatin1(value.toHex().toUpper());
}

QString SqlLiterals::Quote(QStringView text, bool unicode)
{
    QString out;
    // Room for the N and the two outer apostrophes; doubled apostrophes may still make it grow.
    out.reserve(text.size() + 3);
    if (unicode)
        out += u'N';
    out += u'\'';
    for (const QChar unit : text) {
        if (unit == u'\'')
            out += u'\'';
        out += unit;
    }
    out += u'\'';
    return out;
}

bool SqlLiterals::Ascii(QStringView text)
{
    for (const QChar unit : text)
        if (unit.unicode() > 0x7F)
            return false;
    return true;
}

QString SqlLiterals::Text(QStringView text, bool unicode)
{
    // The size is counted in UTF-16 units, the same units the later cuts use.
    bool plain = text.size() <= PlainLimit && !text.contains(u"$(");
    for (qsizetype i = 0; plain && i < text.size(); ++i)
        plain = !IsControl(text[i].unicode());
    if (plain)
        return Quote(text, unicode);

    // Cut into quoted runs and character codes; a quoted run never holds a control character,
    // and a "$" ending one run never meets the "(" that starts the next.
    std::vector<QString> parts;
    // `start` is the first unit not yet in a part. `flush` closes the run from there up to `end`
    // and adds nothing for an empty run.
    qsizetype start = 0;
    const auto flush = [&](qsizetype end) {
        if (end > start)
            parts.push_back(Quote(text.mid(start, end - start), unicode));
        start = end;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // "a$(b" is cut before the parenthesis into 'a$' and '(b'. Asking for `i > start` also
        // keeps `text[i - 1]` from reading before the text.
        if (unit == u'(' && i > start && text[i - 1] == u'$') {
            flush(i);
        } else if (IsControl(unit)) {
            // "a", a line feed and "b" become 'a', CHAR(10) and 'b'; `start` then skips the
            // control unit, as its code already stands for it. Through `Format` a text without the
            // N prefix is ASCII, so CHAR gets no code above 127.
            flush(i);
            parts.push_back((unicode ? QStringLiteral("NCHAR(") : QStringLiteral("CHAR(")) + QString::number(unit) + u')');
            start = i + 1;
        }
    }
    flush(text.size());

    // There is a first part, because a text that isn't plain can't be empty. Casting it is enough:
    // "+" works from the left, so each further part joins a (max) value and the sum isn't cut.
    QString out = QStringLiteral("CAST(") + parts.front() + QStringLiteral(" AS ") +
                  (unicode ? QStringLiteral("nvarchar") : QStringLiteral("varchar")) + QStringLiteral("(max))");
    for (std::size_t i = 1; i < parts.size(); ++i)
        out += QStringLiteral(" + ") + parts[i];
    return out;
}

} // namespace vintrell::engine
