/*
 * Holds one message of the conversation and keeps its display blocks in step with its text, and
 * lets a coroutine wait until someone decides whether a call runs. Streamed text arrives in
 * pieces, so a settled front part is remembered and only the tail is cut again. DecisionAsync
 * parks a waiter in the message's list; Decide stores the answer and wakes the waiters, and a
 * cancelled token wakes its own waiter instead.
 */
#include "assistant/assistantmessageviewmodel.h"

#include "assistant/assistantblocks.h"
#include "core/detail/queuedresume.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <memory>

namespace vintrell::assistant {

namespace {

const QString Fence = QStringLiteral("```");

// The last line start at or after `from` where cutting can start again as if the text began
// there: the start of a whole opening fence line, or the line after a whole closing fence.
// `from` must itself be such a point. Only lines ended by a line feed count, since the last line
// may still grow.
qsizetype restartPoint(const QString &text, qsizetype from)
{
    // For "Hi", a fence with "sql", "SELECT 1", a bare fence and an unfinished "Bye", the point
    // moves from 0 to 3 at the opening fence and to 23 after the closing one, where "Bye" starts.
    qsizetype restart = from;
    bool inCode = false;
    qsizetype start = from;
    for (;;) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            break;
        QStringView line = QStringView(text).mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!inCode && line.size() > 2 && line.startsWith(Fence)) {
            inCode = true;
            restart = start;
        } else if (inCode && line.trimmed() == Fence) {
            inCode = false;
            restart = end + 1;
        }
        start = end + 1;
    }
    return restart;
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
    // The message's list holds this object's address, so a copy would not be the registered
    // waiter.
    DecisionWait(const DecisionWait &) = delete;
    DecisionWait &operator=(const DecisionWait &) = delete;
    ~DecisionWait() { Leave(); }

    bool await_ready() const { return m_message->m_decision.has_value() || m_token.isCancellationRequested(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // The handle is armed before the two ways to reach Wake are opened, the waiter list and
        // the token.
        m_resume.Arm(handle);
        m_message->m_waiters.push_back(this);
        m_resume.OnCancelled(m_token, [this] {
            m_cancelled = true;
            Wake();
        });
    }

    std::pair<QString, bool> await_resume()
    {
        // Also reached without suspending, when await_ready was true. A recorded cancellation
        // outranks a decision, and a token that was cancelled beforehand ends here through the
        // absent decision.
        Leave();
        if (m_cancelled || !m_message || !m_message->m_decision)
            throw core::OperationCancelled();
        return *m_message->m_decision;
    }

    void Wake()
    {
        // A decision and a cancellation can both arrive; only the first may resume the coroutine.
        if (m_woken)
            return;
        m_woken = true;
        m_resume.Resume();
    }

private:
    void Leave()
    {
        // The pointer is null once the message is destroyed, and its list must not be touched
        // then.
        if (m_message)
            std::erase(m_message->m_waiters, this);
    }

    QPointer<AssistantMessageViewModel> m_message;
    core::CancellationToken m_token;
    core::detail::QueuedResume m_resume;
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
    SetText(text);
}

AssistantMessageViewModel::AssistantMessageViewModel(AssistantCall call, const QString &text, QObject *parent)
    : QObject(parent), m_call(std::move(call)), m_blocks(new AssistantBlockList(this))
{
    SetText(text);
}

AssistantMessageViewModel::~AssistantMessageViewModel() = default;

QString AssistantMessageViewModel::Who() const
{
    if (m_isUser)
        return QStringLiteral("You");
    if (m_call)
        return QStringLiteral("Action: ") + m_call->Name();
    return QStringLiteral("Assistant");
}

QString AssistantMessageViewModel::Arguments() const
{
    return m_call ? AssistantBlocks::ArgumentLines(m_call->Arguments()) : QString();
}

bool AssistantMessageViewModel::CanCopy() const
{
    // An action offers its result for copying, not its text, so SetResult has to announce
    // canCopyChanged as well.
    if (m_call)
        return m_result && !m_result->isEmpty();
    return !m_isUser && !m_text.isEmpty();
}

PlainCommand *AssistantMessageViewModel::RunCommand()
{
    if (!m_runCommand)
        m_runCommand = new PlainCommand([this] { Run(); }, this);
    return m_runCommand;
}

PlainCommand *AssistantMessageViewModel::SkipCommand()
{
    if (!m_skipCommand)
        m_skipCommand = new PlainCommand([this] { Skip(); }, this);
    return m_skipCommand;
}

void AssistantMessageViewModel::SetText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // A replaced text may share nothing with the old one, so both marks go back to the start
    // before the blocks are cut.
    m_stableAt = 0;
    m_stableBlocks = 0;
    OnTextChanged();
    emit textChanged();
}

void AssistantMessageViewModel::AppendText(QStringView piece)
{
    if (piece.isEmpty())
        return;
    // The marks stay as they are: appending cannot alter the settled part, so Recut handles only
    // the text from m_stableAt on.
    m_text.append(piece);
    emit canCopyChanged();
    Recut();
    emit textChanged();
}

void AssistantMessageViewModel::OnTextChanged()
{
    emit canCopyChanged();
    Recut();
}

void AssistantMessageViewModel::Recut()
{
    // m_stableBlocks is the number of blocks cut from the text before m_stableAt. The two must
    // move together, and only after this call, which pairs the old count with the blocks of the
    // old tail.
    m_blocks->Assign(m_stableBlocks, AssistantBlocks::Split(m_text.mid(m_stableAt)));
    const qsizetype restart = restartPoint(m_text, m_stableAt);
    if (restart > m_stableAt) {
        // The newly settled slice ends outside any code block, so splitting it alone yields the
        // same blocks as splitting it within the whole text.
        m_stableBlocks += qsizetype(AssistantBlocks::Split(m_text.mid(m_stableAt, restart - m_stableAt)).size());
        m_stableAt = restart;
    }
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

void AssistantMessageViewModel::SetIsPending(bool pending)
{
    if (pending == m_isPending)
        return;
    m_isPending = pending;
    emit isPendingChanged();
}

QCoro::Task<std::pair<QString, bool>> AssistantMessageViewModel::DecisionAsync(core::CancellationToken cancel)
{
    // The message may be destroyed during the wait, so it is reached only through this pointer
    // afterwards.
    QPointer<AssistantMessageViewModel> self(this);
    SetIsPending(true);
    std::exception_ptr failure;
    std::pair<QString, bool> decision;
    try {
        Awaiter<DecisionWait> awaiter{std::make_shared<DecisionWait>(*this, cancel)};
        decision = co_await awaiter;
    } catch (...) {
        // The failure is held back so that the pending flag is cleared on this path too before it
        // is rethrown.
        failure = std::current_exception();
    }
    if (self)
        self->SetIsPending(false);
    if (failure)
        std::rethrow_exception(failure);
    co_return decision;
}

void AssistantMessageViewModel::Decide(bool run, const QString &note)
{
    // The first decision stands and later ones are ignored. While it is stored, a new
    // DecisionAsync gets it without suspending.
    if (m_decision)
        return;
    m_decision.emplace(note.trimmed(), run);
    // A waiter removes itself from m_waiters when it finishes, so the loop runs over a copy.
    const std::vector<DecisionWait *> waiters = m_waiters;
    for (DecisionWait *waiter : waiters)
        waiter->Wake();
}

} // namespace vintrell::assistant
