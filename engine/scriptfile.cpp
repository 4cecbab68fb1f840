#include "engine/scriptfile.h"

#include "core/guid.h"
#include "engine/plentorexception.h"

#include <filesystem>
#include <system_error>

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vintrell::engine {

namespace {

bool syncToDisk(QFile &file)
{
#if defined(Q_OS_WIN)
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

std::filesystem::path nativePath(const QString &path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

ScriptFile::ScriptFile(QString fullPath)
    : m_path(std::move(fullPath)),
      m_temporary(m_path + QLatin1Char('.') + core::Guid::NewGuid().ToString(u"N") + QStringLiteral(".tmp")),
      m_file(m_temporary)
{
    // NewOnly: a file that happens to bear the name (or a link planted there) is never opened.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw PlentorException(CannotWrite(m_path));
}

ScriptFile::~ScriptFile()
{
    if (m_committed)
        return;
    if (m_file.isOpen())
        m_file.close();
    QFile::remove(m_temporary);
}

void ScriptFile::Commit()
{
    // Without the sync a power cut just after the move can leave an empty or partial file where
    // the old script was.
    const bool written = m_file.flush() && syncToDisk(m_file);
    m_file.close();
    if (!written || m_file.error() != QFileDevice::NoError)
        throw PlentorException(CannotWrite(m_path));
    // QFile::rename refuses to replace an existing file; the file system's rename replaces it in
    // one step.
    std::error_code error;
    std::filesystem::rename(nativePath(m_temporary), nativePath(m_path), error);
    if (error)
        throw PlentorException(CannotWrite(m_path));
    m_committed = true;
}

QString ScriptFile::CannotWrite(const QString &fullPath)
{
    return QStringLiteral("The fill script can not be written to ") + fullPath + u'.';
}

} // namespace vintrell::engine
