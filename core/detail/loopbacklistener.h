#pragma once

#include "core/cancellation.h"

#include <QtCore/QUrlQuery>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

class QTcpServer;

namespace vintrell::core::detail {

/// Receives the browser's redirect after a sign-in: an HTTP listener on the loopback addresses
/// 127.0.0.1 and ::1 with one port the system picks, living for one sign-in. The redirect
/// address names "localhost", which a browser may resolve to either.
class LoopbackListener
{
public:
    LoopbackListener();
    ~LoopbackListener();

    /// Starts listening on both addresses with the same port, or on 127.0.0.1 alone when the
    /// system has no ::1; false when no port could be had.
    bool Listen();
    quint16 Port() const;
    /// Whether ::1 is listened on as well.
    bool ListensOnIpv6() const;

    /// The query of the first request for "/", answered with a page that tells the user to go
    /// back to the application. Other paths get 404 and the wait goes on. Throws
    /// `OperationCancelled` on cancel and `AuthenticationFailedException` when the limit passes.
    QCoro::Task<QUrlQuery> WaitForRedirectAsync(std::chrono::milliseconds limit, CancellationToken cancel);

private:
    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<QTcpServer> m_server6; // none when ::1 is not available
};

/// Random bytes from the system's secure source as unpadded base64url text.
QString RandomUrlSafe(int bytes);
/// The PKCE S256 challenge of a verifier.
QString PkceChallenge(const QString &verifier);

} // namespace vintrell::core::detail
