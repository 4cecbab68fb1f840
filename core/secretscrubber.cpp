#include "core/secretscrubber.h"

#include "core/detail/regexreplace.h"

#include <array>
#include <atomic>
#include <memory>

namespace vintrell::core {

namespace {

using detail::RegexReplacer;

// The engine's own \w, \s and \b differ from the rules the masks are written for, so the
// classes are spelled out:
//   word character: a letter, a non-spacing mark, a decimal digit or connector punctuation;
//   white space: tab, line feed, vertical tab, form feed, carriage return, U+0085 and every
//     Unicode separator;
//   a word boundary before a word: no word character (nor a zero-width joiner or non-joiner)
//     just before it. Every "\b" in the masks stands in front of a letter, so that is enough.
#define VW "\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}"
#define VS "\\t\\n\\x{0B}\\f\\r\\x{85}\\p{Z}"
#define WORD_START "(?<![" VW "\\x{200C}\\x{200D}])"
#define SPACE "[" VS "]"

struct Masks
{
    // Secret patterns, applied in this order.
    RegexReplacer authorizationHeader{
        QStringLiteral("(?<name>" WORD_START "Authorization" SPACE "*[:=]" SPACE "*)"
                       "(?:Bearer" SPACE "+|Basic" SPACE "+)?[^" VS ",;]+"),
        QStringLiteral("${name}***"), RegexReplacer::IgnoreCase};
    RegexReplacer bearerToken{
        QStringLiteral(WORD_START "Bearer" SPACE "+[A-Za-z0-9\\-._~+/]+=*"),
        QStringLiteral("Bearer ***"), RegexReplacer::IgnoreCase};
    // The model providers' key headers ("x-api-key: ...", "api-key: ...").
    RegexReplacer apiKeyHeader{
        QStringLiteral("(?<name>" WORD_START "(?:x-)?api-key" SPACE "*[:=]" SPACE "*)[^" VS ",;]+"),
        QStringLiteral("${name}***"), RegexReplacer::IgnoreCase};
    // A provider's key shape ("sk-...", masked in the middle or not) shortly after the word
    // "key", as providers quote a refused key: "Incorrect API key provided: sk-proj-ab***yz".
    RegexReplacer providerKey{
        QStringLiteral("(?<lead>" WORD_START "keys?(?![" VW "])[^\\r\\n]{0,40}?)" WORD_START "sk-[A-Za-z0-9_*\\-]+"),
        QStringLiteral("${lead}***"), RegexReplacer::IgnoreCase};
    RegexReplacer webToken{
        QStringLiteral(WORD_START "eyJ[A-Za-z0-9_-]{5,}\\.[A-Za-z0-9_-]{5,}\\.[A-Za-z0-9_-]*"),
        QStringLiteral("***")};
    // A password may itself hold "@" or "/": the mask runs to the last "@" that is followed by
    // a host (no further "@" before the path, query, fragment or the end), so no part of such a
    // password is left behind. "host:8080/..." is a port and a path, never a password.
    RegexReplacer urlPassword{
        QStringLiteral("(?<start>://[^/" VS ":@]+:)(?!\\d++/)[^" VS "?#]{1,256}?@"
                       "(?=[^@" VS "/?#]*+(?!@))"),
        QStringLiteral("${start}***@")};
    RegexReplacer jsonSecret{
        QStringLiteral("\"(?<key>password|pwd|secret|clientSecret|client_secret|token|accessToken|"
                       "access_token|refreshToken|refresh_token|id_token|apiKey|api_key|x-api-key|api-key|value)\""
                       SPACE "*:" SPACE "*\"(?:[^\"\\\\]|\\\\[^\\n])*+\""),
        QStringLiteral("\"${key}\":\"***\""), RegexReplacer::IgnoreCase};
    // A password or pwd value may hold spaces ("Password=my secret words;"): when the value
    // runs, spaces included, to a semicolon, it is masked whole instead of up to its first
    // space; inside a connection string (the key follows a semicolon) the end of the line or of
    // the text ends it too. A value that is already a mask followed by more words
    // ("pwd=*** end", left by a quoted value) is not widened, so scrubbing twice changes
    // nothing.
    RegexReplacer keyValueSecret{
        QStringLiteral("(?<key>(?<cs>(?<=;)|(?<=;[ \\t]))?" WORD_START "(?:(?<pw>password|pwd)|account" SPACE "?key|"
                       "shared" SPACE "?access" SPACE "?key|shared" SPACE "?access" SPACE "?signature|"
                       "client" SPACE "?secret|client_secret|access" SPACE "?token|access_token|"
                       "refresh" SPACE "?token|refresh_token|id_token|api" SPACE "?key|api_key|"
                       "token|secret|sig|code)" SPACE "*=" SPACE "*)"
                       "(?:\"[^\"]*\"|'[^']*'"
                       "|(?(<pw>)(?!\\*\\*\\*[ \\t])[^;" VS "&\"',](?:[^;\\r\\n&\"',]{0,254}[^;" VS "&\"',])?"
                       "(?=[ \\t]*+(?:;|(?(<cs>)(?:[\\r\\n]|\\z)|(*FAIL))))|(*FAIL))"
                       "|[^;" VS "&\"',]+)"),
        QStringLiteral("${key}***"), RegexReplacer::IgnoreCase};

    // SQL value patterns, applied after the secret patterns in this order. Their ".*" is
    // greedy across line breaks: the cut reaches the last closing text in the input.
    RegexReplacer duplicateKey = RegexReplacer::greedyCut(
        QStringLiteral("The duplicate key value is \\("), QStringLiteral(")."),
        QStringLiteral("The duplicate key value is (...)."));
    RegexReplacer truncatedValue = RegexReplacer::greedyCut(
        QStringLiteral("Truncated value: '"), QStringLiteral("'."), QStringLiteral("Truncated value: '...'."));
    RegexReplacer convertedValue = RegexReplacer::greedyCut(
        QStringLiteral("converting the (?<type>[" VW "]+) value '"), QStringLiteral("' to"),
        QStringLiteral("converting the ${type} value '...' to"));

    std::array<const RegexReplacer *, 8> secrets() const
    {
        return {&authorizationHeader, &bearerToken, &apiKeyHeader, &providerKey,
                &webToken, &urlPassword, &jsonSecret, &keyValueSecret};
    }
    std::array<const RegexReplacer *, 3> sqlValues() const
    {
        return {&duplicateKey, &truncatedValue, &convertedValue};
    }
};

// Compiled once, on first use; a function-local static is safe when two threads arrive at once.
const Masks &masks()
{
    static const Masks instance;
    return instance;
}

// The mask that tests make fail, or -1.
std::atomic<int> g_failingMask{-1};

// `first` is the index of the list's first mask in the order of all masks.
template <typename List>
bool applyAll(const List &list, QString &text, int first)
{
    for (const RegexReplacer *mask : list) {
        std::optional<QString> next = mask->ReplaceAll(text);
        if (!next || g_failingMask.load(std::memory_order_relaxed) == first++)
            return false;
        text = std::move(*next);
    }
    return true;
}

} // namespace

QString SecretScrubber::Scrub(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("");
    QString result = text;
    const int sqlFirst = int(masks().secrets().size());
    if (!applyAll(masks().secrets(), result, 0) || !applyAll(masks().sqlValues(), result, sqlFirst))
        return maskedWhole();
    return result;
}

QString SecretScrubber::WithoutSqlValues(const QString &text)
{
    QString result = text;
    if (!applyAll(masks().sqlValues(), result, int(masks().secrets().size())))
        return maskedWhole();
    return result;
}

void SecretScrubber::FailMaskForTesting(int index)
{
    g_failingMask.store(index, std::memory_order_relaxed);
}

bool SecretScrubber::patternsAreValid()
{
    const Masks &m = masks();
    for (const RegexReplacer *mask : m.secrets())
        if (!mask->isValid())
            return false;
    for (const RegexReplacer *mask : m.sqlValues())
        if (!mask->isValid())
            return false;
    return true;
}

} // namespace vintrell::core
