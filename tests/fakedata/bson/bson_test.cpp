/*
 * Checks the BSON codec in both directions and the typed reads of decoded values. Small helpers
 * build documents from raw bytes, so the expected encodings do not depend on the encoder under
 * test. Decoding cases feed such bytes to Bson::Load and inspect the tree or the BsonError;
 * encoding cases build a tree, pass it to Bson::Serialize and compare the bytes or load them
 * again. The remaining tests cover number conversion, wrong-kind errors and text output. The one
 * on double text changes the locale of the whole process and has to put it back.
 */
#include "fakedata/bson/bson.h"

#include <QtCore/QLocale>

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

using namespace vintrell::fakedata;
using namespace Qt::StringLiterals;

namespace {

// Little helpers that spell a document byte by byte, so each case below reads like the format.
QByteArray i32(qint32 v)
{
    // Least significant byte first, as BSON stores integers: 10 becomes 0A 00 00 00 and -7 becomes
    // F9 FF FF FF. The cast to unsigned keeps the sign bit from being dragged along by the shift.
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(static_cast<char>((static_cast<quint32>(v) >> (8 * i)) & 0xFF));
    return b;
}

QByteArray i64(qint64 v)
{
    // Same byte order as i32, over eight bytes. It also carries doubles and dates, which the
    // format stores as 64-bit payloads.
    QByteArray b;
    for (int i = 0; i < 8; ++i)
        b.append(static_cast<char>((static_cast<quint64>(v) >> (8 * i)) & 0xFF));
    return b;
}

// Takes the text up to its first NUL and adds one back, so a name or text with a NUL inside cannot
// be built this way.
QByteArray cstr(const char *s)
{
    return QByteArray(s) + QByteArray(1, '\0');
}

// A document around a body whose length is computed: int32 length, body, terminator.
QByteArray doc(const QByteArray &body)
{
    // The 5 covers the length field itself and the closing zero, since the stored length counts
    // the whole document. An empty body gives 05 00 00 00 00.
    return i32(static_cast<qint32>(body.size() + 5)) + body + QByteArray(1, '\0');
}

// Puts the type byte first, then the name, then the payload as given. Array elements use the same
// layout with the index as their name, such as "0". The payload is not checked against the type,
// which lets the malformed cases cut it short.
QByteArray element(char type, const char *name, const QByteArray &payload)
{
    return QByteArray(1, type) + cstr(name) + payload;
}

// The length counts UTF-8 bytes plus the closing NUL, not characters: "hé" is three bytes long and
// gets a length of 4.
QByteArray str(const char *s)
{
    return i32(static_cast<qint32>(std::strlen(s) + 1)) + cstr(s);
}

// Turns the exception text into a std::string so it can be searched and printed by the test
// macros.
std::string message(const std::exception &e)
{
    return vintrell::core::messageOf(e).toStdString();
}

} // namespace

TEST(BsonDecode, TitleDocumentKeepsTheStoredNulButReadsWithoutIt)
{
    // The 0x18 at the front is 24: 4 bytes of length, 1 of type, 6 for the name with its NUL, 4
    // for the text length, 8 for the text with its NUL, and 1 terminator.
    const QByteArray bytes = QByteArray::fromHex("18000000" "02" "7469746c6500" "08000000"
                                                 "456e676c69736800" "00");
    ASSERT_EQ(bytes.size(), 24);
    const BObjectPtr root = Bson::Load(bytes);
    ASSERT_EQ(root->Count(), 1);
    const BValuePtr title = (*root)[QStringLiteral("title")];
    ASSERT_TRUE(title);
    EXPECT_EQ(title->ValueType(), BValueType::String);
    EXPECT_EQ(title->StringValue(), QStringLiteral("English"));
    // The stored text still has its NUL, so a re-encode writes the same 24 bytes.
    EXPECT_EQ(Bson::Serialize(*root), bytes);
}

TEST(BsonDecode, ArrayStopsAtTheFirstMissingIndex)
{
    // Index 2 is missing, so reading ends after "0" and "1". The elements named "3" and "x" are
    // present and well formed but are dropped, which leaves a count of 2.
    const QByteArray list = doc(element(0x10, "0", i32(10)) + element(0x10, "1", i32(11))
                                + element(0x10, "3", i32(13)) + element(0x10, "x", i32(99)));
    const BObjectPtr root = Bson::Load(doc(element(0x04, "a", list)));
    // The raw pointer stays usable because root owns the list for the rest of the test.
    const BArray *array = (*root)[QStringLiteral("a")]->AsArray();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->Count(), 2);
    EXPECT_EQ((*array)[0]->Int32Value(), 10);
    EXPECT_EQ((*array)[1]->Int32Value(), 11);
}

TEST(BsonDecode, EveryElementKindAndBytesAfterTheDocumentIgnored)
{
    // The double is spelled by its raw bits: 0x3FF8000000000000 is the IEEE 754 pattern of 1.5.
    const QByteArray body = element(0x01, "d", i64(0x3FF8000000000000LL)) // 1.5
                            + element(0x02, "s", str("hé"))
                            + element(0x03, "o", doc(element(0x08, "t", QByteArray(1, '\x02'))))
                            + element(0x05, "b", i32(3) + QByteArray(1, '\x80') + "abc")
                            + element(0x08, "f", QByteArray(1, '\0'))
                            + element(0x09, "t", i64(1000))
                            + element(0x0A, "n", QByteArray())
                            + element(0x10, "i", i32(-7))
                            + element(0x12, "l", i64(1LL << 40));
    // The root's own length field marks where it ends, so the text behind it must not disturb the
    // decode.
    const BObjectPtr root = Bson::Load(doc(body) + "trailing garbage");
    const BObject &r = *root;
    EXPECT_EQ(r.Keys(), QStringList({"d", "s", "o", "b", "f", "t", "n", "i", "l"}));
    EXPECT_EQ(r[u"d"_s]->DoubleValue(), 1.5);
    EXPECT_EQ(r[u"s"_s]->StringValue(), QString::fromUtf8("hé"));
    EXPECT_TRUE((*r[u"o"_s])[u"t"_s]->BoolValue()); // any non-zero byte is true
    // The byte 0x80 between the count and the data is the binary subtype. The count of 3 does not
    // include it, and it is not part of the value read back.
    EXPECT_EQ(r[u"b"_s]->BinaryValue(), QByteArray("abc"));
    EXPECT_FALSE(r[u"f"_s]->BoolValue());
    const vintrell::core::DateTime t = r[u"t"_s]->DateTimeValue();
    // The large constant is 1970-01-01 in ticks of 100 ns. The payload counts milliseconds, each
    // worth 10000 ticks, so 1000 adds ten million.
    EXPECT_EQ(t.Ticks(), 621355968000000000LL + 1000 * 10000LL);
    EXPECT_EQ(t.Kind(), vintrell::core::DateTimeKind::Utc);
    EXPECT_TRUE(r[u"n"_s]->IsNone());
    EXPECT_EQ(r[u"i"_s]->Int32Value(), -7);
    EXPECT_EQ(r[u"l"_s]->Int64Value(), 1LL << 40);
}

// Malformed input of every shape: each must end in the codec's own error, never a crash, a
// hang or a different exception.
struct Malformed
{
    // Shown when the input decodes by mistake, and also turned into the test's name, so it has to
    // be unique within the table.
    const char *name;
    QByteArray bytes;
    // Text that must appear somewhere in the error message. An empty string matches any message,
    // leaving just the exception type to be checked.
    const char *messagePart;
};

class BsonMalformed : public ::testing::TestWithParam<Malformed>
{
};

// Catches the error by hand instead of using EXPECT_THROW, because the message is checked too. An
// exception of another type is not caught here, and the test framework then reports it as a
// failure.
TEST_P(BsonMalformed, FailsWithTheCodecsError)
{
    const Malformed &c = GetParam();
    try {
        Bson::Load(c.bytes);
        FAIL() << "decoded " << c.name;
    } catch (const BsonError &e) {
        EXPECT_NE(message(e).find(c.messagePart), std::string::npos) << message(e);
    }
}

namespace {

// Wraps an empty document in the given number of outer ones, each holding the previous one under
// "x". The result therefore has levels + 1 documents, and levels is the depth of the innermost one
// below the root.
QByteArray nested(int levels)
{
    QByteArray d = doc(QByteArray());
    for (int i = 0; i < levels; ++i)
        d = doc(element(0x03, "x", d));
    return d;
}

// Shared part of the message for input that runs out before the announced data.
const char *const Ends = "ends before";

} // namespace

// Two kinds of input are mixed here. Rows starting with a bare i32(20) announce more bytes than
// they hold, so the data runs out inside an element: "int32 cut" has 9 bytes in all. Rows built
// with doc() have a correct outer length, so the decoder gets as far as the faulty element. The
// first date row is one millisecond before the earliest instant a DateTime can hold, which is the
// -62135596800000 used in the encoding test further down.
INSTANTIATE_TEST_SUITE_P(
    Table, BsonMalformed,
    ::testing::Values(
        Malformed{"empty", QByteArray(), Ends},
        Malformed{"short length", QByteArray::fromHex("0500"), Ends},
        Malformed{"length only", i32(5), Ends},
        Malformed{"length past the input", i32(100) + element(0x10, "a", i32(1)), Ends},
        Malformed{"name without end", i32(20) + QByteArray(1, 0x10) + "abc", Ends},
        Malformed{"int32 cut", i32(20) + element(0x10, "a", QByteArray("\x01\x02", 2)), Ends},
        Malformed{"int64 cut", i32(20) + element(0x12, "a", QByteArray(7, 'x')), Ends},
        Malformed{"double cut", i32(20) + element(0x01, "a", QByteArray(3, 'x')), Ends},
        Malformed{"bool cut", i32(20) + element(0x08, "a", QByteArray()), Ends},
        Malformed{"string cut", i32(20) + element(0x02, "a", i32(50) + "abc"), Ends},
        Malformed{"string negative", doc(element(0x02, "a", i32(-1) + "ab")), "negative"},
        Malformed{"string huge", doc(element(0x02, "a", i32(0x7FFFFFFF))), Ends},
        Malformed{"binary negative", doc(element(0x05, "a", i32(-5) + "\x00")), "negative"},
        Malformed{"binary without subtype", i32(20) + element(0x05, "a", i32(0)), Ends},
        Malformed{"binary cut", i32(20) + element(0x05, "a", i32(9) + QByteArray(1, 0) + "ab"),
                  Ends},
        Malformed{"missing terminator", i32(11) + element(0x10, "a", i32(1)), Ends},
        Malformed{"embedded cut", doc(element(0x03, "a", i32(40) + element(0x10, "b", i32(1)))),
                  ""},
        Malformed{"repeated name", doc(element(0x10, "a", i32(1)) + element(0x10, "a", i32(2))),
                  "twice"},
        Malformed{"object id", doc(element(0x07, "a", QByteArray(12, 'x'))),
                  "Don't know elementType=7"},
        Malformed{"decimal128", doc(element(0x13, "a", QByteArray(16, 'x'))),
                  "Don't know elementType=19"},
        Malformed{"high type byte", doc(element(char(0xFF), "a", QByteArray())),
                  "Don't know elementType=255"},
        Malformed{"date before year 1", doc(element(0x09, "a", i64(-62135596800001LL))),
                  "outside the years"},
        Malformed{"date after 9999", doc(element(0x09, "a", i64(std::numeric_limits<qint64>::max()))),
                  "outside the years"},
        Malformed{"nested too deep", nested(Bson::MaxDepth + 1), "nested more than"},
        Malformed{"array nested too deep",
                  [] {
                      // The loop includes MaxDepth itself, so it wraps MaxDepth + 1 times, one
                      // more than allowed. The name "0" matters: an array reads its elements by
                      // index from 0, and under another name the inner list would be skipped
                      // without an error.
                      QByteArray d = doc(QByteArray());
                      for (int i = 0; i <= Bson::MaxDepth; ++i)
                          d = doc(element(0x04, "0", d));
                      return d;
                  }(),
                  "nested more than"}),
    [](const ::testing::TestParamInfo<Malformed> &info) {
        // Test names may hold letters, digits and underscores, so "short length" becomes
        // "short_length". Two rows that differ in punctuation alone would end up with the same
        // name.
        std::string n = info.param.name;
        for (char &ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(BsonDecode, NestingUpToTheBoundIsAccepted)
{
    // This is the accepting side of the limit; the table above covers MaxDepth + 1. Both have to
    // move together if the bound is counted differently.
    const BObjectPtr root = Bson::Load(nested(Bson::MaxDepth));
    const BValue *v = root.get();
    int depth = 0;
    // Each step goes one document down, and the empty innermost one has no "x", so the lookup
    // gives null and ends the loop. The pointer kept in v outlives next because the tree held by
    // root owns the value.
    while (BValuePtr next = (*v)[u"x"_s]) {
        v = next.get();
        ++depth;
    }
    EXPECT_EQ(depth, Bson::MaxDepth);
    EXPECT_EQ(Bson::Serialize(*root), nested(Bson::MaxDepth));
}

TEST(BsonEncode, EmptyObjectIsFiveBytes)
{
    // Four length bytes holding 5 and the terminator, with no elements between them.
    const QByteArray bytes = Bson::Serialize(BObject());
    EXPECT_EQ(bytes, QByteArray::fromHex("0500000000"));
    EXPECT_EQ(Bson::Load(bytes)->Count(), 0);
}

TEST(BsonEncode, EveryKindRoundTripsToTheSameBytes)
{
    // Holds one member of each kind the encoder is expected to write, including empty containers
    // inside a list, which have to keep their place and their type.
    BObject root;
    root.Add(u"d"_s, std::make_shared<BValue>(-0.125));
    root.Add(u"s"_s, std::make_shared<BValue>(QString::fromUtf8("ü\u4e2d")));
    auto inner = std::make_shared<BObject>();
    inner->Add(u"x"_s, std::make_shared<BValue>(qint32(1)));
    root.Add(u"o"_s, inner);
    auto list = std::make_shared<BArray>();
    list->Add(std::make_shared<BValue>(u"a"_s));
    list->Add(std::make_shared<BObject>());
    list->Add(std::make_shared<BArray>());
    root.Add(u"a"_s, list);
    // The explicit size is needed because the data starts with a zero byte, which would otherwise
    // end it at once.
    root.Add(u"b"_s, std::make_shared<BValue>(QByteArray("\x00\x01", 2)));
    root.Add(u"t"_s, std::make_shared<BValue>(true));
    // 123450000 ticks are exactly 12345 milliseconds. A value with a finer part would lose it in
    // the encoding and fail the tick comparison below.
    root.Add(u"u"_s, std::make_shared<BValue>(vintrell::core::DateTime(
                         621355968000000000LL + 123450000LL, vintrell::core::DateTimeKind::Utc)));
    root.Add(u"n"_s, std::make_shared<BValue>());
    root.Add(u"i"_s, std::make_shared<BValue>(qint32(-2)));
    root.Add(u"l"_s, std::make_shared<BValue>(qint64(-3)));

    // Comparing the bytes of a second encoding covers order, names and payloads in one step. The
    // checks after it help to show which member differs when that fails.
    const QByteArray bytes = Bson::Serialize(root);
    const BObjectPtr back = Bson::Load(bytes);
    EXPECT_EQ(Bson::Serialize(*back), bytes);
    EXPECT_EQ(back->Keys(), root.Keys());
    for (const auto &[name, value] : root)
        EXPECT_EQ((*back)[name]->ValueType(), value->ValueType()) << name.toStdString();
    EXPECT_EQ((*back)[u"u"_s]->DateTimeValue().Ticks(), 621355968000000000LL + 123450000LL);
    EXPECT_EQ((*back)[u"s"_s]->StringValue(), QString::fromUtf8("ü\u4e2d"));
    // The string payload counts its terminating NUL.
    EXPECT_TRUE(bytes.contains(QByteArray("\x02s\x00", 3) + i32(6)));
}

TEST(BsonEncode, DateTimeMillisecondsFromTheEpochOfItsKind)
{
    using vintrell::core::DateTime;
    using vintrell::core::DateTimeKind;
    const qint64 epoch = 621355968000000000LL;
    // Encodes a document with a single date named "t", so the expected bytes can be written out in
    // full for each case.
    const auto encoded = [](const DateTime &value) {
        BObject root;
        root.Add(u"t"_s, std::make_shared<BValue>(value));
        return Bson::Serialize(root);
    };
    // Sub-millisecond ticks are cut toward zero on both sides of the epoch.
    EXPECT_EQ(encoded(DateTime(epoch - 15000, DateTimeKind::Utc)), doc(element(0x09, "t", i64(-1))));
    // 25000 ticks are 2.5 ms and are stored as 2, while the 15000 ticks before the epoch above are
    // -1.5 ms and are stored as -1. An Unspecified value is measured from the same epoch as a UTC
    // one, with no zone shift.
    EXPECT_EQ(encoded(DateTime(epoch + 25000, DateTimeKind::Unspecified)),
              doc(element(0x09, "t", i64(2))));
    // Tick 0 is the start of year 1, which lies 621355968000000000 / 10000 milliseconds before the
    // epoch.
    EXPECT_EQ(encoded(DateTime(0, DateTimeKind::Utc)),
              doc(element(0x09, "t", i64(-62135596800000LL))));
    // A local value counts from the epoch's local clock time.
    const qint64 localEpoch = DateTime::UnixEpoch().ToLocalTime().Ticks();
    // 70000000 ticks are 7000 ms. Taking the epoch through ToLocalTime first keeps the expected
    // value the same in any time zone the test runs in.
    EXPECT_EQ(encoded(DateTime(localEpoch + 70000000, DateTimeKind::Local)),
              doc(element(0x09, "t", i64(7000))));
    // The extreme payloads decode back to the same instants.
    for (const qint64 ticks : {qint64(0), qint64(DateTime::MaxTicks - DateTime::MaxTicks % 10000)}) {
        // The upper tick count was rounded down to a whole millisecond beforehand, since the part
        // below that is not stored and could not come back.
        const BObjectPtr back = Bson::Load(encoded(DateTime(ticks, DateTimeKind::Utc)));
        EXPECT_EQ((*back)[u"t"_s]->DateTimeValue().Ticks(), ticks);
    }
}

TEST(BsonEncode, NullTextAndSelfContainingTreeFail)
{
    // A null QString differs from an empty one: the encoder refuses it rather than writing an
    // empty text.
    BObject withNull;
    withNull.Add(u"s"_s, std::make_shared<BValue>(QString()));
    EXPECT_THROW(Bson::Serialize(withNull), BsonError);

    // The object holds a shared pointer to itself, so walking it has no natural end. Serialize
    // must give up with a BsonError instead of recursing until the stack runs out.
    auto loop = std::make_shared<BObject>();
    loop->Add(u"self"_s, loop);
    EXPECT_THROW(Bson::Serialize(*loop), BsonError);
    loop->Clear(); // breaks the reference cycle
}

// One source value with the result expected from each of the two integer reads.
struct Conversion
{
    const char *name;
    BValue value;
    qint32 int32;
    qint64 int64;
};

class BValueNumbers : public ::testing::TestWithParam<Conversion>
{
};

TEST_P(BValueNumbers, TruncateAndSaturate)
{
    const Conversion &c = GetParam();
    EXPECT_EQ(c.value.Int32Value(), c.int32);
    EXPECT_EQ(c.value.Int64Value(), c.int64);
}

// Doubles lose their fraction toward zero and are then held to the target's range: 3e10 reads as
// 2147483647 in 32 bits but fits in 64. NaN becomes 0. An Int64 read as Int32 is not clamped but
// keeps its low 32 bits, so 4294967297, which is 2^32 + 1, gives 1.
INSTANTIATE_TEST_SUITE_P(
    Table, BValueNumbers,
    ::testing::Values(
        Conversion{"big", BValue(3e10), 2147483647, 30000000000LL},
        Conversion{"bigNegative", BValue(-3e10), -2147483647 - 1, -30000000000LL},
        Conversion{"nan", BValue(std::numeric_limits<double>::quiet_NaN()), 0, 0},
        Conversion{"inf", BValue(std::numeric_limits<double>::infinity()), 2147483647,
                   std::numeric_limits<qint64>::max()},
        Conversion{"minusInf", BValue(-std::numeric_limits<double>::infinity()),
                   -2147483647 - 1, std::numeric_limits<qint64>::min()},
        Conversion{"huge", BValue(1e300), 2147483647, std::numeric_limits<qint64>::max()},
        Conversion{"truncPositive", BValue(2.9), 2, 2},
        Conversion{"truncNegative", BValue(-2.9), -2, -2},
        Conversion{"int32Edge", BValue(2147483647.5), 2147483647, 2147483647},
        Conversion{"int64LowBits", BValue(qint64(4294967297LL)), 1, 4294967297LL},
        Conversion{"int64Negative", BValue(qint64(-1)), -1, -1},
        Conversion{"int32", BValue(qint32(-5)), -5, -5}),
    [](const ::testing::TestParamInfo<Conversion> &info) { return info.param.name; });

TEST(BValue, DoubleValueWidensAndNoneIsNaN)
{
    EXPECT_EQ(BValue(qint32(-4)).DoubleValue(), -4.0);
    // 2^53 is converted without rounding, so an exact comparison is fine here.
    EXPECT_EQ(BValue(qint64(1LL << 53)).DoubleValue(), 9007199254740992.0);
    EXPECT_TRUE(std::isnan(BValue().DoubleValue()));
}

// Pairs a kind with a read it does not support and the full message that read must produce.
struct WrongKind
{
    BValueType type;
    const char *target;
    std::function<void(const BValue &)> read;
    const char *expected;
};

TEST(BValue, TypedReadsOfAnotherKindFailWithTheMessage)
{
    // Builds a sample value of the wanted kind. A kind without its own case falls through to a
    // None value.
    const auto make = [](BValueType type) -> BValuePtr {
        switch (type) {
        case BValueType::Array: return std::make_shared<BArray>();
        case BValueType::Object: return std::make_shared<BObject>();
        case BValueType::Boolean: return std::make_shared<BValue>(true);
        case BValueType::String: return std::make_shared<BValue>(u"x"_s);
        case BValueType::Int32: return std::make_shared<BValue>(qint32(1));
        case BValueType::UTCDateTime: return std::make_shared<BValue>(vintrell::core::DateTime());
        case BValueType::Binary: return std::make_shared<BValue>(QByteArray("x"));
        default: return std::make_shared<BValue>();
        }
    };
    const std::vector<WrongKind> cases = {
        {BValueType::None, "string", [](const BValue &v) { (void)v.StringValue(); },
         "Original type is None. Cannot convert from None to string"},
        {BValueType::Array, "string", [](const BValue &v) { (void)v.StringValue(); },
         "Original type is Array. Cannot convert from Array to string"},
        {BValueType::Object, "double", [](const BValue &v) { (void)v.DoubleValue(); },
         "Original type is Object. Cannot convert from Object to double"},
        {BValueType::String, "Int32", [](const BValue &v) { (void)v.Int32Value(); },
         "Original type is String. Cannot convert from String to Int32"},
        {BValueType::Boolean, "Int64", [](const BValue &v) { (void)v.Int64Value(); },
         "Original type is Boolean. Cannot convert from Boolean to Int64"},
        {BValueType::Int32, "binary", [](const BValue &v) { (void)v.BinaryValue(); },
         "Original type is Int32. Cannot convert from Int32 to binary"},
        {BValueType::Binary, "DateTime", [](const BValue &v) { (void)v.DateTimeValue(); },
         "Original type is Binary. Cannot convert from Binary to DateTime"},
        {BValueType::UTCDateTime, "bool", [](const BValue &v) { (void)v.BoolValue(); },
         "Original type is UTCDateTime. Cannot convert from UTCDateTime to bool"},
        {BValueType::Boolean, "string", [](const BValue &v) { (void)v.StringValue(); },
         "Original type is Boolean. Cannot convert from Boolean to string"},
    };
    for (const WrongKind &c : cases) {
        const BValuePtr value = make(c.type);
        // Catches a table row whose kind the factory above does not build, which would otherwise
        // be tested as None.
        ASSERT_EQ(value->ValueType(), c.type);
        try {
            c.read(*value);
            // Reached when the read did not throw. ADD_FAILURE records it and lets the loop go on
            // to the other rows, where FAIL would leave the test.
            ADD_FAILURE() << c.expected;
        } catch (const BsonError &e) {
            EXPECT_EQ(message(e), c.expected);
        }
    }
}

TEST(BValue, StringValueOfEachKind)
{
    // The size is passed so the two NULs are really part of the text; without it the conversion
    // would stop at the first one.
    EXPECT_EQ(BValue(QString::fromUtf8("ab\0\0", 4)).StringValue(), u"ab"_s);
    EXPECT_EQ(BValue(QString::fromUtf8("a\0b", 3)).StringValue().size(), 3); // only trailing
    // Null and empty texts stay distinct when read, which matters because the encoder rejects the
    // null one.
    EXPECT_TRUE(BValue(QString()).StringValue().isNull());
    EXPECT_FALSE(BValue(u""_s).StringValue().isNull());
    // Binary data is read as UTF-8: the two bytes C3 A9 become one letter and the trailing NUL is
    // dropped, as it is for texts.
    EXPECT_EQ(BValue(QByteArray("h\xc3\xa9\0", 4)).StringValue(), QString::fromUtf8("hé"));
    EXPECT_EQ(BValue(qint32(-12)).StringValue(), u"-12"_s);
    // The lowest value is written as a subtraction because 9223372036854775808 does not fit a
    // signed 64-bit literal.
    EXPECT_EQ(BValue(qint64(-9223372036854775807LL - 1)).StringValue(),
              u"-9223372036854775808"_s);
}

TEST(BValue, DoubleTextIsShortestRoundTripAndIndependentOfTheMachineLocale)
{
    // Small numbers switch to an exponent between 0.0001 and 0.00001, and the exponent has at
    // least two digits. Large ones depend on the digits needed: 1e15 is written as 1E+15, yet
    // 1234567890123456 stays plain because all its digits count.
    const std::vector<std::pair<double, const char *>> cases = {
        {1.5, "1.5"},
        {0.1, "0.1"},
        {-2.0, "-2"},
        {0.0, "0"},
        {-0.0, "-0"},
        {100.0, "100"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {1.5e-7, "1.5E-07"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E+15"},
        {1234567890123456.0, "1234567890123456"}, // as many digits as the value has
        {1.5e16, "1.5E+16"},
        {1e100, "1E+100"},
        {1.0 / 3.0, "0.3333333333333333"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    const QLocale saved;
    // Copied into a string at once, since later setlocale calls may overwrite the buffer the
    // returned pointer refers to.
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    // German and Turkish write a decimal comma, so a conversion that followed the locale would
    // give "1,5". Both Qt's default and the C library's locale are switched, as either could
    // influence the text.
    for (const char *culture : {"C", "de_DE", "tr_TR"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(culture)));
        std::setlocale(LC_ALL, (std::string(culture) + ".UTF-8").c_str());
        for (const auto &[value, text] : cases) {
            EXPECT_EQ(BValue(value).StringValue(), QString::fromLatin1(text))
                << culture << " " << text;
            // The text reads back to the very same double.
            const std::string t = std::string(text) == "Infinity"    ? "inf"
                                  : std::string(text) == "-Infinity" ? "-inf"
                                                                     : text;
            // std::from_chars ignores the locale, so the reading side cannot hide or cause a
            // mismatch.
            double back = 0;
            std::from_chars(t.data(), t.data() + t.size(), back);
            // NaN is unequal to itself, so it is checked by its text alone. The sign of -0.0 also
            // rests on the text, because -0.0 == 0.0 holds.
            if (!std::isnan(value)) {
                EXPECT_EQ(back, value) << text;
            }
        }
    }
    // Both settings belong to the process, so leaving them changed would affect the tests that run
    // afterwards.
    QLocale::setDefault(saved);
    std::setlocale(LC_ALL, savedC.c_str());
}
