#pragma once

#include <QtCore/QUrl>
#include <QtGui/QWindow>

#include <qcoro/qcorotask.h>

#include <optional>

class QQmlEngine;

namespace vintrell::app {

class AssistantSettingsViewModel;

/// The assistant settings dialog over its view model, modal over its owner: true when the
/// model raised `Saved`, false through Cancel or Escape, nothing when closed from its frame.
/// Closing never saves by itself; what a test saved stays saved.
class AssistantSettingsWindow
{
public:
    static QUrl Url();
    static QCoro::Task<std::optional<bool>> ShowAsync(QQmlEngine *engine, AssistantSettingsViewModel *model,
                                                      QWindow *owner);
};

} // namespace vintrell::app
