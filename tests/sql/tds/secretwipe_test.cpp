// Every buffer that holds a password, plain or scrambled, is wiped in place: the login message
// lives in one buffer framed where it was written, and a password's own buffer is wiped once,
// by its last owner, without being copied first.

#include "sql/tds/detail/login7.h"
#include "sql/tds/detail/packet.h"
#include "sql/tds/detail/securezero.h"
#include "tests/sql/tds/tdstestsupport.h"

#include <mutex>

using namespace vintrell;
using namespace vintrell::tds;
using namespace vintrell::tds::detail;
using namespace vintrell::tds::testing;

namespace {

struct Wipe
{
    // Kept only to compare addresses. The region may have been freed since, so it must not be read
    // through this pointer; `before` has the contents.
    const char *data;
    QByteArray before; // what the region held just before the wipe
};

// Guards `wipes`, which is reached from the recorder and from whichever thread happens to wipe a
// buffer.
std::mutex wipesMutex;
std::vector<Wipe> wipes;

void recordWipe(const char *data, qsizetype size)
{
    std::lock_guard lock(wipesMutex);
    // This `QByteArray` constructor makes a deep copy, which is essential: a view of the region
    // would show only zeros once the wipe has run.
    wipes.push_back({data, QByteArray(data, size)});
}

/// Records every wipe while it lives.
class WipeRecorder
{
public:
    // The list and the observer are global, so only one recorder may live at a time. A second one
    // would clear the first one's records, and its end would switch recording off for both.
    WipeRecorder()
    {
        std::lock_guard lock(wipesMutex);
        wipes.clear();
        setWipeObserver(recordWipe);
    }
    ~WipeRecorder() { setWipeObserver(nullptr); }
    std::vector<Wipe> seen() const
    {
        std::lock_guard lock(wipesMutex);
        return wipes;
    }
    /// The wipes of a region that held `bytes`.
    std::vector<Wipe> holding(const QByteArray &bytes) const
    {
        std::vector<Wipe> found;
        for (const Wipe &w : seen())
            if (w.before.contains(bytes))
                found.push_back(w);
        return found;
    }
};

// Two bytes per UTF-16 code unit in the machine's byte order, copied so that the result does not
// depend on `s`.
QByteArray utf16(const QString &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
}

QByteArray scrambled(const QByteArray &plain)
{
    QByteArray out(plain.size(), '\0');
    scramblePassword(plain, out.data());
    return out;
}

TEST(SecretText, CopiesShareOneBufferThatTheLastOwnerWipesInPlace)
{
    WipeRecorder recorder;
    const QString password = QStringLiteral("pässwörd-%1").arg(QUuid::createUuid().toString());
    const char *storage = nullptr;
    {
        SecretText first(password);
        // Remembered as an address so that later checks can tell the original buffer from an equal
        // copy.
        storage = first.utf16View().data();
        EXPECT_EQ(first.utf16View().toByteArray(), utf16(password));
        std::optional<SecretText> copy = first;
        SqlCredential credential{QStringLiteral("u"), *copy};
        // One of three owners goes away here. `credential` and `first` still hold the buffer, so
        // no wipe may be recorded yet; leaving the scope destroys `credential`, then `first`, and
        // that last one wipes.
        copy.reset();
        EXPECT_EQ(credential.password.utf16View().data(), storage) << "a copy shares the buffer";
        EXPECT_TRUE(recorder.seen().empty()) << "wiped while still in use";
    }
    const auto seen = recorder.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].data, storage) << "the wipe must reach the buffer itself, not a detached copy";
    EXPECT_EQ(seen[0].before, utf16(password));
}

TEST(SecureZero, ZeroesTheSharedStorageWithoutDetaching)
{
    const QByteArray secret("secret bytes");
    // Both objects are const, so reading them cannot detach. If `secureZero` worked on a private
    // copy, `secret` would still hold its 12 characters.
    const QByteArray shared = secret; // same storage
    secureZero(shared);
    EXPECT_EQ(secret, QByteArray(12, '\0'));
    EXPECT_EQ(shared.constData(), secret.constData());
}

class FrameInPlace : public ::testing::TestWithParam<std::pair<quint32, qsizetype>>
{
};

TEST_P(FrameInPlace, FramesLikeThePacketizerWithoutMovingTheBuffer)
{
    const auto [packetSize, payloadBytes] = GetParam();
    QByteArray payload(payloadBytes, Qt::Uninitialized);
    // The pattern repeats every 253 bytes, which does not divide the 504 payload bytes of a
    // 512-byte packet. Byte 504 is 251 where byte 0 is 0, so exchanged or shifted packets are
    // noticed.
    for (qsizetype i = 0; i < payload.size(); ++i)
        payload[i] = char(i % 253);
    QByteArray message;
    // Room for all headers is reserved first. Without it, growing the message would reallocate and
    // leave an unwiped copy of the payload in freed memory.
    message.reserve(framedSize(payloadBytes, packetSize));
    message.append(payload);
    const char *storage = message.constData();
    frameInPlace(message, PacketType::Login7, packetSize);
    EXPECT_EQ(message.constData(), storage);
    EXPECT_EQ(message.size(), framedSize(payloadBytes, packetSize));
    EXPECT_EQ(message, packetize(PacketType::Login7, payload, packetSize));
}

// A 512-byte packet carries 504 bytes after its 8-byte header, so 503, 504 and 505 surround the
// first boundary, and 1009 is one byte more than two full packets. With 32767, 65536 bytes fill
// two packets of 32759 and leave 18 for a third.
INSTANTIATE_TEST_SUITE_P(Sizes, FrameInPlace,
                         ::testing::Values(std::pair<quint32, qsizetype>{512, 0}, std::pair<quint32, qsizetype>{512, 1},
                                           std::pair<quint32, qsizetype>{512, 503}, std::pair<quint32, qsizetype>{512, 504},
                                           std::pair<quint32, qsizetype>{512, 505}, std::pair<quint32, qsizetype>{512, 1009},
                                           std::pair<quint32, qsizetype>{4096, 70000},
                                           std::pair<quint32, qsizetype>{32767, 65536}));

TEST(Login7Packets, TheWholeFramedMessageIsOneBuffer)
{
    const QByteArray password = utf16(QStringLiteral("correct horse"));
    Login7Fields f;
    f.userName = QStringLiteral("u");
    f.passwordUtf16 = password;
    // At 4088 payload bytes per packet, 9000 bytes need at least three packets.
    f.sspi = QByteArray(9000, 's'); // several packets
    const QByteArray unframed = encodeLogin7(f);
    const QByteArray framed = encodeLogin7Packets(f, 4096);
    EXPECT_EQ(framed, packetize(PacketType::Login7, unframed, 4096));
    EXPECT_TRUE(framed.contains(scrambled(password)));
}

TEST(LoginWipe, EveryBufferThatHeldThePasswordIsWiped)
{
    ServerUnderTest server(nlohmann::ordered_json::object());
    const QByteArray plain = utf16(server.password);
    const QByteArray hidden = scrambled(plain);
    // Created after the server and the expected byte strings, so that wipes during their setup are
    // not counted.
    WipeRecorder recorder;
    {
        std::unique_ptr<Connection> connection = server.open();
        ASSERT_TRUE(connection->IsOpen());
        const auto logins = recorder.holding(hidden);
        ASSERT_EQ(logins.size(), 1u) << "the scrambled password is in one buffer, wiped once";
        // That buffer is the framed message itself: LOGIN7 packets end to end.
        const QByteArray &message = logins[0].before;
        qsizetype pos = 0;
        // Hops from header to header by each packet's length until the end-of-message bit. Ending
        // exactly at the buffer's size proves that nothing precedes, separates or follows the
        // packets.
        while (pos + PacketHeaderSize <= message.size()) {
            const PacketHeader h = parseHeader(message.constData() + pos);
            ASSERT_EQ(h.type, PacketType::Login7);
            pos += h.length;
            if (h.status & StatusEndOfMessage)
                break;
        }
        EXPECT_EQ(pos, message.size());
        EXPECT_TRUE(recorder.holding(plain).empty()) << "the password's own buffer is wiped only by its last owner";
    }
    // The connection (and its options) are gone; ServerUnderTest made its own options per open.
    const auto plainWipes = recorder.holding(plain);
    // Leaving the scope destroyed the connection and with it the last owner of the password, so
    // exactly one wipe of the plain text is expected now.
    ASSERT_EQ(plainWipes.size(), 1u);
    // `holding` also accepts a larger region that merely contains the password; this requires the
    // wiped region to be the password and nothing else.
    EXPECT_EQ(plainWipes[0].before, plain);
}

} // namespace
