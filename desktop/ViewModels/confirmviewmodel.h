/*
 * Carries a confirm dialog's two texts from C++ to its view, fixed at construction. It holds no
 * answer and raises no signal of its own.
 */
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace vintrell::desktop {

/// The confirm dialog's texts: the question and the explanation under it.
class ConfirmViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by C++ and handed to the views.")
    Q_PROPERTY(QString question READ question CONSTANT)
    Q_PROPERTY(QString detail READ detail CONSTANT)

public:
    // The texts are taken by value and moved in, so a caller passing temporaries pays for no extra
    // copy.
    ConfirmViewModel(QString question, QString detail, QObject *parent = nullptr)
        : QObject(parent), m_question(std::move(question)), m_detail(std::move(detail))
    {
    }

    QString question() const { return m_question; }
    QString detail() const { return m_detail; }

private:
    QString m_question;
    QString m_detail;
};

} // namespace vintrell::desktop
