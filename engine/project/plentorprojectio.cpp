// Loading and saving project files; the text itself is read and written in plentorproject.cpp.
#include "engine/project/plentorproject.h"

#include "core/filenotfounderror.h"
#include "core/storefile.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace vintrell::engine {

namespace {

/// Absolute against the current folder and normalised lexically ("a/../b" is "b").
QString absolutePath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QCoro::Task<PlentorProject> PlentorProject::LoadAsync(QString path, core::CancellationToken cancel)
{
    cancel.throwIfCancellationRequested();
    const QString full = absolutePath(path);
    const QString notFound = QStringLiteral("Project file not found: ") + full;
    // A folder of that name is no project file either.
    if (!QFileInfo(full).isFile())
        throw core::FileNotFoundError(notFound, full);
    const std::optional<QByteArray> bytes = core::StoreFile::Read(full);
    if (!bytes)
        throw core::FileNotFoundError(notFound, full);
    cancel.throwIfCancellationRequested();
    // Bytes that are not UTF-8 become U+FFFD and are then judged like any other text.
    co_return Parse(QString::fromUtf8(*bytes), full);
}

QCoro::Task<QString> PlentorProject::SaveAsync(QString path, sql::SqlTarget target, FillOptions options,
                                               core::CancellationToken cancel)
{
    cancel.throwIfCancellationRequested();
    const QString full = absolutePath(path);
    const QString text = ToJson(full, target, options);
    // Settings that would not load again are refused before anything is written.
    Parse(text, full);
    cancel.throwIfCancellationRequested();
    // Written whole through a temporary file: a failed save leaves the old file as it was.
    core::StoreFile::Write(full, text);
    co_return full;
}

} // namespace vintrell::engine
