#include "tests/desktop/support/rendercheck.h"

#include "desktop/dialoghost.h"
#include "desktop/look.h"
#include "desktop/theme.h"
#include "desktop/windowregistry.h"

#include <QtCore/QDir>
#include <QtCore/QMutex>
#include <QtCore/QSet>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <memory>

namespace vintrell::testing {

namespace {

QMutex g_lock;
QStringList g_messages;
QtMessageHandler g_previous = nullptr;
int g_active = 0;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    const bool qml = category == u"qml" || category == u"js" || category.startsWith(u"qt.qml")
        || text.contains(QStringLiteral(".qml:"));
    if (qml && type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker locker(&g_lock);
        g_messages << text;
    }
    if (g_previous)
        g_previous(type, context, text);
}

// Mean lightness of a border strip just inside the picture's top-left corner.
int backgroundLightness(const QImage &image)
{
    int sum = 0;
    int count = 0;
    for (int y = 2; y < 6; ++y) {
        for (int x = 2; x < 6; ++x) {
            sum += image.pixelColor(x, y).lightness();
            ++count;
        }
    }
    return sum / count;
}

QStringList check(const QImage &image, const QString &label, int width, bool dark)
{
    QStringList problems;
    if (image.isNull())
        return {label + QStringLiteral(": no picture")};
    if (image.width() != width)
        problems << QStringLiteral("%1: %2 wide, not %3").arg(label).arg(image.width()).arg(width);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 4; y += 3) {
        for (int x = 0; x < image.width() && colours.size() < 4; x += 3)
            colours.insert(image.pixel(x, y));
    }
    if (colours.size() < 3)
        problems << label + QStringLiteral(": blank");
    const int lightness = backgroundLightness(image);
    if (dark ? lightness > 90 : lightness < 160)
        problems << QStringLiteral("%1: background lightness %2").arg(label).arg(lightness);
    if (const QByteArray folder = qgetenv("SCREENSHOT_DIR"); !folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        image.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + label + QStringLiteral(".png"));
    }
    return problems;
}

} // namespace

QmlMessages::QmlMessages(QQmlEngine &engine)
{
    engine.setOutputWarningsToStandardError(false);
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [](const QList<QQmlError> &warnings) {
        QMutexLocker locker(&g_lock);
        for (const QQmlError &warning : warnings)
            g_messages << warning.toString();
    });
    QMutexLocker locker(&g_lock);
    if (g_active++ == 0) {
        g_messages.clear();
        g_previous = qInstallMessageHandler(collect);
    }
}

QmlMessages::~QmlMessages()
{
    QMutexLocker locker(&g_lock);
    if (--g_active == 0)
        qInstallMessageHandler(g_previous);
}

QStringList QmlMessages::messages() const
{
    QMutexLocker locker(&g_lock);
    return g_messages;
}

QStringList RenderLightAndDark(QQuickWindow *window, const QString &name, int width)
{
    QStringList problems;
    window->show();
    if (!QTest::qWaitForWindowExposed(window, 5000))
        return {name + QStringLiteral(": never exposed")};
    for (const bool dark : {false, true}) {
        desktop::Theme::instance()->setDark(dark);
        QTest::qWait(100);
        problems << check(window->grabWindow(), name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")),
                          width, dark);
    }
    desktop::Theme::instance()->setDark(false);
    return problems;
}

DialogRender RenderDialog(const QUrl &url, QObject *model, const QString &name, int width)
{
    QQmlEngine engine;
    PrepareEngine(engine);
    QmlMessages messages(engine);
    std::unique_ptr<QQuickWindow> window;
    if (model) {
        window.reset(desktop::DialogHost::Create(&engine, url, model, QVariant()));
    } else {
        QQmlComponent component(&engine, url);
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!window)
            return {{name + QStringLiteral(": ") + component.errorString()}, messages.messages()};
    }
    DialogRender render;
    render.problems = RenderLightAndDark(window.get(), name, width);
    window.reset();
    render.messages = messages.messages();
    return render;
}

void PrepareEngine(QQmlEngine &engine)
{
    desktop::Look::PrepareApplication();
    desktop::Look::PrepareEngine(engine);
}

QQuickWindow *WaitForNewDialog(QWindow *before)
{
    auto *registry = desktop::WindowRegistry::instance();
    if (!QTest::qWaitFor([&] { return registry->lastOpen() != before; }, 5000))
        return nullptr;
    auto *dialog = qobject_cast<QQuickWindow *>(registry->lastOpen());
    if (!dialog || !QTest::qWaitForWindowExposed(dialog, 5000))
        return nullptr;
    dialog->requestActivate();
    if (!QTest::qWaitForWindowActive(dialog, 5000))
        return nullptr;
    return dialog;
}

} // namespace vintrell::testing
