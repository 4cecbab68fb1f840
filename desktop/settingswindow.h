#pragma once

#include <QtCore/QUrl>
#include <QtGui/QWindow>

#include <qcoro/qcorotask.h>

class QQmlEngine;

namespace vintrell::desktop {

class SettingsViewModel;

/// The settings dialog over its view model: it closes with true when the model raises `Saved`,
/// with false on Cancel, Escape or the title bar's close.
class SettingsWindow
{
public:
    static QUrl Url();
    static QCoro::Task<bool> ShowAsync(QQmlEngine *engine, SettingsViewModel *model, QWindow *owner);
};

} // namespace vintrell::desktop
