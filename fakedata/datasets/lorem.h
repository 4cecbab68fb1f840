#pragma once

#include "fakedata/dataset.h"
#include "fakedata/detail/listcache.h"

#include <QtCore/QStringList>

#include <optional>

namespace vintrell::fakedata::datasets {

/// Lorem-ipsum words, letters, sentences, paragraphs, lines and slugs from the locale's
/// "lorem.words".
class Lorem : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Lorem";

    explicit Lorem(const QString &locale = QStringLiteral("en"));

    /// One word.
    QString Word();
    /// num independent words (none for num of 0 or less).
    QStringList Words(int num = 3);
    /// num characters, each drawn from the characters of a fresh word; empty for num <= 0. A
    /// word with no characters is an argument error.
    QString Letter(int num = 1);
    /// wordCount words (3 to 10 when absent) plus `Number(0, range)` more when range > 0, joined
    /// by spaces, the first character upper-cased and "." appended. A count of 0 or less is an
    /// out-of-range error.
    QString Sentence(std::optional<int> wordCount = std::nullopt, std::optional<int> range = 0);
    /// sentenceCount sentences (2 to 6 when absent) joined by separator.
    QString Sentences(std::optional<int> sentenceCount = std::nullopt, const QString &separator = QStringLiteral(" "));
    /// min plus 0 to 3 sentences (the extra count drawn first), joined by spaces.
    QString Paragraph(int min = 3);
    /// count `Paragraph(3)` joined by separator.
    QString Paragraphs(int count = 3, const QString &separator = QStringLiteral("\n\n"));
    /// `Paragraphs(Number(min, max), separator)`.
    QString Paragraphs(int min, int max, const QString &separator = QStringLiteral("\n\n"));
    /// A word, a sentence, sentences on lines, or a paragraph, chosen by one draw.
    QString Text();
    /// lineCount sentences (1 to 5 when absent) joined by separator.
    QString Lines(std::optional<int> lineCount = std::nullopt, const QString &separator = QStringLiteral("\n"));
    /// The slug of wordcount words joined by spaces.
    QString Slug(int wordcount = 3);

private:
    // The word list, looked up once: a sentence draws several words.
    detail::ListCache m_lists;
};

} // namespace vintrell::fakedata::datasets
