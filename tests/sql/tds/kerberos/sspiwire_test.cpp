// The wire forms of integrated sign-in: the SSPI data of LOGIN7 (with the long length for
// tokens of 64 KiB and more) and the server's SSPI token.

#include "sql/tds/detail/bytes.h"
#include "sql/tds/detail/login7.h"
#include "sql/tds/detail/tokens.h"
#include "sql/tds/detail/tokenstream.h"

#include <gtest/gtest.h>

using namespace vintrell::tds::detail;

namespace {

// Nothing here checks that the message reaches four bytes past the offset; the caller must know
// that it does.
quint32 u32At(const QByteArray &bytes, int at)
{
    ByteReader r(bytes.constData() + at, 4);
    return r.u32();
}
quint16 u16At(const QByteArray &bytes, int at)
{
    ByteReader r(bytes.constData() + at, 2);
    return r.u16();
}

// Since 7 and 256 share no factor, the values 3, 10, 17 and so on run through all 256 bytes before
// they repeat. A long token read from a slightly wrong offset therefore does not compare equal.
QByteArray patterned(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xff);
    return bytes;
}

class Login7Sspi : public ::testing::TestWithParam<qsizetype>
{
};

TEST_P(Login7Sspi, CarriesTheTokenWhereItsOffsetsSay)
{
    Login7Fields fields;
    fields.hostName = QStringLiteral("client01");
    fields.serverName = QStringLiteral("localhost");
    fields.database = QStringLiteral("Sales");
    fields.integratedSecurity = true;
    fields.sspi = patterned(GetParam());
    const QByteArray message = encodeLogin7(fields);

    // The message opens with its own total length, which has to count the token as well.
    EXPECT_EQ(u32At(message, 0), quint32(message.size()));
    EXPECT_EQ(quint8(message[25]) & 0x80, 0x80) << "integrated security flag";
    EXPECT_EQ(u16At(message, 42), 0) << "no user name";

    const quint16 offset = u16At(message, 78);
    const quint16 shortLength = u16At(message, 80);
    const quint32 longLength = u32At(message, 90);
    // The 16-bit length doubles as a marker: 0xFFFF means that the real size is in the 32-bit
    // field. A token of 0xFFFE bytes still uses the short field with a long length of 0, while
    // 0xFFFF and 70000 both give 0xFFFF there and their size in the long one.
    const bool isLong = GetParam() >= 0xFFFF;
    EXPECT_EQ(shortLength, isLong ? 0xFFFF : quint16(GetParam()));
    EXPECT_EQ(longLength, isLong ? quint32(GetParam()) : 0u);
    EXPECT_EQ(message.mid(offset, GetParam()), fields.sspi);

    // The fields around the token still read back.
    const quint16 databaseAt = u16At(message, 68);
    // Text lengths count UTF-16 units, so "Sales" is 5 here but takes 10 bytes below.
    ASSERT_EQ(u16At(message, 70), 5);
    EXPECT_EQ(message.mid(databaseAt, 10), QByteArray("S\0a\0l\0e\0s\0", 10));
}

// No token, a tiny one and a middling one, then the two sizes on either side of the switch to the
// long length, and one that 16 bits cannot hold.
INSTANTIATE_TEST_SUITE_P(Sizes, Login7Sspi, ::testing::Values(0, 1, 1500, 0xFFFE, 0xFFFF, 70000));

TEST(Login7SqlLogin, HasNoIntegratedFlagNorSspi)
{
    Login7Fields fields;
    fields.userName = QStringLiteral("u");
    const QByteArray message = encodeLogin7(fields);
    EXPECT_EQ(quint8(message[25]) & 0x80, 0);
    EXPECT_EQ(u16At(message, 80), 0);
    EXPECT_EQ(u32At(message, 90), 0u);
}

TEST(SspiToken, ReadsItsBytesAndWaitsForTheRest)
{
    const QByteArray data = patterned(300);
    QByteArray body;
    // The length goes low byte first: 300 is 0x012C, so the body starts with 2C 01 and is 302
    // bytes long.
    body.append(char(data.size() & 0xff)).append(char(data.size() >> 8)).append(data);

    ByteReader whole(body);
    EXPECT_EQ(readSspi(whole).data, data);
    EXPECT_EQ(whole.remaining(), 0);

    // The cuts fall before the length, inside it, right after it and one byte short of the end.
    // Each must ask for more data rather than return a shortened token.
    for (qsizetype cut : {qsizetype(0), qsizetype(1), qsizetype(2), body.size() - 1}) {
        ByteReader part(body.constData(), cut);
        EXPECT_THROW(readSspi(part), NeedMoreData) << "cut at " << cut;
    }
}

// Unlike the body in the test above, this starts with the token's type byte. The length has two
// bytes, so the data must stay below 64 KiB.
QByteArray sspiTokenBytes(const QByteArray &data)
{
    QByteArray bytes(1, char(0xED));
    bytes.append(char(data.size() & 0xff)).append(char(data.size() >> 8)).append(data);
    return bytes;
}

QByteArray loginAckAndDone()
{
    // Sizes are given explicitly because the bytes contain zeros, where a plain C string would
    // end.
    const QByteArray name("M\0S\0", 4);
    QByteArray ack = QByteArray("\x01\x04\x00\x00\x74", 5) + QByteArray(1, char(2)) + name
                     + QByteArray("\x10\x00\x10\x27", 4);
    QByteArray bytes(1, char(0xAD));
    // The high length byte is written as zero, which holds while ack is under 256 bytes; here it
    // is 5 + 1 + 4 + 4 = 14.
    bytes.append(char(ack.size())).append('\0').append(ack);
    bytes += QByteArray("\xFD\x00\x00\xC1\x00", 5) + QByteArray(8, '\0');
    return bytes;
}

/// The tokens of one response fed in pieces of `piece` bytes: "sspi:<size>", "ack", "done", "end".
QStringList tokensOf(const QByteArray &message, qsizetype piece, QByteArray *sspiData)
{
    Transport unused;
    TokenStream stream(unused);
    QStringList seen;
    qsizetype pos = 0;
    for (;;) {
        Token t;
        // False means that no whole token is buffered yet, so the next piece is fed and the read
        // is tried again. As pos moves on first, the flag passed to feed() is true only once the
        // message's end is reached.
        if (!stream.tryNext(t)) {
            const QByteArray next = message.mid(pos, piece);
            pos += next.size();
            stream.feed(next, pos >= message.size());
            continue;
        }
        if (auto *sspi = std::get_if<SspiToken>(&t)) {
            seen << QStringLiteral("sspi:%1").arg(sspi->data.size());
            *sspiData = sspi->data;
        } else if (std::holds_alternative<LoginAckToken>(t)) {
            seen << QStringLiteral("ack");
        } else if (std::holds_alternative<DoneToken>(t)) {
            seen << QStringLiteral("done");
        } else if (std::holds_alternative<EndOfMessage>(t)) {
            seen << QStringLiteral("end");
            return seen;
        }
    }
}

TEST(SspiToken, TravelsAloneOrWithTheLoginAcknowledgement)
{
    const QByteArray data = patterned(1000);
    const struct
    {
        const char *name;
        QByteArray message;
        QStringList expected;
    } cases[] = {
        // Another round asked for: the token is the whole response, without DONE.
        {"alone", sspiTokenBytes(data), {"sspi:1000", "end"}},
        // The last round: the server's final token comes with LOGINACK.
        {"with LOGINACK", sspiTokenBytes(data) + loginAckAndDone(), {"sspi:1000", "ack", "done", "end"}},
    };
    for (const auto &c : cases) {
        // Single bytes split even the length field, 7 and 512 cut inside the 1003-byte SSPI token,
        // and 4096 delivers either message (1003 or 1033 bytes) at once.
        for (qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(512), qsizetype(4096)}) {
            QByteArray received;
            EXPECT_EQ(tokensOf(c.message, piece, &received), c.expected) << c.name << ", pieces of " << piece;
            EXPECT_EQ(received, data) << c.name << ", pieces of " << piece;
        }
    }
}

} // namespace
