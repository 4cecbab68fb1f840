#pragma once

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

namespace vintrell::core::detail {

/// One compiled regular expression (PCRE2, UTF-16 with Unicode properties) and its replacement
/// template, in which "${name}" stands for the text of a named group. Immutable after
/// construction, so one instance can be shared by every thread.
class RegexReplacer
{
public:
    /// Compile options beyond UTF and Unicode properties.
    enum Option : unsigned { None = 0, IgnoreCase = 1, DotMatchesAll = 2 };

    RegexReplacer(const QString &pattern, const QString &replacement, unsigned options = None);

    /// The expression `pattern` + ".*" (matching line breaks too, greedy) + `close` written
    /// as a literal: the cut runs from the first place the pattern matches to the last `close`
    /// of the whole text. Found with one forward search and one backward search instead of
    /// letting ".*" backtrack from every start, which takes quadratic time on a text with many
    /// starts and no close.
    static RegexReplacer greedyCut(const QString &pattern, const QString &close, const QString &replacement);
    RegexReplacer(RegexReplacer &&other) noexcept;
    ~RegexReplacer();
    RegexReplacer(const RegexReplacer &) = delete;
    RegexReplacer &operator=(const RegexReplacer &) = delete;

    /// Whether the pattern compiled and every group named in the template exists.
    bool isValid() const noexcept { return m_code != nullptr; }
    /// The compiler's complaint when the pattern did not compile.
    const QString &compileError() const noexcept { return m_compileError; }

    /// Replaces every non-overlapping match, left to right. Returns nothing when the engine
    /// reports any failure (match or depth limit, heap limit, an invalid pattern), so a caller
    /// that masks secrets can fail closed instead of passing the text on unchecked.
    /// Unpaired surrogates are matched as U+FFFD would be, and copied back unchanged.
    std::optional<QString> ReplaceAll(const QString &text) const;

private:
    struct Part
    {
        QString literal;
        int group = -1; // -1: literal text; otherwise the number of the group to copy
    };

    std::optional<QString> cutAll(const QString &text, const QString &subject) const;

    void *m_code = nullptr; // pcre2_code_16
    std::vector<Part> m_template;
    QString m_close; // empty, or the closing literal of a greedy cut
    QString m_compileError;
};

} // namespace vintrell::core::detail
