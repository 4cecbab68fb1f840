#include "fakedata/datasets/company.h"

#include "fakedata/errors.h"
#include "fakedata/randomizer.h"
#include "fakedata/tokenizer.h"

#include <array>

namespace vintrell::fakedata::datasets {

Company::Company(const QString &locale)
    : DataSet(locale, ResolveCategory<Company>()), m_name(m_notifier.Flow(std::make_shared<datasets::Name>(locale)))
{
}

QString Company::CompanySuffix()
{
    // A locale whose suffix list is empty gives the empty text, as every other pick does. The
    // draw is that of Randomizer::ArrayElement over Suffixes(), without copying the list.
    const BArrayPtr list = GetArray(QStringLiteral("suffix"));
    if (!list || list->Count() == 0)
        return QString();
    const BValuePtr &element = *(list->begin() + Random()->Number(0, static_cast<int>(list->Count()) - 1));
    return element->StringValue();
}

QStringList Company::Suffixes() const
{
    QStringList suffixes;
    if (const BArrayPtr list = GetArray(QStringLiteral("suffix"))) {
        for (const BValuePtr &item : *list)
            suffixes.append(item->StringValue());
    }
    return suffixes;
}

QString Company::CompanyName(std::optional<int> formatIndex)
{
    static const std::array<QString, 3> formats{
        QStringLiteral("{{name.lastName}} {{company.companySuffix}}"),
        QStringLiteral("{{name.lastName}} - {{name.lastName}}"),
        QStringLiteral("{{name.lastName}}, {{name.lastName}} and {{name.lastName}}")};
    const int index = formatIndex ? *formatIndex : Random()->Number(0, 2);
    if (index < 0 || index > 2) {
        throw ArgumentOutOfRangeError(QStringLiteral("formatIndex"),
                                      QStringLiteral("The company name format index must be 0, 1 or 2."),
                                      QString::number(index));
    }
    return CompanyName(formats[static_cast<std::size_t>(index)]);
}

QString Company::CompanyName(const QString &format)
{
    return Tokenizer::Parse(format, {TemplateTarget::Of(*this), TemplateTarget::Of(*m_name)});
}

QString Company::CatchPhrase()
{
    const QString adjective = CatchPhraseAdjective();
    const QString descriptor = CatchPhraseDescriptor();
    return adjective + u' ' + descriptor + u' ' + CatchPhraseNoun();
}

QString Company::Bs()
{
    const QString buzz = BsBuzz();
    const QString adjective = BsAdjective();
    return buzz + u' ' + adjective + u' ' + BsNoun();
}

QString Company::CatchPhraseAdjective() { return pick(QStringLiteral("adjective")); }
QString Company::CatchPhraseDescriptor() { return pick(QStringLiteral("descriptor")); }
QString Company::CatchPhraseNoun() { return pick(QStringLiteral("noun")); }
QString Company::BsAdjective() { return pick(QStringLiteral("bs_adjective")); }
QString Company::BsBuzz() { return pick(QStringLiteral("bs_verb")); }
QString Company::BsNoun() { return pick(QStringLiteral("bs_noun")); }

} // namespace vintrell::fakedata::datasets
