#pragma once

// The file a fill script is written to: a new temporary file beside the target, moved over the
// target only once it is whole and on disk, so that neither a failure, a cancellation nor a
// power cut leaves a half-written script where the old one was.

#include <QtCore/QFile>
#include <QtCore/QString>

namespace vintrell::engine {

/// One script file being written. Used by one thread at a time; lives for one script.
class ScriptFile
{
public:
    /// Creates the temporary file (the full path, ".", a new GUID as 32 hex digits, ".tmp"); it
    /// never opens a file that exists already. Throws `PlentorException` (`CannotWrite`) when it
    /// cannot be created.
    explicit ScriptFile(QString fullPath);
    /// Removes the temporary file unless `Commit` moved it.
    ~ScriptFile();
    ScriptFile(const ScriptFile &) = delete;
    ScriptFile &operator=(const ScriptFile &) = delete;

    /// Where the script's bytes go until `Commit`.
    QIODevice *Device() { return &m_file; }
    const QString &TemporaryPath() const { return m_temporary; }

    /// Flushes and syncs the temporary file, closes it and moves it over the target, replacing
    /// an existing file. Throws `PlentorException` (`CannotWrite`) when any step fails; the
    /// temporary file is then removed by the destructor and the target is untouched.
    void Commit();

    /// "The fill script can not be written to " + the full path + ".".
    static QString CannotWrite(const QString &fullPath);

private:
    QString m_path;
    QString m_temporary;
    QFile m_file;
    bool m_committed = false;
};

} // namespace vintrell::engine
