/*
 * Works out once per column what its type and collation name mean for its values, so that the
 * per-value code reads ready fields. The constructor takes the code page and the folding flags
 * from the collation name. `BoundsOf` takes ranges, scale and tick step from the type and fills
 * `m_bounds` through its member initialiser, which reads `m_type` and so needs that member
 * declared before it.
 */
#include "engine/values/columnform.h"

#include "core/textutil.h"
#include "core/timespan.h"
#include "engine/plan/fillplan.h"
#include "engine/values/fillvalues.h"
#include "sql/collations.h"

#include <algorithm>
#include <limits>

namespace vintrell::engine {

ColumnForm::ColumnForm(FillType type, const std::optional<QString> &collation) : m_type(std::move(type))
{
    // A missing collation and a blank one are treated alike. The view points into the caller's
    // string and is used only inside this constructor.
    const QStringView name = collation ? QStringView(*collation).trimmed() : QStringView();
    m_codePage = sql::CollationCodePage(name);
    // Unicode types are left out, as their length doesn't count code page bytes.
    m_countsBytes = m_type.Family() == FillFamily::Text && !m_type.IsUnicode()
                    && sql::IsMultiByteCodePage(m_codePage);
    // Returning here leaves the four folding flags at their header default of true.
    if (name.isEmpty())
        return;
    // The options are the name's "_"-separated parts: CI/CS, AI/AS, KS, WS, VSS, BIN, BIN2.
    bool accentSensitive = false, kanaSensitive = false, widthSensitive = false, binary = false;
    for (QStringView part : name.split(u'_')) {
        if (core::EqualsOrdinalIgnoreCase(part, u"AS"))
            accentSensitive = true;
        else if (core::EqualsOrdinalIgnoreCase(part, u"KS"))
            kanaSensitive = true;
        else if (core::EqualsOrdinalIgnoreCase(part, u"WS"))
            widthSensitive = true;
        else if (core::EqualsOrdinalIgnoreCase(part, u"BIN") || core::EqualsOrdinalIgnoreCase(part, u"BIN2"))
            binary = true;
    }
    // A missing option means the difference is ignored. Latin1_General_CI_AS names only AS, so
    // accents count while kana and width fold. A binary collation compares codes, so it turns all
    // the folding off.
    m_ignoresAccents = !binary && !accentSensitive;
    m_ignoresKana = !binary && !kanaSensitive;
    m_ignoresWidth = !binary && !widthSensitive;
    const bool turkic = name.startsWith(u"Turkish", Qt::CaseInsensitive) || name.startsWith(u"Azeri", Qt::CaseInsensitive);
    m_foldsDottedI = turkic && !binary;
}

ColumnForm::Bounds ColumnForm::BoundsOf(const FillType &type)
{
    Bounds bounds;
    bounds.kind = FillValues::FieldKind(type);
    // A decimal(38,30) column gets 28 here, the most a `core::Decimal` carries.
    bounds.scale = std::clamp(type.Scale(), 0, core::Decimal::MaxScale);
    const QString &name = type.Name();
    switch (type.Family()) {
    case FillFamily::Integer:
        // Latin-1 literals: their length is known when compiling, so no comparison measures one.
        if (name == QLatin1StringView("tinyint"))
            bounds.whole = std::pair<qint64, qint64>(0, 255);
        else if (name == QLatin1StringView("smallint"))
            bounds.whole = std::pair<qint64, qint64>(-32768, 32767);
        else if (name == QLatin1StringView("int"))
            bounds.whole = std::pair<qint64, qint64>(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
        else if (name == QLatin1StringView("bigint"))
            bounds.whole = std::pair<qint64, qint64>(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
        // Integer types need the decimal limits as well as the 64-bit pair. An integer type with
        // another name keeps `whole` empty and has only the decimal ones.
        [[fallthrough]];
    case FillFamily::Decimal:
        bounds.min = type.MinValue();
        bounds.max = type.MaxValue();
        break;
    case FillFamily::Date:
    case FillFamily::DateTime:
    case FillFamily::DateTimeOffset:
        bounds.minDate = type.MinDate();
        bounds.maxDate = type.MaxDate();
        break;
    default:
        break;
    }
    // Ticks per step of the type's scale (0..7 digits); the two legacy date-time types keep
    // minutes and (at most) milliseconds.
    bounds.step = 1;
    // Scale 7 leaves a step of 1 tick, scale 3 gives 10,000 ticks (a millisecond) and scale 0
    // gives 10,000,000 (a second).
    for (int i = std::clamp(type.Scale(), 0, 7); i < 7; ++i)
        bounds.step *= 10;
    // This must come after the loop, as it replaces the step the scale gave.
    if (type.Family() == FillFamily::DateTime || type.Family() == FillFamily::DateTimeOffset) {
        if (name == u"smalldatetime")
            bounds.step = core::TimeSpan::TicksPerMinute;
        else if (name == u"datetime")
            bounds.step = core::TimeSpan::TicksPerMillisecond;
    }
    return bounds;
}

ColumnForm ColumnForm::Of(const ColumnFill &column)
{
    return ColumnForm(column.Type(), column.Column().Collation());
}

} // namespace vintrell::engine
