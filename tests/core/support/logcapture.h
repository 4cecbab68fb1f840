#pragma once

#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

namespace vintrell::testing {

/// Turns the diagnostics log on into a temporary folder for its lifetime, and off at the end.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    /// The entries written since the start, without their time stamps ("[Area] text"),
    /// continuation lines joined to their entry with "\n".
    QStringList Entries() const;
    /// The entries of one area, without the "[Area] " prefix.
    QStringList Entries(const QString &area) const;

private:
    QTemporaryDir m_folder;
    QString m_path;
};

} // namespace vintrell::testing
