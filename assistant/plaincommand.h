#pragma once

#include <QtCore/QObject>

#include <functional>

namespace vintrell::assistant {

/// A command the panel runs that is always enabled; the assistant library has no Qt Quick, so it
/// carries this small one rather than the desktop's.
class PlainCommand : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canRun READ canRun CONSTANT)

public:
    explicit PlainCommand(std::function<void()> body, QObject *parent = nullptr)
        : QObject(parent), m_body(std::move(body))
    {
    }

    bool canRun() const { return true; }
    Q_INVOKABLE void execute() { m_body(); }

private:
    std::function<void()> m_body;
};

} // namespace vintrell::assistant
