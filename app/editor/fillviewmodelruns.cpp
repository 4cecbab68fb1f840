/*
 * Turns the settings of the open fill into a preview, a script file or rows in the database.
 * Preview, script and fill copy what they need out of the editor first, wrap the engine calls in a
 * lambda that WithPasswordsAsync can start more than once, and hand that to the runs object, which
 * carries the busy state and the lines. Results come back through local optionals: one that is
 * still empty after the run means there is nothing to show. A fill passes through a confirmation
 * window before RunFillAsync does the work, and m_lastFill records how it ended.
 */
#include "app/editor/fillviewmodel.h"

#include "app/editor/detail/withpasswords_p.h"
#include "app/editor/fillchoicesviewmodel.h"
#include "app/editor/filltableviewmodel.h"
#include "app/editor/filltexts.h"
#include "app/editor/previewviewmodel.h"
#include "app/fillstore.h"
#include "app/iplentorwindows.h"
#include "app/plentorservices.h"
#include "core/datetimeoffset.h"
#include "core/storefile.h"
#include "engine/plentorservice.h"
#include "sql/sqlbackup.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>

#include <memory>

// The long work behind the editor's commands: preview, fill script, fill, and the texts that
// report it. Every run awaits the engine's coroutines on the UI thread and checks that the
// editor is still there after each wait: the frame drops editors while they work.

namespace vintrell::app {

QCoro::Task<> FillViewModel::PreviewAsync(core::CancellationToken token)
{
    if (!m_plan || !m_selectedTable)
        co_return;
    QPointer<FillViewModel> self(this);
    PlentorServices *services = m_services;
    // Plan, settings, target and table name are copied together before the first wait, so the
    // preview stays consistent when the user edits or picks another table meanwhile.
    const engine::FillPlan plan = *m_plan;
    const engine::FillOptions options = m_fill.Options();
    const sql::SqlTarget target = m_fill.Target();
    const QString table = m_selectedTable->name();

    // Captures by value, because WithPasswordsAsync may run it a second time after a refused
    // password. Each call creates its own filler, which lives until that call is over.
    const std::function<QCoro::Task<engine::FillPreview>()> make = [=]() -> QCoro::Task<engine::FillPreview> {
        QCoro::Task<std::unique_ptr<engine::PlentorService>> making = services->CreateFillerAsync(target, token);
        const std::unique_ptr<engine::PlentorService> filler = co_await making;
        QCoro::Task<engine::FillPreview> previewing
            = filler->PreviewAsync(target, plan, options, table, 50, core::DateTime::Today(), token);
        engine::FillPreview made = co_await previewing;
        co_return made;
    };
    std::optional<engine::FillPreview> preview;
    // Capturing locals by reference works here because this coroutine's frame stays alive,
    // suspended, until the run it awaits has finished.
    const std::function<QCoro::Task<>(quint64)> work = [&](quint64) -> QCoro::Task<> {
        QCoro::Task<std::optional<engine::FillPreview>> previewing
            = WithPasswordsAsync<engine::FillPreview>(services, target, make);
        preview = co_await previewing;
    };
    QCoro::Task<> running = m_runs->RunAsync(work, FillTexts::MakingRows(table));
    co_await running;
    // The preview is still empty when no password was given or the run ended early; the tab and
    // any earlier preview are then left alone.
    if (!self || !preview)
        co_return;
    setPreview(new PreviewViewModel(*preview, this));
    setDetailTab(1);
}

QCoro::Task<> FillViewModel::SaveScriptAsync(core::CancellationToken token)
{
    QPointer<FillViewModel> self(this);
    PlentorServices *services = m_services;
    const engine::FillOptions options = m_fill.Options();
    const sql::SqlTarget target = m_fill.Target();
    // The database name may hold characters that a file name may not, so it is cleaned before it
    // becomes the suggestion.
    const QString suggested = FillTexts::ScriptFileName(SafeName(target.Database()));
    QCoro::Task<std::optional<QString>> picking = services->Windows()->PickSaveScriptAsync(suggested);
    const std::optional<QString> path = co_await picking;
    if (!self || !path)
        co_return;

    // Unlike the preview, the script gets no plan, only the target and the settings.
    const std::function<QCoro::Task<engine::FillSummary>()> write = [=]() -> QCoro::Task<engine::FillSummary> {
        QCoro::Task<std::unique_ptr<engine::PlentorService>> making = services->CreateFillerAsync(target, token);
        const std::unique_ptr<engine::PlentorService> filler = co_await making;
        QCoro::Task<engine::FillSummary> writing = filler->WriteScriptAsync(
            target, options, *path, core::DateTime::Today(), core::DateTimeOffset::Now(), token);
        engine::FillSummary written = co_await writing;
        co_return written;
    };
    std::optional<engine::FillSummary> summary;
    const std::function<QCoro::Task<>(quint64)> work = [&](quint64) -> QCoro::Task<> {
        QCoro::Task<std::optional<engine::FillSummary>> writing
            = WithPasswordsAsync<engine::FillSummary>(services, target, write);
        summary = co_await writing;
    };
    QCoro::Task<> running = m_runs->RunAsync(work, FillTexts::WritingScript());
    co_await running;
    if (!self || !summary)
        co_return;
    // The path the engine reports wins over the picked one, so the message and OpenScriptAsync
    // refer to the same file.
    const QString written = summary->Script().value_or(*path);
    m_runs->setScriptPath(written);
    m_runs->setMessage(FillTexts::ScriptWritten(written, *summary));
}

QCoro::Task<> FillViewModel::FillAsync(core::CancellationToken token)
{
    // Reset before the guard below, so that a call that returns early leaves None and not the
    // result of an earlier fill.
    m_lastFill = FillOutcome();
    if (!m_plan || !m_schema)
        co_return;
    QPointer<FillViewModel> self(this);
    PlentorServices *services = m_services;
    // The settings go with the plan that the question describes: the window is modal only to its
    // owner, and edits made while it is open must not reach a fill the user did not confirm.
    const engine::FillPlan plan = *m_plan;
    const sql::DatabaseSchema schema = *m_schema;
    const engine::FillOptions options = m_fill.Options();
    const sql::SqlTarget target = m_fill.Target();

    const bool canBackUp = sql::SqlBackup::CanBackUp(target, schema.ServerInfo());
    auto choices = std::make_unique<FillChoicesViewModel>(
        FillTexts::FillQuestion(target.Database(), target.Server()),
        FillTexts::ConfirmText(plan, options, target.Database()), canBackUp);
    const FillDefaults defaults = services->Store()->Defaults();
    // A stored wish for a backup counts only where this server and target allow one; otherwise the
    // box starts cleared.
    choices->setBackUp(canBackUp && defaults.BackUp);
    choices->setReadAfter(defaults.ReadAfter);
    QCoro::Task<> asking = services->Windows()->ShowFillAsync(choices.get());
    co_await asking;
    if (!self)
        co_return;
    // A declined question returns before the defaults are saved, so choices made in a dismissed
    // window are not remembered.
    if (!choices->accepted()) {
        m_lastFill.Outcome = FillOutcome::Kind::NotAccepted;
        co_return;
    }
    try {
        services->Store()->SaveFillDefaults(choices->Defaults());
    } catch (const core::StoreFileError &) {
        // The defaults are a convenience: the fill goes on without them.
    }
    m_runs->setIsFilling(true);
    // The exception is held back so that the filling flag is cleared on success and failure alike,
    // and is then thrown on to the caller.
    std::exception_ptr failure;
    try {
        QCoro::Task<> filling = RunFillAsync(choices.get(), options, schema, token);
        co_await filling;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        m_runs->setIsFilling(false);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> FillViewModel::RunFillAsync(FillChoicesViewModel *choices, engine::FillOptions options,
                                          sql::DatabaseSchema schema, core::CancellationToken token)
{
    QPointer<FillViewModel> self(this);
    PlentorServices *services = m_services;
    const sql::SqlTarget target = m_fill.Target();
    const QString database = target.Database();
    const bool backUp = choices->backUp();
    const bool readAfter = choices->readAfter();

    std::optional<FillDone> done;
    // Tells the two empty results apart: it becomes true only when WithPasswordsAsync returned
    // normally, so an empty `done` with `ended` set means that no password was given.
    bool ended = false;
    const std::function<QCoro::Task<>(quint64)> work = [&](quint64 run) -> QCoro::Task<> {
        // Engine lines reach the editor through the UI thread's queue, whatever thread calls
        // back; a line of a run that has ended is dropped there.
        const engine::FillRunner::Progress progress = [self, run](QString line) -> QCoro::Task<void> {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, run, line] {
                    if (self)
                        self->m_runs->ShowStep(run, line);
                },
                Qt::QueuedConnection);
            co_return;
        };
        const std::function<QCoro::Task<FillDone>()> fill = [=]() -> QCoro::Task<FillDone> {
            QCoro::Task<std::unique_ptr<engine::PlentorService>> making = services->CreateFillerAsync(target, token);
            const std::unique_ptr<engine::PlentorService> filler = co_await making;
            std::optional<QString> backup;
            // The backup comes before the first row is written, and an exception from it skips the
            // fill. A repeat after a refused password starts again from here.
            if (backUp) {
                QCoro::Task<QString> backingUp
                    = filler->BackUpAsync(target, schema, core::DateTimeOffset::Now(), token);
                backup = co_await backingUp;
            }
            QCoro::Task<engine::FillSummary> filling
                = filler->FillAsync(target, options, core::DateTime::Today(), progress, token);
            engine::FillSummary summary = co_await filling;
            co_return FillDone{std::move(summary), backup};
        };
        QCoro::Task<std::optional<FillDone>> filling = WithPasswordsAsync<FillDone>(services, target, fill);
        done = co_await filling;
        ended = true;
    };
    QCoro::Task<> running = m_runs->RunAsync(work, FillTexts::FillStarting(backUp, database));
    co_await running;
    if (!self)
        co_return;
    if (!done) {
        // Without a result there are three cases: the work returned normally, so the password was
        // missing; it was cut short with an error line, so it failed; or it was cut short without
        // one, so it counts as cancelled.
        if (ended)
            m_lastFill.Outcome = FillOutcome::Kind::NoPassword;
        else if (error())
            m_lastFill = FillOutcome{FillOutcome::Kind::Failed, *error(), false};
        else
            m_lastFill = FillOutcome{FillOutcome::Kind::Cancelled, m_runs->messageText(), false};
        co_return;
    }
    const QString text = FillTexts::Filled(database, done->Summary, done->Backup);
    // Recorded before the read, so that a failing read can only set ReadAfterFailed and never
    // hides that the rows went in.
    m_lastFill = FillOutcome{FillOutcome::Kind::Filled, text, false};
    if (readAfter) {
        QCoro::Task<> reading = ReadAsync(token);
        co_await reading;
        if (!self)
            co_return;
        m_lastFill.ReadAfterFailed = error().has_value();
        // Set after the read, so that the fill's result is the message left standing.
        m_runs->setMessage(text);
    } else {
        m_runs->setMessage(text + FillTexts::ReadAgainHint());
    }
}

QCoro::Task<> FillViewModel::OpenScriptAsync()
{
    const std::optional<QString> path = m_runs->scriptPath();
    if (!path)
        co_return;
    QCoro::Task<> opening = m_services->Windows()->OpenFileAsync(*path);
    co_await opening;
}

// Replaces one character by one, so the length stays the same: "a/b:c" becomes "a_b_c". An empty
// name stays empty, and control characters other than NUL pass through.
QString FillViewModel::SafeName(const QString &name)
{
    QString safe = name;
    for (QChar &c : safe) {
        switch (c.unicode()) {
        case u'\0':
        case u'/':
        case u'\\':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            c = u'_';
            break;
        default:
            break;
        }
    }
    return safe;
}

} // namespace vintrell::app
