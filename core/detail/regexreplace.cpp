/*
 * Replaces matches of a PCRE2 pattern in UTF-16 text, filling named groups into a replacement
 * template. The constructor compiles the pattern and splits the template into parts, which
 * ReplaceAll appends for each match. Matching runs on a text with repaired surrogates, while the
 * output is copied from the original by the same offsets. An instance from greedyCut goes through
 * cutAll instead and makes at most one cut. An instance without a compiled pattern answers
 * nullopt.
 */
#include "core/detail/regexreplace.h"

// Must be defined before pcre2.h is included. Width 16 fits QString's units, so texts need no
// conversion and PCRE2 offsets are QString indexes.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <utility>

namespace vintrell::core::detail {

namespace {

pcre2_code_16 *codeOf(void *code)
{
    return static_cast<pcre2_code_16 *>(code);
}

// A copy in which every unpaired surrogate becomes U+FFFD. Both are one UTF-16 unit, so every
// offset into the copy is the same offset into the original.
QString withValidSurrogates(const QString &text, bool &changed)
{
    // The copy is made at the first bad unit only. For a valid text the returned string is empty,
    // so the caller has to look at the flag before using it.
    changed = false;
    QString copy;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) {
            if (!changed) {
                copy = text;
                changed = true;
            }
            copy[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    return copy;
}

} // namespace

RegexReplacer::RegexReplacer(const QString &pattern, const QString &replacement, unsigned options)
{
    // UTF mode treats a surrogate pair as one character; UCP makes classes such as \w and \d
    // follow Unicode properties.
    uint32_t flags = PCRE2_UTF | PCRE2_UCP;
    if (options & IgnoreCase)
        flags |= PCRE2_CASELESS;
    if (options & DotMatchesAll)
        flags |= PCRE2_DOTALL;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code_16 *code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()),
                                           PCRE2_SIZE(pattern.size()), flags, &errorCode,
                                           &errorOffset, nullptr);
    if (!code) {
        PCRE2_UCHAR16 buffer[256];
        const int length = pcre2_get_error_message_16(errorCode, buffer, 256);
        m_compileError = QStringLiteral("%1 at offset %2")
                             .arg(QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer),
                                                     length > 0 ? length : 0))
                             .arg(errorOffset);
        return;
    }

    // Split the template into literal runs and "${name}" references.
    qsizetype i = 0;
    // Collects literal text until a reference or the end: "a${n}b" becomes the literal "a", the
    // number of group n and the literal "b". Group -1 marks a literal part.
    QString literal;
    while (i < replacement.size()) {
        if (replacement.at(i) == u'$' && i + 1 < replacement.size() && replacement.at(i + 1) == u'{') {
            const qsizetype close = replacement.indexOf(u'}', i + 2);
            // Without a closing brace the "$" is ordinary text and is appended below.
            if (close > 0) {
                const QString name = replacement.mid(i + 2, close - i - 2);
                const int number = pcre2_substring_number_from_name_16(
                    code, reinterpret_cast<PCRE2_SPTR16>(name.utf16()));
                // References go by name only; "${1}" fails too, since a group name cannot start
                // with a digit. The code is freed here because m_code has not taken it over yet.
                if (number < 0) {
                    m_compileError = QStringLiteral("The template names the unknown group %1.").arg(name);
                    pcre2_code_free_16(code);
                    return;
                }
                if (!literal.isEmpty())
                    m_template.push_back({literal, -1});
                literal.clear();
                m_template.push_back({QString(), number});
                i = close + 1;
                continue;
            }
        }
        literal.append(replacement.at(i));
        ++i;
    }
    if (!literal.isEmpty())
        m_template.push_back({literal, -1});
    // Set last, so a non-null m_code means that both pattern and template are usable.
    m_code = code;
}

// The pattern describes the opening part only, and the closing text is searched for separately.
// With an empty closing text ReplaceAll does its ordinary replacement.
RegexReplacer RegexReplacer::greedyCut(const QString &pattern, const QString &close, const QString &replacement)
{
    RegexReplacer replacer(pattern, replacement, DotMatchesAll);
    replacer.m_close = close;
    return replacer;
}

// Takes over the compiled code and leaves null behind, so it is freed once and the moved-from
// object answers nullopt.
RegexReplacer::RegexReplacer(RegexReplacer &&other) noexcept
    : m_code(std::exchange(other.m_code, nullptr))
    , m_template(std::move(other.m_template))
    , m_close(std::move(other.m_close))
    , m_compileError(std::move(other.m_compileError))
{
}

RegexReplacer::~RegexReplacer()
{
    if (m_code)
        pcre2_code_free_16(codeOf(m_code));
}

std::optional<QString> RegexReplacer::ReplaceAll(const QString &text) const
{
    if (!m_code)
        return std::nullopt;
    bool changed = false;
    const QString sanitised = withValidSurrogates(text, changed);
    const QString &subject = changed ? sanitised : text;
    if (!m_close.isEmpty())
        return cutAll(text, subject);
    const auto *units = reinterpret_cast<PCRE2_SPTR16>(subject.utf16());
    const auto length = PCRE2_SIZE(subject.size());

    std::unique_ptr<pcre2_match_data_16, decltype(&pcre2_match_data_free_16)> data(
        pcre2_match_data_create_from_pattern_16(codeOf(m_code), nullptr), &pcre2_match_data_free_16);
    if (!data)
        throw std::bad_alloc();

    QString result;
    PCRE2_SIZE copied = 0; // end of the text already copied to the result
    PCRE2_SIZE offset = 0;
    bool any = false;
    // The offset may equal the length, because a pattern can still match the empty string at the
    // end. Replacing "a*" with "-" in "ba" gives "-b--": empty at 0, "a" at 1, empty at 2.
    while (offset <= length) {
        // Skipping the UTF check is allowed only because the subject has no unpaired surrogates;
        // PCRE2's behaviour is undefined on invalid text.
        const int rc = pcre2_match_16(codeOf(m_code), units, length, offset, PCRE2_NO_UTF_CHECK,
                                      data.get(), nullptr);
        if (rc == PCRE2_ERROR_NOMATCH)
            break;
        if (rc == PCRE2_ERROR_NOMEMORY)
            throw std::bad_alloc();
        // Other errors, such as a match limit being reached, drop the partly built result, so no
        // half-replaced text gets out.
        if (rc <= 0)
            return std::nullopt;
        const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer_16(data.get());
        const PCRE2_SIZE start = ovector[0];
        const PCRE2_SIZE end = ovector[1];
        if (!any) {
            result.reserve(text.size());
            any = true;
        }
        result.append(QStringView(text).mid(qsizetype(copied), qsizetype(start - copied)));
        // rc is one more than the highest group that was set. Groups at or above it, and unset
        // ones below it, add nothing.
        for (const Part &part : m_template) {
            if (part.group < 0) {
                result.append(part.literal);
            } else if (part.group < rc && ovector[2 * part.group] != PCRE2_UNSET) {
                const PCRE2_SIZE gs = ovector[2 * part.group];
                const PCRE2_SIZE ge = ovector[2 * part.group + 1];
                result.append(QStringView(text).mid(qsizetype(gs), qsizetype(ge - gs)));
            }
        }
        copied = end;
        if (end > start) {
            offset = end;
        } else {
            // An empty match: step over one character (a whole surrogate pair) and go on.
            if (end >= length)
                break;
            // Without this step the same empty match would be found forever. The skipped character
            // is not lost: copied stays behind it, and the next append brings it along.
            offset = end + ((subject.at(qsizetype(end)).isHighSurrogate() && end + 1 < length) ? 2 : 1);
        }
    }
    if (!any)
        return text;
    result.append(QStringView(text).mid(qsizetype(copied)));
    return result;
}

std::optional<QString> RegexReplacer::cutAll(const QString &text, const QString &subject) const
{
    // Greedy ".*" ends at the last close of the text; the first start whose pattern ends at
    // or before that close is the match. Nothing after it can match again (no close follows),
    // so there is at most one cut.
    const qsizetype lastClose = subject.lastIndexOf(m_close);
    if (lastClose < 0)
        return text;
    const auto *units = reinterpret_cast<PCRE2_SPTR16>(subject.utf16());
    const auto length = PCRE2_SIZE(subject.size());
    std::unique_ptr<pcre2_match_data_16, decltype(&pcre2_match_data_free_16)> data(
        pcre2_match_data_create_from_pattern_16(codeOf(m_code), nullptr), &pcre2_match_data_free_16);
    if (!data)
        throw std::bad_alloc();
    PCRE2_SIZE offset = 0;
    while (offset < length) {
        const int rc = pcre2_match_16(codeOf(m_code), units, length, offset, PCRE2_NO_UTF_CHECK, data.get(), nullptr);
        if (rc == PCRE2_ERROR_NOMATCH)
            return text;
        if (rc == PCRE2_ERROR_NOMEMORY)
            throw std::bad_alloc();
        if (rc <= 0)
            return std::nullopt;
        const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer_16(data.get());
        const PCRE2_SIZE start = ovector[0];
        const PCRE2_SIZE end = ovector[1];
        // With pattern "<a>", close "</a>" and replacement "-", "x<a>1</a>y</a>z" has its last
        // close at 10. The match ends at 4, so everything from 1 up to 14 is cut, giving "x-z".
        if (end <= PCRE2_SIZE(lastClose)) {
            QString result = text.left(qsizetype(start));
            for (const Part &part : m_template) {
                if (part.group < 0)
                    result.append(part.literal);
                else if (part.group < rc && ovector[2 * part.group] != PCRE2_UNSET)
                    result.append(QStringView(text).mid(qsizetype(ovector[2 * part.group]),
                                                        qsizetype(ovector[2 * part.group + 1] - ovector[2 * part.group])));
            }
            result.append(QStringView(text).mid(lastClose + m_close.size()));
            return result;
        }
        // This match runs past the last close, but one starting later may end in time. The search
        // resumes one character after its start, not at its end.
        offset = start + ((subject.at(qsizetype(start)).isHighSurrogate() && start + 1 < length) ? 2 : 1);
    }
    return text;
}

} // namespace vintrell::core::detail
