#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QWindow>

#include <optional>

namespace vintrell::app {

/// Keeps the database picker centred on the spot where it opened while its height follows its
/// content: a window that grows moves up by half its growth, one that shrinks moves down by half
/// of what it lost, never above the working area of its screen. Size changes before the window
/// has opened move nothing.
class PickDatabaseMove : public QObject
{
    Q_OBJECT

public:
    /// Watches `window` for the rest of its life (the watcher is its child).
    static PickDatabaseMove *Attach(QWindow *window);

    /// The shift in device pixels for a height change (device-independent units) at a scaling:
    /// half the change times the scaling, rounded half to even.
    static int Shift(double oldHeight, double newHeight, double scaling);
    /// The new top in device pixels, or none when the window stays: the top less the shift,
    /// raised to the working-area top when one is known and the window would go above it.
    static std::optional<int> NewTop(double oldHeight, double newHeight, double scaling, int top,
                                     std::optional<int> workingAreaTop);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PickDatabaseMove(QWindow *window);
    void onHeightChanged(int height);

    QPointer<QWindow> m_window;
    bool m_opened = false;
    int m_height = 0;
};

} // namespace vintrell::app
