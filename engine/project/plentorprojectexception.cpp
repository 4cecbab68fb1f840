#include "engine/project/plentorprojectexception.h"

namespace vintrell::engine {

namespace {

QString messageFor(const QString &path, const QString &problem, std::optional<qint32> line, std::optional<qint32> column)
{
    if (!line)
        return path + QStringLiteral(": ") + problem;
    // Joined piece by piece: a path may hold "%1" and must not be read as a placeholder.
    return path + QStringLiteral(" line ") + QString::number(*line) + QStringLiteral(", column ")
        + QString::number(column.value_or(0)) + QStringLiteral(": ") + problem;
}

} // namespace

PlentorProjectException::PlentorProjectException(QString path, QString problem, std::optional<qint32> line,
                                                 std::optional<qint32> column, std::exception_ptr inner)
    : core::Error(messageFor(path, problem, line, column), std::move(inner)), m_problem(std::move(problem)),
      m_line(line), m_column(column)
{
}

} // namespace vintrell::engine
