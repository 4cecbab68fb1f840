#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vintrell::app {

/// One entry of a column's list of generators: a catalogue entry, or the automatic entry (no
/// key), whose label names the generator the plan chose.
class GeneratorChoiceViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QString key READ keyText CONSTANT)
    Q_PROPERTY(bool isAutomatic READ isAutomatic CONSTANT)
    Q_PROPERTY(QString group READ group CONSTANT)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)

public:
    /// The automatic entry: no key, an empty group, the label "Automatic".
    explicit GeneratorChoiceViewModel(QObject *parent = nullptr);
    GeneratorChoiceViewModel(QString key, QString label, QString group, QObject *parent = nullptr);

    /// The generator key; nothing for the automatic entry.
    const std::optional<QString> &key() const { return m_key; }
    /// The key, or the empty text for the automatic entry.
    QString keyText() const { return m_key.value_or(QString()); }
    bool isAutomatic() const { return !m_key.has_value(); }
    const QString &group() const { return m_group; }
    const QString &label() const { return m_label; }
    void setLabel(const QString &label);

signals:
    void labelChanged();

private:
    std::optional<QString> m_key;
    QString m_group;
    QString m_label;
};

} // namespace vintrell::app
