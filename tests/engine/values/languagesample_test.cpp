// The sample check behind the plan's code-page notes: a fixed sample of a generator's values in a
// language, held against a code page. Only text the generator makes in the language counts.

#include "engine/values/languagesample.h"

#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

using namespace vintrell;
using namespace vintrell::engine;

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(LanguageSample, OnlyTheLanguagesOwnTextIsSampled)
{
    const auto fill = [](const char *generator, const char *type, ValueRule rule = {}) {
        return ColumnFill({.Column = sql::ColumnInfo({.Name = S("C"), .Type = S(type)}),
                           .Type = FillType::Parse(S(type)),
                           .Role = ColumnRole::Value,
                           .Generator = S(generator),
                           .Rule = std::move(rule)});
    };
    EXPECT_FALSE(HoldsLanguage(fill("city", "varchar(40)"), S("ru"), 1252));
    EXPECT_TRUE(HoldsLanguage(fill("city", "varchar(40)"), S("ru"), 1251));
    EXPECT_TRUE(HoldsLanguage(fill("city", "varchar(40)"), S("ru"), 65001));
    // Numbers, dates and the user's own values are not the language's text.
    EXPECT_TRUE(HoldsLanguage(fill("integer", "varchar(40)"), S("ja"), 1252));
    EXPECT_TRUE(HoldsLanguage(fill("list", "varchar(40)", ValueRule({.Values = TextList({S("Иван")})})), S("ja"), 1252));
    // A language without data makes no sample, and no note.
    EXPECT_TRUE(HoldsLanguage(fill("city", "varchar(40)"), S("xx"), 1252));
}
