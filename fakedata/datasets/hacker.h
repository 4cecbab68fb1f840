#pragma once

#include "fakedata/dataset.h"

namespace vintrell::fakedata::datasets {

/// Technical jargon: abbreviations, adjectives, nouns, verbs and whole phrases.
class Hacker : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Hacker";

    explicit Hacker(const QString &locale = QStringLiteral("en"));

    QString Abbreviation();
    QString Adjective();
    QString Noun();
    QString Verb();
    QString IngVerb();
    /// A phrase whose placeholders are filled with one abbreviation, adjective, -ing verb, noun
    /// and verb, all five drawn in that order whether the phrase uses them or not; a repeated
    /// placeholder gets the same word.
    QString Phrase();
};

} // namespace vintrell::fakedata::datasets
