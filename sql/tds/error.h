#pragma once

#include "core/error.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace vintrell::tds {

/// One ERROR or INFO message of the server.
struct ServerMessage
{
    qint32 number = 0;
    quint8 state = 0;
    quint8 severity = 0; // the class of the message; 11 and above are errors
    QString message;
    QString server;
    QString procedure;
    qint32 line = 0;
};

/// Every failure of the SQL Server client, by kind. A cancellation is an outcome, not a failure:
/// it is thrown as `core::OperationCancelled`, after the server acknowledged the attention.
class TdsError : public core::Error
{
public:
    enum class Kind {
        Io,        // the connection could not be made or was lost
        Tls,       // the secure channel failed; a refused certificate says "certificate"
        Protocol,  // the server sent something this client cannot read; the connection is closed
        Server,    // the server answered with one or more errors
        Routing,   // the server sent the client elsewhere and that failed
        Timeout,   // the connect or command time-out passed
        Unsupported, // a value of a type this client cannot read (CLR user-defined types)
    };

    TdsError(Kind kind, QString message, std::exception_ptr inner = nullptr);
    /// A server error carrying every ERROR token of the response, in order.
    explicit TdsError(QList<ServerMessage> errors);

    Kind kind() const noexcept { return m_kind; }
    /// The ERROR tokens of a server error (empty for other kinds).
    const QList<ServerMessage> &errors() const noexcept { return m_errors; }
    /// The number of the first server error, or 0.
    qint32 serverNumber() const noexcept { return m_errors.isEmpty() ? 0 : m_errors.first().number; }
    QString typeName() const override;

private:
    Kind m_kind;
    QList<ServerMessage> m_errors;
};

} // namespace vintrell::tds
