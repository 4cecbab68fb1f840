/*
 * Checks the Hashids encoder through its public methods: how the constructor divides the
 * characters, which texts known numbers give, and whether decoding returns what was encoded. The
 * round trips send a text back to an encoder with the same settings, because salt, minimum length
 * and alphabet all shape the result. The other tests separate two kinds of refusal: foreign texts
 * decode to an empty list and malformed hex encodes to an empty text, while negative numbers,
 * guard-only texts and unusable alphabets throw.
 */
#include "fakedata/extensions/hashids.h"

#include "fakedata/errors.h"

#include <gtest/gtest.h>

#include <random>

using namespace vintrell::fakedata;

namespace {

TEST(HashidsSetup, DefaultSettingsSplitTheAlphabet)
{
    const Hashids hashids;
    // The three sets are disjoint and together use up the 62 letters and digits: 44 for encoding,
    // 14 separators and 4 guards.
    EXPECT_EQ(hashids.Alphabet(), "gjklmnopqrvwxyzABDEGJKLMNOPQRVWXYZ1234567890");
    EXPECT_EQ(hashids.Seps(), "cfhistuCFHISTU");
    EXPECT_EQ(hashids.Guards(), "abde");
}

struct Vector
{
    const char *salt;
    int minLength;
    std::vector<std::int64_t> numbers;
    const char *hash;
};

class HashidsVectors : public ::testing::TestWithParam<Vector>
{
};

TEST_P(HashidsVectors, EncodesAndDecodesBack)
{
    const Vector &v = GetParam();
    const Hashids hashids(QString::fromLatin1(v.salt), v.minLength);
    EXPECT_EQ(hashids.EncodeLong(v.numbers), QString::fromLatin1(v.hash));
    EXPECT_EQ(hashids.DecodeLong(QString::fromLatin1(v.hash)), v.numbers);
}

// The default settings' vectors, and those published with the algorithm for a salt.
INSTANTIATE_TEST_SUITE_P(Known, HashidsVectors,
                         ::testing::Values(Vector{"", 0, {1, 2, 3}, "o2fXhV"}, Vector{"", 0, {0}, "gY"},
                                           Vector{"this is my salt", 0, {12345}, "NkK9"},
                                           Vector{"this is my salt", 0, {683, 94108, 123, 5}, "aBMswoO2UB3Sj"},
                                           Vector{"this is my salt", 8, {1}, "gB0NV05e"}));

TEST(Hashids, MinimumLengthIsMetAndStillDecodes)
{
    // Has no minimum length, so it supplies the natural length that the padded result is compared
    // with.
    const Hashids unpadded;
    for (const int minLength : {1, 2, 3, 4, 8, 20, 50, 100}) {
        const Hashids hashids(QString(), minLength);
        // The largest value is 2^53, the end of the range in which a double holds each integer
        // exactly.
        for (const std::int64_t n : {0LL, 1LL, 99LL, 123456789LL, 9007199254740992LL}) {
            const QString hash = hashids.EncodeLong(n);
            // Padding brings a shorter hash to exactly the minimum and never cuts a longer one.
            const qsizetype natural = unpadded.EncodeLong(n).size();
            EXPECT_EQ(hash.size(), std::max<qsizetype>(natural, minLength)) << hash.toStdString();
            EXPECT_EQ(hashids.DecodeLong(hash), std::vector<std::int64_t>{n}) << hash.toStdString();
        }
    }
    EXPECT_EQ(Hashids(QString(), 8).Encode(1).size(), 8);
}

TEST(Hashids, RoundTripsRandomListsUnderSeveralSettings)
{
    const Hashids encoders[] = {
        Hashids(),
        Hashids("pepper", 10),
        Hashids("salt", 0, "0123456789abcdef"),
        Hashids("x", 5, "abcdefghijklmnopqrstuvwxyz", "xyz"),
        // No separator is in the alphabet: separators come from the alphabet instead.
        Hashids("", 0, "abcdefghijklmnopqrstuvwxyz", "!@#"),
    };
    std::mt19937_64 engine(12345); // test inputs only; not a generator of the library
    for (const Hashids &hashids : encoders) {
        EXPECT_FALSE(hashids.Seps().isEmpty());
        for (int round = 0; round < 200; ++round) {
            std::vector<std::int64_t> numbers(1 + engine() % 5);
            // The shift lies between 11 and 63 bits and leaves 53 bits down to a single one, so
            // long and very short numbers both occur.
            for (auto &n : numbers)
                n = static_cast<std::int64_t>(engine() >> (11 + engine() % 53)); // below 2^53
            const QString hash = hashids.EncodeLong(numbers);
            EXPECT_EQ(hashids.DecodeLong(hash), numbers) << hash.toStdString();
        }
    }
}

TEST(Hashids, NumbersBeyondDoublePrecisionNeverDecodeWrongly)
{
    // Decoding sums its terms in double precision: past 2^53 a hash may not decode at all, but it
    // never gives other numbers than were encoded.
    const Hashids hashids;
    // 2^53 + 1 is the first positive integer a double cannot hold. The other values lie far above
    // it, up to the largest 64-bit number.
    for (const std::int64_t n : {INT64_MAX, INT64_MAX - 1, std::int64_t(1) << 60, (std::int64_t(1) << 53) + 1}) {
        const std::vector<std::int64_t> decoded = hashids.DecodeLong(hashids.EncodeLong(n));
        EXPECT_TRUE(decoded.empty() || decoded == std::vector<std::int64_t>{n}) << n;
    }
}

TEST(Hashids, HexRoundTripKeepsLeadingZerosInUpperCase)
{
    const Hashids hashids("hex");
    // The 32-digit text is wider than one 64-bit number, and the run of zeros would be lost if the
    // text were read as a plain value.
    for (const char *hex : {"0", "00ff", "DEADbeef", "0123456789abcdef0123456789ABCDEF", "000000000000000"}) {
        const QString encoded = hashids.EncodeHex(QString::fromLatin1(hex));
        ASSERT_FALSE(encoded.isEmpty()) << hex;
        EXPECT_EQ(hashids.DecodeHex(encoded), QString::fromLatin1(hex).toUpper());
    }
    // The whole text must consist of hex digits: a 0x prefix, a space or a trailing line feed
    // spoils it. The answer is then an empty text, not an exception.
    for (const char *bad : {"", "12g4", "0x12", "12 34", "ab\n"})
        EXPECT_EQ(hashids.EncodeHex(QString::fromLatin1(bad)), "") << bad;
}

TEST(Hashids, EmptyInputsAndForeignTexts)
{
    const Hashids hashids;
    EXPECT_EQ(hashids.Encode(), "");
    EXPECT_EQ(hashids.Encode(std::vector<int>{}), "");
    EXPECT_TRUE(hashids.Decode("").empty());
    EXPECT_TRUE(hashids.Decode("   ").empty());
    // Texts this encoder did not make decode to nothing, never to wrong numbers.
    for (const char *foreign : {"o2fXhW", "O2FXHV", "gYgY", "zzzzzz", "gY!", "x", "1 2"})
        EXPECT_TRUE(hashids.Decode(QString::fromLatin1(foreign)).empty()) << foreign;
    // The text is the valid hash of 1, 2, 3 without a salt, so only the differing salt makes it
    // foreign.
    EXPECT_TRUE(Hashids("other salt").Decode("o2fXhV").empty());
}

TEST(Hashids, NegativeNumbersAndGuardOnlyHashesFailClearly)
{
    const Hashids hashids;
    EXPECT_THROW(hashids.Encode(-1), ArgumentOutOfRangeError);
    EXPECT_THROW(hashids.Encode(1, -5, 3), ArgumentOutOfRangeError);
    EXPECT_THROW(hashids.EncodeLong(INT64_MIN), ArgumentOutOfRangeError);
    // With default settings the guards are a, b, d and e. A text of guards alone throws, even when
    // split by a space, whereas the foreign texts of the previous test give an empty list.
    for (const char *guardsOnly : {"a", "abde", "dd", "a b"})
        EXPECT_THROW(hashids.Decode(QString::fromLatin1(guardsOnly)), ArgumentOutOfRangeError) << guardsOnly;
}

TEST(Hashids, DecodeCutsToThirtyTwoBits)
{
    const Hashids hashids;
    // The shift binds tighter than the or, so the number is 4294967296 + 7. Keeping the low 32
    // bits leaves 7.
    const QString hash = hashids.EncodeLong(std::int64_t(1) << 32 | 7);
    EXPECT_EQ(hashids.Decode(hash), std::vector<int>{7});
}

TEST(Hashids, AlphabetErrors)
{
    // The third alphabet has fifteen distinct characters, one short of the minimum. The last is
    // long enough but repeats a single character, so it is distinct characters that count, not
    // length.
    for (const char *alphabet : {"", "   ", "abcdefghijklmno", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}) {
        try {
            Hashids hashids("", 0, QString::fromLatin1(alphabet));
            ADD_FAILURE() << alphabet;
        } catch (const vintrell::core::ArgumentError &e) {
            EXPECT_EQ(e.argument(), "alphabet");
        }
    }
    // Sixteen distinct characters are enough.
    EXPECT_NO_THROW(Hashids("", 0, "abcdefghijklmnop"));
    // An alphabet made only of separators leaves nothing to encode with: a clear failure.
    const Hashids allSeps("", 0, "cfhistuCFHISTUab", "cfhistuCFHISTUab");
    // The constructor accepts this alphabet; the error appears only when a number is encoded.
    EXPECT_THROW(allSeps.Encode(1), vintrell::core::ArgumentError);
}

TEST(Hashids, OlderNamesBehaveTheSame)
{
    const Hashids hashids;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    EXPECT_EQ(hashids.Encrypt({1, 2, 3}), "o2fXhV");
    EXPECT_EQ(hashids.Decrypt("o2fXhV"), (std::vector<int>{1, 2, 3}));
    // The hex text comes back in upper case, just as with EncodeHex and DecodeHex.
    EXPECT_EQ(hashids.DecryptHex(hashids.EncryptHex("abc")), "ABC");
#pragma GCC diagnostic pop
}

} // namespace
