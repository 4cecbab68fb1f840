#pragma once

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vintrell::desktop {

/// A user action that QML runs: `execute()` runs the body when `canRun` is true. A failure of
/// the body goes to `UiFailureHook`, never into QML.
class Command : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(bool canRun READ canRun NOTIFY canRunChanged)

public:
    using Body = std::function<void()>;
    using Predicate = std::function<bool()>;

    /// Without a predicate the command can always run.
    explicit Command(Body body, Predicate canRun = {}, QObject *parent = nullptr);

    /// The predicate's answer when it was last evaluated (at construction or by `refresh`).
    bool canRun() const { return m_canRun; }
    /// Runs the body when the predicate allows it now.
    Q_INVOKABLE void execute();
    /// Evaluates the predicate again; call it when the state it reads changes.
    void refresh();

signals:
    void canRunChanged();

private:
    Body m_body;
    Predicate m_predicate;
    bool m_canRun = true;
};

} // namespace vintrell::desktop
