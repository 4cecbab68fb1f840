// The secure channel decrypts ciphertext taken straight from the caller's buffer exactly as it
// decrypts ciphertext fed to it first, whatever the cuts between the pieces.

#include "sql/tds/detail/tlssession.h"
#include "tests/sql/tds/server/testserver.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace vintrell::tds;
using namespace vintrell::tds::detail;

namespace {

class TlsSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testserver::TestCertificates::Make(m_dir.path(), m_certs));
    }

    /// A client and a server session with their handshake done in memory.
    void connectPair(std::unique_ptr<TlsSession> &client, std::unique_ptr<TlsSession> &server)
    {
        client = TlsSession::client({QStringLiteral("localhost"), false, m_certs.caPem});
        server = TlsSession::server({m_certs.serverCertPem, m_certs.serverKeyPem});
        for (int round = 0; round < 10 && !(client->handshakeDone() && server->handshakeDone()); ++round) {
            client->handshake();
            const QByteArray toServer = client->takeOutput();
            server->feed(toServer.constData(), toServer.size());
            server->handshake();
            const QByteArray toClient = server->takeOutput();
            client->feed(toClient.constData(), toClient.size());
        }
        client->handshake();
        ASSERT_TRUE(client->handshakeDone());
        ASSERT_TRUE(server->handshakeDone());
    }

    QTemporaryDir m_dir;
    testserver::TestCertificates m_certs;
};

} // namespace

TEST_F(TlsSessionTest, ReadingFromTheCallersBufferMatchesFeedingFirst)
{
    std::unique_ptr<TlsSession> client, server;
    connectPair(client, server);
    std::mt19937 random(20261218);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // Records of every size up to a few full ones, including empty writes' neighbours.
        QByteArray plain;
        const int writes = 1 + int(random() % 8);
        for (int w = 0; w < writes; ++w) {
            QByteArray part(qsizetype(random() % 40000) + 1, Qt::Uninitialized);
            for (char &b : part)
                b = char(random());
            server->write(part);
            plain += part;
        }
        const QByteArray cipher = server->takeOutput();
        // Cut into pieces of nothing, one byte, a record header's few bytes, up to the whole;
        // some fed first, some read in place, the plaintext of both appended to one array.
        QByteArray out;
        qsizetype pos = 0;
        while (pos < cipher.size()) {
            const qsizetype sizes[] = {0, 1, 3, 5, 6, 100, 16384, 16406, cipher.size()};
            const qsizetype n = qMin(cipher.size() - pos, sizes[random() % std::size(sizes)] + qsizetype(random() % 3));
            switch (random() % 3) {
            case 0:
                client->feed(cipher.constData() + pos, n);
                ASSERT_TRUE(client->read(out));
                break;
            case 1:
                client->feed(cipher.constData() + pos, n);
                break; // read with a later piece
            default: {
                // A copy of its own, spoilt once read: the session must keep nothing of it.
                QByteArray piece = cipher.mid(pos, n);
                ASSERT_TRUE(client->read(piece.constData(), piece.size(), out));
                piece.fill('\xA5');
                break;
            }
            }
            pos += n;
        }
        ASSERT_TRUE(client->read(out));
        ASSERT_EQ(out.size(), plain.size());
        EXPECT_TRUE(out == plain);
    }
}
