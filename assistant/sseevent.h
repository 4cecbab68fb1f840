#pragma once

#include <QtCore/QString>

#include <optional>

namespace vintrell::assistant {

/// One server-sent event of a provider's answer stream.
class SseEvent
{
public:
    explicit SseEvent(std::optional<QString> name = std::nullopt, QString data = QString());

    /// The value of the event's last "event:" line, trimmed; absent when it had none.
    const std::optional<QString> &Name() const { return m_name; }
    /// The values of the event's "data:" lines, in order, joined with "\n".
    const QString &Data() const { return m_data; }

    bool operator==(const SseEvent &other) const = default;
    QString toString() const;

private:
    std::optional<QString> m_name;
    QString m_data;
};

} // namespace vintrell::assistant
