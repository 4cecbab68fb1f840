#pragma once

#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vintrell::app {

/// A command that QML runs with one value, such as the message or code text a copy button
/// stands for. It is always enabled; the body decides what a value it cannot use does.
class ParameterCommand : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(bool canRun READ canRun CONSTANT)

public:
    using Body = std::function<void(const QVariant &parameter)>;

    explicit ParameterCommand(Body body, QObject *parent = nullptr) : QObject(parent), m_body(std::move(body)) {}

    bool canRun() const { return true; }
    Q_INVOKABLE void execute(const QVariant &parameter) { m_body(parameter); }

private:
    Body m_body;
};

} // namespace vintrell::app
