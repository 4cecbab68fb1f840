#include "core/detail/regexreplace.h"
#include "core/secretscrubber.h"

#include <gtest/gtest.h>

#include <QtCore/QRandomGenerator>

#include <thread>
#include <vector>

using vintrell::core::SecretScrubber;
using vintrell::core::detail::RegexReplacer;

namespace {

struct ScrubCase
{
    const char *name;
    QString input;
    QString expected;
};

void PrintTo(const ScrubCase &c, std::ostream *os)
{
    *os << c.name;
}

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

std::vector<ScrubCase> scrubCases()
{
    return {
        {"Empty", u(""), u("")},
        {"PlainTextUnchanged", u("Opened [dbo].[Orders] in 12 ms."), u("Opened [dbo].[Orders] in 12 ms.")},
        // Authorization header: the scheme word goes with the credential.
        {"AuthorizationBearer", u("Authorization: Bearer abc.def-ghi"), u("Authorization: ***")},
        {"AuthorizationBasicEquals", u("authorization = Basic dXNlcjpwYXNz, next"), u("authorization = ***, next")},
        {"AuthorizationBareValue", u("AUTHORIZATION:xyz;rest"), u("AUTHORIZATION:***;rest")},
        {"AuthorizationNeedsWordStart", u("XAuthorization: abc"), u("XAuthorization: abc")},
        {"AuthorizationAfterJoiner", u("a\u200DAuthorization: abc"), u("a\u200DAuthorization: abc")},
        // Bearer tokens anywhere.
        {"LowerCaseBearer", u("sent bearer AbC123+/~._-== then"), u("sent Bearer *** then")},
        {"BearerStopsAfterPadding", u("Bearer ab=cd"), u("Bearer ***cd")},
        {"BearerPaddingKept", u("Bearer abc=="), u("Bearer ***")},
        {"BearerNeedsWordStart", u("xbearer abc"), u("xbearer abc")},
        // The model providers' key headers and key shapes.
        {"ApiKeyHeader", u("x-api-key: sk-ant-api03-abc_DEF-123\r\nnext"), u("x-api-key: ***\r\nnext")},
        {"ApiKeyHeaderAnyCase", u("X-Api-Key:abc123, anthropic-version: 2023-06-01"),
         u("X-Api-Key:***, anthropic-version: 2023-06-01")},
        {"AzureApiKeyHeader", u("api-key = 0123abcd; rest"), u("api-key = ***; rest")},
        {"ApiKeyHeaderNeedsWordStart", u("myapi-key: abc"), u("myapi-key: abc")},
        {"ApiKeyHeaderInJson", u("{\"x-api-key\": \"sk-ant-x\", \"api-key\":\"k\"}"),
         u("{\"x-api-key\":\"***\", \"api-key\":\"***\"}")},
        {"QuotedProviderKey",
         u("Incorrect API key provided: sk-proj-ab12***********yz9Q. You can find your API key at "
           "https://platform.example.com/account/api-keys."),
         u("Incorrect API key provided: ***. You can find your API key at https://platform.example.com/account/api-keys.")},
        {"ProviderKeyAfterKeyWord", u("invalid x key sk-ant-api03-Zz_9-xx"), u("invalid x key ***")},
        {"ProviderKeyShapeWithoutKeyWordKept", u("ticket sk-12 was closed"), u("ticket sk-12 was closed")},
        {"KeyInsideAnotherWordKept", u("monkey sk-abc"), u("monkey sk-abc")},
        {"ProviderKeyOnTheNextLineKept", u("key\nsk-abc"), u("key\nsk-abc")},
        // JSON web tokens.
        {"WebToken", u("token eyJhbGciOi.eyJzdWIiOiIx.sig_nature- done"), u("token *** done")},
        {"WebTokenEmptySignature", u("id eyJabcde.fghij. end"), u("id *** end")},
        {"WebTokenShortFirstSegment", u("eyJabcd.fghijk.sig"), u("eyJabcd.fghijk.sig")},
        {"WebTokenShortSecondSegment", u("eyJabcdef.ghij.sig"), u("eyJabcdef.ghij.sig")},
        {"WebTokenUpperCaseNotMatched", u("EYJabcdef.ghijklm.sig"), u("EYJabcdef.ghijklm.sig")},
        // Passwords in URLs.
        {"UrlPassword", u("https://admin:hunter2@db.example.com/x"), u("https://admin:***@db.example.com/x")},
        {"UrlWithoutPassword", u("https://db.example.com:8080/path?q=1"), u("https://db.example.com:8080/path?q=1")},
        {"UrlPortThenAtInPath", u("https://reg.example.com:443/@scope/pkg"), u("https://reg.example.com:443/@scope/pkg")},
        {"UrlPasswordWithAt", u("redis://user:p@ss@host:6379/0"), u("redis://user:***@host:6379/0")},
        {"UrlPasswordWithSlash", u("ftp://user:pa/ss@host/file"), u("ftp://user:***@host/file")},
        {"UrlPasswordAtInQuery", u("https://u:pw@host/p?mail=a@b.c"), u("https://u:***@host/p?mail=a@b.c")},
        // Secret-named JSON properties.
        {"JsonPassword", u("{\"user\":\"sa\",\"Password\" : \"p\\\"w\\\\d\",\"x\":1}"),
         u("{\"user\":\"sa\",\"Password\":\"***\",\"x\":1}")},
        {"JsonValueString", u("{\"name\":\"n\",\"value\": \"row secret\"}"), u("{\"name\":\"n\",\"value\":\"***\"}")},
        {"JsonValueNumberKept", u("{\"value\": 42}"), u("{\"value\": 42}")},
        {"JsonValueNullKept", u("{\"access_token\": null}"), u("{\"access_token\": null}")},
        {"JsonKeyCaseKept", u("{\"ClientSecret\":\"s3\",\"API_KEY\":\"k\"}"),
         u("{\"ClientSecret\":\"***\",\"API_KEY\":\"***\"}")},
        // key=value pairs: connection strings and query strings.
        {"ConnectionString",
         u("Server=tcp:s.example.net,1433;User ID=sa;Password=P4ss;Pwd=x;AccountKey=abc==;SharedAccessKey=k1"),
         u("Server=tcp:s.example.net,1433;User ID=sa;Password=***;Pwd=***;AccountKey=***;SharedAccessKey=***")},
        {"QuotedValues", u("password=\"a b;c\"; pwd='d e' end"), u("password=***; pwd=*** end")},
        {"QueryString", u("/cb?code=abc123&state=s&sig=Zm9v%3D&sv=1"), u("/cb?code=***&state=s&sig=***&sv=1")},
        {"KeyWithSpaces", u("Account Key = k; client secret=s2, refresh token=r"),
         u("Account Key = ***; client secret=***, refresh token=***")},
        {"NoWordBoundary", u("mypassword=abc"), u("mypassword=abc")},
        {"PasswordWithSpaces", u("Server=x;Password=my secret words;Database=d"), u("Server=x;Password=***;Database=d")},
        {"PasswordWithSpacesAtEnd", u("Server=x;Pwd=correct horse battery"), u("Server=x;Pwd=***")},
        {"PasswordWithSpacesBeforeLineEnd", u("Server=s; password=a b c\r\nnext line"), u("Server=s; password=***\r\nnext line")},
        {"PasswordWithSpacesInProse", u("Saving pwd=abc failed: disk full"), u("Saving pwd=*** failed: disk full")},
        {"PasswordThenComma", u("password=abc, retrying"), u("password=***, retrying")},
        {"PasswordInQueryString", u("login?password=abc&user=bob"), u("login?password=***&user=bob")},
        {"TokenKeyOnlyFirstWord", u("token=abc def"), u("token=*** def")},
        {"KelvinSignIsK", u("api\u212Aey=v"), u("api\u212Aey=***")},
        // SQL Server row values.
        {"DuplicateKey",
         u("Cannot insert duplicate key row in object 'dbo.T' with unique index 'IX'. The duplicate key value is (bob@example.com, 7)."),
         u("Cannot insert duplicate key row in object 'dbo.T' with unique index 'IX'. The duplicate key value is (...).")},
        {"DuplicateKeyGreedy", u("The duplicate key value is (a). Then (b). tail"), u("The duplicate key value is (...). tail")},
        {"DuplicateKeyCloseOnlyBefore", u("x). The duplicate key value is (b"), u("x). The duplicate key value is (b")},
        {"DuplicateKeyEmptyValue", u("The duplicate key value is ()."), u("The duplicate key value is (...).")},
        {"TwoConversionsCutToTheLast", u("converting the int value 'a' to x; converting the bit value 'b' to y"),
         u("converting the int value '...' to y")},
        {"ConversionNeedsAType", u("converting the  value 'a' to"), u("converting the  value 'a' to")},
        {"DuplicateKeyAcrossLines", u("The duplicate key value is (a\nb)."), u("The duplicate key value is (...).")},
        {"TruncatedValue", u("String or binary data would be truncated in table 'T', column 'C'. Truncated value: 'Jane Q'."),
         u("String or binary data would be truncated in table 'T', column 'C'. Truncated value: '...'.")},
        {"ConvertedValue", u("Conversion failed when converting the nvarchar value 'abc' to data type int."),
         u("Conversion failed when converting the nvarchar value '...' to data type int.")},
        {"ConvertedValueUnicodeType", u("converting the typé value 'x' to"), u("converting the typé value '...' to")},
        // Several kinds in one text, and lone surrogates left in place.
        {"Mixed", u("GET https://u:p@h/?sig=s Authorization: Bearer t {\"token\":\"v\"}"),
         u("GET https://u:***@h/?sig=*** Authorization: *** {\"token\":\"***\"}")},
        {"LoneSurrogates", QString(QChar(0xD800)) + u(" Password=x; ") + QChar(0xDC01),
         QString(QChar(0xD800)) + u(" Password=***; ") + QChar(0xDC01)},
        {"SurrogateInsideValue", u("Authorization: ab") + QChar(0xDBFF) + u("cd rest"), u("Authorization: *** rest")},
        {"SupplementaryCharacters", u("\U0001F600 pwd=\U0001F511x; \U0001F600"), u("\U0001F600 pwd=***; \U0001F600")},
        {"PasswordRunsToLineEnd", u(";Password=x \U0001F600 y\nnext"), u(";Password=***\nnext")},
    };
}

class ScrubTable : public ::testing::TestWithParam<ScrubCase>
{
};

TEST_P(ScrubTable, MasksAsExpected)
{
    const ScrubCase &c = GetParam();
    EXPECT_EQ(SecretScrubber::Scrub(c.input).toStdU16String(), c.expected.toStdU16String());
}

TEST_P(ScrubTable, ScrubbingTwiceChangesNothing)
{
    const QString once = SecretScrubber::Scrub(GetParam().input);
    EXPECT_EQ(SecretScrubber::Scrub(once).toStdU16String(), once.toStdU16String());
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrubTable, ::testing::ValuesIn(scrubCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SecretScrubber, PatternsCompile)
{
    EXPECT_TRUE(SecretScrubber::patternsAreValid());
}

// When any mask's engine fails, Scrub and WithoutSqlValues give the masked whole text, never
// the text unchecked or half scrubbed.
TEST(SecretScrubber, FailingMaskMasksTheWholeText)
{
    const QString text = QStringLiteral("Server=db;Password=hunter2; The duplicate key value is (42).");
    const QString withoutValues = QStringLiteral("Server=db;Password=hunter2; The duplicate key value is (...).");
    const QString scrubbed = SecretScrubber::Scrub(text);
    ASSERT_NE(scrubbed, SecretScrubber::maskedWhole());
    ASSERT_EQ(SecretScrubber::WithoutSqlValues(text), withoutValues);
    // Every mask in turn, until an index names no mask any more; the last three are the SQL
    // value masks.
    int masks = 0;
    for (; masks < 64; ++masks) {
        SecretScrubber::FailMaskForTesting(masks);
        if (SecretScrubber::Scrub(text) != SecretScrubber::maskedWhole())
            break;
    }
    EXPECT_GE(masks, 9);
    EXPECT_EQ(SecretScrubber::Scrub(text), scrubbed) << "an index past the masks changes nothing";
    for (int index = 0; index < masks; ++index) {
        SCOPED_TRACE(index);
        SecretScrubber::FailMaskForTesting(index);
        EXPECT_EQ(SecretScrubber::WithoutSqlValues(text),
                  index >= masks - 3 ? SecretScrubber::maskedWhole() : withoutValues);
    }
    SecretScrubber::FailMaskForTesting(-1);
    EXPECT_EQ(SecretScrubber::Scrub(text), scrubbed);
}

TEST(SecretScrubber, NullGivesEmptyNonNullText)
{
    const QString result = SecretScrubber::Scrub(QString());
    EXPECT_TRUE(result.isEmpty());
    EXPECT_FALSE(result.isNull());
}

TEST(SecretScrubber, WithoutSqlValuesLeavesSecretsToScrub)
{
    EXPECT_EQ(SecretScrubber::WithoutSqlValues(u("Password=x. Truncated value: 'v'.")),
              u("Password=x. Truncated value: '...'."));
}

TEST(SecretScrubber, LargeTextIsScrubbedInFull)
{
    // One megabyte of ordinary text with secrets at the start, middle and end.
    QString filler;
    QRandomGenerator random(7);
    const QString alphabet = u("abcdefghij KLMNOP,.;:-()\n0123456789é€");
    while (filler.size() < 512 * 1024)
        filler.append(alphabet.at(random.bounded(int(alphabet.size()))));
    const QString text = u("pwd=first ") + filler + u(" Bearer middle ") + filler + u(" sig=last");
    ASSERT_GT(text.size(), 1024 * 1024);
    const QString scrubbed = SecretScrubber::Scrub(text);
    EXPECT_TRUE(scrubbed.startsWith(u("pwd=*** ")));
    EXPECT_TRUE(scrubbed.endsWith(u(" sig=***")));
    EXPECT_FALSE(scrubbed.contains(u("first")));
    EXPECT_FALSE(scrubbed.contains(u("middle")));
    EXPECT_FALSE(scrubbed.contains(u("last")));
    EXPECT_EQ(SecretScrubber::Scrub(scrubbed), scrubbed);
}

TEST(SecretScrubber, LongJsonSecretValueIsMaskedNotFailed)
{
    const QString value(400000, u'a');
    const QString text = u("{\"password\":\"") + value + u("\"}");
    EXPECT_EQ(SecretScrubber::Scrub(text), u("{\"password\":\"***\"}"));
}

TEST(SecretScrubber, ThreadsScrubAtOnce)
{
    std::vector<std::thread> threads;
    std::vector<QString> results(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&results, i] { results[i] = SecretScrubber::Scrub(u("Pwd=%1;").arg(i)); });
    for (auto &t : threads)
        t.join();
    for (const QString &r : results)
        EXPECT_EQ(r, u("Pwd=***;"));
}

// Thousands of unclosed duplicate-key messages: a ".*" that backtracked from every one of
// them would take minutes; the cut is found in one pass each way and the secrets still go.
TEST(SecretScrubber, ManyUnclosedSqlMessagesStayLinear)
{
    QString text;
    QString expected;
    for (int i = 0; i < 20000; ++i) {
        text += u("The duplicate key value is (row %1 with Password=p%1 ").arg(i);
        expected += u("The duplicate key value is (row %1 with Password=*** ").arg(i);
    }
    EXPECT_EQ(SecretScrubber::Scrub(text + u(".")), expected + u("."));
    EXPECT_EQ(SecretScrubber::Scrub(text + u(").")), u("The duplicate key value is (...)."));
    EXPECT_EQ(SecretScrubber::WithoutSqlValues(u("x ") + text + u(") tail")), u("x ") + text + u(") tail"));
}

// The engine failing on a text must never let the text through unchecked.
TEST(RegexReplacer, EngineFailureGivesNothing)
{
    RegexReplacer catastrophic(u("(*LIMIT_MATCH=1000)(a+)+b"), u("x"));
    ASSERT_TRUE(catastrophic.isValid());
    EXPECT_FALSE(catastrophic.ReplaceAll(QString(40, u'a') + u("cb")).has_value());
    // The same expression within its limit still works.
    EXPECT_EQ(catastrophic.ReplaceAll(u("aab")).value_or(u("failed")), u("x"));
}

TEST(RegexReplacer, TemplateGroupsAndBadPatterns)
{
    RegexReplacer swap(u("(?<a>\\d+)-(?<b>\\d+)"), u("${b}-${a}"));
    EXPECT_EQ(swap.ReplaceAll(u("1-2 and 30-40")).value_or(u("failed")), u("2-1 and 40-30"));

    RegexReplacer broken(u("(unclosed"), u("x"));
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.compileError().isEmpty());
    EXPECT_FALSE(broken.ReplaceAll(u("unclosed")).has_value());

    RegexReplacer unknownGroup(u("(?<a>x)"), u("${nope}"));
    EXPECT_FALSE(unknownGroup.isValid());
}

TEST(RegexReplacer, GreedyCutMatchesTheBacktrackingForm)
{
    // The cut against the same expression written with ".*", over texts with several starts
    // and closes, lone surrogates and starts whose pattern overlaps a close.
    const RegexReplacer cut = RegexReplacer::greedyCut(u("<(?<n>\\w+)>"), u("]"), u("<${n}:cut>"));
    const RegexReplacer plain(u("<(?<n>\\w+)>.*\\]"), u("<${n}:cut>"), RegexReplacer::DotMatchesAll);
    const std::vector<QString> texts{
        u(""), u("<a>]"), u("<a>x]y]z"), u("]<a>"), u("<a]>b]"), u("<>]<b>]"), u("<a> <b>\n]"), u("x<a"),
        u("<a>") + QChar(0xD800) + u("]") + QChar(0xDC00), u("<<a>>]]"), u("<a><b>"),
    };
    for (const QString &text : texts)
        EXPECT_EQ(cut.ReplaceAll(text), plain.ReplaceAll(text)) << text.toStdString();
}

TEST(RegexReplacer, EmptyMatchesAdvanceOverSurrogatePairs)
{
    RegexReplacer between(u("(?=b)|\\z"), u("|"));
    EXPECT_EQ(between.ReplaceAll(u("a\U0001F600b")).value_or(u("failed")), u("a\U0001F600|b|"));
}

} // namespace
