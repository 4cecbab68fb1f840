// A streamed client message is cut into packets that each fit the negotiated size, the last one
// included, whatever the length of its tail and however the content was written.

#include "sql/tds/detail/messagestream.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vintrell::tds::detail;

namespace {

/// Keeps every packet handed over, checking the framing as it goes.
class RecordingSink : public PacketSink
{
public:
    void sendFramed(const QByteArray &packets) override
    {
        qsizetype pos = 0;
        while (pos < packets.size()) {
            ASSERT_GE(packets.size() - pos, PacketHeaderSize) << "a cut-off header";
            const PacketHeader h = parseHeader(packets.constData() + pos);
            ASSERT_GE(h.length, PacketHeaderSize);
            ASSERT_LE(h.length, packets.size() - pos) << "Length disagrees with the bytes sent";
            headers.push_back(h);
            payload.append(packets.constData() + pos + PacketHeaderSize, h.length - PacketHeaderSize);
            pos += h.length;
        }
        ++groups;
    }
    std::vector<PacketHeader> headers;
    QByteArray payload;
    int groups = 0;
};

struct TailCase
{
    quint32 packetSize;
    qsizetype messageBytes;
    qsizetype pieceBytes; // written in pieces of this size, each followed by `sendWhole`
};

void PrintTo(const TailCase &c, std::ostream *out)
{
    *out << "packet " << c.packetSize << ", message " << c.messageBytes << ", pieces " << c.pieceBytes;
}

class MessageTails : public ::testing::TestWithParam<TailCase>
{
};

TEST_P(MessageTails, EveryPacketFitsAndTheContentArrivesWhole)
{
    const TailCase &c = GetParam();
    QByteArray content(c.messageBytes, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 251);

    RecordingSink sink;
    MessageStream message(sink, PacketType::BulkLoad, c.packetSize);
    for (qsizetype pos = 0; pos < content.size(); pos += c.pieceBytes) {
        message.writer().raw(content.constData() + pos, qMin(c.pieceBytes, content.size() - pos));
        message.sendWhole();
    }
    message.finish(false);

    ASSERT_FALSE(sink.headers.empty());
    EXPECT_EQ(sink.payload, content);
    for (size_t i = 0; i < sink.headers.size(); ++i) {
        const PacketHeader &h = sink.headers[i];
        const bool last = i + 1 == sink.headers.size();
        SCOPED_TRACE(testing::Message() << "packet " << i + 1 << " of " << sink.headers.size());
        EXPECT_LE(h.length, c.packetSize);
        EXPECT_EQ(h.type, PacketType::BulkLoad);
        EXPECT_EQ(h.status, last ? StatusEndOfMessage : 0);
        EXPECT_EQ(h.packetId, quint8(i + 1)) << "packets are numbered in order, wrapping after 255";
        // Only the last packet may be short, and it is never empty unless the message is.
        if (!last)
            EXPECT_EQ(h.length, c.packetSize);
        else
            EXPECT_TRUE(h.length > PacketHeaderSize || c.messageBytes == 0);
    }
}

std::vector<TailCase> tailCases()
{
    std::vector<TailCase> cases;
    for (quint32 packetSize : {512u, 4096u, 8000u, 32767u}) {
        const qsizetype chunk = packetSize - PacketHeaderSize;
        // Around one, two and many packets, around the group size, and around 65,536, where a
        // 16-bit length wraps.
        for (qsizetype around : {chunk, 2 * chunk, 9 * chunk, MessageStream::GroupBytes,
                                 MessageStream::GroupBytes + chunk, qsizetype(65536) - PacketHeaderSize,
                                 qsizetype(65536), 3 * qsizetype(65536)}) {
            for (qsizetype delta : {-1, 0, 1}) {
                // Written in one piece, and in row-sized pieces.
                cases.push_back({packetSize, around + delta, around + delta});
                cases.push_back({packetSize, around + delta, 333});
            }
        }
    }
    cases.push_back({8000, 0, 1});
    cases.push_back({512, 1, 1});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, MessageTails, ::testing::ValuesIn(tailCases()));

TEST(MessageStreamIgnore, AnIgnoredMessageEndsWithAnEmptyIgnorePacket)
{
    RecordingSink sink;
    MessageStream message(sink, PacketType::BulkLoad, 512);
    message.writer().raw(QByteArray(2000, 'r'));
    message.sendWhole();
    EXPECT_FALSE(message.started()) << "fewer than a group's worth of bytes wait";
    message.append(QByteArray(MessageStream::GroupBytes, 'r'));
    EXPECT_TRUE(message.started());
    const size_t sent = sink.headers.size();
    message.finish(true);
    ASSERT_EQ(sink.headers.size(), sent + 1);
    EXPECT_EQ(sink.headers.back().status, StatusEndOfMessage | StatusIgnore);
    EXPECT_EQ(sink.headers.back().length, PacketHeaderSize);
    for (const PacketHeader &h : sink.headers)
        EXPECT_LE(h.length, 512);
}

} // namespace
