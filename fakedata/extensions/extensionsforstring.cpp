/*
 * Clamps, strips and transliterates text, returning a new string each time. Stripping accents
 * works on the decomposed form, where a mark is a code point of its own and can be left out.
 */
#include "fakedata/extensions/extensionsforstring.h"

#include "fakedata/errors.h"
#include "fakedata/transliterater.h"

namespace vintrell::fakedata {

// Padding follows the trim because trimming may shorten the text below min: "ab cdef" with min and
// max 3 is cut to "ab ", trimmed to "ab" and padded to "abA". A min above max wins, as nothing is
// cut after padding.
QString ExtensionsForString::ClampLength(const QString &str, std::optional<int> min, std::optional<int> max,
                                         QChar paddingChar)
{
    QString text = str;
    if (max && text.size() > *max) {
        // No text is shorter than 0, so a negative max always reaches this check, even with empty
        // text.
        if (*max < 0)
            throw ArgumentOutOfRangeError(QStringLiteral("max"),
                                          QStringLiteral("The maximum length %1 is negative.").arg(*max),
                                          QString::number(*max));
        text = text.left(*max).trimmed();
    }
    if (min && text.size() < *min)
        text += QString(*min - text.size(), paddingChar);
    return text;
}

QString ExtensionsForString::RemoveDiacritics(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        // Categories are read per code point so that marks above U+FFFF are recognised too.
        const QChar c = decomposed[i];
        if (c.isHighSurrogate() && i + 1 < decomposed.size() && decomposed[i + 1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, decomposed[i + 1]);
            if (QChar::category(cp) != QChar::Mark_NonSpacing) {
                kept += c;
                kept += decomposed[i + 1];
            }
            // Steps over the low surrogate, which was kept or dropped together with its high one.
            ++i;
            continue;
        }
        if (c.category() != QChar::Mark_NonSpacing)
            kept += c;
    }
    // Recomposing joins what the decomposition split without a non-spacing mark, such as Hangul
    // syllables.
    return kept.normalized(QString::NormalizationForm_C);
}

QString ExtensionsForString::Transliterate(const QString &text, const QString &lang)
{
    return Transliterater::Translate(text, lang);
}

} // namespace vintrell::fakedata
