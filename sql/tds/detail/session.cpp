/*
 * Keeps requests and responses of one session in turn on a shared transport. A send first cancels
 * and drains a response that is still pending, then opens a new message and marks its own response
 * as pending. Environment changes met while draining are still applied, so the session state
 * follows the server even when the rest of the response is thrown away.
 */
#include "sql/tds/detail/session.h"

namespace vintrell::tds::detail {

namespace {
constexpr qint64 AttentionGraceMs = 5000;
}

void Session::apply(const EnvChangeToken &change)
{
    switch (change.type) {
    case EnvDatabase:
        facts.database = change.newText;
        break;
    case EnvPacketSize: {
        bool ok = false;
        const uint size = change.newText.toUInt(&ok);
        // A size that is no number or lies outside the allowed range is ignored, and the transport
        // keeps the size it had.
        if (ok && size >= MinPacketSize && size <= MaxPacketSize)
            m_transport.setPacketSize(size);
        break;
    }
    case EnvCollation:
        // Four bytes of info and one of sort id; with any other length the earlier collation
        // stays.
        if (change.newBytes.size() == 5) {
            ByteReader r(change.newBytes);
            facts.collation.info = r.u32();
            facts.collation.sortId = r.u8();
        }
        break;
    case EnvBeginTransaction:
    case EnvEnlistDtc:
        // The descriptor is eight bytes. Any other length changes neither field, so the descriptor
        // and the flag move together.
        if (change.newBytes.size() == 8) {
            ByteReader r(change.newBytes);
            transactionDescriptor = r.u64();
            inTransaction = true;
        }
        break;
    case EnvCommitTransaction:
    case EnvRollbackTransaction:
    case EnvDefectTransaction:
    case EnvTransactionEnded:
        transactionDescriptor = 0;
        inTransaction = false;
        break;
    default:
        break;
    }
}

QCoro::Task<void> Session::attentionAsync()
{
    // With the current message already read to its end, the acknowledgement can only come in a
    // following one.
    if (m_stream.messageDone())
        m_stream.beginMessage();
    m_transport.send(PacketType::Attention, QByteArray());
    WaitBudget grace{AttentionGraceMs, {}};
    bool acknowledged = false;
    while (!acknowledged) {
        std::optional<Token> token;
        try {
            token = co_await m_stream.nextAsync(&grace);
        } catch (const WaitInterrupted &) {
            markBroken();
            throw TdsError(TdsError::Kind::Timeout,
                           QStringLiteral("The server did not acknowledge the cancellation; the connection was closed."));
        }
        if (auto *done = std::get_if<DoneToken>(&*token)) {
            // A DONE without the 0x20 bit belongs to the cancelled response: status 0x01 keeps the
            // loop going, 0x21 ends it.
            acknowledged = done->status & DoneAttention;
        } else if (auto *env = std::get_if<EnvChangeToken>(&*token)) {
            // Rows may be dropped but this may not: a rollback reported here has to reset the
            // transaction descriptor.
            apply(*env);
        } else if (std::holds_alternative<EndOfMessage>(*token)) {
            m_stream.beginMessage(); // the acknowledgement comes in a message of its own
        }
    }
    // The acknowledgement ends its message; take the end marker so the next request starts clean.
    for (;;) {
        if (m_stream.messageDone())
            break;
        const Token rest = co_await m_stream.nextAsync(&grace);
        if (std::holds_alternative<EndOfMessage>(rest))
            break;
    }
    m_stream.beginMessage();
    responsePending = false;
}

QCoro::Task<void> Session::sendAsync(PacketType type, QByteArray payload, WaitBudget *budget)
{
    Q_UNUSED(budget);
    if (broken())
        throw TdsError(TdsError::Kind::Io, QStringLiteral("The connection is closed."));
    // This must finish before the new message begins, or the old response's tokens would be read
    // as the answer to the new request.
    if (responsePending)
        co_await attentionAsync();
    m_stream.beginMessage();
    m_transport.send(type, payload);
    responsePending = true;
}

} // namespace vintrell::tds::detail
