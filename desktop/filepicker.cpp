#include "desktop/filepicker.h"

#include "core/error.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>

#include <qcoro/qcorosignal.h>

namespace vintrell::desktop {

namespace {

// Turns the dialog's accepted and rejected signals (a QML type we cannot name in C++) into one
// typed signal that can be awaited.
class PickWatcher : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    bool accepted = false;

public slots:
    void onAccepted()
    {
        accepted = true;
        emit done();
    }
    void onRejected() { emit done(); }

signals:
    void done();
};

const QUrl kDialog(QStringLiteral("qrc:/Vintrell/Desktop/Views/FilePickerDialog.qml"));

} // namespace

QCoro::Task<std::optional<QString>> FilePicker::PickAsync(QQmlEngine *engine, QWindow *owner, FilePickerOptions options)
{
    if (!owner)
        co_return std::nullopt;
    QQmlComponent component(engine, kDialog);
    // Qt Quick's dialog opens only once its parent window is set.
    std::unique_ptr<QObject> dialog(component.createWithInitialProperties(
        {{QStringLiteral("parentWindow"), QVariant::fromValue(owner)},
         {QStringLiteral("title"), options.title},
         {QStringLiteral("nameFilters"), options.nameFilters},
         {QStringLiteral("defaultSuffix"), options.defaultSuffix},
         {QStringLiteral("saving"), options.save}}));
    if (!dialog)
        throw core::Error(QStringLiteral("The file picker could not be created: ") + component.errorString().trimmed());
    if (!options.suggestedName.isEmpty()) {
        // The dialog shows the name of its selected file in its name box; only the name is
        // taken, so a suggestion never moves the dialog to another folder.
        const QDir folder(dialog->property("currentFolder").toUrl().toLocalFile());
        dialog->setProperty("selectedFile",
                            QUrl::fromLocalFile(folder.filePath(QFileInfo(options.suggestedName).fileName())));
    }
    auto *watcher = new PickWatcher(dialog.get());
    QObject::connect(dialog.get(), SIGNAL(accepted()), watcher, SLOT(onAccepted()));
    QObject::connect(dialog.get(), SIGNAL(rejected()), watcher, SLOT(onRejected()));
    QMetaObject::invokeMethod(dialog.get(), "open");
    co_await qCoro(watcher, &PickWatcher::done);
    if (!watcher->accepted)
        co_return std::nullopt;
    const QUrl picked = dialog->property("selectedFile").toUrl();
    if (picked.isLocalFile())
        co_return picked.toLocalFile();
    // Qt 6.4's dialog gives a name typed into its name box as a bare path without "file:".
    if (picked.scheme().isEmpty() && QDir::isAbsolutePath(picked.path()))
        co_return QDir::cleanPath(picked.path());
    co_return std::nullopt;
}

} // namespace vintrell::desktop

#include "filepicker.moc"
