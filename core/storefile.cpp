#include "core/storefile.h"

#include "core/privatefiles.h"

#include "core/guid.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vintrell::core {

namespace {

// The most numbered damaged copies kept beside one file; past it the copy is refused rather than
// letting a file that is damaged again and again fill the folder.
constexpr int kMaxDamagedCopies = 100;

QString reasonOf(int error)
{
    // std::generic_category is thread-safe, unlike strerror.
    return QString::fromStdString(std::generic_category().message(error));
}

StoreFileError::Kind kindOf(int error)
{
    return error == EACCES || error == EPERM || error == EROFS ? StoreFileError::Kind::AccessDenied
                                                               : StoreFileError::Kind::Io;
}

[[noreturn]] void fail(int error, const QString &path, const QString &what)
{
    throw StoreFileError(kindOf(error), path,
                         QStringLiteral("The file %1 could not be %2: %3.").arg(path, what, reasonOf(error)));
}

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// Writes all of `bytes` to `fd`; the errno of the failure, or 0.
int writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += n;
    }
    return 0;
}

// Makes the rename itself durable. A failure here is not reported: the new file is already in
// place, and calling the save failed would leave the caller believing the old content is there.
void syncFolder(const QString &folder)
{
    const int fd = ::open(nativePath(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The file a path finally names: symbolic links followed, a relative link target read against
// the link's folder, a dangling link naming the file it points to (which the write then creates).
// Writing there keeps the link a link instead of replacing it with a plain file.
QString finalTarget(const QString &path)
{
    QString current = path;
    // The system's own limit on the links followed while resolving one path.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(nativePath(current).constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(nativePath(current).toStdString(), error);
        if (error)
            fail(error.value(), path, QStringLiteral("written"));
        const QString text = QFile::decodeName(QByteArray::fromStdString(target.string()));
        current = QFileInfo(text).isAbsolute() ? text : QFileInfo(current).path() + QLatin1Char('/') + text;
    }
    fail(ELOOP, path, QStringLiteral("written"));
}

} // namespace

StoreFileError::StoreFileError(Kind kind, QString path, QString message)
    : Error(std::move(message)), m_kind(kind), m_path(std::move(path))
{
}

void StoreFile::Write(const QString &path, const QString &text)
{
    Write(path, text.toUtf8());
}

void StoreFile::Write(const QString &path, const QByteArray &bytes)
{
    write(path, bytes, false);
}

void StoreFile::WritePrivate(const QString &path, const QByteArray &bytes)
{
    write(path, bytes, true);
}

void StoreFile::write(const QString &path, const QByteArray &bytes, bool ownerOnly)
{
    const QString target = finalTarget(path);
    const QString folder = QFileInfo(target).path();
    if (ownerOnly && !folder.isEmpty() && !MakePrivateFolders(folder))
        throw StoreFileError(StoreFileError::Kind::Io, path,
                             QStringLiteral("The folder of the file %1 could not be created.").arg(path));
    if (!folder.isEmpty()) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(nativePath(folder).toStdString()), error);
        if (error)
            throw StoreFileError(kindOf(error.value()), path,
                                 QStringLiteral("The folder of the file %1 could not be created: %2.")
                                     .arg(path, reasonOf(error.value())));
    }
    const QString temporary = target + QLatin1Char('.') + Guid::NewGuid().ToString(u"N") + QStringLiteral(".tmp");
    const QByteArray nativeTemporary = nativePath(temporary);

    const int fd = ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          ownerOnly ? 0600 : 0666);
    if (fd < 0)
        fail(errno, path, QStringLiteral("written"));
    int error = 0;
    // An existing file keeps its permissions; a new one gets the usual mode (0666 less the umask).
    // A private file is the user's alone either way.
    struct stat existing {};
    if (ownerOnly) {
        if (::fchmod(fd, 0600) != 0)
            error = errno;
    } else if (::stat(nativePath(target).constData(), &existing) == 0 && S_ISREG(existing.st_mode)
               && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        error = errno;
    }
    if (error == 0)
        error = writeAll(fd, bytes);
    // Without the sync a power cut after the rename can leave an empty or partial file under
    // the target's name.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(nativeTemporary.constData(), nativePath(target).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(nativeTemporary.constData());
        fail(error, path, QStringLiteral("written"));
    }
    syncFolder(folder);
}

std::optional<QByteArray> StoreFile::Read(const QString &path)
{
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        fail(errno, path, QStringLiteral("read"));
    }
    QByteArray content;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            fail(error, path, QStringLiteral("read"));
        }
        if (n == 0)
            break;
        content.append(buffer, n);
    }
    ::close(fd);
    return content;
}

QString StoreFile::DamagedName(const QString &path, int number)
{
    return number <= 1 ? path + QStringLiteral(".damaged") : path + QStringLiteral(".damaged.%1").arg(number);
}

std::optional<QString> StoreFile::KeepDamaged(const QString &path)
{
    try {
        const std::optional<QByteArray> content = Read(path);
        if (!content)
            return std::nullopt;
        for (int number = 1; number <= kMaxDamagedCopies; ++number) {
            const QString copy = DamagedName(path, number);
            const std::optional<QByteArray> kept = Read(copy);
            if (kept && *kept == *content)
                return copy;
            if (!kept) {
                Write(copy, *content);
                return copy;
            }
        }
    } catch (const StoreFileError &) {
        // The caller goes on with its defaults; a guard tries the copy again before a save.
    }
    return std::nullopt;
}

void DamagedFileGuard::LoadedDamaged(const QString &path)
{
    m_pending = !StoreFile::KeepDamaged(path).has_value();
}

void DamagedFileGuard::BeforeReplace(const QString &path)
{
    if (!m_pending)
        return;
    if (!QFileInfo::exists(path) || StoreFile::KeepDamaged(path)) {
        m_pending = false;
        return;
    }
    int number = 1;
    while (number < kMaxDamagedCopies && QFileInfo::exists(StoreFile::DamagedName(path, number)))
        ++number;
    throw StoreFileError(StoreFileError::Kind::Io, path,
                         QStringLiteral("The damaged file %1 could not be copied to %2, so it was not replaced.")
                             .arg(path, StoreFile::DamagedName(path, number)));
}

} // namespace vintrell::core
