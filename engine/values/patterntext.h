#pragma once

// Texts of the "pattern" generator: a pattern of its small language (`PatternSyntax`) is read
// once into a tree of nodes; each `Make` then draws one text from it.

#include "engine/plan/patternsyntax.h"
#include "fakedata/randomizer.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace vintrell::engine {

/// A read pattern. Copies share the one immutable node tree, so a pattern may be used from
/// several threads, each with its own randomizer.
class PatternText
{
public:
    /// The longest text a pattern makes, in UTF-16 units.
    static constexpr int MaxLength = PatternSyntax::MaxLength;
    /// The most nodes one `Make` visits; a pattern that would need more (repeats of something
    /// that makes nothing) ends its value there.
    static constexpr long MaxVisits = 1'000'000;

    /// Reads `pattern`; fails with `PlentorException` naming the pattern and its problem, or
    /// "The pattern is empty.". Takes time linear in the pattern's length.
    static PatternText Parse(const QString &pattern);

    /// A draw of a whole number in least..greatest, both included.
    using Draw = std::function<int(int least, int greatest)>;

    /// One text of at most `MaxLength` units, drawn from `random` with inclusive `Number` draws
    /// only: one per set of two or more characters, per choice and per repeat.
    QString Make(fakedata::Randomizer &random) const
    {
        return Make([&random](int least, int greatest) { return random.Number(least, greatest); });
    }
    /// The same with draws from `draw`.
    QString Make(const Draw &draw) const;

    /// The pattern as written.
    const QString &Pattern() const { return m_pattern; }

private:
    PatternText(QString pattern, std::shared_ptr<const PatternNode> root);

    QString m_pattern;
    std::shared_ptr<const PatternNode> m_root;
};

} // namespace vintrell::engine
