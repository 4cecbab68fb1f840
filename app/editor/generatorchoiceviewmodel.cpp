#include "app/editor/generatorchoiceviewmodel.h"

namespace vintrell::app {

GeneratorChoiceViewModel::GeneratorChoiceViewModel(QObject *parent)
    : QObject(parent), m_group(QStringLiteral("")), m_label(QStringLiteral("Automatic"))
{
}

GeneratorChoiceViewModel::GeneratorChoiceViewModel(QString key, QString label, QString group, QObject *parent)
    : QObject(parent), m_key(std::move(key)), m_group(std::move(group)), m_label(std::move(label))
{
}

void GeneratorChoiceViewModel::setLabel(const QString &label)
{
    // Texts compare by ordinal value; a null and an empty text are the same text here.
    if (m_label == label)
        return;
    m_label = label;
    emit labelChanged();
}

} // namespace vintrell::app
