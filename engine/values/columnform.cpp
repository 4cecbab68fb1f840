#include "engine/values/columnform.h"

#include "core/textutil.h"
#include "engine/plan/fillplan.h"
#include "sql/collations.h"

namespace vintrell::engine {

ColumnForm::ColumnForm(FillType type, const std::optional<QString> &collation) : m_type(std::move(type))
{
    const QStringView name = collation ? QStringView(*collation).trimmed() : QStringView();
    m_codePage = sql::CollationCodePage(name);
    m_countsBytes = m_type.Family() == FillFamily::Text && !m_type.IsUnicode()
                    && sql::IsMultiByteCodePage(m_codePage);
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
    m_ignoresAccents = !binary && !accentSensitive;
    m_ignoresKana = !binary && !kanaSensitive;
    m_ignoresWidth = !binary && !widthSensitive;
    const bool turkic = name.startsWith(u"Turkish", Qt::CaseInsensitive) || name.startsWith(u"Azeri", Qt::CaseInsensitive);
    m_foldsDottedI = turkic && !binary;
}

ColumnForm ColumnForm::Of(const ColumnFill &column)
{
    return ColumnForm(column.Type(), column.Column().Collation());
}

} // namespace vintrell::engine
