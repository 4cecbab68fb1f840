#pragma once

#include <QtCore/QString>

#include <exception>
#include <stdexcept>

namespace vintrell::core {

/// Base of the system's own failures: a complete English sentence, an optional inner failure
/// (the one that caused it) and a readable type name for logs and crash reports.
class Error : public std::exception
{
public:
    explicit Error(QString message, std::exception_ptr inner = nullptr);

    /// The sentence a person reads.
    const QString &message() const noexcept { return m_message; }
    /// The failure that caused this one, or null.
    std::exception_ptr inner() const noexcept { return m_inner; }
    /// A readable name of the concrete type ("SecureStoreUnavailableException").
    virtual QString typeName() const;

    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    std::exception_ptr m_inner;
};

/// A caller passed a value the operation cannot take; `argument()` names it by a path
/// such as "Target.Server".
class ArgumentError : public Error
{
public:
    ArgumentError(QString argument, QString message);
    const QString &argument() const noexcept { return m_argument; }
    QString typeName() const override;

private:
    QString m_argument;
};

/// The readable type name of any failure: `Error::typeName()` for ours, the demangled C++
/// name otherwise.
QString typeNameOf(const std::exception &error);

/// The message of any failure as text (UTF-8 for foreign exceptions).
QString messageOf(const std::exception &error);

/// The inner failure of any failure: `Error::inner()`, or the nested exception of a
/// `std::nested_exception`; null when there is none.
std::exception_ptr innerOf(const std::exception &error);

} // namespace vintrell::core
