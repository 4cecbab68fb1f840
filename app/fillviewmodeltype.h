#pragma once

// The view model's inline members need the table's whole type.
#include "app/editor/filltableviewmodel.h"
#include "app/editor/fillviewmodel.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

namespace vintrell::app {

/// The fill editor's view model as a QML type of "Vintrell.App", so that the main window's view
/// knows what `MainViewModel.current` holds. C++ makes it; the editor page gets it as its `model`.
struct FillViewModelType
{
    Q_GADGET
    QML_FOREIGN(vintrell::app::FillViewModel)
    QML_NAMED_ELEMENT(FillViewModel)
    QML_UNCREATABLE("Made by C++ and handed to the views.")
};

} // namespace vintrell::app
