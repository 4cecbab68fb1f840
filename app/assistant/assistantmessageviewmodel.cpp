/*
 * Holds one conversation message and keeps its text cut into prose and code blocks while it
 * streams in. setText starts the cut afresh and AppendText continues it; both go through Recut,
 * which settles blocks at fence lines and either replaces the open tail or lets ExtendOpenBlock
 * grow it. The cut positions are indexes into m_text, so a text change has to go through these two
 * methods. Separately, DecisionAsync suspends its caller in a DecisionWait, listed in m_waiters,
 * until Decide stores an answer or the token is cancelled.
 */
#include "app/assistant/assistantmessageviewmodel.h"

#include "assistant/assistantblocks.h"
#include "core/queuedresume.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <memory>

namespace vintrell::app {

using assistant::AssistantBlock;
using assistant::AssistantBlocks;
using assistant::AssistantCall;

namespace {

const QString Fence = QStringLiteral("```");

// A piece of the text as the blocks hold it: each CR LF as one line feed.
QString normalized(QStringView text)
{
    QString result = text.toString();
    if (text.contains(QLatin1Char('\r')))
        result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

} // namespace

// Waits for the message's decision or the token, resumed only from the event loop.
class AssistantMessageViewModel::DecisionWait
{
public:
    DecisionWait(AssistantMessageViewModel &message, core::CancellationToken token)
        : m_message(&message), m_token(std::move(token))
    {
    }
    DecisionWait(const DecisionWait &) = delete;
    DecisionWait &operator=(const DecisionWait &) = delete;
    ~DecisionWait() { Leave(); }

    bool await_ready() const { return m_message->m_decision.has_value() || m_token.isCancellationRequested(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // Armed before the wait can be reached through the list or the token, because Wake resumes
        // the handle given here.
        m_resume.Arm(handle);
        m_message->m_waiters.push_back(this);
        m_resume.OnCancelled(m_token, [this] {
            m_cancelled = true;
            Wake();
        });
    }

    // A token cancelled before the wait began leaves m_cancelled false, so this throws only if
    // there is no decision. Once the token's callback has run, it throws even if there is one.
    std::pair<QString, bool> await_resume()
    {
        Leave();
        if (m_cancelled || !m_message || !m_message->m_decision)
            throw core::OperationCancelled();
        return *m_message->m_decision;
    }

    void Wake()
    {
        // A decision and a cancellation can both get here, but a suspended coroutine may be
        // resumed only once.
        if (m_woken)
            return;
        m_woken = true;
        m_resume.Resume();
    }

private:
    // Takes the raw pointer out of the message's list before this object goes. After await_resume
    // has done so, the destructor's call finds nothing to erase.
    void Leave()
    {
        if (m_message)
            std::erase(m_message->m_waiters, this);
    }

    QPointer<AssistantMessageViewModel> m_message;
    core::CancellationToken m_token;
    core::QueuedResume m_resume;
    bool m_cancelled = false;
    bool m_woken = false;
};

namespace {

// The coroutine machinery may copy the awaiter; the wait itself stays where the message's list
// of waiters points.
template<class Wait>
struct Awaiter
{
    std::shared_ptr<Wait> wait;
    bool await_ready() const { return wait->await_ready(); }
    void await_suspend(std::coroutine_handle<> handle) { wait->await_suspend(handle); }
    auto await_resume() const { return wait->await_resume(); }
};

} // namespace

AssistantMessageViewModel::AssistantMessageViewModel(bool isUser, const QString &text, QObject *parent)
    : QObject(parent), m_isUser(isUser), m_blocks(new AssistantBlockList(this))
{
    setText(text);
}

AssistantMessageViewModel::AssistantMessageViewModel(AssistantCall call, const QString &text, QObject *parent)
    : QObject(parent), m_call(std::move(call)), m_blocks(new AssistantBlockList(this))
{
    setText(text);
}

AssistantMessageViewModel::~AssistantMessageViewModel() = default;

QString AssistantMessageViewModel::who() const
{
    if (m_isUser)
        return QStringLiteral("You");
    if (m_call)
        return QStringLiteral("Action: ") + m_call->Name();
    return QStringLiteral("Assistant");
}

QString AssistantMessageViewModel::arguments() const
{
    return m_call ? AssistantBlocks::ArgumentLines(m_call->Arguments()) : QString();
}

// An action offers its result, an answer its text and a question nothing, so changes of either
// value emit canCopyChanged.
bool AssistantMessageViewModel::canCopy() const
{
    if (m_call)
        return m_result && !m_result->isEmpty();
    return !m_isUser && !m_text.isEmpty();
}

desktop::Command *AssistantMessageViewModel::runCommand()
{
    if (!m_runCommand)
        m_runCommand = new desktop::Command([this] { Run(); }, {}, this);
    return m_runCommand;
}

desktop::Command *AssistantMessageViewModel::skipCommand()
{
    if (!m_skipCommand)
        m_skipCommand = new desktop::Command([this] { Skip(); }, {}, this);
    return m_skipCommand;
}

void AssistantMessageViewModel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_fed = 0;
    m_done = 0;
    m_segment = 0;
    m_inCode = false;
    m_language.clear();
    m_extendable = false;
    m_shownTo = 0;
    OnTextChanged();
    emit textChanged();
}

void AssistantMessageViewModel::AppendText(QStringView piece)
{
    if (piece.isEmpty())
        return;
    const qsizetype from = m_text.size();
    m_text.append(piece);
    emit canCopyChanged();
    Recut(from);
    emit textChanged();
}

void AssistantMessageViewModel::OnTextChanged()
{
    emit canCopyChanged();
    Recut(0);
}

// Reads the completed lines, then decides how to show the unfinished rest. Take the lines Hi,
// ```cpp, int a; and ```, each ended by a line feed: the fence at 3 closes the prose and sets
// m_segment to 10, the fence at 17 closes the code, and m_segment and m_fed end at 21 with m_done
// raised by 2.
void AssistantMessageViewModel::Recut(qsizetype from)
{
    const QStringView text(m_text);
    const qsizetype start = m_done;
    std::vector<AssistantBlock> blocks;

    // Read the lines completed by the new text; the ones before it were read already.
    for (qsizetype scan = std::max(from, m_fed);;) {
        // The search starts in the new text, but the line is taken from m_fed, since its beginning
        // may have come in earlier pieces.
        const qsizetype end = m_text.indexOf(QLatin1Char('\n'), scan);
        if (end < 0)
            break;
        QStringView line = text.mid(m_fed, end - m_fed);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // An opening fence may carry a language, while a closing one must stand alone on its line.
        // Inside code, a line such as ```cpp is therefore content.
        if (!m_inCode && line.size() > 2 && line.startsWith(Fence)) {
            const QString prose = normalized(text.mid(m_segment, m_fed - m_segment)).trimmed();
            if (!prose.isEmpty())
                blocks.emplace_back(false, QString(), prose);
            m_inCode = true;
            m_language = line.mid(3).trimmed().toString();
            m_segment = end + 1;
            m_extendable = false;
        } else if (m_inCode && line.trimmed() == Fence) {
            QString code = normalized(text.mid(m_segment, m_fed - m_segment));
            code.chop(1);
            blocks.emplace_back(true, m_language, code);
            m_inCode = false;
            m_segment = end + 1;
            m_extendable = false;
        }
        m_fed = end + 1;
        scan = end + 1;
    }
    // Only blocks closed by a complete fence line become final. Those added below are provisional,
    // and a later cut replaces them.
    m_done += qsizetype(blocks.size());

    // The last line may still grow into a fence; until it does it belongs to the open block.
    const QStringView partial = text.mid(m_fed);
    const bool opens = !m_inCode && partial.size() > 2 && partial.startsWith(Fence);
    const bool closes = m_inCode && partial.trimmed() == Fence;
    // If m_extendable is still true, no fence line was completed, so `blocks` is empty and
    // returning early loses nothing.
    if (m_extendable && !opens && !closes) {
        ExtendOpenBlock(from);
        return;
    }

    m_extendable = false;
    // A fence shows before its line is complete: ```cp already gives an empty code block with the
    // language cp. m_segment and m_inCode stay put, so the next piece cuts this part again.
    if (opens) {
        const QString prose = normalized(text.mid(m_segment, m_fed - m_segment)).trimmed();
        if (!prose.isEmpty())
            blocks.emplace_back(false, QString(), prose);
        blocks.emplace_back(true, partial.mid(3).trimmed().toString(), QString());
    } else if (closes) {
        // The possible closing fence is kept out of the code on show. If its line grows into
        // something else, the next cut brings it back as code.
        QString code = normalized(text.mid(m_segment, m_fed - m_segment));
        code.chop(1);
        blocks.emplace_back(true, m_language, code);
    } else if (m_inCode) {
        blocks.emplace_back(true, m_language, normalized(text.mid(m_segment)));
        m_extendable = true;
        m_shownTo = m_text.size();
    } else {
        const QString prose = normalized(text.mid(m_segment)).trimmed();
        if (!prose.isEmpty())
            blocks.emplace_back(false, QString(), prose);
        m_extendable = true;
        // Left equal to m_segment, this tells ExtendOpenBlock that the prose is all blank so far
        // and has no block yet.
        m_shownTo = m_segment;
        for (qsizetype at = m_text.size(); at > m_segment; --at) {
            if (!text[at - 1].isSpace()) {
                m_shownTo = at;
                break;
            }
        }
    }
    m_blocks->Assign(start, blocks);
}

void AssistantMessageViewModel::ExtendOpenBlock(qsizetype from)
{
    const QStringView text(m_text);
    if (m_inCode) {
        // A carriage return shown at the end may now be the first half of a CR LF.
        AssistantBlockViewModel *block = m_blocks->At(m_done);
        qsizetype keep = block->text().size();
        qsizetype at = m_shownTo;
        if (at > m_segment && text[at - 1] == u'\r' && at < text.size() && text[at] == u'\n') {
            // With x and a CR on show, an arriving LF takes `keep` from 2 to 1 and starts the copy
            // at the CR, so normalized sees the pair and adds one line feed.
            --keep;
            --at;
        }
        block->Extend(keep, normalized(text.mid(at)));
        m_shownTo = m_text.size();
        return;
    }
    // Prose is shown trimmed: it grows up to its last character that is not blank, and what
    // lay between the old end and that character was all blank.
    qsizetype last = -1;
    // With Hi shown up to 2, an added space leaves `last` at -1 and shows nothing. Adding you then
    // sets `last` to 6, and the block grows by the space and the word together.
    for (qsizetype at = m_text.size(); at > std::max(from, m_shownTo); --at) {
        if (!text[at - 1].isSpace()) {
            last = at;
            break;
        }
    }
    if (last < 0)
        return;
    if (m_shownTo == m_segment) {
        qsizetype first = m_segment;
        while (text[first].isSpace())
            ++first;
        m_blocks->Assign(m_done, {AssistantBlock(false, QString(), normalized(text.mid(first, last - first)))});
    } else {
        AssistantBlockViewModel *block = m_blocks->At(m_done);
        block->Extend(block->text().size(), normalized(text.mid(m_shownTo, last - m_shownTo)));
    }
    m_shownTo = last;
}

void AssistantMessageViewModel::SetNote(std::optional<QString> note)
{
    if (note == m_note)
        return;
    m_note = std::move(note);
    emit noteChanged();
}

void AssistantMessageViewModel::SetResult(std::optional<QString> result)
{
    if (result == m_result)
        return;
    m_result = std::move(result);
    emit resultChanged();
    emit canCopyChanged();
}

void AssistantMessageViewModel::setIsPending(bool pending)
{
    if (pending == m_isPending)
        return;
    m_isPending = pending;
    emit isPendingChanged();
}

QCoro::Task<std::pair<QString, bool>> AssistantMessageViewModel::DecisionAsync(core::CancellationToken cancel)
{
    QPointer<AssistantMessageViewModel> self(this);
    setIsPending(true);
    // The failure is held back so that isPending is lowered before the caller sees it. The message
    // may be gone by then, hence the check of `self`.
    std::exception_ptr failure;
    std::pair<QString, bool> decision;
    try {
        Awaiter<DecisionWait> awaiter{std::make_shared<DecisionWait>(*this, cancel)};
        decision = co_await awaiter;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->setIsPending(false);
    if (failure)
        std::rethrow_exception(failure);
    co_return decision;
}

void AssistantMessageViewModel::Decide(bool run, const QString &note)
{
    // The decision is not cleared again, so a later DecisionAsync returns it without suspending.
    if (m_decision)
        return;
    m_decision.emplace(note.trimmed(), run);
    const std::vector<DecisionWait *> waiters = m_waiters;
    for (DecisionWait *waiter : waiters)
        waiter->Wake();
}

} // namespace vintrell::app
