/*
 * Builds placeholder text in layers: words picked from the "words" list make sentences, and joined
 * sentences make paragraphs and lines. A count left open is drawn before the text it governs, so
 * reordering the draws changes what a given seed yields.
 */
#include "fakedata/datasets/lorem.h"

#include "fakedata/errors.h"
#include "fakedata/randomizer.h"
#include "fakedata/utils.h"

#include <array>
#include <functional>

namespace vintrell::fakedata::datasets {

Lorem::Lorem(const QString &locale) : DataSet(locale, ResolveCategory<Lorem>()) {}

QString Lorem::Word()
{
    return m_lists.Pick(*this, QStringLiteral("words"));
}

QStringList Lorem::Words(int num)
{
    QStringList words;
    for (int i = 0; i < num; ++i)
        words << Word();
    return words;
}

QString Lorem::Letter(int num)
{
    // A loop, not recursion: a large count must not grow the stack.
    QString letters;
    for (int i = 0; i < num; ++i) {
        const QString word = Word();
        letters += Random()->ArrayElement(word);
    }
    return letters;
}

QString Lorem::Sentence(std::optional<int> wordCount, std::optional<int> range)
{
    int count = wordCount ? *wordCount : Random()->Number(3, 10);
    // A range of 0 or none costs no draw, which is what Sentences relies on when it passes 0. With
    // no wordCount and a range of 4, draws of 7 and 2 give 9 words.
    if (range && *range > 0)
        count += Random()->Number(0, *range);
    if (count <= 0)
        throw ArgumentOutOfRangeError(QStringLiteral("wordCount"),
                                      QStringLiteral("A sentence needs at least one word."), QString::number(count));
    // The words joined by spaces, built in place: a fill makes one sentence per row.
    QString sentence;
    // Room for eight letters and a space per word plus the full stop, so 10 words reserve 91
    // characters; longer words merely make the string grow.
    sentence.reserve(count * 9 + 1);
    m_lists.PickManyInto(*this, QStringLiteral("words"), count, u' ', sentence);
    // front() needs a non-empty string, and picked words may be empty.
    if (!sentence.isEmpty()) {
        // The lists are mostly lower-case ASCII, whose capital needs no look-up in Unicode's tables.
        const char16_t first = sentence.front().unicode();
        sentence[0] = first >= u'a' && first <= u'z' ? QChar(char16_t(first - u'a' + u'A')) : sentence.front().toUpper();
    }
    sentence += u'.';
    return sentence;
}

QString Lorem::Sentences(std::optional<int> sentenceCount, const QString &separator)
{
    const int count = sentenceCount ? *sentenceCount : Random()->Number(2, 6);
    QStringList sentences;
    for (int i = 0; i < count; ++i)
        sentences << Sentence(std::nullopt, 0);
    return sentences.join(separator);
}

QString Lorem::Paragraph(int min)
{
    // With min 3 this gives 3 to 6 sentences; a sum of 0 or less gives an empty paragraph.
    const int extra = Random()->Number(0, 3);
    return Sentences(min + extra, QStringLiteral(" "));
}

QString Lorem::Paragraphs(int count, const QString &separator)
{
    QStringList paragraphs;
    for (int i = 0; i < count; ++i)
        paragraphs << Paragraph(3);
    return paragraphs.join(separator);
}

QString Lorem::Paragraphs(int min, int max, const QString &separator)
{
    return Paragraphs(Random()->Number(min, max), separator);
}

QString Lorem::Text()
{
    // Building the makers draws nothing; only the one chosen below runs.
    const std::array<std::function<QString()>, 4> makers{
        [this] { return Word(); },
        [this] { return Sentence(std::nullopt, 0); },
        [this] { return Sentences(std::nullopt, QStringLiteral("\n")); },
        [this] { return Paragraph(3); },
    };
    return Random()->ArrayElement(makers)();
}

QString Lorem::Lines(std::optional<int> lineCount, const QString &separator)
{
    return Sentences(lineCount ? *lineCount : Random()->Number(1, 5), separator);
}

QString Lorem::Slug(int wordcount)
{
    return Utils::Slugify(Words(wordcount).join(u' '));
}

} // namespace vintrell::fakedata::datasets
