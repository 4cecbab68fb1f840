/*
 * Turns the text of a SQL Server column type into a FillType and works out the limits of that
 * type. Parse cuts the text at the first opening parenthesis, lower-cases the base name, finds its
 * family in a fixed table and then reads the arguments that the family uses. The bounds and the Is
 * tests work later from the stored name, family, precision and scale. Names are compared exactly
 * there, so they depend on the lower case that Parse stores.
 */
#include "engine/plan/filltype.h"

#include "core/textutil.h"
#include "engine/plan/wholenumber.h"

#include <QtCore/QList>

#include <algorithm>
#include <vector>
#include <array>

namespace vintrell::engine {

namespace {

struct FamilyName
{
    QStringView name;
    FillFamily family;
};

// The 31 type names the engine knows, in the order of the families.
constexpr std::array<FamilyName, 31> FamilyNames = {{
    {u"tinyint", FillFamily::Integer},
    {u"smallint", FillFamily::Integer},
    {u"int", FillFamily::Integer},
    {u"bigint", FillFamily::Integer},
    {u"decimal", FillFamily::Decimal},
    {u"numeric", FillFamily::Decimal},
    {u"money", FillFamily::Decimal},
    {u"smallmoney", FillFamily::Decimal},
    {u"float", FillFamily::Float},
    {u"real", FillFamily::Float},
    {u"bit", FillFamily::Bit},
    {u"char", FillFamily::Text},
    {u"varchar", FillFamily::Text},
    {u"nchar", FillFamily::Text},
    {u"nvarchar", FillFamily::Text},
    {u"text", FillFamily::Text},
    {u"ntext", FillFamily::Text},
    {u"binary", FillFamily::Binary},
    {u"varbinary", FillFamily::Binary},
    {u"image", FillFamily::Binary},
    {u"date", FillFamily::Date},
    {u"datetime", FillFamily::DateTime},
    {u"datetime2", FillFamily::DateTime},
    {u"smalldatetime", FillFamily::DateTime},
    {u"datetimeoffset", FillFamily::DateTimeOffset},
    {u"time", FillFamily::Time},
    {u"uniqueidentifier", FillFamily::Guid},
    {u"xml", FillFamily::Xml},
    {u"sql_variant", FillFamily::Variant},
    {u"rowversion", FillFamily::RowVersion},
    {u"timestamp", FillFamily::RowVersion},
}};

// An argument read as a whole number, or `fallback` when it is missing or not one.
qint32 integerOr(const QList<QStringView> &arguments, qsizetype index, qint32 fallback)
{
    // decimal(10) has one argument, so a request for index 1 must stop here rather than read past
    // the list.
    if (index >= arguments.size())
        return fallback;
    return TryParseWhole(arguments[index]).value_or(fallback);
}

bool isNamed(QStringView name, std::initializer_list<QStringView> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

QString enumName(FillFamily family)
{
    switch (family) {
    case FillFamily::Integer: return QStringLiteral("Integer");
    case FillFamily::Decimal: return QStringLiteral("Decimal");
    case FillFamily::Float: return QStringLiteral("Float");
    case FillFamily::Bit: return QStringLiteral("Bit");
    case FillFamily::Text: return QStringLiteral("Text");
    case FillFamily::Binary: return QStringLiteral("Binary");
    case FillFamily::Date: return QStringLiteral("Date");
    case FillFamily::DateTime: return QStringLiteral("DateTime");
    case FillFamily::DateTimeOffset: return QStringLiteral("DateTimeOffset");
    case FillFamily::Time: return QStringLiteral("Time");
    case FillFamily::Guid: return QStringLiteral("Guid");
    case FillFamily::Xml: return QStringLiteral("Xml");
    case FillFamily::Variant: return QStringLiteral("Variant");
    case FillFamily::RowVersion: return QStringLiteral("RowVersion");
    case FillFamily::Unsupported: return QStringLiteral("Unsupported");
    }
    return QString::number(qint32(family));
}

FillFamily familyOf(QStringView name)
{
    for (const FamilyName &entry : FamilyNames) {
        if (core::EqualsOrdinalIgnoreCase(entry.name, name))
            return entry.family;
    }
    return FillFamily::Unsupported;
}

FillType FillType::Parse(QStringView text)
{
    // Everything before the first parenthesis is the name: "Decimal (10, 2)" gives "Decimal ",
    // which becomes "decimal" once trimmed and lower-cased. `base` and the arguments are views
    // into `text`; only the name is copied.
    const qsizetype open = text.indexOf(u'(');
    const QStringView base = open < 0 ? text : text.left(open);
    Fields fields;
    fields.Name = core::ToLowerInvariant(base.trimmed());
    fields.Family = familyOf(fields.Name);

    QList<QStringView> arguments;
    if (open >= 0) {
        QStringView rest = text.mid(open + 1);
        // Drops the closing parenthesis and any spaces around it, so "18, 2) " becomes "18, 2"
        // and, after the split and trim, "18" and "2".
        while (!rest.isEmpty() && (rest.back() == u')' || rest.back().isSpace()))
            rest.chop(1);
        arguments = rest.split(u',');
        for (QStringView &argument : arguments)
            argument = argument.trimmed();
    }

    // Refers into `fields`, so it must not be read after the move at the end.
    const QString &name = fields.Name;
    switch (fields.Family) {
    case FillFamily::Decimal:
        if (name == u"money") {
            fields.Precision = 19;
            fields.Scale = 4;
        } else if (name == u"smallmoney") {
            fields.Precision = 10;
            fields.Scale = 4;
        } else {
            // decimal(5) gives precision 5 and scale 0; a bare decimal gives 18 and 0. Nothing
            // here holds the values to 38, so DecimalMax has to cope with pairs outside its table.
            fields.Precision = integerOr(arguments, 0, 18);
            fields.Scale = integerOr(arguments, 1, 0);
        }
        break;
    case FillFamily::Text:
    case FillFamily::Binary: {
        const bool max = !arguments.isEmpty() && core::EqualsOrdinalIgnoreCase(arguments[0], u"max");
        // Length stays unset for max and for text, ntext and image, which declare no size.
        // Otherwise varchar(50) gives 50 and a bare varchar gives 1.
        if (!max && !isNamed(name, {u"text", u"ntext", u"image"}))
            fields.Length = integerOr(arguments, 0, 1);
        break;
    }
    default:
        // For these three the argument is the number of fractional second digits: time(3) gives
        // scale 3, a bare time gives 7. Other types that land here, such as date, keep scale 0.
        if (isNamed(name, {u"datetime2", u"time", u"datetimeoffset"}))
            fields.Scale = integerOr(arguments, 0, 7);
        break;
    }
    return FillType(std::move(fields));
}

core::Decimal FillType::Pow10(int count)
{
    // Clamped before the sign is turned, so `-count` below is at most 28 and can not overflow.
    count = std::clamp(count, -core::Decimal::MaxScale, core::Decimal::MaxScale);
    if (count < 0)
        return core::Decimal::FromParts(1, 0, 0, false, -count);
    // 10^28 fits the 96-bit mantissa; built whole, as multiplying by ten `count` times would.
    unsigned __int128 power = 1;
    for (int i = 0; i < count; ++i)
        power *= 10;
    return core::Decimal::FromParts(quint32(power), quint32(power >> 32), quint32(power >> 64), false, 0);
}

namespace {

core::Decimal decimalMaxOf(int precision, int scale)
{
    // decimal(5,2) has 3 whole digits and 2 decimals: 1000 − 0.01 = 999.99. For decimal(38,10) the
    // whole part is held to 27 digits, which leaves no room for decimals and gives 10^27 − 1. A
    // scale above the precision gives 0 whole digits, so the bound stays below 1.
    const int digits = std::clamp(precision - scale, 0, 27);
    const int fraction = std::max(0, std::min(27 - digits, scale));
    return FillType::Pow10(digits) - FillType::Pow10(-fraction);
}

// Every SQL Server precision and scale (0..38): the conversion clamps each decimal it makes.
constexpr int TypeDigits = 39;

} // namespace

core::Decimal FillType::DecimalMax(int precision, int scale)
{
    // Filled on the first call. The loops must keep p outside and s inside to match the lookup
    // below, where decimal(18,2) is entry 18 × 39 + 2 = 704.
    static const std::vector<core::Decimal> table = [] {
        std::vector<core::Decimal> made;
        made.reserve(TypeDigits * TypeDigits);
        for (int p = 0; p < TypeDigits; ++p)
            for (int s = 0; s < TypeDigits; ++s)
                made.push_back(decimalMaxOf(p, s));
        return made;
    }();
    // Both values are tested on their own, since a scale of 40 would otherwise land in the next
    // precision's row.
    if (precision >= 0 && precision < TypeDigits && scale >= 0 && scale < TypeDigits)
        return table[size_t(precision * TypeDigits + scale)];
    return decimalMaxOf(precision, scale);
}

bool FillType::IsUnicode() const
{
    // Goes by name, since the Text family holds varchar and nvarchar alike.
    return isNamed(Name(), {u"nchar", u"nvarchar", u"ntext"});
}

bool FillType::IsNumber() const
{
    return Family() == FillFamily::Integer || Family() == FillFamily::Decimal || Family() == FillFamily::Float;
}

bool FillType::IsDate() const
{
    return Family() == FillFamily::Date || Family() == FillFamily::DateTime || Family() == FillFamily::DateTimeOffset;
}

bool FillType::IsText() const
{
    return Family() == FillFamily::Text || Family() == FillFamily::Xml || Family() == FillFamily::Variant;
}

core::Decimal FillType::MinValue() const
{
    const QString &name = Name();
    if (name == QLatin1StringView("tinyint"))
        return core::Decimal(0);
    if (name == QLatin1StringView("smallint"))
        return core::Decimal(-32768);
    if (name == QLatin1StringView("int"))
        return core::Decimal(-2147483648LL);
    if (name == QLatin1StringView("bigint"))
        return core::Decimal(std::numeric_limits<long long>::min());
    if (name == QLatin1StringView("money"))
        return core::Decimal::Parse(u"-922337203685477.5808");
    if (name == QLatin1StringView("smallmoney"))
        return core::Decimal::Parse(u"-214748.3648");
    // The range of float goes far past the largest decimal, about 7.9 × 10^28, so its bounds are
    // set at 10^12 either side of zero.
    if (name == QLatin1StringView("real") || name == QLatin1StringView("float"))
        return -Pow10(12);
    // decimal and numeric end here. So do types that are not numbers: bit or varchar has precision
    // 0 and scale 0, which gives 10^0 − 10^0 = 0.
    return -DecimalMax(Precision(), Scale());
}

core::Decimal FillType::MaxValue() const
{
    const QString &name = Name();
    if (name == QLatin1StringView("tinyint"))
        return core::Decimal(255);
    if (name == QLatin1StringView("smallint"))
        return core::Decimal(32767);
    if (name == QLatin1StringView("int"))
        return core::Decimal(2147483647LL);
    if (name == QLatin1StringView("bigint"))
        return core::Decimal(std::numeric_limits<long long>::max());
    if (name == QLatin1StringView("money"))
        return core::Decimal::Parse(u"922337203685477.5807");
    if (name == QLatin1StringView("smallmoney"))
        return core::Decimal::Parse(u"214748.3647");
    if (name == QLatin1StringView("real") || name == QLatin1StringView("float"))
        return Pow10(12);
    return DecimalMax(Precision(), Scale());
}

core::DateTime FillType::MinDate() const
{
    // datetime starts in 1753 and smalldatetime in 1900, and an earlier date would not fit the
    // column. date, datetime2 and datetimeoffset start at year 1.
    if (Name() == u"datetime")
        return core::DateTime(1753, 1, 1);
    if (Name() == u"smalldatetime")
        return core::DateTime(1900, 1, 1);
    return core::DateTime(1, 1, 1);
}

core::DateTime FillType::MaxDate() const
{
    if (Name() == u"smalldatetime")
        return core::DateTime(2079, 6, 6);
    return core::DateTime(9999, 12, 31);
}

} // namespace vintrell::engine
