#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

namespace vintrell::app {

/// One data language the fill editor offers: the code handed to the fill engine and the text
/// shown for it.
class LocaleChoice
{
public:
    LocaleChoice(QString key, QString label) : m_key(std::move(key)), m_label(std::move(label)) { }

    const QString &Key() const { return m_key; }
    const QString &Label() const { return m_label; }

    /// The 18 languages of the editor's list, in the order shown.
    static const QList<LocaleChoice> &All();

    bool operator==(const LocaleChoice &other) const = default;

private:
    QString m_key;
    QString m_label;
};

} // namespace vintrell::app
