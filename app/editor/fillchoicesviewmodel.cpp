/*
 * Carries the two choices of the question before a fill, with setters that signal only a real
 * change, so views bound both ways settle instead of echoing each other.
 */
#include "app/editor/fillchoicesviewmodel.h"

namespace vintrell::app {

FillChoicesViewModel::FillChoicesViewModel(QString title, QString detail, bool canBackUp, QObject *parent)
    : QObject(parent), m_title(std::move(title)), m_detail(std::move(detail)), m_canBackUp(canBackUp)
{
}

// Rests on m_canBackUp alone, which is set at construction and not changed afterwards, so the
// property can be CONSTANT.
QString FillChoicesViewModel::backUpNote() const
{
    return m_canBackUp ? QStringLiteral("A copy-only backup, in the server's default backup folder, so your own backups "
                                        "are not affected. If it fails, nothing is filled.")
                       : QStringLiteral("Azure SQL keeps its own point-in-time backups, so Vintrell does not back it up.");
}

void FillChoicesViewModel::setBackUp(bool backUp)
{
    // A server that can take no backup never gets the choice, whatever the saved default says.
    if (m_backUp == backUp || (backUp && !m_canBackUp))
        return;
    // Stored before the signal goes out, so a slot that reads backUp back gets the new value.
    m_backUp = backUp;
    emit backUpChanged();
}

void FillChoicesViewModel::setReadAfter(bool readAfter)
{
    if (m_readAfter == readAfter)
        return;
    m_readAfter = readAfter;
    emit readAfterChanged();
}

} // namespace vintrell::app
