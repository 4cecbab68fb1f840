#pragma once

// Named instances ("host\instance") listen on a port of their own, which the SQL Server Browser
// service on the host tells over UDP port 1434: a CLNT_UCAST_INST request naming the instance,
// answered by one SVR_RESP datagram listing the instance's endpoints ("tcp;<port>" among them).

#include "sql/tds/detail/transport.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

namespace vintrell::tds::detail {

constexpr quint16 BrowserPort = 1434;
/// The most bytes an instance name takes in a request.
constexpr qsizetype MaxInstanceNameBytes = 32;
/// The most bytes of RESP_DATA in an answer to CLNT_UCAST_INST.
constexpr qsizetype MaxInstanceAnswerBytes = 1024;

/// The CLNT_UCAST_INST datagram for `instance`.
QByteArray encodeInstanceRequest(const QString &instance);

/// The TCP port in the answer `datagram` about `instance` on `host`. The answer is outside
/// input: read only within its own length and the protocol's limit. Throws `TdsError`:
/// Protocol for an answer that cannot be read, Io for an answer about another instance or one
/// that lists no TCP port.
quint16 instancePortFromAnswer(QByteArrayView datagram, const QString &host, const QString &instance);

/// Asks the browser on `host` (at `browserPort`) for the TCP port of `instance`, repeating the
/// request while no answer comes, within the budget. Throws `TdsError` (Timeout when nothing
/// answered in time, Io when the host refuses UDP on the port, as above for the answer) or
/// `WaitInterrupted` when the token was cancelled.
QCoro::Task<quint16> resolveInstancePortAsync(QString host, QString instance, quint16 browserPort,
                                              WaitBudget *budget);

} // namespace vintrell::tds::detail
