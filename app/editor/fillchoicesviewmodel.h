#pragma once

#include "app/savedfill.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace vintrell::app {

/// The question before a fill, with its two choices (a copy-only backup first, reading the
/// database again after) and the answer. The fill editor makes one per attempt, the fill window
/// shows it, and the editor reads the answer once the window has closed.
class FillChoicesViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString detail READ detail CONSTANT)
    Q_PROPERTY(bool canBackUp READ canBackUp CONSTANT)
    Q_PROPERTY(QString backUpNote READ backUpNote CONSTANT)
    Q_PROPERTY(bool accepted READ accepted WRITE setAccepted)
    Q_PROPERTY(bool backUp READ backUp WRITE setBackUp NOTIFY backUpChanged)
    Q_PROPERTY(bool readAfter READ readAfter WRITE setReadAfter NOTIFY readAfterChanged)

public:
    FillChoicesViewModel(QString title, QString detail, bool canBackUp, QObject *parent = nullptr);

    const QString &title() const { return m_title; }
    const QString &detail() const { return m_detail; }
    /// Whether the server can take the copy-only backup (never on Azure SQL).
    bool canBackUp() const { return m_canBackUp; }
    QString backUpNote() const;
    /// The user chose Fill. Every other way of closing the window leaves it false.
    bool accepted() const { return m_accepted; }
    void setAccepted(bool accepted) { m_accepted = accepted; }
    bool backUp() const { return m_backUp; }
    /// Turning it on does nothing when the server can take no backup.
    void setBackUp(bool backUp);
    bool readAfter() const { return m_readAfter; }
    void setReadAfter(bool readAfter);
    /// The choices as the fill-dialog defaults, a new record at each call.
    FillDefaults Defaults() const { return FillDefaults{m_backUp, m_readAfter}; }

signals:
    void backUpChanged();
    void readAfterChanged();

private:
    QString m_title;
    QString m_detail;
    bool m_canBackUp;
    bool m_accepted = false;
    bool m_backUp = false;
    bool m_readAfter = false;
};

} // namespace vintrell::app
