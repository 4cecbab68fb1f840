#pragma once

#include "desktop/command.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vintrell::desktop {

/// The about dialog: the name, "Version x.y.z" (or "Version unknown"), the note, the web site
/// and the support address, each of which opens with the system's launcher.
class AboutViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString note READ note CONSTANT)
    Q_PROPERTY(QString websiteAddress READ websiteAddress CONSTANT)
    Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *openWebsite READ openWebsite CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *openSupport READ openSupport CONSTANT)

public:
    /// `version` defaults to the running program's (`AppInfo::Version`).
    AboutViewModel(QString name, QString note, std::optional<QString> version = std::nullopt, QObject *parent = nullptr);

    QString name() const { return m_name; }
    /// "About " and the name.
    QString title() const;
    QString versionText() const;
    QString note() const { return m_note; }
    QString websiteAddress() const;
    QString supportAddress() const;
    /// The mail link for the subject "<name> <version>" (the name alone without a version).
    QString supportMailLink() const;
    Command *openWebsite() const { return m_openWebsite; }
    Command *openSupport() const { return m_openSupport; }

private:
    QString m_name;
    QString m_note;
    std::optional<QString> m_version;
    Command *m_openWebsite;
    Command *m_openSupport;
};

} // namespace vintrell::desktop
