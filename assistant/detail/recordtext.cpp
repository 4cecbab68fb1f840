/*
 * Builds a one-line text such as "Type { A = 1, B = True }" by chained calls. Each overload turns
 * its value into text and ends in the plain string one, the single place that writes separators.
 */
#include "assistant/detail/recordtext.h"

namespace vintrell::assistant::detail {

RecordText::RecordText(const char *typeName) : m_text(QString::fromLatin1(typeName) + QStringLiteral(" { ")) { }

RecordText &RecordText::add(const char *name, const QString &text)
{
    // The comma goes before every field but the first, so finish has no trailing one to remove.
    if (!m_first)
        m_text += QStringLiteral(", ");
    m_first = false;
    m_text += QString::fromLatin1(name) + QStringLiteral(" = ") + text;
    return *this;
}

RecordText &RecordText::add(const char *name, const std::optional<QString> &text)
{
    return add(name, text.value_or(QString()));
}

RecordText &RecordText::add(const char *name, bool flag)
{
    return add(name, flag ? QStringLiteral("True") : QStringLiteral("False"));
}

RecordText &RecordText::add(const char *name, qint32 number)
{
    return add(name, QString::number(number));
}

QString RecordText::finish() const
{
    return m_text + QStringLiteral(" }");
}

QString RecordText::listText(std::size_t count)
{
    return QStringLiteral("[%1 items]").arg(count);
}

} // namespace vintrell::assistant::detail
