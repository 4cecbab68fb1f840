#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

namespace vintrell::fakedata {

class Randomizer;

/// Builds browser user-agent strings, choosing the browser, its operating system and the
/// processor by their usage weights. Draws from whatever randomizer its source gives at the
/// moment of each call, so it follows the owning data set when that one's randomizer is replaced.
class UserAgentGenerator
{
public:
    using RandomizerSource = std::function<Randomizer &()>;

    explicit UserAgentGenerator(RandomizerSource random);

    /// A browser drawn by weight, an operating system drawn for it, and that browser's agent.
    QString Generate();

    static const QStringList &BrowserNames();
    /// Usage weights of `BrowserNames` (their sum is below 1: a draw past it picks "opera").
    static const QList<float> &BrowserWeights();
    /// The 96 language codes of `RandomLanguage`.
    static const QStringList &Languages();

    QString RandomBrowser();
    /// "win", "mac" or "lin" by the browser's usage; "win" for an unknown browser.
    QString RandomOS(const QString &browser);
    /// A processor text by the system's usage.
    QString RandomProc(const QString &os);
    QString RandomLanguage();
    /// dots times "." followed by a digit.
    QString RandomRevision(int dots);
    /// The version text of one kind (see the table of kinds); other kinds fail with
    /// ArgumentOutOfRangeError.
    QString VersionString(const QString &type, const QString &dot = QStringLiteral("."));
    /// The agent of browser on os; the empty text for an unknown browser.
    QString BrowserAgent(const QString &browser, const QString &os);

private:
    Randomizer &random() { return m_random(); }

    RandomizerSource m_random;
};

} // namespace vintrell::fakedata
