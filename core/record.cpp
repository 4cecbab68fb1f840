/*
 * Grows one string from the opening type name through each added field to the closing brace, with
 * begin placing the separators.
 */
#include "core/record.h"

namespace vintrell::core {

RecordText::RecordText(const char *typeName) : m_text(QString::fromLatin1(typeName) + QStringLiteral(" { ")) { }

void RecordText::begin(const char *name)
{
    if (!m_first)
        m_text += QStringLiteral(", ");
    m_first = false;
    m_text += QString::fromLatin1(name) + QStringLiteral(" = ");
}

QString RecordText::finish()
{
    // This changes the stored text, so a second call would add another brace.
    m_text += QStringLiteral(" }");
    return m_text;
}

QString RecordText::listText(size_t count)
{
    return QStringLiteral("[%1 items]").arg(count);
}

} // namespace vintrell::core
