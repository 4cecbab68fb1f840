#pragma once

#include "desktop/command.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace vintrell::desktop {

/// The crash window: what happened (now or last time), the scrubbed report, and the ways to
/// send it: copy it, write to support, open the logs folder.
class CrashViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString note READ note CONSTANT)
    Q_PROPERTY(QString report READ report CONSTANT)
    Q_PROPERTY(QString emailToolTip READ emailToolTip CONSTANT)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(vintrell::desktop::Command *copyDetails READ copyDetails CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *emailSupport READ emailSupport CONSTANT)
    Q_PROPERTY(vintrell::desktop::Command *openLogs READ openLogs CONSTANT)

public:
    /// When the failure the window tells of happened.
    enum class Moment {
        /// Just now; the app goes on.
        Now,
        /// It ended the previous run.
        LastTime,
        /// It stopped this start; the app closes with the window.
        StartUp,
    };

    CrashViewModel(QString appName, QString report, bool lastTime, QObject *parent = nullptr);
    CrashViewModel(QString appName, QString report, Moment moment, QObject *parent = nullptr);

    QString title() const { return m_appName; }
    QString heading() const;
    QString note() const;
    QString report() const { return m_report; }
    QString emailToolTip() const;
    QString status() const { return m_status; }
    /// The mail link for the subject "<name> <version> crash".
    QString supportMailLink() const;
    Command *copyDetails() const { return m_copy; }
    Command *emailSupport() const { return m_email; }
    Command *openLogs() const { return m_openLogs; }

signals:
    void statusChanged();

private:
    QString m_appName;
    QString m_report;
    Moment m_moment;
    QString m_status;
    Command *m_copy;
    Command *m_email;
    Command *m_openLogs;
};

} // namespace vintrell::desktop
