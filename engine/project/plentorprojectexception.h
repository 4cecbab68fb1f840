#pragma once

#include "core/error.h"

#include <optional>

namespace vintrell::engine {

/// A project file that cannot be read, or settings that cannot be saved as one. The message is
/// the file's full path, the line and column when known, then the problem:
/// "/home/u/fill.plentor.json line 3, column 9: not valid project JSON at $.seed."
/// Not a `PlentorException`: it comes from a file, not from a fill.
class PlentorProjectException : public core::Error
{
public:
    /// `inner` is the JSON reader's failure, when there was one.
    PlentorProjectException(QString path, QString problem, std::optional<qint32> line = std::nullopt,
                            std::optional<qint32> column = std::nullopt, std::exception_ptr inner = nullptr);

    /// The sentence that says what is wrong, without file, line or column.
    const QString &Problem() const noexcept { return m_problem; }
    /// Line of the problem, from 1.
    std::optional<qint32> Line() const noexcept { return m_line; }
    /// Column of the problem, from 1, in UTF-8 bytes of its line.
    std::optional<qint32> Column() const noexcept { return m_column; }
    QString typeName() const override { return QStringLiteral("PlentorProjectException"); }

private:
    QString m_problem;
    std::optional<qint32> m_line;
    std::optional<qint32> m_column;
};

} // namespace vintrell::engine
