#pragma once

#include <QtCore/QString>

namespace vintrell::core {

/// Masks credentials, tokens and SQL row values in any text before it leaves the process:
/// the diagnostics log, crash files and the assistant's model all get scrubbed text only.
/// Stateless apart from the expressions, which are compiled once and shared by every thread.
class SecretScrubber
{
public:
    /// The text with every secret pattern and every SQL value pattern masked, in a fixed
    /// order. Never throws except when memory runs out; returns the empty text for an empty
    /// one. When the expression engine fails on a text, the whole text is masked ("***")
    /// rather than passed on unchecked. Scrubbing a scrubbed text changes nothing.
    static QString Scrub(const QString &text);

    /// The text with the row values of SQL Server's duplicate-key, truncation and conversion
    /// messages cut out; the whole text masked ("***") when the engine fails.
    static QString WithoutSqlValues(const QString &text);

    /// What a text becomes when the expression engine cannot check it.
    static QString maskedWhole() { return QStringLiteral("***"); }

    /// Whether every expression compiled (false only through a programming error).
    static bool patternsAreValid();

    /// Tests only: the mask at `index` (counted across the secret masks, then the SQL value
    /// masks, in the order they apply) reports an engine failure on every text; -1 ends that.
    /// Process-wide; lets a test see that the whole text is masked when a mask fails.
    static void FailMaskForTesting(int index);
};

} // namespace vintrell::core
