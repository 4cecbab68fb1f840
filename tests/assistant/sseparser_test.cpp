/*
 * Checks a parser that turns the bytes of a server-sent event stream into events with an optional
 * name and a data text. Bytes go in through Feed in pieces of any size, finished events are
 * appended to the caller's list, and Finish delivers an event that the end of the body left open.
 * The tables of cases run whole and cut at each offset, as the result must not depend on where a
 * piece ends. The rest covers byte-order marks, early delivery and the size limit, after which a
 * parser refuses further input.
 */
#include "assistant/sseparser.h"

#include <QtCore/QStringEncoder>

#include <gtest/gtest.h>

#include <vector>

using vintrell::assistant::SseEvent;
using vintrell::assistant::SseParser;

namespace {

using Events = QList<SseEvent>;

// A null name gives an event without a name, while an empty string gives one whose name is present
// but empty. The parser keeps the two apart, so the cases need both.
SseEvent event(const char *name, const char *data)
{
    return SseEvent(name ? std::optional<QString>(QString::fromUtf8(name)) : std::nullopt, QString::fromUtf8(data));
}

// The events of a body fed in pieces that end at the given offsets, then the final flush.
Events parse(const QByteArray &body, const std::vector<qsizetype> &cuts = {})
{
    // Each call uses a new parser, since one carries its unfinished line and event from piece to
    // piece. The cuts must ascend and lie within the body, or the slice lengths would be negative
    // or out of range; a cut at 0 feeds an empty piece first.
    SseParser parser;
    Events events;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        parser.Feed(QByteArrayView(body).sliced(from, cut - from), events);
        from = cut;
    }
    parser.Feed(QByteArrayView(body).sliced(from), events);
    parser.Finish(events);
    return events;
}

std::string show(const Events &events)
{
    std::string text;
    for (const SseEvent &e : events)
        text += e.toString().toStdString() + "\n";
    return text;
}

// The name also becomes part of the test's name in GoogleTest, so it must be unique and made of
// letters, digits and underscores.
struct Case
{
    const char *name;
    QByteArray body;
    Events expected;
};

// GoogleTest finds this overload by argument lookup and prints the short name instead of the bytes
// of the whole record.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// Blanks around an event name are dropped on both sides, while data loses only those before it. An
// event needs at least one data line, even an empty one; a name alone yields nothing. Some
// literals are split, as in "\xFF" "b", because a hex escape would otherwise take the following b
// as another digit.
std::vector<Case> cases()
{
    return {
        {"NamedEvent", "event: a\ndata: x\n\n", {event("a", "x")}},
        {"TwoDataLinesJoinWithLineFeed", "data: 1\ndata: 2\n\n", {event(nullptr, "1\n2")}},
        {"BlanksAfterColonGoTrailingStay", "data:x\n\ndata:    x  \n\n", {event(nullptr, "x"), event(nullptr, "x  ")}},
        {"TabsAfterColonGoToo", "data:\t \tx\n\n", {event(nullptr, "x")}},
        {"CommentsSkippedAnywhere", ": hi\nevent: a\n: between\ndata: x\n:\n\n", {event("a", "x")}},
        {"EmptyLineClearsTheName", "event: a\n\ndata: x\n\n", {event(nullptr, "x")}},
        {"LastEventNameWins", "event: a\nevent:  b \ndata: x\n\n", {event("b", "x")}},
        {"EndsAfterDataWithoutEmptyLine", "data: x\n", {event(nullptr, "x")}},
        {"EndsWithoutFinalLineEnd", "event: e\ndata: x", {event("e", "x")}},
        {"EndsAfterEventLineAlone", "data: x\n\nevent: a\n", {event(nullptr, "x")}},
        {"OtherCaseOrNoColonIgnored", "Data: x\nEVENT: a\ndata x\nevent a\nid: 7\nretry: 9\n\n", {}},
        {"EmptyDataLineCounts", "data:\n\n", {event(nullptr, "")}},
        {"DataThenEmptyDataLine", "data: a\ndata:\n\n", {event(nullptr, "a\n")}},
        {"EmptyEventNameIsEmptyNotAbsent", "event:\ndata: x\n\n", {event("", "x")}},
        {"CrLfLikeLf", "event: a\r\ndata: x\r\n\r\ndata: y\r\n\r\n", {event("a", "x"), event(nullptr, "y")}},
        {"CrAloneEndsALine", "event: a\rdata: x\r\rdata: y\r\r", {event("a", "x"), event(nullptr, "y")}},
        {"CrCrLfIsTwoLineEnds", "data: x\r\r\ndata: y\n\n", {event(nullptr, "x"), event(nullptr, "y")}},
        {"DataKeepsColonsAndJson", "data: {\"a\":\"b: c\"}\n\n", {event(nullptr, "{\"a\":\"b: c\"}")}},
        {"DoneMarkerIsJustData", "data: [DONE]\n\n", {event(nullptr, "[DONE]")}},
        {"Utf8Text", "data: caf\xC3\xA9 \xF0\x9F\x98\x80\n\n", {event(nullptr, "caf\xC3\xA9 \xF0\x9F\x98\x80")}},
        {"Utf8MarkDropped", "\xEF\xBB\xBF" "data: x\n\n", {event(nullptr, "x")}},
        {"InvalidUtf8BecomesReplacement", "data: a\xFF" "b\xC3\n\n", {event(nullptr, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD")}},
        {"TruncatedSequencesAndLoneLeads", "data: \xF0\x9F\x98\ndata: \xC4\xC4\xC4\xE2\x82\xF0\x9F\x98\x80\n\n",
         // Each byte of a cut or broken sequence becomes one replacement character.
         {event(nullptr, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\n\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x98\x80")}},
        {"MarkInsideTheTextKept", "data: a\xEF\xBB\xBF" "b\n\n", {event(nullptr, "a\xEF\xBB\xBF" "b")}},
        {"StopsMidEvent", "event: a\ndata: x\n\nevent: b\ndata: y", {event("a", "x"), event("b", "y")}},
        {"Empty", "", {}},
        {"OnlyLineEnds", "\n\r\n\r\n", {}},
    };
}

class SseTable : public ::testing::TestWithParam<Case>
{
};

TEST_P(SseTable, WholeBody)
{
    const Case &c = GetParam();
    EXPECT_EQ(parse(c.body), c.expected) << show(parse(c.body));
}

// A piece may end anywhere: inside a UTF-8 sequence, between CR and LF, inside a field name.
TEST_P(SseTable, EveryCutInTwoAndOneByteAtATime)
{
    const Case &c = GetParam();
    // Both ends are included, so an empty first piece and an empty last piece are tried as well.
    for (qsizetype cut = 0; cut <= c.body.size(); ++cut)
        EXPECT_EQ(parse(c.body, {cut}), c.expected) << "cut at " << cut;
    std::vector<qsizetype> bytes;
    // Stops before the size because the last byte goes out with the final Feed in parse: a body of
    // 8 bytes gets the cuts 1 to 7 and arrives in 8 pieces.
    for (qsizetype i = 1; i < c.body.size(); ++i)
        bytes.push_back(i);
    EXPECT_EQ(parse(c.body, bytes), c.expected) << show(parse(c.body, bytes));
}

INSTANTIATE_TEST_SUITE_P(Events, SseTable, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return std::string(info.param.name); });

struct MarkCase
{
    const char *name;
    QStringConverter::Encoding encoding;
};

class SseMarks : public ::testing::TestWithParam<MarkCase>
{
};

// A byte-order mark names the encoding; the events are the same as in UTF-8.
TEST_P(SseMarks, MarkDecidesTheEncoding)
{
    // The emoji lies outside the basic plane, so it takes a surrogate pair in UTF-16 and four
    // bytes in UTF-8, which gives the cuts below a character to split in each encoding.
    const QString text = QStringLiteral("event: \u00e9\r\ndata: \U0001F600 x\n\n");
    // The encoder writes no mark unless asked to, and without one the parser could not tell these
    // encodings apart.
    QStringEncoder encoder(GetParam().encoding, QStringEncoder::Flag::WriteBom);
    const QByteArray body = encoder(text);
    const Events expected{SseEvent(QStringLiteral("\u00e9"), QStringLiteral("\U0001F600 x"))};
    // Some cuts fall inside the mark itself. The UTF-16LE mark FF FE is also the start of the
    // UTF-32LE mark FF FE 00 00, so the parser cannot settle on an encoding from the first two
    // bytes.
    for (qsizetype cut = 0; cut <= body.size(); ++cut)
        EXPECT_EQ(parse(body, {cut}), expected) << "cut at " << cut;
}

INSTANTIATE_TEST_SUITE_P(Encodings, SseMarks,
                         ::testing::Values(MarkCase{"Utf8", QStringConverter::Utf8}, MarkCase{"Utf16LE", QStringConverter::Utf16LE},
                                           MarkCase{"Utf16BE", QStringConverter::Utf16BE}, MarkCase{"Utf32LE", QStringConverter::Utf32LE},
                                           MarkCase{"Utf32BE", QStringConverter::Utf32BE}),
                         [](const auto &info) { return std::string(info.param.name); });

// Events come out as soon as their empty line is read, before the body ends.
TEST(SseParser, EventsComeOutAsTheirPiecesArrive)
{
    SseParser parser;
    Events events;
    parser.Feed("event: a\ndata: 1\n", events);
    EXPECT_TRUE(events.isEmpty());
    // The leading line feed is the empty line that closes the first event. The data line after it
    // has no end yet, so it must be held back.
    parser.Feed("\ndata: 2", events);
    EXPECT_EQ(events, Events{event("a", "1")});
    parser.Feed("\n\n", events);
    EXPECT_EQ(events, (Events{event("a", "1"), event(nullptr, "2")}));
    // Nothing is pending at this point, so Finish must not deliver the second event again.
    parser.Finish(events);
    EXPECT_EQ(events.size(), 2);
}

struct LimitCase
{
    const char *name;
    QByteArray line;
    // An upper bound on the number of feeds, which must carry the input past the limit: 9000 lines
    // of 1007 bytes make 9063000 bytes, and 200 pieces of 64 KiB make 13107200. If the limit is
    // raised beyond these, the counts have to grow with it.
    int repeat;
};

class SseLimit : public ::testing::TestWithParam<LimitCase>
{
};

// An event past the limit stops the parser, whether it grows by many data lines or by one line
// that never ends; the events before it stay delivered.
TEST_P(SseLimit, OversizedEventStopsTheRead)
{
    const LimitCase c = GetParam();
    SseParser parser;
    Events events;
    ASSERT_TRUE(parser.Feed("data: before\n\n", events));
    bool fits = true;
    for (int i = 0; i < c.repeat && fits; ++i)
        fits = parser.Feed(c.line, events);
    EXPECT_FALSE(fits);
    EXPECT_TRUE(parser.Overflowed());
    // The overflow is final: a complete event fed afterwards is refused, and the list still holds
    // just the one delivered before.
    EXPECT_FALSE(parser.Feed("\n\ndata: after\n\n", events));
    EXPECT_FALSE(parser.Finish(events));
    EXPECT_EQ(events, Events{event(nullptr, "before")});
}

INSTANTIATE_TEST_SUITE_P(Shapes, SseLimit,
                         ::testing::Values(LimitCase{"ManyDataLines", "data: " + QByteArray(1000, 'x') + "\n", 9000},
                                           LimitCase{"OneEndlessLine", QByteArray(64 * 1024, 'x'), 200}),
                         [](const auto &info) { return std::string(info.param.name); });

// A line counts the same whether it arrives whole or in pieces, even one the parser ignores.
TEST(SseParser, OverLongLineOverflowsWholeOrCut)
{
    // The line is four bytes longer than the limit and belongs to a field that yields no event.
    // The data after it shows whether the parser really stopped.
    const QByteArray body = "id: " + QByteArray(SseParser::EventLimit, 'x') + "\n\ndata: after\n\n";
    for (const qsizetype piece : {body.size(), qsizetype(64 * 1024), qsizetype(1000)}) {
        SseParser parser;
        Events events;
        for (qsizetype at = 0; at < body.size(); at += piece)
            parser.Feed(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at)), events);
        EXPECT_FALSE(parser.Finish(events)) << piece;
        EXPECT_TRUE(events.isEmpty()) << piece;
    }
}

TEST(SseParser, EventJustUnderTheLimitPasses)
{
    // With "data: " in front the line is 10 bytes below the limit, and 8 below it with both line
    // feeds counted.
    const QByteArray data(SseParser::EventLimit - 16, 'x');
    SseParser parser;
    Events events;
    EXPECT_TRUE(parser.Feed("data: " + data + "\n\n", events));
    EXPECT_TRUE(parser.Finish(events));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].Data().size(), data.size());
}

} // namespace
