#pragma once

#include "app/sqlpasswordanswer.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vintrell::app {

/// The password window's texts and its OK and Cancel decisions. The window forwards its buttons
/// here and does what the signals say; the typed text is handed over only on OK and is kept only
/// in the answer.
class PasswordViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString reason READ reason CONSTANT)
    Q_PROPERTY(bool reasonShown READ reasonShown CONSTANT)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY rememberChanged)

public:
    /// `reason` may be null or blank: the window then shows none.
    PasswordViewModel(QString server, QString user, QString reason, QObject *parent = nullptr);

    /// "Password for " + user + " on " + server.
    QString heading() const { return m_heading; }
    QString reason() const { return m_reason; }
    /// Whether the reason has anything besides white space.
    bool reasonShown() const { return !m_reason.trimmed().isEmpty(); }
    bool remember() const { return m_remember; }
    void setRemember(bool remember);

    /// The answer the window closed with, or none while open and after Cancel or a close.
    const std::optional<SqlPasswordAnswer> &answer() const { return m_answer; }

    /// OK with the box's text: an empty text asks for the focus back in the box and leaves the
    /// window open; any other text (spaces too, as typed) becomes the answer, and the box is
    /// cleared before the window closes.
    Q_INVOKABLE void ok(const QString &password);
    /// Cancel: the box is cleared and the window closes without an answer.
    Q_INVOKABLE void cancel();

signals:
    void rememberChanged();
    /// The window puts the focus in the password box.
    void focusPasswordBox();
    /// The window empties the password box.
    void clearPasswordBox();
    /// The window closes; `answer` holds what it closed with.
    void done();

private:
    QString m_heading;
    QString m_reason;
    bool m_remember = false;
    std::optional<SqlPasswordAnswer> m_answer;
};

} // namespace vintrell::app
