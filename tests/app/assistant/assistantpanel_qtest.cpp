// The assistant panel offscreen over the real conversation view model, the real service and the
// Anthropic provider against the HTTPS fake: inline code without HTML, plain text everywhere,
// the question keys, the set-up card, scrolling, the settings window, and the screenshots of the
// dock and the pop-out window (scripts/screenshots.sh runs `renders` with SCREENSHOT_DIR set).

#include "app/assistant/assistantdockstate.h"
#include "app/assistant/assistantviewmodel.h"
#include "app/assistant/assistantviews.h"
#include "app/assistant/inlinecode.h"
#include "assistant/assistantsecrets.h"
#include "assistant/assistantservice.h"
#include "assistant/assistantsettingsstore.h"
#include "desktop/theme.h"
#include "desktop/windowregistry.h"
#include "tests/app/assistant/anthropicscript.h"
#include "tests/core/support/memorysecretstore.h"
#include "tests/core/support/httpsserver.h"
#include "tests/desktop/support/rendercheck.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QTcpServer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickTextDocument>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <memory>
#include <optional>

// The inline QML below says `import Vintrell.Desktop`. Naming the plugin class here makes the
// linker keep a statically linked module, which nothing else in this file refers to by symbol.
Q_IMPORT_QML_PLUGIN(Vintrell_DesktopPlugin)

using namespace vintrell;
using namespace vintrell::assistant;
using vintrell::app::AssistantMessageViewModel;
using vintrell::app::AssistantViewModel;
using vintrell::app::InlineCode;
namespace script = vintrell::testing::anthropic;

namespace {

// Milliseconds a wait for the conversation may take at most. `QTest::qWaitFor` returns as soon as
// its condition holds, so the length costs time only when a test fails.
constexpr int Wait = 10000;

// One run of text in a document: its text, whether it is shaded, and its font family.
struct Run
{
    QString text;
    bool shaded = false;
    QString family;
};

// Flattens a document into runs by walking its blocks and their fragments, joining neighbours of
// the same look. For "x `a\nb` y" the blocks hold "x ", "a" and "b", " y"; the two shaded
// fragments become one run "a\nb". An empty block has no fragments, so a blank line leaves no
// trace in the result.
QList<Run> runs(QTextDocument *document)
{
    QList<Run> result;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // Both halves are needed: a format without a background returns a default brush whose
            // colour is opaque black, so alpha alone would call plain text shaded, and a brush
            // that is set but transparent shades nothing.
            const bool shaded = format.hasProperty(QTextFormat::BackgroundBrush)
                && format.background().color().alpha() > 0;
            // `value(0)` gives an empty string when the format names no family, which is why plain
            // runs end in an empty third field in the expected texts.
            const QStringList families = format.fontFamilies().toStringList();
            Run run{fragment.text(), shaded, families.value(0)};
            // Fragments of one look that a line break splits are one run here.
            if (!result.isEmpty() && result.last().shaded == run.shaded && result.last().family == run.family)
                result.last().text += QLatin1Char('\n') + run.text;
            else
                result.append(run);
        }
    }
    return result;
}

// Writes the runs as one string, so a mismatch prints both looks side by side, for example "[run
// |plain|][SELECT 1|code|DejaVu Sans Mono]". The three texts go into a single `arg` call, so a
// percent sign inside a run is not taken for a placeholder.
QString describe(const QList<Run> &list)
{
    QStringList parts;
    for (const Run &run : list)
        parts.append(QStringLiteral("[%1|%2|%3]").arg(run.text, run.shaded ? QStringLiteral("code") : QStringLiteral("plain"), run.family));
    return parts.join(QString());
}

// Offers a single action whose name must stay the same as in the call that `converse` scripts. The
// tests that use it cancel while the action is still pending, so its result text is not what they
// check.
AssistantActions screenActions()
{
    std::vector<AssistantAction> offered{
        AssistantAction(QStringLiteral("set_rows"), QStringLiteral("Sets the rows to add to a table."),
                        QStringLiteral(R"({"type":"object"})"), true),
    };
    // The coroutine lambda captures nothing, so no captured state has to outlive it while the call
    // is suspended.
    return AssistantActions(makeList(std::move(offered)), [](AssistantCall, core::CancellationToken) -> QCoro::Task<QString> {
        co_return QStringLiteral("Rows set.");
    });
}

} // namespace

// Runs each test against its own temporary directory, HTTPS fake, key store and service, while the
// QML engine is shared by all of them. A test usually calls `setUp` to write settings and a key,
// gives the server a handler, builds a view model with `model` and puts it in a window, then sends
// a question and waits for the view model to change. `init` leaves the service without set-up on
// purpose, since some tests begin there. Tests declare the view model before the window, so the
// window normally goes first.
class AssistantPanelTest : public QObject
{
    Q_OBJECT

    QQmlEngine *m_engine = nullptr;
    // Holds the settings file and the dock's width file, so nothing is read from or written to the
    // user's own files and no test sees another's state.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<vintrell::testing::FakeHttpsServer> m_server;
    // Kept here as well as given to the service, so that `setUp` can add a key after the service
    // has been built.
    std::shared_ptr<vintrell::testing::MemorySecretStore> m_keys;
    std::shared_ptr<AssistantService> m_service;

    // The service's store and the one `setUp` saves through must name the same file. It does not
    // exist until `setUp` runs, and that is the state "not set up".
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("assistant.json")); }

    // A plain helper that tests call themselves; it is not among the private slots, so Qt Test
    // does not run it. It needs the server and key store from `init`. A view model that already
    // exists takes the new set-up over only at its next `refresh`.
    void setUp()
    {
        // The base address is that of this test's fake server, so the provider's requests end
        // there.
        AssistantSettingsStore(settingsPath())
            .Save(AssistantSettings(AssistantProvider::Anthropic, m_server->Base().toString(), QStringLiteral("claude-test")));
        m_keys->secrets[AssistantSecrets::Key(AssistantProvider::Anthropic)] = QStringLiteral("sk-panel");
    }

    std::unique_ptr<AssistantViewModel> model(std::optional<AssistantActions> actions = std::nullopt,
                                              AssistantViewModel::Copier copier = [](const QString &) {})
    {
        // The default copier does nothing but is not empty, and the difference matters: the panel
        // puts in the clipboard only where the copier is empty. A test that wants that passes
        // `AssistantViewModel::Copier()`.
        return std::make_unique<AssistantViewModel>(
            m_service, [] { return AssistantContext(QStringLiteral("Vintrell SQL Plentor"), {}, {}, {}, {}, {}, {}, {}); },
            std::move(copier), std::move(actions));
    }

    // A window of `width` by 720 that holds one panel over `assistant`.
    std::unique_ptr<QQuickWindow> panelWindow(QObject *assistant, int width = 480)
    {
        QQmlComponent component(m_engine);
        // The URL given with the text is the base for relative addresses and for QML's implicit
        // import of the document's own directory, so it has to stay under `qrc:/Views/assistant/`.
        component.setData(QByteArrayLiteral(R"(
import QtQuick
import Vintrell.Desktop
AppWindow {
    property alias assistant: panel.assistant
    height: 720
    AssistantPanel { id: panel; objectName: "Panel"; anchors.fill: parent }
}
)"),
                          QUrl(QStringLiteral("qrc:/Views/assistant/PanelHost.qml")));
        // The initial properties are set before the component completes, so bindings see the
        // conversation from the start and not null first. `assistant` may itself be null; the
        // panel must then work without a conversation.
        auto *window = qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
            {{QStringLiteral("width"), width}, {QStringLiteral("assistant"), QVariant::fromValue(assistant)}}));
        // Null here means either that the QML did not compile or that its root is not a window.
        // The error string goes to the log, because the caller's `QVERIFY` only says that there
        // was no window.
        if (!window) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        window->show();
        // Key clicks, focus and visibility checks need a window that is really shown, so one not
        // exposed within five seconds counts as a failure and gives null.
        if (!QTest::qWaitForWindowExposed(window, 5000))
            return nullptr;
        return std::unique_ptr<QQuickWindow>(window);
    }

    // A window holding the dock beside a content area, as the main window holds it.
    std::unique_ptr<QQuickWindow> dockWindow(QObject *assistant, int width = 1100)
    {
        QQmlComponent component(m_engine);
        component.setData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls.Universal
import Vintrell.Desktop
AppWindow {
    property alias assistant: dock.assistant
    property alias widthFile: dock.widthFile
    height: 720
    Item {
        anchors.left: parent.left
        anchors.right: dock.left
        height: parent.height
        Column {
            x: 24; y: 24; spacing: 12
            StyledText { text: "Fill of Sales on sql-test"; flags: Theme.Heading }
            StyledText { text: "dbo.Customer: 1,000 rows to add"; flags: Theme.Muted }
            StyledText { text: "dbo.Orders: 5,000 rows to add"; flags: Theme.Muted }
        }
    }
    AssistantDock { id: dock; objectName: "Dock"; anchors.right: parent.right; height: parent.height }
}
)"),
                          QUrl(QStringLiteral("qrc:/Views/assistant/DockHost.qml")));
        // The width file is set along with the other initial properties, so the dock has its path
        // inside the temporary directory from the beginning.
        auto *window = qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
            {{QStringLiteral("width"), width},
             {QStringLiteral("assistant"), QVariant::fromValue(assistant)},
             {QStringLiteral("widthFile"), m_dir->filePath(QStringLiteral("assistant-dock.txt"))}}));
        if (!window) {
            qWarning("%s", qPrintable(component.errorString()));
            return nullptr;
        }
        window->show();
        if (!QTest::qWaitForWindowExposed(window, 5000))
            return nullptr;
        return std::unique_ptr<QQuickWindow>(window);
    }

    // A text edit with `InlineCode` over its document.
    std::unique_ptr<QQuickItem> inlineEdit()
    {
        // Shade and font are fixed values here instead of the theme's, so the expected texts hold
        // whichever theme is on. The family is read back from the text format as a name, so the
        // font need not be installed. The item is in no window, as only its document is looked at.
        QQmlComponent component(m_engine);
        component.setData(QByteArrayLiteral(R"(
import QtQuick
import Vintrell.Assistant
TextEdit {
    id: edit
    width: 300
    textFormat: TextEdit.PlainText
    readOnly: true
    InlineCode { objectName: "InlineCode"; document: edit.textDocument; codeBackground: "#336699"; monoFamily: "DejaVu Sans Mono" }
}
)"),
                          QUrl(QStringLiteral("qrc:/Views/assistant/InlineHost.qml")));
        return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem *>(component.create()));
    }

    // Items by name along the visual tree, which holds the delegates of the lists too.
    static QList<QQuickItem *> items(QQuickWindow *window, const char *name)
    {
        // Searches breadth first, so the result starts with the match nearest the window. Hidden
        // items are included; a test that cares has to ask `isVisible` itself.
        QList<QQuickItem *> found;
        QList<QQuickItem *> pending{window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem *each = pending.takeFirst();
            if (each->objectName() == QLatin1String(name))
                found.append(each);
            pending << each->childItems();
        }
        return found;
    }

    // Gives the match nearest the window, or null when there is none. Most callers use the result
    // at once and so rely on the object names in the QML staying as they are.
    static QQuickItem *item(QQuickWindow *window, const char *name)
    {
        const QList<QQuickItem *> found = items(window, name);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Clicks the middle of the item, turned into scene coordinates, which are the window's own. An
    // 80 by 30 button at (10, 20) is clicked at (50, 35). The item must be visible there with
    // nothing on top of it.
    static void click(QQuickWindow *window, QQuickItem *button)
    {
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    }

    // Asks the scripted conversation of the screenshots: a question, an answer with a code block
    // and inline code, and an action that waits for Run or Skip.
    void converse(AssistantViewModel &assistant)
    {
        // Prose with code spans, a fenced block and closing prose, so one answer brings every kind
        // of text part onto the screen.
        const std::string words =
            "The `Orders` table takes its customers from `dbo.Customer`, so fill that one first:\n\n"
            "```sql\nSELECT COUNT(*) FROM dbo.Customer;\n```\n\nI can set the rows for you.";
        // `words` is captured by value because the handler stays with the server after this
        // function has returned. The whole answer is a single piece with no gate: the text, then
        // the `set_rows` call, then a stop for tool use.
        m_server->handler = [words](const vintrell::testing::FakeRequest &) {
            return script::Stream({vintrell::testing::FakePiece{
                script::Start() + script::Text(words) + script::Call(1, "c1", "set_rows", R"({"table":"dbo.Orders","rows":5000})")
                    + script::Stop("tool_use"),
                0, nullptr}});
        };
        // Needs `setUp` first. It returns once the action is pending, which leaves the
        // conversation busy; the caller has to cancel and wait for the end before its view model
        // goes.
        assistant.setInput(QStringLiteral("Why does Orders fail to fill?"));
        assistant.sendCommand()->execute();
        QVERIFY(QTest::qWaitFor([&] { return assistant.Pending() != nullptr; }, Wait));
    }

private slots:
    void initTestCase()
    {
        // The fake server's certificate comes from the test PKI, so the default configuration has
        // to trust it before the first connection, or the handshake fails.
        QSslConfiguration::setDefaultConfiguration(vintrell::testing::TestPki::Instance().Trusting());
        // The types must be registered before the engine compiles QML that imports
        // `Vintrell.Assistant`.
        app::AssistantViews::Register();
        m_engine = new QQmlEngine(this);
        vintrell::testing::PrepareEngine(*m_engine);
    }

    void init()
    {
        // Qt Test runs this before each test and before each data row, so rows share no messages,
        // keys or settings.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_server = std::make_unique<vintrell::testing::FakeHttpsServer>();
        m_keys = std::make_shared<vintrell::testing::MemorySecretStore>();
        m_service = std::make_shared<AssistantService>(AssistantSettingsStore(settingsPath()), AssistantSecrets(m_keys));
    }

    void cleanup()
    {
        // The service goes before the server it talks to and the directory its settings lie in.
        // The key store needs no reset, as the next `init` replaces it.
        m_service.reset();
        m_server.reset();
        m_dir.reset();
    }

    // Code spans in the monospace font on the shade, prose alone without any format, and each
    // change replacing the earlier look completely, whether set whole or grown piece by piece.
    void inlineCodeFormatsCodeRanges_data()
    {
        // Each row gives a source text and the `describe` form of the document it must produce.
        // Backticks that mark a span vanish; those that mark none stay in the text.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one span") << QStringLiteral("run `SELECT 1` now") << QStringLiteral("[run |plain|][SELECT 1|code|DejaVu Sans Mono][ now|plain|]");
        QTest::newRow("prose") << QStringLiteral("plain prose") << QStringLiteral("[plain prose|plain|]");
        // Two backticks with nothing between them are no empty span: both stay visible and nothing
        // is shaded.
        QTest::newRow("adjacent backticks") << QStringLiteral("a `` b") << QStringLiteral("[a `` b|plain|]");
        QTest::newRow("lone backtick") << QStringLiteral("a ` b") << QStringLiteral("[a ` b|plain|]");
        // A span may cross a line break. In the document this makes two blocks, which `runs` joins
        // again into one run.
        QTest::newRow("across a line") << QStringLiteral("x `a\nb` y") << QStringLiteral("[x |plain|][a\nb|code|DejaVu Sans Mono][ y|plain|]");
        // Backticks pair from left to right, the first with the second and the third with the
        // fourth, so "b" between the pairs is prose.
        QTest::newRow("two spans") << QStringLiteral("`a`b`c`") << QStringLiteral("[a|code|DejaVu Sans Mono][b|plain|][c|code|DejaVu Sans Mono]");
    }

    void inlineCodeFormatsCodeRanges()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        std::unique_ptr<QQuickItem> whole = inlineEdit();
        QVERIFY(whole);
        auto *code = whole->findChild<InlineCode *>();
        QTextDocument *document = whole->property("textDocument").value<QQuickTextDocument *>()->textDocument();

        // From the other form first, so the switch must undo it.
        code->setText(text.contains(QLatin1Char('`')) ? QStringLiteral("plain words before") : QStringLiteral("with `code` before"));
        code->setText(text);
        QCOMPARE(describe(runs(document)), expected);
        // The edit's own text must agree with what `InlineCode` reports as shown: "run `SELECT 1`
        // now" is shown as "run SELECT 1 now".
        QCOMPARE(whole->property("text").toString(), code->shownText());

        // Streamed in a character at a time, the document ends the same.
        std::unique_ptr<QQuickItem> grown = inlineEdit();
        auto *growing = grown->findChild<InlineCode *>();
        // Passes through every prefix, so a span is first an unclosed backtick, shown as it is,
        // and turns into code when the closing one arrives. The last step sets the full text.
        for (qsizetype i = 1; i <= text.size(); ++i)
            growing->setText(text.left(i));
        QCOMPARE(describe(runs(grown->property("textDocument").value<QQuickTextDocument *>()->textDocument())), expected);

        // A new shade reaches every code range.
        code->setCodeBackground(QColor(QStringLiteral("#112233")));
        // Visits the shaded fragments only. Rows of pure prose have none, so for them this loop
        // compares nothing.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().hasProperty(QTextFormat::BackgroundBrush)
                    && it.fragment().charFormat().background().color().alpha() > 0)
                    QCOMPARE(it.fragment().charFormat().background().color(), QColor(QStringLiteral("#112233")));
    }

    // Markup in an answer is shown as it is and fetches nothing.
    void markupInAnAnswerStaysLiteral()
    {
        // Listens on a free loopback port that the image tag points to. A connection here would
        // mean that some text item had treated the tag as markup and tried to load it.
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        int connections = 0;
        connect(&listener, &QTcpServer::newConnection, this, [&] { ++connections; });
        const QString img = QStringLiteral("<img src=\"http://127.0.0.1:%1/x\">").arg(listener.serverPort());
        // The same tag stands in prose, in a code span and in a fenced block, because these reach
        // the screen through different items.
        const QString words = img + QStringLiteral(" and <b>x</b> and `") + img + QStringLiteral("`\n\n```html\n") + img
            + QStringLiteral("\n<b>x</b>\n```");
        setUp();
        m_server->handler = [&](const vintrell::testing::FakeRequest &) { return script::Answer(words.toStdString()); };
        auto assistant = model();
        std::unique_ptr<QQuickWindow> window = panelWindow(assistant.get());
        QVERIFY(window);
        assistant->setInput(img + QStringLiteral(" <b>x</b>"));
        assistant->sendCommand()->execute();
        QVERIFY(QTest::qWaitFor([&] { return !assistant->isBusy(); }, Wait));
        QCOMPARE(assistant->Messages().count(), 2);
        // That nothing happens can only be seen by waiting: the event loop runs for a while so
        // that a load already begun could still reach the listener.
        QTest::qWait(300);
        QCOMPARE(connections, 0);

        const QList<QQuickItem *> prose = items(window.get(), "ProseText");
        QStringList shown;
        for (QQuickItem *edit : prose)
            if (edit->isVisible())
                shown << edit->property("textDocument").value<QQuickTextDocument *>()->textDocument()->toPlainText();
        // The backticks around the second tag are missing from the expected text because the
        // inline code drops them.
        QVERIFY2(shown.join(QLatin1Char('|')).contains(img + QStringLiteral(" and <b>x</b> and ") + img), qPrintable(shown.join(QLatin1Char('|'))));
        bool codeShown = false;
        // The code block must show exactly the two lines between the fences, without the language
        // word or a line break at the end.
        for (QQuickItem *edit : items(window.get(), "CodeText"))
            codeShown = codeShown || (edit->isVisible() && edit->property("text").toString() == img + QStringLiteral("\n<b>x</b>"));
        QVERIFY(codeShown);
    }

    // Every text item of the panel, the dock and the pop-out window, the boxes and the inline
    // code's edit included, shows plain text.
    void everyTextIsPlain()
    {
        setUp();
        auto assistant = model(screenActions());
        std::unique_ptr<QQuickWindow> window = dockWindow(assistant.get());
        QVERIFY(window);
        converse(*assistant);
        auto *state = item(window.get(), "Dock")->findChild<app::AssistantDockState *>();
        // The pop-out window exists only after this call, and the dock's state object hands it
        // out.
        state->popOut();
        QQuickWindow *popped = state->popOutWindow();
        QVERIFY(QTest::qWaitForWindowExposed(popped, 5000));

        for (QQuickWindow *each : {window.get(), popped}) {
            int texts = 0;
            int edits = 0;
            // Walks the whole visual tree, so delegates are reached too. The order does not matter
            // here, hence the cheaper take from the end.
            QList<QQuickItem *> pending{each->contentItem()};
            while (!pending.isEmpty()) {
                QQuickItem *text = pending.takeLast();
                pending << text->childItems();
                // Compared by class name, as these Qt classes are private. A text area derives
                // from `QQuickTextEdit`, so the input boxes count as edits.
                const bool isEdit = text->inherits("QQuickTextEdit");
                // A button's caption and a box's placeholder are fixed words of this view.
                if ((!text->inherits("QQuickText") && !isEdit) || text->inherits("QQuickPlaceholderText")
                    || text->parentItem()->inherits("QQuickIconLabel"))
                    continue;
                ++(isEdit ? edits : texts);
                // A `Text` item left at its default format guesses whether its words are markup,
                // so each one has to ask for plain text expressly.
                QVERIFY2(text->property("textFormat").toInt() == Qt::PlainText,
                         qPrintable(text->property("text").toString() + QStringLiteral(" in ")
                                    + QString::fromLatin1(text->parentItem()->metaObject()->className())));
            }
            // The lower bounds keep the test from passing on a window that is empty or has lost
            // its conversation: at least nine texts and six edits must have been checked.
            QVERIFY(texts > 8);
            QVERIFY(edits > 5);
        }
        popped->close();
        // `converse` left an action pending, so the conversation is ended before the window and
        // the view model go out of scope.
        assistant->askCancelCommand()->execute();
        QVERIFY(QTest::qWaitFor([&] { return !assistant->isBusy(); }, Wait));
    }

    void questionKeys_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("sends");
        QTest::newRow("Ctrl+Enter") << Qt::KeyboardModifiers(Qt::ControlModifier) << int(Qt::Key_Return) << true;
        QTest::newRow("Meta+Enter") << Qt::KeyboardModifiers(Qt::MetaModifier) << int(Qt::Key_Return) << true;
        // The keypad's Enter is a key of its own, `Qt::Key_Enter`, and extra modifiers beside Ctrl
        // must not stop the sending.
        QTest::newRow("Ctrl+Shift+keypad Enter") << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)
                                                 << int(Qt::Key_Enter) << true;
        QTest::newRow("Enter alone") << Qt::KeyboardModifiers() << int(Qt::Key_Return) << false;
        QTest::newRow("Shift+Enter") << Qt::KeyboardModifiers(Qt::ShiftModifier) << int(Qt::Key_Return) << false;
    }

    void questionKeys()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, key);
        QFETCH(bool, sends);
        setUp();
        m_server->handler = [](const vintrell::testing::FakeRequest &) { return script::Answer("Hello."); };
        auto assistant = model();
        std::unique_ptr<QQuickWindow> window = panelWindow(assistant.get());
        QVERIFY(window);
        QQuickItem *question = item(window.get(), "Question");
        question->forceActiveFocus();
        // Typed as key events, not set on the view model, so the way from the box to `input` is
        // tested as well. Without Shift the letters arrive in lower case.
        QTest::keyClick(window.get(), Qt::Key_H);
        QTest::keyClick(window.get(), Qt::Key_I);
        QCOMPARE(assistant->input(), QStringLiteral("hi"));
        QTest::keyClick(window.get(), Qt::Key(key), modifiers);
        if (sends) {
            QVERIFY(QTest::qWaitFor([&] { return assistant->Messages().count() >= 1; }, Wait));
            QCOMPARE(assistant->Messages().At(0)->text(), QStringLiteral("hi"));
            QVERIFY(QTest::qWaitFor([&] { return !assistant->isBusy(); }, Wait));
        } else {
            // Gives a question sent by mistake time to appear before the count is taken.
            QTest::qWait(100);
            QCOMPARE(assistant->Messages().count(), 0);
        }
        // A key that sends must leave no line break behind, while plain or shifted Enter must add
        // one; the box and the view model are both asked, so they cannot drift apart.
        QCOMPARE(question->property("text").toString().contains(QLatin1Char('\n')), !sends);
        QCOMPARE(assistant->input().contains(QLatin1Char('\n')), !sends);
    }

    // Without a conversation view model, Ctrl+Enter is still swallowed and sends nothing.
    void ctrlEnterWithoutAConversationIsSwallowed()
    {
        std::unique_ptr<QQuickWindow> window = panelWindow(nullptr);
        QVERIFY(window);
        QQuickItem *question = item(window.get(), "Question");
        // A disabled item gets no key events, so the box is switched on by hand to let the key
        // reach its handler.
        question->setEnabled(true);
        question->forceActiveFocus();
        QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(question->property("text").toString(), QString());
    }

    // Before set-up the card shows and the box is off; after it the hint shows until the first
    // message; a fresh answer says "Thinking..." until its first characters.
    void setUpCardHintAndThinking()
    {
        auto assistant = model();
        std::unique_ptr<QQuickWindow> window = panelWindow(assistant.get());
        QVERIFY(window);
        QVERIFY(item(window.get(), "SetUpCard")->isVisible());
        QVERIFY(!item(window.get(), "EmptyHint")->isVisible());
        QVERIFY(!item(window.get(), "UsingText")->isVisible());
        QVERIFY(!item(window.get(), "Question")->isEnabled());

        setUp();
        // The view model was built before the settings existed and learns of them here. No window
        // is rebuilt, so the items have to change through their bindings.
        assistant->refresh();
        QVERIFY(!item(window.get(), "SetUpCard")->isVisible());
        QVERIFY(item(window.get(), "EmptyHint")->isVisible());
        QVERIFY(item(window.get(), "UsingText")->isVisible());
        QCOMPARE(item(window.get(), "UsingText")->property("text").toString(), assistant->usingText());
        QVERIFY(item(window.get(), "Question")->isEnabled());

        // Holds back the second piece of the stream until it is opened. The answer has begun by
        // then but has no text, which is the state in which "Thinking..." is due.
        auto gate = std::make_shared<vintrell::testing::FakeGate>();
        m_server->handler = [gate](const vintrell::testing::FakeRequest &) {
            return script::Stream({vintrell::testing::FakePiece{script::Start(), 0, nullptr},
                                   vintrell::testing::FakePiece{script::Text("First words.") + script::Stop("end_turn"), 0, gate}});
        };
        assistant->setInput(QStringLiteral("What now?"));
        assistant->sendCommand()->execute();
        QVERIFY(QTest::qWaitFor([&] { return assistant->Messages().count() == 2; }, Wait));
        QTRY_VERIFY(!item(window.get(), "EmptyHint")->isVisible());
        QTest::qWait(50);
        // Both messages own a `ThinkingText`, shown or hidden, so the number found is two and
        // visibility has to tell them apart.
        QList<QQuickItem *> thinking = items(window.get(), "ThinkingText");
        QCOMPARE(thinking.size(), 2);
        // The user's message never thinks; the fresh answer does until its first characters.
        QStringList shown;
        for (QQuickItem *each : thinking)
            shown << QString::number(each->isVisible());
        // Visibility is collected as "1" or "0", so exactly one "1" means that only one of the two
        // messages is thinking.
        QCOMPARE(shown.count(QStringLiteral("1")), 1);
        gate->Open();
        QVERIFY(QTest::qWaitFor([&] { return !assistant->isBusy(); }, Wait));
        QCOMPARE(assistant->Messages().At(1)->text(), QStringLiteral("First words."));
        for (QQuickItem *each : items(window.get(), "ThinkingText"))
            QVERIFY(!each->isVisible());
    }

    // Messages coming scroll the conversation to its end; an answer growing does not.
    void theConversationFollowsNewMessagesOnly()
    {
        setUp();
        auto assistant = model();
        std::unique_ptr<QQuickWindow> window = panelWindow(assistant.get());
        QVERIFY(window);
        QQuickItem *conversation = item(window.get(), "Conversation");
        // The messages go straight into the list without the service, alternating between the two
        // sides, so that there are enough lines to fill more than the view.
        for (int i = 0; i < 12; ++i)
            assistant->Messages().Append(new AssistantMessageViewModel(i % 2 == 0, QStringLiteral("Message %1\nwith a second line").arg(i), assistant.get()));
        // The end is where `contentY` equals the content's height less the view's: 1500 of content
        // in a view of 600 ends at 900. A difference below one pixel is taken as rounding.
        const auto atEnd = [&] {
            return qAbs(conversation->property("contentY").toReal()
                        - (conversation->property("contentHeight").toReal() - conversation->height())) < 1;
        };
        // Only a list taller than its view can tell the top from the end, so this has to hold
        // before the position means anything.
        QTRY_VERIFY(conversation->property("contentHeight").toReal() > conversation->height());
        QTRY_VERIFY(atEnd());

        // Stands for a reader who has scrolled back to the top. The last message then grows by
        // three lines, and the position must stay at zero until a new message is appended.
        conversation->setProperty("contentY", 0);
        QTest::qWait(50);
        assistant->Messages().At(11)->AppendText(u"\nmore\nand more\nand more");
        QTest::qWait(100);
        QCOMPARE(conversation->property("contentY").toReal(), 0.0);
        assistant->Messages().Append(new AssistantMessageViewModel(false, QStringLiteral("Last"), assistant.get()));
        QTRY_VERIFY(atEnd());
        assistant->Messages().TakeAll();
    }

    // The settings window opens modal over the panel's own window; when it closes the
    // conversation reads its set-up again and the question box has the focus.
    void settingsOpenOverThePanelsWindow()
    {
        auto assistant = model();
        std::unique_ptr<QQuickWindow> window = panelWindow(assistant.get());
        QVERIFY(window);
        QVERIFY(!assistant->isSetUp());
        click(window.get(), item(window.get(), "SetUpButton"));
        QWindow *dialog = nullptr;
        // The dialog opens some time after the click, so the registry is asked repeatedly, and the
        // panel's own window is not accepted as the answer.
        QVERIFY(QTest::qWaitFor([&] {
            dialog = desktop::WindowRegistry::instance()->lastOpen();
            return dialog && dialog != window.get() && dialog->isVisible();
        }, 5000));
        // Window modality blocks the transient parent, so both values together tie the dialog to
        // the panel's window and leave other windows usable.
        QCOMPARE(dialog->transientParent(), window.get());
        QCOMPARE(dialog->modality(), Qt::WindowModal);
        // Saved elsewhere meanwhile; the panel's refresh picks it up when the dialog closes.
        setUp();
        dialog->close();
        QTRY_VERIFY(assistant->isSetUp());
        QTRY_VERIFY(item(window.get(), "Question")->hasActiveFocus());
    }

    // The shade behind inline code follows a change of theme, in the dock and in the pop-out
    // window alike.
    void theInlineShadeFollowsTheTheme()
    {
        setUp();
        m_server->handler = [](const vintrell::testing::FakeRequest &) { return script::Answer("Use `dbo.Customer` first."); };
        auto assistant = model();
        std::unique_ptr<QQuickWindow> window = panelWindow(assistant.get());
        QVERIFY(window);
        assistant->setInput(QStringLiteral("Which first?"));
        assistant->sendCommand()->execute();
        QVERIFY(QTest::qWaitFor([&] { return !assistant->isBusy(); }, Wait));
        // Each message may have its own `InlineCode`; the one wanted has at least one code range,
        // which the question, without backticks, does not.
        InlineCode *code = nullptr;
        for (QQuickItem *prose : items(window.get(), "ProseText"))
            if (auto *each = prose->findChild<InlineCode *>(); each && !each->codeRanges().empty())
                code = each;
        QVERIFY(code);
        const QColor light = code->codeBackground();
        // The theme is one object shared by the whole process. It is set back to light before the
        // checks below, because a failing check leaves the function at once and would leave the
        // later tests dark.
        desktop::Theme::instance()->setDark(true);
        const QColor dark = code->codeBackground();
        desktop::Theme::instance()->setDark(false);
        // Lightness runs from 0 to 255, so 128 divides light from dark without fixing the theme's
        // exact colours.
        QVERIFY(light.lightness() > 128);
        QVERIFY2(dark.lightness() < 128, qPrintable(dark.name()));
        QCOMPARE(code->codeBackground(), light);
    }

    // The panel gives the conversation the clipboard only when the application gave no copy.
    void thePanelFillsAnEmptyCopier()
    {
        auto without = model(std::nullopt, AssistantViewModel::Copier());
        QVERIFY(!without->CopyCallback());
        std::unique_ptr<QQuickWindow> window = panelWindow(without.get());
        QVERIFY(window);
        QVERIFY(bool(without->CopyCallback()));

        QString copied;
        auto with = model(std::nullopt, [&copied](const QString &text) { copied = text; });
        // Gives the same panel another conversation, this time with a copier of its own. That the
        // text lands in `copied` shows that the panel did not overwrite it.
        window->setProperty("assistant", QVariant::fromValue<QObject *>(with.get()));
        with->CopyText(QStringLiteral("kept"));
        QCOMPARE(copied, QStringLiteral("kept"));
    }

    void renders()
    {
        setUp();
        auto assistant = model(screenActions());
        // Created before the window, so messages from loading the QML are collected as well as
        // those from rendering.
        vintrell::testing::QmlMessages messages(*m_engine);
        std::unique_ptr<QQuickWindow> window = dockWindow(assistant.get());
        QVERIFY(window);
        converse(*assistant);
        // The question, then the action with the words the model wrote before it.
        QCOMPARE(assistant->Messages().count(), 2);
        // The delegates can hold hidden Run buttons too, so one visible button is enough.
        const QList<QQuickItem *> runs = items(window.get(), "RunButton");
        QVERIFY(std::any_of(runs.begin(), runs.end(), [](QQuickItem *run) { return run->isVisible(); }));
        QStringList problems = vintrell::testing::RenderLightAndDark(window.get(), QStringLiteral("assistant-dock"), 1100);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

        auto *state = item(window.get(), "Dock")->findChild<app::AssistantDockState *>();
        state->popOut();
        QQuickWindow *popped = state->popOutWindow();
        problems = vintrell::testing::RenderLightAndDark(popped, QStringLiteral("assistant-window"), 520);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        popped->close();
        assistant->askCancelCommand()->execute();
        QVERIFY(QTest::qWaitFor([&] { return !assistant->isBusy(); }, Wait));
        // The window is destroyed before the messages are read, so warnings from bindings that
        // break during teardown also fail the test.
        window.reset();
        QVERIFY2(messages.messages().isEmpty(), qPrintable(messages.messages().join(QLatin1Char('\n'))));
    }
};

// Supplies `main` with the application object. The include after it is needed because a class with
// `Q_OBJECT` is defined in a source file, so its generated code must be compiled here.
QTEST_MAIN(AssistantPanelTest)
#include "assistantpanel_qtest.moc"
