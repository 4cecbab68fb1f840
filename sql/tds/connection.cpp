/*
 * Opens an encrypted session with a SQL Server and runs statements and transaction requests over
 * it. `OpenAsync` finds the port, logs in through `loginAsync`, follows a routing answer with a
 * fresh session, and only then stores the session and sets its options. Every request afterwards
 * follows one pattern: check that the session is open, encode the payload with the current
 * transaction descriptor, send it, and read the answer through a `DataReader`. One `WaitBudget`
 * carries the remaining time and the cancellation token through the whole login, while later
 * commands each get their own.
 */
#include "sql/tds/connection.h"

#include "sql/tds/detail/fedauthpolicy.h"
#include "sql/tds/detail/integratedsignin.h"
#include "sql/tds/detail/login7.h"
#include "sql/tds/detail/prelogin.h"
#include "sql/tds/detail/requests.h"
#include "sql/tds/detail/securezero.h"
#include "sql/tds/detail/serverbrowser.h"
#include "sql/tds/detail/session.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSysInfo>
#include <QtCore/QTimer>

namespace vintrell::tds {

using namespace detail;

namespace {

/// Answers the server's token of an integrated sign-in; true when an SSPI message was sent.
QCoro::Task<bool> answerSspiAsync(Transport &transport, IntegratedSignIn *integrated, QByteArray serverToken,
                                  WaitBudget *budget)
{
    // Null when the login uses a password or an access token, in which case no such message is
    // expected.
    if (!integrated)
        throw TdsError(TdsError::Kind::Protocol, QStringLiteral("The server sent a Windows sign-in token, but this login did not ask for Windows sign-in."));
    const QByteArray reply = co_await integrated->answerAsync(std::move(serverToken), budget);
    // An empty reply means there is nothing more to send; returning false keeps `loginAsync` from
    // waiting for another message on its account.
    if (reply.isEmpty())
        co_return false;
    transport.send(PacketType::Sspi, reply);
    co_return true;
}

// Counts servers tried, not redirects: hop 0 may route to hop 1, but at hop 1 the check `1 + 1 >=
// 2` refuses a further route.
constexpr int MaxRoutingHops = 2;

// Catalog text must come back whole, and filtered indexes and indexed views need these ANSI
// settings on the session that reads or writes them.
const char SessionOptions[] =
    "SET TEXTSIZE 2147483647; SET ANSI_NULLS ON; SET ANSI_PADDING ON; SET ANSI_WARNINGS ON; "
    "SET ARITHABORT ON; SET CONCAT_NULL_YIELDS_NULL ON; SET QUOTED_IDENTIFIER ON; "
    "SET NUMERIC_ROUNDABORT OFF;";

// Turns an interrupted wait into the exception callers expect; `what` is used only when the time
// ran out.
[[noreturn]] void throwInterrupted(bool cancelled, const QString &what)
{
    if (cancelled)
        throw core::OperationCancelled(QStringLiteral("Opening the connection was cancelled."));
    throw TdsError(TdsError::Kind::Timeout, what);
}

// Joins the packets of one message until the one marked last. The size is checked after each
// packet, so a server that never ends its message cannot make the buffer grow without bound.
QCoro::Task<Packet> readWholeMessageAsync(Transport &transport, WaitBudget *budget)
{
    Packet all;
    for (;;) {
        Packet p = co_await transport.readPacketAsync(budget);
        if (all.payload.isEmpty())
            all.header = p.header;
        all.payload.append(p.payload);
        if (all.payload.size() > 65536)
            throw TdsError(TdsError::Kind::Protocol, QStringLiteral("The server's PRELOGIN answer is too long."));
        if (p.last())
            co_return all;
    }
}

} // namespace

Connection::Connection(ConnectionOptions options) : m_options(std::move(options)) {}

Connection::~Connection()
{
    Close();
}

// A session can break while this object still holds it, so having one is not enough.
bool Connection::IsOpen() const
{
    return m_session && !m_session->broken();
}

// Marking comes before the reset because the session is shared: others that still hold it, such as
// a reader, then find it broken. Calling this without a session does nothing.
void Connection::Close()
{
    if (m_session)
        m_session->markBroken();
    m_session.reset();
}

// Reports what the session last recorded; `IsOpen` is the test for whether it can still be used.
bool Connection::InTransaction() const
{
    return m_session && m_session->inTransaction;
}

QString Connection::ServerVersion() const
{
    return m_session ? m_session->facts.version : QString();
}

QString Connection::Database() const
{
    return m_session ? m_session->facts.database : QString();
}

// Gives -1, meaning no limit, for zero or negative seconds. A command time-out of 30 gives 30000,
// and a command without one takes the connection's default.
qint64 Connection::timeoutMsOf(const SqlCommand &command) const
{
    const int seconds = command.timeoutSeconds.value_or(m_options.commandTimeout);
    return seconds <= 0 ? -1 : qint64(seconds) * 1000;
}

QCoro::Task<void> Connection::OpenAsync(core::CancellationToken token)
{
    // A broken session counts as well: `Close` must be called before the connection can be opened
    // again.
    if (m_session)
        throw TdsError(TdsError::Kind::Io, QStringLiteral("The connection is already open."));
    DataSource source = DataSource::Parse(m_options.dataSource);
    // Shared by the port lookup and every hop, so a redirect does not start the connect time-out
    // afresh.
    WaitBudget budget{m_options.connectTimeout > 0 ? qint64(m_options.connectTimeout) * 1000 : -1, token};
    QString host = source.host;
    quint16 port = source.port;
    // Empty after a normal finish, true when cancelled and false when the time ran out.
    if (port == 0) {
        // A named instance: its port comes from the host's browser service, within the time-out.
        std::optional<bool> interrupted;
        try {
            port = co_await resolveInstancePortAsync(host, source.instance, BrowserPort, &budget);
        } catch (const WaitInterrupted &w) {
            interrupted = w.cancelled;
        }
        if (interrupted)
            throwInterrupted(*interrupted, QStringLiteral("Could not find the instance %1 on %2 within %3 seconds.")
                                               .arg(source.instance, host).arg(m_options.connectTimeout));
    }
    // Each pass logs in to one server with a new session. An empty `routedHost` afterwards means
    // this server accepted the login; otherwise the session is dropped and the next pass goes to
    // the address it gave.
    for (int hop = 0;; ++hop) {
        m_hop = hop;
        auto session = std::make_shared<Session>();
        QString routedHost;
        quint16 routedPort = 0;
        std::optional<bool> interrupted;
        try {
            co_await loginAsync(host, port, session, &budget, &routedHost, &routedPort);
        } catch (const WaitInterrupted &w) {
            interrupted = w.cancelled;
        } catch (const TdsError &e) {
            // On the first server every error passes unchanged. After a redirect, a network
            // failure concerns an address the user never typed, so it becomes a routing error that
            // names it and keeps the original exception.
            if (hop == 0 || e.kind() != TdsError::Kind::Io)
                throw;
            throw TdsError(TdsError::Kind::Routing,
                           QStringLiteral("The server sent the connection on to %1, port %2, which could not be reached.")
                               .arg(host).arg(port),
                           std::current_exception());
        }
        if (interrupted) {
            session->markBroken();
            throwInterrupted(*interrupted, QStringLiteral("Could not open a connection to %1 within %2 seconds.")
                                               .arg(host).arg(m_options.connectTimeout));
        }
        if (routedHost.isEmpty()) {
            // Has to be stored before the options are sent below, since `ExecuteNonQueryAsync`
            // demands an open connection.
            m_session = session;
            break;
        }
        session->markBroken();
        if (hop + 1 >= MaxRoutingHops)
            throw TdsError(TdsError::Kind::Routing,
                           QStringLiteral("The server routed the connection more than once (last to %1)."). arg(routedHost));
        host = routedHost;
        port = routedPort;
    }
    try {
        // Runs with a time-out of its own, the connect time-out counted from here. If it fails the
        // connection is closed again, so callers never get a session without these settings.
        co_await ExecuteNonQueryAsync(SqlCommand{QString::fromLatin1(SessionOptions), {}, m_options.connectTimeout}, token);
    } catch (...) {
        Close();
        throw;
    }
}

// Performs the login on one server, in fixed order: PRELOGIN in the clear, TLS, the login packet,
// then the server's tokens until its message ends. Returns normally in two cases: the login was
// acknowledged, or `routedHost` and `routedPort` were filled with another address to try.
// Everything else leaves as an exception, with `WaitInterrupted` for a time-out or cancellation,
// which `OpenAsync` translates.
QCoro::Task<void> Connection::loginAsync(QString host, quint16 port, std::shared_ptr<Session> session,
                                         WaitBudget *budget, QString *routedHost, quint16 *routedPort)
{
    Transport &transport = session->transport();
    co_await transport.connectAsync(host, port, budget);

    // PRELOGIN: encryption is always asked for; the server must agree.
    const bool fedAuth = bool(m_options.accessTokenCallback);
    std::map<quint8, QByteArray> options;
    // The length is given because the data contains zero bytes; without it the array would end
    // after the first byte.
    options[PreLoginVersion] = QByteArray("\x07\x00\x00\x00\x00\x00", 6);
    options[PreLoginEncryption] = QByteArray(1, char(EncryptOn));
    options[PreLoginInstance] = QByteArray(1, '\0');
    options[PreLoginThreadId] = QByteArray(4, '\0');
    options[PreLoginMars] = QByteArray(1, '\0');
    if (fedAuth)
        options[PreLoginFedAuthRequired] = QByteArray(1, '\x01');
    transport.send(PacketType::PreLogin, encodePreLogin(options));
    const Packet answer = co_await readWholeMessageAsync(transport, budget);
    std::map<quint8, QByteArray> reply;
    try {
        reply = decodePreLogin(answer.payload);
    } catch (const MalformedData &e) {
        throw TdsError(TdsError::Kind::Protocol, QString::fromUtf8(e.what()));
    }
    // Indexing the map adds an empty value when the server left the option out, and the size check
    // below then refuses it like any wrong answer.
    const QByteArray enc = reply[PreLoginEncryption];
    if (enc.size() != 1 || (quint8(enc[0]) != EncryptOn && quint8(enc[0]) != EncryptRequired))
        throw TdsError(TdsError::Kind::Tls,
                       QStringLiteral("The server %1 does not offer an encrypted connection, which this client requires.").arg(host));
    // Whether the server repeated the option; the login packet passes this on when an access token
    // is used.
    const bool fedAuthEcho = reply.count(PreLoginFedAuthRequired) && reply[PreLoginFedAuthRequired] == QByteArray(1, '\x01');

    TlsSession::ClientSettings tls;
    // A routed hop is checked against the host it was sent to, never the configured name.
    tls.hostName = m_options.certificateHostName.isEmpty() || m_hop > 0 ? host : m_options.certificateHostName;
    tls.trustServerCertificate = m_options.trustServerCertificate;
    tls.trustedCaPem = m_options.trustedCaPem;
    // Nothing secret may be sent before this finishes: the password and the access token follow on
    // the same transport.
    co_await transport.startTlsAsync(tls, budget);

    Login7Fields login;
    // This is only the size asked for; the login packet itself is still cut to
    // `transport.packetSize()`.
    login.packetSize = qBound(MinPacketSize, m_options.packetSize, MaxPacketSize);
    login.clientPid = quint32(QCoreApplication::applicationPid());
    login.hostName = QSysInfo::machineHostName().left(128);
    login.appName = m_options.applicationName;
    login.serverName = host;
    login.database = m_options.initialDatabase;
    login.integratedSecurity = m_options.integratedSecurity;
    // Integrated sign-in: the service name is made from the host actually reached (after routing).
    std::unique_ptr<IntegratedSignIn> integrated;
    if (m_options.integratedSecurity && !fedAuth) {
        integrated = std::make_unique<IntegratedSignIn>(host, port);
        // The first call may reach the KDC: off this thread, within the connect time-out.
        login.sspi = co_await integrated->loginDataAsync(budget);
    }
    // An access token callback takes precedence: with one set, a configured credential is not put
    // into the login.
    if (fedAuth) {
        login.fedAuthEcho = fedAuthEcho;
    } else if (m_options.credential) {
        // The options (and so the password's only buffer) outlive this call; the view stays valid.
        login.userName = m_options.credential->userName;
        login.passwordUtf16 = m_options.credential->password.utf16View();
    }
    {
        // The scrambled password is in this buffer and nowhere else: TLS encrypts it where it is.
        const QByteArray packets = encodeLogin7Packets(login, transport.packetSize());
        try {
            transport.sendFramed(packets);
        } catch (...) {
            secureZero(packets);
            throw;
        }
        secureZero(packets);
    }

    TokenStream &stream = session->stream();
    stream.beginMessage();
    // Errors are collected rather than thrown at once, so one exception can carry all those the
    // server sends before its message ends.
    QList<ServerMessage> errors;
    bool acknowledged = false;
    bool tokenSent = false;
    bool sspiSent = false;
    for (;;) {
        const Token t = co_await stream.nextAsync(budget);
        if (auto *info = std::get_if<FedAuthInfoToken>(&t)) {
            // The token is given once per login, and only if this client announced it in PRELOGIN.
            if (!fedAuth || tokenSent)
                throw TdsError(TdsError::Kind::Protocol, QStringLiteral("The server asked for a token it was not offered."));
            // Checked before the callback runs, so it never sees a service name or sign-in address
            // that was refused.
            const QString refusal = refuseFedAuth(info->spn, info->stsUrl);
            if (!refusal.isEmpty())
                throw TdsError(TdsError::Kind::Protocol, refusal);
            // The callback shares the connect time-out: a timer cancels its token at the deadline.
            core::CancellationSource limit = core::CancellationSource::linkedTo(budget->token);
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, [&limit] { limit.cancel(); });
            // A negative budget means no limit, so no timer runs. The lower bound of 1 and the cut
            // to `int` only shape the timer; the budget itself is settled after the callback.
            if (budget->remainingMs >= 0)
                timer.start(int(qMax<qint64>(1, budget->remainingMs)));
            QElapsedTimer spent;
            spent.start();
            AccessToken token;
            bool callbackCancelled = false;
            try {
                token = co_await m_options.accessTokenCallback(info->spn, info->stsUrl, limit.token());
            } catch (const core::OperationCancelled &) {
                // Cancelled by the caller passes on as such; cancelled by the deadline is a time-out.
                if (budget->token.isCancellationRequested() || !limit.isCancellationRequested())
                    throw;
                callbackCancelled = true;
            }
            timer.stop();
            // Makes the deadline final even if the clock below measured slightly less than the
            // full time.
            if (callbackCancelled)
                budget->remainingMs = 0;
            // Charges the callback's time to the login: 15000 ms left and 4000 ms spent leave
            // 11000. The floor of 0 matters because a negative value would mean no limit at all.
            if (budget->remainingMs >= 0)
                budget->remainingMs = qMax<qint64>(0, budget->remainingMs - spent.elapsed());
            // The caller's cancellation is tested first, so it is not reported as a time-out when
            // both happen together.
            if (budget->token.isCancellationRequested())
                throw WaitInterrupted{true};
            if (budget->remainingMs == 0)
                throw WaitInterrupted{false};
            // The token lets anyone act as the user: one buffer, framed in place, wiped after.
            const qsizetype tokenBytes = token.token.size() * 2;
            ByteWriter w;
            // Room for the framed size is reserved up front, because growing the buffer later
            // could leave an unwiped copy of the token in freed memory.
            w.reserve(framedSize(8 + tokenBytes, transport.packetSize()));
            // Two lengths precede the text, the first covering the second: 1000 UTF-16 units are
            // 2000 bytes, so 2004 and then 2000 are written.
            w.u32(quint32(4 + tokenBytes));
            w.u32(quint32(tokenBytes));
            w.raw(reinterpret_cast<const char *>(token.token.utf16()), tokenBytes);
            // A reference, not a copy, so that wiping it clears the writer's own buffer.
            QByteArray &packets = w.data();
            frameInPlace(packets, PacketType::FedAuthToken, transport.packetSize());
            try {
                transport.sendFramed(packets);
            } catch (...) {
                secureZero(packets);
                throw;
            }
            secureZero(packets);
            tokenSent = true;
        } else if (auto *sspi = std::get_if<SspiToken>(&t)) {
            // Can happen several times in one login, as the sign-in may take more than one
            // exchange.
            const bool sent = co_await answerSspiAsync(transport, integrated.get(), sspi->data, budget);
            sspiSent = sent;
        } else if (auto *ack = std::get_if<LoginAckToken>(&t)) {
            acknowledged = true;
            session->facts.programName = ack->programName;
            session->facts.tdsVersion = ack->tdsVersion;
            session->facts.version = QStringLiteral("%1.%2.%3").arg(ack->major).arg(ack->minor).arg(ack->build);
        } else if (auto *env = std::get_if<EnvChangeToken>(&t)) {
            if (env->type == EnvRouting) {
                // An empty host is how `OpenAsync` recognises that there was no redirect, so such
                // an address must not be passed on.
                if (env->routingHost.isEmpty() || env->routingPort == 0)
                    throw TdsError(TdsError::Kind::Routing, QStringLiteral("The server routed the connection to an empty address."));
                *routedHost = env->routingHost;
                *routedPort = env->routingPort;
            }
            session->apply(*env);
        } else if (auto *msg = std::get_if<MessageToken>(&t)) {
            if (msg->isError)
                errors.append(msg->message);
        } else if (std::holds_alternative<EndOfMessage>(t)) {
            // After a token or SSPI reply, the end of a message may only be the end of one
            // exchange, so reading goes on until there is an acknowledgement, an error or a route.
            // `sspiSent` is cleared so that another round needs another reply; a message that
            // brings none then ends the loop.
            if ((tokenSent || sspiSent) && !acknowledged && errors.isEmpty() && routedHost->isEmpty()) {
                sspiSent = false;
                stream.beginMessage(); // the answer to the token comes as a new message
                continue;
            }
            break;
        }
    }
    // Errors come first: they fail the login even if an acknowledgement or a route arrived too,
    // and they say more than the general message below.
    if (!errors.isEmpty())
        throw TdsError(errors);
    if (!acknowledged && routedHost->isEmpty())
        throw TdsError(TdsError::Kind::Protocol, QStringLiteral("The server ended the login without accepting it."));
    // Skipped when the server merely routed the connection on, since it did not accept the
    // sign-in.
    if (integrated && acknowledged)
        integrated->confirmLoggedIn();
}

// Sends the command and returns a reader once the first part of the answer has been pumped.
// Parameters decide the form: with any, the request goes as an RPC and the values stay outside the
// text; with none, the text goes as a plain batch.
QCoro::Task<std::unique_ptr<DataReader>> Connection::ExecuteReaderAsync(SqlCommand command, core::CancellationToken token)
{
    if (!IsOpen())
        throw TdsError(TdsError::Kind::Io, QStringLiteral("The connection is not open."));
    // A token cancelled beforehand stops here, before anything reaches the server.
    token.throwIfCancellationRequested();
    const bool rpc = !command.parameters.isEmpty();
    const QByteArray payload = rpc ? encodeExecuteSql(command, m_session->transactionDescriptor)
                                   : encodeSqlBatch(command.text, m_session->transactionDescriptor);
    // Limits the sending; the reader gets the same time-out separately for its own waits.
    WaitBudget drain{timeoutMsOf(command), token};
    co_await m_session->sendAsync(rpc ? PacketType::Rpc : PacketType::SqlBatch, payload, &drain);
    std::unique_ptr<DataReader> reader(new DataReader(m_session, timeoutMsOf(command)));
    co_await reader->pumpAsync(false, token);
    co_return reader;
}

QCoro::Task<qint64> Connection::ExecuteNonQueryAsync(SqlCommand command, core::CancellationToken token)
{
    std::unique_ptr<DataReader> reader = co_await ExecuteReaderAsync(std::move(command), token);
    // Every result has to be read to the end before the count is taken, as a batch may hold
    // several statements.
    while (co_await reader->NextResultAsync(token)) {
    }
    co_return reader->RecordsAffected();
}

// Takes the first column of the first row of the first result. Without columns or rows, the
// default `SqlValue` is returned.
QCoro::Task<SqlValue> Connection::ExecuteScalarAsync(SqlCommand command, core::CancellationToken token)
{
    std::unique_ptr<DataReader> reader = co_await ExecuteReaderAsync(std::move(command), token);
    SqlValue value;
    if (reader->FieldCount() > 0 && co_await reader->ReadAsync(token))
        value = reader->GetValue(0);
    // Finishes the reader before the value is handed back, leaving the rest of the answer unread
    // by the caller.
    co_await reader->CloseAsync();
    co_return value;
}

// Shared by begin, commit and rollback. The empty `SqlCommand` is there only to obtain the
// connection's default time-out, and the answer is read to its end so that the session's
// transaction state is current when callers look at it.
QCoro::Task<void> Connection::transactionAsync(int request, core::CancellationToken token)
{
    if (!IsOpen())
        throw TdsError(TdsError::Kind::Io, QStringLiteral("The connection is not open."));
    const QByteArray payload = encodeTransaction(TransactionRequest(request), m_session->transactionDescriptor);
    WaitBudget budget{timeoutMsOf(SqlCommand{}), token};
    co_await m_session->sendAsync(PacketType::TransactionManager, payload, &budget);
    std::unique_ptr<DataReader> reader(new DataReader(m_session, timeoutMsOf(SqlCommand{})));
    co_await reader->pumpAsync(false, token);
    while (co_await reader->NextResultAsync(token)) {
    }
}

QCoro::Task<void> Connection::BeginTransactionAsync(core::CancellationToken token)
{
    if (InTransaction())
        throw TdsError(TdsError::Kind::Protocol, QStringLiteral("A transaction is already open on this connection."));
    co_await transactionAsync(TmBegin, token);
    // A reply without an error is not enough: the session itself must show the transaction, or
    // later statements would run outside one.
    if (!InTransaction())
        throw TdsError(TdsError::Kind::Protocol, QStringLiteral("The server did not begin a transaction."));
}

QCoro::Task<void> Connection::CommitAsync(core::CancellationToken token)
{
    // Throws rather than returning quietly as `RollbackAsync` does, because the caller would
    // otherwise believe that lost work had been saved.
    if (!InTransaction())
        throw TdsError(TdsError::Kind::Protocol,
                       QStringLiteral("There is no transaction to commit; the server may have rolled it back."));
    co_await transactionAsync(TmCommit, token);
}

QCoro::Task<void> Connection::RollbackAsync(core::CancellationToken token)
{
    if (!InTransaction())
        co_return; // already over on the server: nothing to undo
    co_await transactionAsync(TmRollback, token);
}

} // namespace vintrell::tds
