#pragma once

#include <QtCore/QString>

#include <optional>

namespace vintrell::fakedata {

/// Text helpers offered on any text: clamping, de-accenting and transliteration.
class ExtensionsForString
{
public:
    /// str cut to max characters (then trimmed of white space at both ends), then padded to min
    /// with paddingChar. A negative max is an argument error.
    static QString ClampLength(const QString &str, std::optional<int> min = std::nullopt,
                               std::optional<int> max = std::nullopt, QChar paddingChar = u'A');
    /// text decomposed, stripped of non-spacing marks and recomposed: "é" becomes "e", while
    /// letters without a decomposition ("ø", "ł", Cyrillic) are kept.
    static QString RemoveDiacritics(const QString &text);
    /// `Transliterater::Translate(text, lang)`.
    static QString Transliterate(const QString &text, const QString &lang = QStringLiteral("en"));
};

} // namespace vintrell::fakedata
