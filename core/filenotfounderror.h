#pragma once

#include "core/error.h"

namespace vintrell::core {

/// A file that an operation was asked to read is not there, told apart from other failures so
/// that a caller can offer to pick another file. The message is a complete sentence.
class FileNotFoundError : public Error
{
public:
    FileNotFoundError(QString message, QString path) : Error(std::move(message)), m_path(std::move(path)) {}

    /// The full path that was looked for.
    const QString &path() const noexcept { return m_path; }
    QString typeName() const override { return QStringLiteral("FileNotFoundException"); }

private:
    QString m_path;
};

} // namespace vintrell::core
