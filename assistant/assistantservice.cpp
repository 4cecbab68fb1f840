/*
 * Turns a question into one provider call and the commonest failures into sentences a user can
 * read. A question runs through Ready for checked settings, then the key lookup under that
 * provider's name, then Messages for the shaped history, and ends in the provider call wrapped by
 * translated. Listing models takes the same wrapped path with settings the caller passes in, and
 * the test is an ordinary question with an empty history. These calls are coroutines, so their
 * failures reach the caller when the task is awaited.
 */
#include "assistant/assistantservice.h"

#include "assistant/anthropicprovider.h"
#include "assistant/assistantexception.h"
#include "assistant/assistantprompt.h"
#include "assistant/openaiprovider.h"
#include "assistant/systemprompt.h"
#include "core/httpmessage.h"
#include "core/secretscrubber.h"

#include <deque>

namespace vintrell::assistant {

using core::SecretScrubber;

namespace {

const QString SetUpCommand = QStringLiteral("vintrell assistant setup");

QString notSetUp()
{
    return QStringLiteral("The assistant is not set up. Pick a provider and a model, and save its key, with: ") + SetUpCommand;
}

bool isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// Runs one provider call, turning the two failures a user meets most into sentences: the provider
// could not be reached, or did not answer within the client's time limit. The caller's own
// cancellation and the provider's refusals pass unchanged.
template<class T>
QCoro::Task<T> translated(QCoro::Task<T> call, AssistantSettings settings, core::CancellationToken cancel)
{
    // The await has to stand inside the try, because a task delivers its failure when it is
    // awaited; handing the task on unawaited would skip both handlers.
    try {
        co_return co_await std::move(call);
    } catch (const core::HttpRequestException &failure) {
        // The three texts fill the markers in one pass, so a percent sign in the endpoint or the
        // failure text is not taken for a marker.
        if (failure.kind() == core::HttpRequestException::Kind::Transport)
            throw AssistantException(QStringLiteral("Could not reach %1 at %2: %3")
                                         .arg(settings.ProviderName(), settings.EndpointOrDefault(),
                                              SecretScrubber::Scrub(failure.message())),
                                     std::current_exception());
        if (failure.kind() == core::HttpRequestException::Kind::Timeout)
            throw AssistantException(settings.ProviderName() + QStringLiteral(" took too long to answer."),
                                     std::current_exception());
        throw;
    } catch (const core::OperationCancelled &) {
        // A time limit can also arrive as a cancellation. If the caller's token is not set, the
        // caller did not stop the call, so it is reported as too slow.
        if (cancel.isCancellationRequested())
            throw;
        throw AssistantException(settings.ProviderName() + QStringLiteral(" took too long to answer."),
                                 std::current_exception());
    }
}

} // namespace

AssistantService::AssistantService(AssistantSettingsStore store, AssistantSecrets secrets,
                                   std::shared_ptr<IAssistantProvider> fixedProvider)
    : m_store(std::move(store)), m_secrets(std::move(secrets)), m_fixed(std::move(fixedProvider))
{
}

AssistantSettings AssistantService::Ready() const
{
    // Load gives nothing both for a missing file and for content it cannot parse, so both lead to
    // the set-up sentence.
    const std::optional<AssistantSettings> settings = m_store.Load();
    if (!settings)
        throw AssistantException(notSetUp());
    return settings->Checked();
}

std::shared_ptr<IAssistantProvider> AssistantService::ProviderFor(AssistantProvider provider)
{
    if (provider == AssistantProvider::OpenAI)
        return std::make_shared<OpenAIProvider>();
    return std::make_shared<AnthropicProvider>();
}

SharedList<AssistantMessage> AssistantService::Messages(const AssistantRequest &request)
{
    const std::vector<AssistantMessage> &history = *request.History();
    // A short history must start at 0, since the unsigned subtraction would wrap. With 25 entries,
    // first is 5 and entries 5 to 24 remain.
    const std::size_t first = history.size() > std::size_t(HistoryLimit) ? history.size() - HistoryLimit : 0;

    std::deque<AssistantMessage> kept;
    for (std::size_t i = first; i < history.size(); ++i) {
        const AssistantMessage &entry = history[i];
        const bool words = entry.Role() == AssistantRole::User || entry.Role() == AssistantRole::Assistant;
        // A call or result with blank text stays, because dropping one would part it from its
        // partner.
        if (words && entry.Text().trimmed().isEmpty())
            continue;
        std::optional<QString> arguments = entry.Arguments();
        if (arguments)
            arguments = SecretScrubber::Scrub(*arguments);
        kept.emplace_back(entry.Role(), SecretScrubber::Scrub(entry.Text()), entry.CallId(), entry.Action(),
                          std::move(arguments));
    }
    // The cut can fall inside an exchange: Action, Result, Assistant, User loses its first three
    // entries. Without a User entry nothing is left.
    while (!kept.empty() && kept.front().Role() != AssistantRole::User)
        kept.pop_front();
    // A result right after the opening question has no call before it. Each erase moves the next
    // entry to index 1, so User, Result, Result, Assistant becomes User, Assistant.
    while (kept.size() > 1 && kept[1].Role() == AssistantRole::Result)
        kept.erase(kept.begin() + 1);
    // This runs before open calls are removed, as it can uncover one: User, Action, User becomes
    // User, Action here and then User.
    if (!kept.empty() && kept.back().Role() == AssistantRole::User)
        kept.pop_back();
    while (!kept.empty() && kept.back().Role() == AssistantRole::Action)
        kept.pop_back();

    QString task = request.Task();
    // A blank task is replaced only when results stand at the end; otherwise it goes to the
    // context block as it is.
    if (task.trimmed().isEmpty() && !kept.empty() && kept.back().Role() == AssistantRole::Result)
        task = QStringLiteral("Carry on with the results of the actions above.");

    std::vector<AssistantMessage> messages(kept.begin(), kept.end());
    messages.emplace_back(AssistantRole::User, AssistantPrompt::ContextBlock(request.Context(), task));
    return makeList(std::move(messages));
}

QCoro::Task<AssistantReply> AssistantService::AskAsync(AssistantRequest request, ChunkCallback onChunk,
                                                       core::CancellationToken cancel) const
{
    const AssistantSettings settings = Ready();
    const std::optional<QString> key = m_secrets.Store().Get(AssistantSecrets::Key(settings.Provider()));
    if (isBlank(key))
        throw AssistantException(QStringLiteral("The ") + settings.ProviderName()
                                 + QStringLiteral(" key is not saved. Save it with: ") + SetUpCommand);
    SharedList<AssistantMessage> messages = Messages(request);
    const std::shared_ptr<IAssistantProvider> provider = m_fixed ? m_fixed : ProviderFor(settings.Provider());
    // The provider gets an empty list in place of null.
    SharedList<AssistantAction> actions = request.Actions() ? request.Actions() : makeList<AssistantAction>({});
    co_return co_await translated(provider->AskAsync(settings, *key, SystemPrompt(), std::move(messages),
                                                     std::move(actions), std::move(onChunk), cancel),
                                  settings, cancel);
}

QCoro::Task<SharedList<AssistantModel>> AssistantService::ModelsAsync(AssistantProvider provider, QString endpoint,
                                                                      QString key, core::CancellationToken cancel) const
{
    // The model is a fixed name that only satisfies the model rule, so that only the endpoint
    // rules can fail before any model has been chosen.
    const AssistantSettings settings =
        AssistantSettings(provider, endpoint.trimmed().isEmpty() ? std::nullopt : std::optional(endpoint),
                          QStringLiteral("list"))
            .Checked();
    // A key passed in wins over the saved one, so it can be tried before it is stored.
    QString useKey = key.trimmed();
    if (useKey.isEmpty()) {
        const std::optional<QString> saved = m_secrets.Store().Get(AssistantSecrets::Key(provider));
        if (isBlank(saved))
            throw AssistantException(QStringLiteral("The ") + settings.ProviderName()
                                     + QStringLiteral(" key is not saved. Give it, or save it with: ") + SetUpCommand);
        useKey = *saved;
    }
    const std::shared_ptr<IAssistantProvider> client = m_fixed ? m_fixed : ProviderFor(provider);
    co_return co_await translated(client->ListModelsAsync(settings, useKey, cancel), settings, cancel);
}

// Goes through AskAsync, so it needs saved settings and a saved key; the context block is the only
// message sent.
QCoro::Task<AssistantReply> AssistantService::TestAsync(core::CancellationToken cancel) const
{
    AssistantRequest request(AssistantContext(QStringLiteral("Vintrell")), makeList<AssistantMessage>({}),
                             QStringLiteral("Reply with the single word OK."));
    co_return co_await AskAsync(std::move(request), ChunkCallback(), cancel);
}

} // namespace vintrell::assistant
