#pragma once

#include "desktop/asynccommand.h"
#include "desktop/command.h"
#include "desktop/filepicker.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace vintrell::desktop {

class SettingsStore;

/// The settings form: the values as typed, checked and saved through the store. `Saved` closes
/// the window; a problem stays in `error` and keeps it open.
class SettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QString tenantId READ tenantId WRITE setTenantId NOTIFY tenantIdChanged)
    Q_PROPERTY(QString rulesFile READ rulesFile WRITE setRulesFile NOTIFY rulesFileChanged)
    Q_PROPERTY(QStringList themeNames READ themeNames CONSTANT)
    Q_PROPERTY(int themeIndex READ themeIndex WRITE setThemeIndex NOTIFY themeIndexChanged)
    Q_PROPERTY(bool useAzureCli READ useAzureCli WRITE setUseAzureCli NOTIFY useAzureCliChanged)
    Q_PROPERTY(bool diagnostics READ diagnostics WRITE setDiagnostics NOTIFY diagnosticsChanged)
    Q_PROPERTY(QString logsFolder READ logsFolder CONSTANT)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(vintrell::desktop::Command *saveCommand READ saveCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::AsyncCommand *browseCommand READ browseCommand CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *openLogsCommand READ openLogsCommand CONSTANT)

public:
    /// Asks the user for a file; nothing when they cancelled.
    using Picker = std::function<QCoro::Task<std::optional<QString>>(FilePickerOptions)>;

    SettingsViewModel(SettingsStore *store, Picker picker, QObject *parent = nullptr);

    QString tenantId() const { return m_tenantId; }
    void setTenantId(const QString &value);
    QString rulesFile() const { return m_rulesFile; }
    void setRulesFile(const QString &value);
    /// "Light", "Dark", "System".
    QStringList themeNames() const;
    /// 0 Light, 1 Dark, 2 System; -1 for a theme number that names no choice.
    int themeIndex() const { return m_themeIndex; }
    void setThemeIndex(int value);
    bool useAzureCli() const { return m_useAzureCli; }
    void setUseAzureCli(bool value);
    bool diagnostics() const { return m_diagnostics; }
    void setDiagnostics(bool value);
    QString logsFolder() const;
    /// Why the last save failed; empty (null) at first.
    QString error() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }

    Command *saveCommand() const { return m_save; }
    AsyncCommand *browseCommand() const { return m_browse; }
    Command *openLogsCommand() const { return m_openLogs; }

    /// Checks the rules file, saves trimmed values, raises `Saved`; problems go to `error`.
    void Save();

signals:
    void tenantIdChanged();
    void rulesFileChanged();
    void themeIndexChanged();
    void useAzureCliChanged();
    void diagnosticsChanged();
    void errorChanged();
    /// The settings were saved; the window closes.
    void Saved();

private:
    void setError(std::optional<QString> error);

    QPointer<SettingsStore> m_store;
    Picker m_picker;
    QString m_tenantId;
    QString m_rulesFile;
    int m_themeIndex = 2;
    bool m_useAzureCli = false;
    bool m_diagnostics = false;
    std::optional<QString> m_error;
    Command *m_save;
    AsyncCommand *m_browse;
    Command *m_openLogs;
};

} // namespace vintrell::desktop
