/*
 * Checks how parsed JSON values become typed fields. JsonReader first turns a small document into
 * a tree, and the typed readers then get single values from it together with a path that the
 * caller supplies. Reads that must fail go through refusalOf, which turns the thrown JsonReadError
 * into a plain record for comparison with a table of sentences and positions. The member test
 * instead collects what its handlers receive and compares the joined list.
 */
#include "core/jsonfields.h"
#include "core/jsonreader.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace vintrell::core;

namespace {

struct Refusal
{
    QString message;
    int line = 0;
    int column = 0;
    QString path;
};

// An empty result means that read returned normally. Only JsonReadError is caught, so any other
// exception reaches GoogleTest and fails the test.
template<class Read>
std::optional<Refusal> refusalOf(Read read)
{
    try {
        read();
    } catch (const JsonReadError &error) {
        return Refusal{error.message(), error.line(), error.column(), error.path()};
    }
    return std::nullopt;
}

// Each typed reader gives nothing for a null, the value for its own type, and for any other type
// the one sentence every store shows, at the value's own line and column.
TEST(JsonFields, ReadsItsTypeAndRefusesOthersWhereTheyStand)
{
    const JsonValue root = JsonReader::Read("{\"text\": \"x\", \"flag\": true, \"count\": -7, \"none\": null,\n"
                                            "  \"wrong\": [1], \"fraction\": 5.0, \"big\": 2147483648, \"power\": 1e3}");
    // The index is the member's place in the text, from 0 for "text" to 7 for "power". The
    // spelled-out return type keeps this a reference into root; a deduced one would copy the
    // value.
    const auto member = [&](int i) -> const JsonValue & { return root.members().at(std::size_t(i)).value; };
    // No member of root is named v, so a refusal can have this path only from the argument, while
    // its line and column come from the value.
    const QString at = QStringLiteral("$.v");

    EXPECT_EQ(JsonFields::ReadText(member(0), at), QStringLiteral("x"));
    EXPECT_EQ(JsonFields::ReadBoolean(member(1), at), true);
    EXPECT_EQ(JsonFields::ReadInt32(member(2), at), -7);
    EXPECT_FALSE(JsonFields::ReadText(member(3), at).has_value());
    EXPECT_FALSE(JsonFields::ReadBoolean(member(3), at).has_value());
    EXPECT_FALSE(JsonFields::ReadInt32(member(3), at).has_value());
    // The spelling decides: -7 passes, but 5.0 and 1e3 do not, although both equal whole numbers.
    EXPECT_TRUE(JsonFields::IsWholeNumber(member(2)));
    EXPECT_FALSE(JsonFields::IsWholeNumber(member(5)));
    EXPECT_FALSE(JsonFields::IsWholeNumber(member(7)));
    EXPECT_FALSE(JsonFields::IsWholeNumber(member(0)));

    const QString whole = QStringLiteral("a whole number from -2147483648 to 2147483647");
    const struct
    {
        const char *what;
        std::function<void()> read;
        QString expected;
        int line;
        int column;
    } cases[] = {
        {"text", [&] { JsonFields::ReadText(member(4), at); }, QStringLiteral("a string"), 2, 12},
        {"boolean", [&] { JsonFields::ReadBoolean(member(0), at); }, QStringLiteral("true or false"), 1, 10},
        {"number in a string", [&] { JsonFields::ReadInt32(member(0), at); }, whole, 1, 10},
        {"fraction", [&] { JsonFields::ReadInt32(member(5), at); }, whole, 2, 29},
        {"out of range", [&] { JsonFields::ReadInt32(member(6), at); }, whole, 2, 41},
        {"exponent", [&] { JsonFields::ReadInt32(member(7), at); }, whole, 2, 62},
        {"object", [&] { JsonFields::RequireObject(member(4), at); }, QStringLiteral("an object"), 2, 12},
        {"members of an array", [&] { JsonFields::ReadMembers(member(4), at, Qt::CaseSensitive, {}); },
         QStringLiteral("an object"), 2, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Refusal> refusal = refusalOf(c.read);
        // Ends the test here, since reading through an empty optional below would be undefined.
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->message, QStringLiteral("The value at $.v must be %1.").arg(c.expected));
        EXPECT_EQ(refusal->line, c.line);
        EXPECT_EQ(refusal->column, c.column);
        EXPECT_EQ(refusal->path, at);
    }
}

// Members are read in file order with their own paths, so the last of two equal names wins; names
// match exactly or ignoring case as the format asks, and other members are skipped.
TEST(JsonFields, ReadsTheKnownMembersInFileOrder)
{
    const JsonValue root = JsonReader::Read(R"({"Seed": 1, "seed": 2, "other": "x", "dbo.T": 3, "SEED": 4})");
    for (const Qt::CaseSensitivity names : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        QStringList seen;
        JsonFields::ReadMembers(root, QStringLiteral("$"), names,
                                {{u"seed", [&](const JsonValue &v, const QString &p) { seen << p + QLatin1Char('=') + v.text(); }},
                                 {u"dbo.T", [&](const JsonValue &v, const QString &p) { seen << p + QLatin1Char('=') + v.text(); }}});
        // Ignoring case, the single seed handler gets 1, 2 and 4, with dbo.T called in between,
        // and each path keeps the document's own spelling, such as $.SEED.
        const QString expected = names == Qt::CaseSensitive ? QStringLiteral("$.seed=2 $['dbo.T']=3")
                                                             : QStringLiteral("$.Seed=1 $.seed=2 $['dbo.T']=3 $.SEED=4");
        EXPECT_EQ(seen.join(QLatin1Char(' ')), expected);
    }
}

} // namespace
