#pragma once

#include "assistant/assistantsettings.h"
#include "desktop/asynccommand.h"
#include "desktop/command.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vintrell::assistant {
class AssistantService;
}

namespace vintrell::app {

/// The assistant's settings form: provider, key, model and endpoint as typed, the provider's
/// model list, a test question, and saving through the service's stores (the settings file
/// first, then the key). `Saved` closes the window; failures stay in `error` and keep it open.
/// Listing and testing take no cancellation: a run that ends after the form is gone changes
/// nothing, and the service lives as long as any run that uses it.
class AssistantSettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QStringList providerNames READ providerNames CONSTANT)
    Q_PROPERTY(int providerIndex READ providerIndex WRITE setProviderIndex NOTIFY providerIndexChanged)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QStringList models READ models NOTIFY modelsChanged)
    Q_PROPERTY(QString modelsNote READ modelsNote NOTIFY modelsNoteChanged)
    Q_PROPERTY(QString endpoint READ endpoint WRITE setEndpoint NOTIFY endpointChanged)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY hasKeyChanged)
    Q_PROPERTY(QString keyNote READ keyNote NOTIFY keyNoteChanged)
    Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
    Q_PROPERTY(QString testResult READ testResult NOTIFY testResultChanged)
    Q_PROPERTY(bool hasTestResult READ hasTestResult NOTIFY testResultChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString file READ file CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *listModelsCommand READ listModelsCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *testCommand READ testCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *saveCommand READ saveCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *forgetKeyCommand READ forgetKeyCommand CONSTANT)

public:
    /// Reads the saved settings (none when the file is missing or unreadable) and whether a key
    /// of the saved provider is kept.
    explicit AssistantSettingsViewModel(std::shared_ptr<const assistant::AssistantService> service,
                                        QObject *parent = nullptr);

    /// "Anthropic", "OpenAI": the order of `providerIndex`.
    QStringList providerNames() const;
    int providerIndex() const { return m_providerIndex; }
    /// A change clears the model list, swaps a default model for the new provider's, and reads
    /// the key note again.
    void setProviderIndex(int value);
    /// The provider at `providerIndex`; Anthropic for an index outside the list.
    assistant::AssistantProvider Provider() const;
    QString model() const { return m_model; }
    void setModel(const QString &value);
    /// The ids of the last listing, newest first.
    QStringList models() const { return m_models; }
    QString modelsNote() const { return m_modelsNote; }
    QString endpoint() const { return m_endpoint; }
    void setEndpoint(const QString &value);
    /// The key as typed; never filled from the store, emptied after a save.
    QString key() const { return m_key; }
    void setKey(const QString &value);
    bool hasKey() const { return m_hasKey; }
    QString keyNote() const { return m_keyNote; }
    bool isBusy() const { return m_isBusy; }
    /// The outcome of the last successful test; empty (null) when there is none.
    QString testResult() const { return m_testResult.value_or(QString()); }
    bool hasTestResult() const { return m_testResult.has_value(); }
    /// The last failure; empty (null) when there is none.
    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    /// The full path of the assistant settings file.
    QString file() const;

    desktop::AsyncCommand *listModelsCommand() const { return m_listModels; }
    desktop::AsyncCommand *testCommand() const { return m_test; }
    desktop::Command *saveCommand() const { return m_save; }
    desktop::Command *forgetKeyCommand() const { return m_forgetKey; }

    /// Sets `hasKey` and `keyNote` from whether the store keeps a key of the chosen provider.
    void RefreshKey();
    /// Lists the chosen provider's models with the typed endpoint and key (the saved key when
    /// none is typed); nothing is saved.
    QCoro::Task<> ListModelsAsync();
    /// Saves (without raising `Saved`), then asks the saved provider the test question.
    QCoro::Task<> TestAsync();
    /// Validates and saves the settings, then a typed key; false with `error` set on failure.
    bool SaveCore();
    /// `SaveCore`, raising `Saved` when it succeeded.
    void Save();
    /// Removes the chosen provider's saved key; says so in `error` when the store cannot be
    /// reached, and nothing when there was no key.
    void ForgetKey();

signals:
    void providerIndexChanged();
    void modelChanged();
    void modelsChanged();
    void modelsNoteChanged();
    void endpointChanged();
    void keyChanged();
    void hasKeyChanged();
    void keyNoteChanged();
    void isBusyChanged();
    void testResultChanged();
    void errorChanged();
    /// The settings were saved; the window closes.
    void Saved();

private:
    void OnProviderIndexChanged(int oldIndex, int newIndex);
    void setModels(QStringList value);
    void setModelsNote(const QString &value);
    void setHasKey(bool value);
    void setKeyNote(const QString &value);
    void setIsBusy(bool value);
    void setTestResult(std::optional<QString> value);
    void setError(std::optional<QString> value);
    /// The message of an `AssistantException`, the shared one-line text of anything else.
    static QString failureText(std::exception_ptr failure);

    std::shared_ptr<const assistant::AssistantService> m_service;
    int m_providerIndex = 0;
    // Counts provider changes, so that a listing for a provider no longer chosen is dropped.
    int m_providerGeneration = 0;
    QString m_model;
    QStringList m_models;
    QString m_modelsNote;
    QString m_endpoint;
    QString m_key;
    bool m_hasKey = false;
    QString m_keyNote;
    bool m_isBusy = false;
    std::optional<QString> m_testResult;
    std::optional<QString> m_error;
    desktop::AsyncCommand *m_listModels;
    desktop::AsyncCommand *m_test;
    desktop::Command *m_save;
    desktop::Command *m_forgetKey;
};

} // namespace vintrell::app
