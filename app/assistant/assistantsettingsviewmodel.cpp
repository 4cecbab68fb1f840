/*
 * Backs the form in which the user picks a provider, model, endpoint and key. The constructor
 * fills it from the saved settings; after that, setProviderIndex drives the model, the model list
 * and the key note through OnProviderIndexChanged. Save and TestAsync both write through SaveCore,
 * the settings to one store and the key to another. ListModelsAsync works on the values in the
 * form without saving them. The two asynchronous methods hold their own reference to the service
 * and check after the wait that the form still exists.
 */
#include "app/assistant/assistantsettingsviewmodel.h"

#include "assistant/assistantexception.h"
#include "assistant/assistantservice.h"
#include "core/secretstore.h"
#include "desktop/errortext.h"

#include <QtCore/QPointer>

namespace vintrell::app {

using assistant::AssistantProvider;
using assistant::AssistantSettings;

namespace {

// The provider order of the list: Anthropic at 0, OpenAI at 1.
constexpr AssistantProvider kOrder[] = {AssistantProvider::Anthropic, AssistantProvider::OpenAI};

// Any index but 1 counts as Anthropic, including one outside the list such as -1.
AssistantProvider providerAt(int index)
{
    return index == 1 ? AssistantProvider::OpenAI : AssistantProvider::Anthropic;
}

// The default model of the provider at an index; an index outside the list has none.
QString defaultModelAt(int index)
{
    // OpenAI has no default here either, so index 1 also gives an empty string, which
    // ListModelsAsync later fills with the first listed model.
    return index == 0 ? AssistantSettings::DefaultModel(AssistantProvider::Anthropic) : QString();
}

std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

} // namespace

AssistantSettingsViewModel::AssistantSettingsViewModel(std::shared_ptr<const assistant::AssistantService> service,
                                                       QObject *parent)
    : QObject(parent), m_service(std::move(service))
{
    std::optional<AssistantSettings> saved;
    try {
        saved = m_service->Store().Load();
    } catch (const core::Error &) {
        // An unreadable file opens the form as if nothing were saved; saving shows its failure.
    }
    // Set before setProviderIndex below, which compares the model with the old provider's default.
    m_model = saved ? saved->Model() : AssistantSettings::DefaultModel(AssistantProvider::Anthropic);
    m_endpoint = saved ? saved->Endpoint().value_or(QString()) : QString();
    m_listModels = new desktop::AsyncCommand([this](core::CancellationToken) { return ListModelsAsync(); }, {}, this);
    m_test = new desktop::AsyncCommand([this](core::CancellationToken) { return TestAsync(); }, {}, this);
    m_save = new desktop::Command([this] { Save(); }, {}, this);
    m_forgetKey = new desktop::Command([this] { ForgetKey(); }, {}, this);
    setProviderIndex(saved && saved->Provider() == AssistantProvider::OpenAI ? 1 : 0);
    // setProviderIndex returns early when the index does not change, so the key state is read here
    // in any case.
    RefreshKey();
}

QStringList AssistantSettingsViewModel::providerNames() const
{
    QStringList names;
    for (const AssistantProvider provider : kOrder)
        names << AssistantSettings::NameOf(provider);
    return names;
}

AssistantProvider AssistantSettingsViewModel::Provider() const
{
    return providerAt(m_providerIndex);
}

QString AssistantSettingsViewModel::file() const
{
    return m_service->Store().Path();
}

void AssistantSettingsViewModel::setProviderIndex(int value)
{
    if (value == m_providerIndex)
        return;
    const int old = m_providerIndex;
    m_providerIndex = value;
    emit providerIndexChanged();
    OnProviderIndexChanged(old, value);
}

void AssistantSettingsViewModel::OnProviderIndexChanged(int oldIndex, int newIndex)
{
    // Makes a listing that is still running stale: ListModelsAsync compares this number with the
    // one it started with.
    ++m_providerGeneration;
    // Only a model that is still the old provider's default follows the provider; one the user
    // chose stays.
    if (m_model.trimmed() == defaultModelAt(oldIndex))
        setModel(defaultModelAt(newIndex == 1 ? 1 : 0));
    // The listed models and their note belong to the provider just left.
    setModels({});
    setModelsNote(QString());
    RefreshKey();
}

void AssistantSettingsViewModel::RefreshKey()
{
    // Goes first, because the note below is chosen by m_hasKey.
    setHasKey(m_service->Secrets().Has(Provider()));
    const QString name = AssistantSettings::NameOf(Provider());
    setKeyNote(m_hasKey ? QStringLiteral("A ") + name
                              + QStringLiteral(" key is saved in the system's secure store. Leave this empty to keep it.")
                        : QStringLiteral("Your ") + name
                              + QStringLiteral(" key. It goes only to the system's secure store, and only ever to ")
                              + name + QStringLiteral("."));
}

QCoro::Task<> AssistantSettingsViewModel::ListModelsAsync()
{
    QPointer<AssistantSettingsViewModel> self(this);
    // Copies: the service and these values must outlive this form if it goes during the listing.
    const std::shared_ptr<const assistant::AssistantService> service = m_service;
    const AssistantProvider provider = Provider();
    // Taken before the wait. If the user switches to another provider and back meanwhile, the
    // index is the same again but this number is not, so the old answer is still dropped.
    const int generation = m_providerGeneration;
    setError(std::nullopt);
    setIsBusy(true);
    std::optional<assistant::SharedList<assistant::AssistantModel>> listed;
    std::exception_ptr failure;
    try {
        listed = co_await service->ModelsAsync(provider, m_endpoint.trimmed(), m_key.trimmed(), {});
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A listing for a provider that is no longer chosen would show its models under the other.
    if (generation == m_providerGeneration) {
        // Without a failure the co_await assigned `listed`, so it can be dereferenced in the other
        // branch.
        if (failure) {
            setError(failureText(failure));
        } else {
            QStringList ids;
            for (const assistant::AssistantModel &model : **listed)
                ids << model.Id();
            setModels(ids);
            // A model the user has typed or chosen stays; only an empty field takes the first one
            // listed.
            if (m_model.trimmed().isEmpty() && !ids.isEmpty())
                setModel(ids.constFirst());
            setModelsNote(ids.isEmpty() ? AssistantSettings::NameOf(provider)
                                              + QStringLiteral(" listed no models for this key.")
                                        : QString::number(ids.size()) + QStringLiteral(" models, newest first."));
        }
    }
    // Also reached for a stale listing, whose result and failure are both dropped, so that the
    // form does not stay busy.
    setIsBusy(false);
}

QCoro::Task<> AssistantSettingsViewModel::TestAsync()
{
    setTestResult(std::nullopt);
    // The service's test is given no settings or key, so the form is saved first. On failure
    // SaveCore has already set the error. What was saved stays saved even if the test then fails.
    if (!SaveCore())
        co_return;
    QPointer<AssistantSettingsViewModel> self(this);
    const std::shared_ptr<const assistant::AssistantService> service = m_service;
    setIsBusy(true);
    std::optional<assistant::AssistantReply> reply;
    std::exception_ptr failure;
    try {
        reply = co_await service->TestAsync({});
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        setError(failureText(failure));
    else
        setTestResult(reply->Model() + QStringLiteral(" answered. The settings and the key work."));
    setIsBusy(false);
}

// Checks the form, then writes the settings and, if one was typed, the key. It returns false with
// the error set when anything fails; it does not emit Saved, which Save does.
bool AssistantSettingsViewModel::SaveCore()
{
    setError(std::nullopt);
    try {
        // Checked runs before anything is written, so settings it rejects by throwing leave both
        // stores as they were.
        const AssistantSettings settings =
            AssistantSettings(Provider(), trimmedOrNone(m_endpoint), m_model).Checked();
        const std::optional<QString> key = trimmedOrNone(m_key);
        // An empty key field is accepted only when a key is already saved, and that key is then
        // kept.
        if (!key && !m_hasKey) {
            setError(QStringLiteral("Give your ") + settings.ProviderName() + QStringLiteral(" key."));
            return false;
        }
        // The settings first: a key store that cannot be reached leaves them saved.
        m_service->Store().Save(settings);
        if (!key)
            return true;
        m_service->Secrets().Set(Provider(), *key);
        // The typed key leaves the form once it is stored. If Set throws, this is skipped and the
        // key stays in the field for another try.
        setKey(QString());
        RefreshKey();
        return true;
    } catch (...) {
        setError(failureText(std::current_exception()));
        return false;
    }
}

void AssistantSettingsViewModel::Save()
{
    if (SaveCore())
        emit Saved();
}

void AssistantSettingsViewModel::ForgetKey()
{
    // Cleared first, so that a retry that works no longer shows an earlier failure.
    setError(std::nullopt);
    const core::SecretRemoval removal =
        m_service->Secrets().Store().TryRemove(assistant::AssistantSecrets::Key(Provider()));
    // A key that was not there is no failure; a store that could not be reached may still hold
    // it, and saying nothing would tell the person it is gone.
    if (removal == core::SecretRemoval::Unreachable)
        setError(QStringLiteral("The key could not be removed: the system's secure store cannot be reached. On "
                                "Linux, install and unlock a keyring such as gnome-keyring."));
    setKey(QString());
    // Asks the store again instead of assuming the removal worked, so the note follows what the
    // store reports.
    RefreshKey();
}

// Rethrows the exception to sort it by type: an AssistantException shows its own message, anything
// else a short text. The pointer must not be null, which the callers ensure by passing only a
// caught exception.
QString AssistantSettingsViewModel::failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const assistant::AssistantException &error) {
        return error.message();
    } catch (...) {
        return desktop::ErrorText::Short(std::current_exception());
    }
}

// Like the setters below, it returns early on an equal value, so a binding that writes the same
// value back does not loop. The field is set before the signal, so a slot reading the property
// gets the new value.
void AssistantSettingsViewModel::setModel(const QString &value)
{
    if (value == m_model)
        return;
    m_model = value;
    emit modelChanged();
}

void AssistantSettingsViewModel::setModels(QStringList value)
{
    if (value == m_models)
        return;
    m_models = std::move(value);
    emit modelsChanged();
}

void AssistantSettingsViewModel::setModelsNote(const QString &value)
{
    if (value == m_modelsNote)
        return;
    m_modelsNote = value;
    emit modelsNoteChanged();
}

void AssistantSettingsViewModel::setEndpoint(const QString &value)
{
    if (value == m_endpoint)
        return;
    m_endpoint = value;
    emit endpointChanged();
}

void AssistantSettingsViewModel::setKey(const QString &value)
{
    if (value == m_key)
        return;
    m_key = value;
    emit keyChanged();
}

void AssistantSettingsViewModel::setHasKey(bool value)
{
    if (value == m_hasKey)
        return;
    m_hasKey = value;
    emit hasKeyChanged();
}

void AssistantSettingsViewModel::setKeyNote(const QString &value)
{
    if (value == m_keyNote)
        return;
    m_keyNote = value;
    emit keyNoteChanged();
}

void AssistantSettingsViewModel::setIsBusy(bool value)
{
    if (value == m_isBusy)
        return;
    m_isBusy = value;
    emit isBusyChanged();
}

// No value and an empty string count as different here, so going from one to the other emits the
// signal.
void AssistantSettingsViewModel::setTestResult(std::optional<QString> value)
{
    if (value == m_testResult)
        return;
    m_testResult = std::move(value);
    emit testResultChanged();
}

void AssistantSettingsViewModel::setError(std::optional<QString> value)
{
    if (value == m_error)
        return;
    m_error = std::move(value);
    emit errorChanged();
}

} // namespace vintrell::app
