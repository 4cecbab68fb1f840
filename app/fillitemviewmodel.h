#pragma once

#include "app/savedfill.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace vintrell::app {

/// One entry of the fills list: the saved fill as it was when the list was built. Nothing in it
/// changes after creation; the list is rebuilt from the store after every change.
class FillItemViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)

public:
    /// `description` is the one-line text of the fill's target that the list shows under its name.
    FillItemViewModel(SavedFill saved, QString description, QObject *parent = nullptr);

    const SavedFill &Saved() const { return m_saved; }
    /// The database name of the fill's target.
    const QString &name() const { return m_saved.Name(); }
    const QString &description() const { return m_description; }

private:
    SavedFill m_saved;
    QString m_description;
};

} // namespace vintrell::app
