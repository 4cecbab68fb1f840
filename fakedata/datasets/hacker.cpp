/*
 * Fills phrase templates from the locale's word lists. The single-word methods each pick one
 * random entry from the list they name, and Phrase picks a template, calls all five of them, then
 * substitutes the results into it.
 */
#include "fakedata/datasets/hacker.h"

namespace vintrell::fakedata::datasets {

Hacker::Hacker(const QString &locale) : DataSet(locale, ResolveCategory<Hacker>()) {}

QString Hacker::Abbreviation() { return GetRandomArrayItem(QStringLiteral("abbreviation")); }
QString Hacker::Adjective() { return GetRandomArrayItem(QStringLiteral("adjective")); }
QString Hacker::Noun() { return GetRandomArrayItem(QStringLiteral("noun")); }
QString Hacker::Verb() { return GetRandomArrayItem(QStringLiteral("verb")); }
QString Hacker::IngVerb() { return GetRandomArrayItem(QStringLiteral("ingverb")); }

QString Hacker::Phrase()
{
    QString phrase = GetRandomArrayItem(QStringLiteral("phrase"));
    // Drawn before any replacement and in this fixed order, so the draws do not depend on which
    // placeholders the phrase holds.
    const QString abbreviation = Abbreviation();
    const QString adjective = Adjective();
    const QString ingVerb = IngVerb();
    const QString noun = Noun();
    const QString verb = Verb();
    // Each replace covers every occurrence and leaves the phrase alone when its placeholder is
    // absent. They run in sequence on the same text, so an inserted word is itself scanned by the
    // later ones.
    phrase.replace(QStringLiteral("{{abbreviation}}"), abbreviation);
    phrase.replace(QStringLiteral("{{adjective}}"), adjective);
    phrase.replace(QStringLiteral("{{ingverb}}"), ingVerb);
    phrase.replace(QStringLiteral("{{noun}}"), noun);
    phrase.replace(QStringLiteral("{{verb}}"), verb);
    return phrase;
}

} // namespace vintrell::fakedata::datasets
