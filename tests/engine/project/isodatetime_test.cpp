/*
 * Pins down the date text of project files from both sides. The reader is checked against a table
 * of accepted strings and a list of refused ones, the writer against exact strings, and one local
 * value passes through both. Values are compared by ticks and by kind, because equal clock
 * readings differ in meaning when one is UTC and the other is not.
 */
#include "engine/project/detail/isodatetime.h"

#include "core/timespan.h"

#include <gtest/gtest.h>

using namespace vintrell;
using engine::detail::ReadIsoDateTime;
using engine::detail::WriteIsoDateTime;

namespace {

TEST(IsoDateTime, ReadsTheAcceptedForms)
{
    const struct
    {
        const char16_t *text;
        core::DateTime expected;
    } cases[] = {
        {u"2024-05-31", core::DateTime(2024, 5, 31)},
        {u"2024-05-31T08:30", core::DateTime(2024, 5, 31, 8, 30, 0)},
        {u"2024-05-31T08:30:15", core::DateTime(2024, 5, 31, 8, 30, 15)},
        {u"2024-05-31T08:30:15.5", core::DateTime(2024, 5, 31, 8, 30, 15, 500)},
        {u"2024-05-31T08:30:15.1234567", core::DateTime(2024, 5, 31, 8, 30, 15).AddTicks(1234567)},
        {u"2024-05-31T08:30:15Z", core::DateTime(2024, 5, 31, 8, 30, 15, core::DateTimeKind::Utc)},
        {u"0001-01-01T00:00:00Z", core::DateTime(1, 1, 1, 0, 0, 0, core::DateTimeKind::Utc)},
        {u"2024-02-29", core::DateTime(2024, 2, 29)},
    };
    // The text is streamed into each check because the rows share these lines, and a failure would
    // otherwise not tell which row broke.
    for (const auto &c : cases) {
        const auto read = ReadIsoDateTime(c.text);
        ASSERT_TRUE(read.has_value()) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(read->Ticks(), c.expected.Ticks()) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(read->Kind(), c.expected.Kind()) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(IsoDateTime, AnOffsetGivesTheSameInstantAsLocalTime)
{
    // 08:30 at two hours ahead of UTC is 06:30 UTC. The value comes back as Local, so its own
    // ticks depend on the machine's zone, and the comparison has to go through ToUniversalTime.
    const auto read = ReadIsoDateTime(u"2024-05-31T08:30:00+02:00");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Kind(), core::DateTimeKind::Local);
    EXPECT_EQ(read->ToUniversalTime().Ticks(), core::DateTime(2024, 5, 31, 6, 30, 0).Ticks());
    // An offset behind UTC is added: 23:30 plus 5:30 passes midnight and gives 05:00 on the first
    // of June, so day and month must carry.
    const auto west = ReadIsoDateTime(u"2024-05-31T23:30:00-05:30");
    ASSERT_TRUE(west.has_value());
    EXPECT_EQ(west->ToUniversalTime().Ticks(), core::DateTime(2024, 6, 1, 5, 0, 0).Ticks());
}

TEST(IsoDateTime, RefusesOtherText)
{
    // The last row holds well-formed offsets that leave the calendar: 00:00 in year 1 minus one
    // hour, and 23:59 in year 9999 plus one hour. Its final entry has full-width digits, which
    // must not count as digits.
    for (const char16_t *text :
         {u"", u"2024-5-31", u"31/05/2024", u"05/31/2024", u"2024-05-31 08:30", u"2024-05-31T8:30", u"2024-05-31T08",
          u"2024-05-31T08:30:15.", u"2024-05-31T08:30:15.12345678", u"2024-02-30", u"2023-02-29", u"2024-13-01",
          u"0000-01-01", u"2024-05-31T24:00", u"2024-05-31T08:60", u"2024-05-31Z", u"2024-05-31T08:30+0200",
          u"2024-05-31T08:30+15:00", u"2024-05-31T08:30:00z", u" 2024-05-31", u"2024-05-31T08:30:00Z ",
          u"0001-01-01T00:00+01:00", u"9999-12-31T23:59-01:00", u"２０２４-05-31"}) {
        EXPECT_FALSE(ReadIsoDateTime(text).has_value()) << QString::fromUtf16(text).toStdString();
    }
}

TEST(IsoDateTime, WritesToTheSecondWithAFractionOnlyWhenThere)
{
    EXPECT_EQ(WriteIsoDateTime(core::DateTime(2024, 5, 31)), QStringLiteral("2024-05-31T00:00:00"));
    EXPECT_EQ(WriteIsoDateTime(core::DateTime(2024, 5, 31, 8, 30, 15, 500)), QStringLiteral("2024-05-31T08:30:15.5"));
    EXPECT_EQ(WriteIsoDateTime(core::DateTime(2024, 5, 31, 8, 30, 15).AddTicks(1234567)),
              QStringLiteral("2024-05-31T08:30:15.1234567"));
    EXPECT_EQ(WriteIsoDateTime(core::DateTime(2024, 5, 31, 8, 30, 15, core::DateTimeKind::Utc)),
              QStringLiteral("2024-05-31T08:30:15Z"));
    // A local value carries the machine's offset for that moment, and reads back as the same value.
    const core::DateTime local = core::DateTime(2024, 1, 15, 12, 0, 0, core::DateTimeKind::Local).AddTicks(10);
    // The 10 extra ticks are one microsecond, so this also shows that a small fraction survives
    // beside an offset.
    const auto back = ReadIsoDateTime(WriteIsoDateTime(local));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Ticks(), local.Ticks());
    EXPECT_EQ(back->Kind(), core::DateTimeKind::Local);
}

} // namespace
