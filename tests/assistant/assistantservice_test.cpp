// The assistant service over a recording provider: how a history becomes the messages sent, the
// set-up and key checks, the sentences for transport failures, model listing and the test question.

#include "assistant/assistantexception.h"
#include "assistant/assistantprompt.h"
#include "assistant/anthropicprovider.h"
#include "assistant/assistantservice.h"
#include "assistant/openaiprovider.h"
#include "assistant/systemprompt.h"
#include "core/httpmessage.h"
#include "core/secretstore.h"
#include "tests/core/support/testapp.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace vintrell;
using namespace vintrell::assistant;
using vintrell::testing::Await;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class MemoryStore : public core::ISecretStore
{
public:
    std::optional<QString> Get(const QString &name) override
    {
        const auto found = secrets.find(name);
        return found == secrets.end() ? std::nullopt : std::optional(found->second);
    }
    void Set(const QString &name, const QString &secret) override { secrets[name] = secret; }
    bool Remove(const QString &name) override { return secrets.erase(name) > 0; }

    std::map<QString, QString> secrets;
};

// Records what it was given and answers, or fails with the failure set.
class RecordingProvider : public IAssistantProvider
{
public:
    QCoro::Task<AssistantReply> AskAsync(AssistantSettings settings, QString key, QString system,
                                         SharedList<AssistantMessage> messages, SharedList<AssistantAction> actions,
                                         ChunkCallback onChunk, core::CancellationToken cancel) override
    {
        ++asks;
        lastSettings = settings;
        lastKey = key;
        lastSystem = system;
        lastMessages = messages;
        lastActions = actions;
        hadCallback = bool(onChunk);
        if (failure)
            std::rethrow_exception(failure);
        if (onChunk)
            co_await onChunk(u("O"));
        cancel.throwIfCancellationRequested();
        co_return AssistantReply(u("OK"), u("model-1"), 1, 1, u("end_turn"), false);
    }

    QCoro::Task<SharedList<AssistantModel>> ListModelsAsync(AssistantSettings settings, QString key,
                                                            core::CancellationToken) override
    {
        ++listings;
        lastSettings = settings;
        lastKey = key;
        if (failure)
            std::rethrow_exception(failure);
        co_return makeList<AssistantModel>({});
    }

    int asks = 0;
    int listings = 0;
    std::optional<AssistantSettings> lastSettings;
    QString lastKey;
    QString lastSystem;
    SharedList<AssistantMessage> lastMessages;
    SharedList<AssistantAction> lastActions;
    bool hadCallback = false;
    std::exception_ptr failure;
};

class AssistantServiceTest : public ::testing::Test
{
protected:
    AssistantServiceTest()
        : store(std::make_shared<MemoryStore>()), provider(std::make_shared<RecordingProvider>()),
          service(AssistantSettingsStore(dir.filePath(u("assistant.json"))), AssistantSecrets(store), provider)
    {
        vintrell::testing::EnsureApp();
    }

    void saveSettings(AssistantProvider which, std::optional<QString> endpoint = std::nullopt)
    {
        service.Store().Save(AssistantSettings(which, std::move(endpoint), u("model-x")));
    }

    std::string askFailure(core::CancellationToken cancel = {})
    {
        try {
            Await(service.AskAsync(request(u("Hello")), ChunkCallback(), cancel));
        } catch (const AssistantException &failure) {
            return failure.message().toStdString();
        }
        return "no failure";
    }

    static AssistantRequest request(QString task, std::vector<AssistantMessage> history = {})
    {
        return AssistantRequest(AssistantContext(u("Vintrell SQL Plentor")), makeList(std::move(history)),
                                std::move(task));
    }

    QTemporaryDir dir;
    std::shared_ptr<MemoryStore> store;
    std::shared_ptr<RecordingProvider> provider;
    AssistantService service;
};

AssistantMessage user(const char *text)
{
    return AssistantMessage(AssistantRole::User, u(text));
}
AssistantMessage answer(const char *text)
{
    return AssistantMessage(AssistantRole::Assistant, u(text));
}
AssistantMessage action(const char *text = "")
{
    return AssistantMessage(AssistantRole::Action, u(text), u("c1"), u("set_rows"), u("{}"));
}
AssistantMessage result(const char *text = "done")
{
    return AssistantMessage(AssistantRole::Result, u(text), u("c1"));
}

QString roles(const std::vector<AssistantMessage> &messages)
{
    QString text;
    for (const AssistantMessage &message : messages)
        text += enumName(message.Role()).left(2);
    return text;
}

struct MessagesCase
{
    const char *name;
    std::vector<AssistantMessage> history;
    const char *task;
    const char *roles; // of the messages sent, the context message included
    const char *taskSent;
};

} // namespace

TEST(AssistantServiceMessages, ShapingTable)
{
    std::vector<AssistantMessage> long25;
    for (int i = 0; i < 25; ++i)
        long25.push_back(i % 2 == 0 ? answer("reply") : user("question"));
    // The last 20 of these begin with a result and an action before the first user entry.
    std::vector<AssistantMessage> leading(17, user("q"));
    leading.insert(leading.begin(), {user("old"), result(), action("x")});
    leading.push_back(answer("a"));

    const std::vector<MessagesCase> cases = {
        {"25 entries give the last 20 shaped and the context", long25, "next", "UsAsUsAsUsAsUsAsUsAsUsAsUsAsUsAsUsAsUsAsUs",
         "next"},
        {"leading results and calls are dropped", leading, "t", "UsUsUsUsUsUsUsUsUsUsUsUsUsUsUsUsUsAsUs", "t"},
        {"a trailing call is dropped", {user("q"), answer("a"), action("calling")}, "t", "UsAsUs", "t"},
        {"current words only in the task line", {user("q"), answer("a"), user("now")}, "now", "UsAsUs", "now"},
        {"carry on after results", {user("q"), action(), result()}, "", "UsAcReUs",
         "Carry on with the results of the actions above."},
        {"blank task after an answer stays blank", {user("q"), answer("a")}, "  ", "UsAsUs", "  "},
        {"blank answers left out, blank calls kept", {user("q"), answer("  "), action(""), result(), answer("")}, "t",
         "UsAcReUs", "t"},
        {"results right after the first user entry are dropped", {user("q"), result(), result(), answer("a")}, "t",
         "UsAsUs", "t"},
        {"only calls and results", {action(), result()}, "t", "Us", "t"},
        {"empty history", {}, "t", "Us", "t"},
        {"CR LF and blank user words", {user("\r\n"), user("a\r\nb"), answer("x")}, "t", "UsAsUs", "t"},
    };
    for (const MessagesCase &c : cases) {
        SCOPED_TRACE(c.name);
        const AssistantRequest request(AssistantContext(u("Tool")), makeList(c.history), u(c.task));
        const SharedList<AssistantMessage> messages = AssistantService::Messages(request);
        EXPECT_EQ(roles(*messages).toStdString(), std::string(c.roles));
        const AssistantMessage &last = messages->back();
        EXPECT_EQ(last, AssistantMessage(AssistantRole::User, AssistantPrompt::ContextBlock(request.Context(), u(c.taskSent))));
    }
}

TEST_F(AssistantServiceTest, AskSendsSystemPromptKeyMessagesAndNoNullActions)
{
    saveSettings(AssistantProvider::OpenAI, u("https://models.example.test/"));
    store->secrets[u("assistant-key:openai")] = u("sk-test");
    QString chunks;
    const AssistantReply reply = Await(service.AskAsync(
        request(u("How many rows?"), {user("before"), answer("reply")}),
        [&](QString piece) -> QCoro::Task<> {
            chunks += piece;
            co_return;
        },
        {}));
    EXPECT_EQ(reply.Text(), u("OK"));
    EXPECT_EQ(chunks, u("O"));
    EXPECT_EQ(provider->lastSystem, SystemPrompt());
    EXPECT_GT(SystemPrompt().size(), 7000);
    EXPECT_EQ(provider->lastKey, u("sk-test"));
    EXPECT_EQ(provider->lastSettings->EndpointOrDefault(), u("https://models.example.test"));
    ASSERT_TRUE(provider->lastActions);
    EXPECT_TRUE(provider->lastActions->empty());
    EXPECT_EQ(roles(*provider->lastMessages), u("UsAsUs"));
}

TEST_F(AssistantServiceTest, PasswordsInEarlierWordsAndArgumentsReachTheProviderScrubbed)
{
    saveSettings(AssistantProvider::Anthropic);
    store->secrets[u("assistant-key:anthropic")] = u("key");
    const AssistantMessage call(AssistantRole::Action, u(""), u("c1"), u("fill_database"),
                                u(R"({"connection": "Server=db;User Id=sa;Password=Hunter2Secret;"})"));
    Await(service.AskAsync(request(u("go"), {user("my connection is Server=db;Password=Hunter2Secret;"), call, result()}),
                           ChunkCallback(), {}));
    ASSERT_EQ(provider->lastMessages->size(), 4u);
    for (const AssistantMessage &message : *provider->lastMessages) {
        EXPECT_FALSE(message.Text().contains(u("Hunter2Secret"))) << message.Text().toStdString();
        EXPECT_FALSE(message.Arguments().value_or(QString()).contains(u("Hunter2Secret")));
    }
    EXPECT_EQ((*provider->lastMessages)[1].Action(), u("fill_database"));
}

TEST_F(AssistantServiceTest, SetUpAndKeyFailuresInOrder)
{
    EXPECT_EQ(askFailure(), "The assistant is not set up. Pick a provider and a model, and save its key, with: "
                            "vintrell assistant setup");
    QFile file(service.Store().Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"provider": "OpenAI", "endpoint": "http://plain.example.test", "model": "m"})");
    file.close();
    EXPECT_EQ(askFailure(), "The endpoint must start with https://, so the key and your schema never travel in the clear.");
    saveSettings(AssistantProvider::OpenAI);
    EXPECT_EQ(askFailure(), "The OpenAI key is not saved. Save it with: vintrell assistant setup");
    store->secrets[u("assistant-key:openai")] = u("   ");
    EXPECT_EQ(askFailure(), "The OpenAI key is not saved. Save it with: vintrell assistant setup");
    EXPECT_EQ(provider->asks, 0);
}

TEST_F(AssistantServiceTest, TransportFailuresBecomeSentencesOthersPassUnchanged)
{
    saveSettings(AssistantProvider::Anthropic, u("https://proxy.example.test:8443"));
    store->secrets[u("assistant-key:anthropic")] = u("key");
    using Kind = core::HttpRequestException::Kind;

    provider->failure = std::make_exception_ptr(
        core::HttpRequestException(Kind::Transport, u("Connection refused for Password=Hunter2Secret")));
    const std::string reach = askFailure();
    EXPECT_EQ(reach.rfind("Could not reach Anthropic at https://proxy.example.test:8443: Connection refused", 0), 0u)
        << reach;
    EXPECT_EQ(reach.find("Hunter2Secret"), std::string::npos);

    provider->failure = std::make_exception_ptr(core::HttpRequestException(Kind::Timeout, u("timed out")));
    EXPECT_EQ(askFailure(), "Anthropic took too long to answer.");

    provider->failure = std::make_exception_ptr(AssistantException(u("The Anthropic key was refused.")));
    EXPECT_EQ(askFailure(), "The Anthropic key was refused.");

    provider->failure = std::make_exception_ptr(core::HttpRequestException(Kind::Status, u("status 500"), 500));
    EXPECT_THROW(Await(service.AskAsync(request(u("x")), ChunkCallback(), {})), core::HttpRequestException);

    provider->failure = nullptr;
    core::CancellationSource source;
    source.cancel();
    EXPECT_THROW(Await(service.AskAsync(request(u("x")), ChunkCallback(), source.token())), core::OperationCancelled);
}

TEST_F(AssistantServiceTest, ModelsCheckTheEndpointOnlyAndChooseTheKey)
{
    try {
        Await(service.ModelsAsync(AssistantProvider::OpenAI, u("http://plain.example.test"), u("k"), {}));
        FAIL() << "no failure";
    } catch (const AssistantException &failure) {
        EXPECT_TRUE(failure.message().startsWith(u("The endpoint must start with https://")));
    }
    EXPECT_EQ(provider->listings, 0);

    try {
        Await(service.ModelsAsync(AssistantProvider::OpenAI, QString(), QString(), {}));
        FAIL() << "no failure";
    } catch (const AssistantException &failure) {
        EXPECT_EQ(failure.message(), u("The OpenAI key is not saved. Give it, or save it with: vintrell assistant setup"));
    }

    // No settings saved and no model chosen: the listing still runs.
    Await(service.ModelsAsync(AssistantProvider::Anthropic, u(" "), u("  given-key "), {}));
    EXPECT_EQ(provider->lastKey, u("given-key"));
    EXPECT_EQ(provider->lastSettings->EndpointOrDefault(), u("https://api.anthropic.com"));

    store->secrets[u("assistant-key:openai")] = u("saved-key");
    Await(service.ModelsAsync(AssistantProvider::OpenAI, QString(), QString(), {}));
    EXPECT_EQ(provider->lastKey, u("saved-key"));

    provider->failure = std::make_exception_ptr(
        core::HttpRequestException(core::HttpRequestException::Kind::Timeout, u("timed out")));
    EXPECT_THROW(Await(service.ModelsAsync(AssistantProvider::OpenAI, QString(), QString(), {})), AssistantException);
}

TEST_F(AssistantServiceTest, TestAsksForOneWordWithTheSavedSettings)
{
    saveSettings(AssistantProvider::Anthropic);
    store->secrets[u("assistant-key:anthropic")] = u("key");
    EXPECT_EQ(Await(service.TestAsync({})).Text(), u("OK"));
    EXPECT_FALSE(provider->hadCallback);
    ASSERT_EQ(provider->lastMessages->size(), 1u);
    EXPECT_EQ(provider->lastMessages->front().Text(),
              AssistantPrompt::ContextBlock(AssistantContext(u("Vintrell")), u("Reply with the single word OK.")));
}

TEST(AssistantServiceProviders, ProviderForPicksByName)
{
    EXPECT_NE(dynamic_cast<OpenAIProvider *>(AssistantService::ProviderFor(AssistantProvider::OpenAI).get()), nullptr);
    EXPECT_NE(dynamic_cast<AnthropicProvider *>(AssistantService::ProviderFor(AssistantProvider::Anthropic).get()), nullptr);
}
