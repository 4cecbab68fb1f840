#pragma once

#include "sql/sqltarget.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace vintrell::app {

/// One listed database of the picker: the complete target it stands for and its second line.
/// Fixed once made.
class DatabaseChoiceViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString detail READ detail CONSTANT)

public:
    DatabaseChoiceViewModel(sql::SqlTarget target, QString detail, QObject *parent = nullptr)
        : QObject(parent), m_target(std::move(target)), m_detail(std::move(detail))
    {
    }

    const sql::SqlTarget &Target() const { return m_target; }
    /// The target's database name.
    QString label() const { return m_target.Database(); }
    QString detail() const { return m_detail; }

private:
    sql::SqlTarget m_target;
    QString m_detail;
};

} // namespace vintrell::app
