/*
 * Checks Qt Quick windows for tests and returns what is wrong as lists of text, where an empty
 * list is a pass. RenderDialog runs the full path: it prepares an engine, starts collecting QML
 * messages, makes the window, has it grabbed light and dark, and adds the size-limit and
 * out-of-window findings before it deletes the window. The message list and the installed handler
 * belong to the whole process, so collectors that overlap share one list. MenuFaults and
 * WaitForNewDialog work on their own, on a menu or dialog that the caller opens.
 */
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
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <memory>

namespace vintrell::testing {

namespace {

// Guards the message list and the collector count, because Qt may call a message handler from any
// thread. It is not recursive: code that logged a QML warning while holding it would block on
// itself.
QMutex g_lock;
QStringList g_messages;
QtMessageHandler g_previous = nullptr;
// Number of living QmlMessages. The handler goes in on the step from 0 to 1 and comes out on the
// step from 1 to 0.
int g_active = 0;

// Passes each message on to the earlier handler, kept or not, so the normal output stays. The text
// test catches messages of other categories that name a place in a QML file, such as "Main.qml:12:
// ...".
void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    const bool qml = category == u"qml" || category == u"js" || category.startsWith(u"qt.qml")
        || text.contains(QStringLiteral(".qml:"));
    if (qml && type != QtDebugMsg && type != QtInfoMsg) {
        // The lock ends with this block, so the earlier handler runs without it.
        QMutexLocker locker(&g_lock);
        g_messages << text;
    }
    if (g_previous)
        g_previous(type, context, text);
}

// Mean lightness of a border strip just inside the picture's top-left corner.
int backgroundLightness(const QImage &image)
{
    // Takes the 16 pixels with x and y from 2 to 5, leaving out an outline up to two pixels wide.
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
    // Returns at once, since the steps below read pixels.
    if (image.isNull())
        return {label + QStringLiteral(": no picture")};
    // The picture's width is in device pixels, so this comparison expects a scale factor of 1.
    if (image.width() != width)
        problems << QStringLiteral("%1: %2 wide, not %3").arg(label).arg(image.width()).arg(width);
    // Samples every third pixel both ways. Three colours are enough to pass, so the scan can stop
    // early once it has four.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 4; y += 3) {
        for (int x = 0; x < image.width() && colours.size() < 4; x += 3)
            colours.insert(image.pixel(x, y));
    }
    if (colours.size() < 3)
        problems << label + QStringLiteral(": blank");
    const int lightness = backgroundLightness(image);
    // The two limits leave a gap: a mean from 91 to 159 fails in either variant. A grey of 0x20
    // (32) passes as dark, one of 0xF0 (240) as light.
    if (dark ? lightness > 90 : lightness < 160)
        problems << QStringLiteral("%1: background lightness %2").arg(label).arg(lightness);
    // Saved even when problems were found, so a failing picture can be looked at.
    if (const QByteArray folder = qgetenv("SCREENSHOT_DIR"); !folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        image.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + label + QStringLiteral(".png"));
    }
    return problems;
}

} // namespace

QmlMessages::QmlMessages(QQmlEngine &engine)
{
    // With this on, the engine would also log each warning, and collect() would list it a second
    // time.
    engine.setOutputWarningsToStandardError(false);
    // The engine is the context, so the connection lasts as long as the engine does. The lambda
    // touches only the globals, not this object.
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, [](const QList<QQmlError> &warnings) {
        QMutexLocker locker(&g_lock);
        for (const QQmlError &warning : warnings)
            g_messages << warning.toString();
    });
    QMutexLocker locker(&g_lock);
    // Only the first collector empties the list; a nested one keeps what is already there.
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
    // Light comes first. The theme is shared by the process, so it is put back to light after the
    // loop for whatever renders next.
    for (const bool dark : {false, true}) {
        desktop::Theme::instance()->setDark(dark);
        // Runs the event loop so that bindings and the scene take up the new theme before the
        // grab.
        QTest::qWait(100);
        problems << check(window->grabWindow(), name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")),
                          width, dark);
    }
    desktop::Theme::instance()->setDark(false);
    return problems;
}

DialogRender RenderDialog(const QUrl &url, QObject *model, const QString &name, int width)
{
    // Order matters: locals die in reverse, so the window goes before the collector and the engine
    // its QML objects need.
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
    // Made before the window is shown, so limit changes during showing are seen too.
    SizeLimitWatch limits(window.get());
    render.problems = RenderLightAndDark(window.get(), name, width);
    for (const QString &problem : limits.problems())
        render.problems << name + QStringLiteral(": ") + problem;
    for (const QString &item : ItemsOutside(window.get()))
        render.problems << name + QStringLiteral(": outside the window: ") + item;
    // Deleted by hand before the messages are read, so warnings from its teardown count. `limits`
    // must not check again after this, as its window pointer is dead.
    window.reset();
    render.messages = messages.messages();
    return render;
}

void PrepareEngine(QQmlEngine &engine)
{
    desktop::Look::PrepareApplication();
    desktop::Look::PrepareEngine(engine);
}

SizeLimitWatch::SizeLimitWatch(QWindow *window)
    : m_window(window), m_context(new QObject), m_minimum(window->minimumSize()), m_maximum(window->maximumSize())
{
    // The context object ties the lambda's lifetime to this watch: deleting it in the destructor
    // cuts the connections, so no signal reaches a dead `this`.
    for (auto signal : {&QWindow::minimumWidthChanged, &QWindow::minimumHeightChanged, &QWindow::maximumWidthChanged,
                        &QWindow::maximumHeightChanged})
        QObject::connect(window, signal, m_context, [this] { check(); });
}

SizeLimitWatch::~SizeLimitWatch() { delete m_context; }

void SizeLimitWatch::check()
{
    // QWindow::size() is the size last asked of the platform, before the window system answers.
    const QSize size = m_window->size();
    // The members still hold the limits from before the change that led here; they are renewed
    // only after the comparison.
    if (size.width() < m_minimum.width() || size.height() < m_minimum.height() || size.width() > m_maximum.width()
        || size.height() > m_maximum.height())
        m_problems << QStringLiteral("%1×%2 asked for while the limits were %3×%4 to %5×%6")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(m_minimum.width())
                          .arg(m_minimum.height())
                          .arg(m_maximum.width())
                          .arg(m_maximum.height());
    m_minimum = m_window->minimumSize();
    m_maximum = m_window->maximumSize();
}

QStringList SizeLimitWatch::problems()
{
    check();
    return m_problems;
}

QStringList ItemsOutside(QQuickWindow *window)
{
    QStringList outside;
    const QRectF client(0, 0, window->width(), window->height());
    // Each item with the part of the scene it can show in: all of it, but only a Flickable's own
    // box inside a Flickable, which clips what it scrolls away.
    const QRectF anywhere(-1e6, -1e6, 2e6, 2e6);
    QList<std::pair<QQuickItem *, QRectF>> pending{{window->contentItem(), anywhere}};
    while (!pending.isEmpty()) {
        // An explicit stack walks the tree; each child takes along the room its ancestors leave
        // it.
        auto [item, room] = pending.takeLast();
        if (!item->isVisible())
            continue;
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const QRectF shown = rect.intersected(room);
        // The half-pixel shrink forgives rounding: in a window 480 wide, a right edge at 480.4
        // passes and one at 481 is reported. An item scrolled fully out of its Flickable has an
        // empty `shown` and is skipped.
        if (!item->objectName().isEmpty() && !shown.isEmpty() && !client.contains(shown.adjusted(0.5, 0.5, -0.5, -0.5)))
            outside << QStringLiteral("%1 (%2,%3 %4×%5)")
                           .arg(item->objectName())
                           .arg(rect.x())
                           .arg(rect.y())
                           .arg(rect.width())
                           .arg(rect.height());
        // Tested by class name, which also covers subclasses such as ListView. Nested Flickables
        // narrow the room step by step.
        const QRectF inner = item->inherits("QQuickFlickable") ? room.intersected(rect) : room;
        for (QQuickItem *child : item->childItems())
            pending.append({child, inner});
    }
    return outside;
}

QStringList MenuFaults(QObject *menu, int separators)
{
    QStringList faults;
    int drawn = 0;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *item = nullptr;
        // Called by name through the meta-object. If the call fails, `item` stays null and the
        // entry is skipped.
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, i));
        if (!item || !item->isVisible())
            continue;
        auto *line = item->findChild<QQuickItem *>(QStringLiteral("separatorLine"));
        if (line && line->isVisible()) {
            // A separator without enough room or line is left out of the count, and so shows up as
            // a wrong total at the end.
            if (item->height() >= 8 && line->height() >= 1)
                ++drawn;
            continue;
        }
        const QString name = item->property("text").toString();
        if (item->width() + 0.5 < item->implicitWidth())
            faults << QStringLiteral("%1: %2 wide, asks for %3").arg(name).arg(item->width()).arg(item->implicitWidth());
        auto *text = item->findChild<QQuickItem *>(QStringLiteral("itemText"));
        auto *gesture = item->findChild<QQuickItem *>(QStringLiteral("shortcutText"));
        if (!text || !gesture || !gesture->isVisible())
            continue;
        // Uses the implicit width, the room the whole text needs, so a text cut short to fit is
        // still reported. With a text end at 120 and a gesture from 110, the two collide.
        const qreal textEnd = text->mapToItem(item, QPointF(text->implicitWidth(), 0)).x();
        const qreal gestureStart = gesture->mapToItem(item, QPointF(0, 0)).x();
        const qreal gestureEnd = gesture->mapToItem(item, QPointF(gesture->implicitWidth(), 0)).x();
        if (textEnd > gestureStart)
            faults << QStringLiteral("%1 runs into its gesture").arg(name);
        if (gestureEnd > item->width())
            faults << QStringLiteral("%1: its gesture passes the item's edge").arg(name);
    }
    if (drawn != separators)
        faults << QStringLiteral("%1 separators drawn, not %2").arg(drawn).arg(separators);
    return faults;
}

QQuickWindow *WaitForNewDialog(QWindow *before)
{
    auto *registry = desktop::WindowRegistry::instance();
    // Each of the three waits has its own five seconds, so the whole call can take about fifteen.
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
