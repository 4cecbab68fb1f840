#pragma once

#include "app/assistant/assistantblockviewmodel.h"
#include "assistant/assistantrecords.h"
#include "core/cancellation.h"
#include "desktop/command.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

namespace vintrell::app {

/// One message of the assistant conversation: the user's question, an answer, or a call of an
/// action the model asked for, with its text cut into blocks for display. Lives on the UI thread.
class AssistantMessageViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(bool isUser READ isUser CONSTANT)
    Q_PROPERTY(bool isAnswer READ isAnswer CONSTANT)
    Q_PROPERTY(bool isAction READ isAction CONSTANT)
    Q_PROPERTY(QString who READ who CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QObject *blocks READ blocksObject CONSTANT)
    Q_PROPERTY(QString note READ noteText NOTIFY noteChanged)
    Q_PROPERTY(QString arguments READ arguments CONSTANT)
    Q_PROPERTY(QString result READ resultText NOTIFY resultChanged)
    Q_PROPERTY(bool isPending READ isPending NOTIFY isPendingChanged)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY canCopyChanged)
    Q_PROPERTY(vintrell::desktop::Command *runCommand READ runCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *skipCommand READ skipCommand CONSTANT)

public:
    /// The user's question (`isUser` true) or an answer.
    AssistantMessageViewModel(bool isUser, const QString &text, QObject *parent = nullptr);
    /// A call of an action, with the words the model wrote before its calls.
    AssistantMessageViewModel(assistant::AssistantCall call, const QString &text, QObject *parent = nullptr);
    ~AssistantMessageViewModel() override;

    bool isUser() const { return m_isUser; }
    const std::optional<assistant::AssistantCall> &Call() const { return m_call; }
    bool isAnswer() const { return !m_isUser && !m_call; }
    bool isAction() const { return m_call.has_value(); }
    QString who() const;
    const QString &text() const { return m_text; }
    AssistantBlockList &Blocks() const { return *m_blocks; }
    const std::optional<QString> &Note() const { return m_note; }
    QString arguments() const;
    const std::optional<QString> &Result() const { return m_result; }
    bool isPending() const { return m_isPending; }
    bool canCopy() const;
    desktop::Command *runCommand();
    desktop::Command *skipCommand();

    /// Replaces the text and cuts it into blocks again, updating the block views in place.
    void setText(const QString &text);
    /// Adds a streamed piece to the text. Only the lines the piece completes are read, and the
    /// open block grows by the piece's text, so the cost of a piece does not grow with the
    /// answer, with or without code fences.
    void AppendText(QStringView piece);
    void SetNote(std::optional<QString> note);
    void SetResult(std::optional<QString> result);

    /// Waits, without a time limit, for the user's Run or Skip; `isPending` is true meanwhile.
    /// Returns (note, run). Cancelling ends the wait with `core::OperationCancelled` and leaves
    /// the decision open.
    QCoro::Task<std::pair<QString, bool>> DecisionAsync(core::CancellationToken cancel);
    /// Makes the decision (the note trimmed); only the first one counts. Waiters resume later,
    /// from the event loop, never inside this call.
    void Decide(bool run, const QString &note);
    void Run() { Decide(true, QString()); }
    void Skip() { Decide(false, QString()); }

signals:
    void textChanged();
    void noteChanged();
    void resultChanged();
    void isPendingChanged();
    void canCopyChanged();

private:
    class DecisionWait;

    void OnTextChanged();
    /// Cuts the text from `from` on (0: all of it) into blocks, from the last open block on.
    void Recut(qsizetype from);
    void ExtendOpenBlock(qsizetype from);
    void setIsPending(bool pending);
    QObject *blocksObject() const { return m_blocks; }
    QString noteText() const { return m_note.value_or(QString()); }
    QString resultText() const { return m_result.value_or(QString()); }

    bool m_isUser = false;
    std::optional<assistant::AssistantCall> m_call;
    QString m_text;
    AssistantBlockList *m_blocks = nullptr;
    std::optional<QString> m_note;
    std::optional<QString> m_result;
    bool m_isPending = false;
    desktop::Command *m_runCommand = nullptr;
    desktop::Command *m_skipCommand = nullptr;
    // How far the text has been cut, so appended text is cut without reading what came before:
    // lines before `m_fed` have been read and the first `m_done` blocks are final; the open
    // segment (prose, or code after a fence with `m_language`) starts at `m_segment`. When
    // `m_extendable`, the open block on show holds that segment up to `m_shownTo` (for prose,
    // just after its last character that is not blank) and grows by appending.
    qsizetype m_fed = 0;
    qsizetype m_done = 0;
    qsizetype m_segment = 0;
    bool m_inCode = false;
    QString m_language;
    bool m_extendable = false;
    qsizetype m_shownTo = 0;
    std::optional<std::pair<QString, bool>> m_decision;
    std::vector<DecisionWait *> m_waiters;
};

} // namespace vintrell::app
