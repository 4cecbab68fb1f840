/*
 * Turns the password window's buttons into an answer or none, and speaks to the window only
 * through signals.
 */
#include "app/passwordviewmodel.h"

namespace vintrell::app {

PasswordViewModel::PasswordViewModel(QString server, QString user, QString reason, QObject *parent)
    : QObject(parent),
      m_heading(QStringLiteral("Password for ") + user + QStringLiteral(" on ") + server),
      m_reason(std::move(reason))
{
}

void PasswordViewModel::setRemember(bool remember)
{
    if (m_remember == remember)
        return;
    m_remember = remember;
    emit rememberChanged();
}

void PasswordViewModel::ok(const QString &password)
{
    if (password.isEmpty()) {
        emit focusPasswordBox();
        return;
    }
    // Stored before `done`, because the window closes on that signal and the answer is read
    // afterwards.
    m_answer = SqlPasswordAnswer{password, m_remember};
    emit clearPasswordBox();
    emit done();
}

void PasswordViewModel::cancel()
{
    // Drops any answer left by an earlier OK.
    m_answer.reset();
    emit clearPasswordBox();
    emit done();
}

} // namespace vintrell::app
