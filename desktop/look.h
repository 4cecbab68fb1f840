#pragma once

class QQmlEngine;

namespace vintrell::desktop {

/// Sets up the shared look for a process and its QML engines.
class Look
{
public:
    /// Before the first engine: the Universal style of Qt Quick Controls, and Inter as the
    /// application font when it is installed.
    static void PrepareApplication();
    /// For each engine: finds the `Vintrell.Desktop` module among the executable's resources.
    static void PrepareEngine(QQmlEngine &engine);
};

} // namespace vintrell::desktop
