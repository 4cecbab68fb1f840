#include "fakedata/datasets/company.h"

#include "fakedata/errors.h"
#include "fakedata/randomizer.h"
#include "fakedata/tokenizer.h"

#include <array>
#include <typeinfo>

namespace vintrell::fakedata::datasets {

namespace {

/// Whether every element of the list is a text without a brace.
bool braceFreeTexts(const BArrayPtr &list)
{
    for (const BValuePtr &element : *list) {
        if (element->ValueType() != BValueType::String)
            return false;
        const QString text = element->StringValue();
        if (text.contains(u'{') || text.contains(u'}'))
            return false;
    }
    return true;
}

/// Whether the fixed name templates can be built by appending their picks: the templates expand
/// a call's result again when it makes another call, which only a brace in a last name or a
/// suffix could do.
struct NameTemplateFacts
{
    bool plainPicks;
};

} // namespace

Company::Company(const QString &locale)
    : DataSet(locale, ResolveCategory<Company>()), m_name(m_notifier.Flow(std::make_shared<datasets::Name>(locale)))
{
}

QString Company::CompanySuffix()
{
    QString suffix;
    appendCompanySuffix(suffix);
    return suffix;
}

void Company::appendCompanySuffix(QString &out)
{
    // A locale whose suffix list is empty gives the empty text, as every other pick does. The
    // draw is that of Randomizer::ArrayElement over Suffixes(), without copying the list.
    static const QString path = QStringLiteral("suffix");
    const BArrayPtr list = GetArray(path);
    if (!list || list->Count() == 0)
        return;
    const int index = Random()->Number(0, static_cast<int>(list->Count()) - 1);
    const detail::LocaleValue *found = LastLookup();
    if (found && found->value.get() == list.get() && found->packed)
        out += found->packed->At(index);
    else
        out += (*(list->begin() + index))->StringValue();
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
    const int index = formatIndex ? *formatIndex : Random()->Number(0, 2);
    QString name;
    name.reserve(48);
    appendCompanyName(name, index);
    return name;
}

void Company::AppendCompanyName(QString &out)
{
    appendCompanyName(out, Random()->Number(0, 2));
}

void Company::appendCompanyName(QString &out, int index)
{
    static const std::array<QString, 3> formats{
        QStringLiteral("{{name.lastName}} {{company.companySuffix}}"),
        QStringLiteral("{{name.lastName}} - {{name.lastName}}"),
        QStringLiteral("{{name.lastName}}, {{name.lastName}} and {{name.lastName}}")};
    if (index < 0 || index > 2) {
        throw ArgumentOutOfRangeError(QStringLiteral("formatIndex"),
                                      QStringLiteral("The company name format index must be 0, 1 or 2."),
                                      QString::number(index));
    }
    if (!plainNamePicks()) {
        out += CompanyName(formats[static_cast<std::size_t>(index)]);
        return;
    }
    // The template's calls, left to right, appended in place.
    m_name->AppendLastName(out);
    switch (index) {
    case 0:
        out += u' ';
        appendCompanySuffix(out);
        break;
    case 1:
        out += QLatin1String(" - ");
        m_name->AppendLastName(out);
        break;
    default:
        out += QLatin1String(", ");
        m_name->AppendLastName(out);
        out += QLatin1String(" and ");
        m_name->AppendLastName(out);
        break;
    }
}

bool Company::plainNamePicks() const
{
    // A derived data set may give other lists from its own look-ups than the locale's share.
    if (typeid(*this) != typeid(Company))
        return false;
    const std::shared_ptr<const detail::LocaleShare> &share = SharedData();
    return share
        ->Facts<NameTemplateFacts>([&share] {
            // Every list the templates may pick from: absent, or texts without a brace.
            const auto plain = [&share](const QString &category, const QString &path) {
                const BValuePtr value = share->Find(category, path).value;
                if (!value)
                    return true;
                return value->ValueType() == BValueType::Array
                       && braceFreeTexts(std::static_pointer_cast<BArray>(value));
            };
            const QString name = QStringLiteral("name");
            return NameTemplateFacts{share->Find(name, QStringLiteral("last_name")).value != nullptr
                                     && plain(name, QStringLiteral("last_name"))
                                     && plain(name, QStringLiteral("male_last_name"))
                                     && plain(name, QStringLiteral("female_last_name"))
                                     && plain(QStringLiteral("company"), QStringLiteral("suffix"))};
        })
        .plainPicks;
}

QString Company::CompanyName(const QString &format)
{
    return Tokenizer::Parse(format, {TemplateTarget::Of(*this), TemplateTarget::Of(*m_name)});
}

QString Company::CatchPhrase()
{
    QString phrase;
    phrase.reserve(64);
    AppendCatchPhrase(phrase);
    return phrase;
}

QString Company::Bs()
{
    QString bs;
    bs.reserve(64);
    AppendBs(bs);
    return bs;
}

void Company::appendWords(QString &out, std::initializer_list<QString> lists)
{
    // One pick of each list appended in place, in the order of the words, a space between.
    bool first = true;
    for (const QString &list : lists) {
        if (!first)
            out += u' ';
        first = false;
        m_lists.PickInto(*this, list, out);
    }
}

void Company::AppendCatchPhrase(QString &out)
{
    appendWords(out, {QStringLiteral("adjective"), QStringLiteral("descriptor"), QStringLiteral("noun")});
}

void Company::AppendBs(QString &out)
{
    appendWords(out, {QStringLiteral("bs_verb"), QStringLiteral("bs_adjective"), QStringLiteral("bs_noun")});
}

QString Company::CatchPhraseAdjective() { return pick(QStringLiteral("adjective")); }
QString Company::CatchPhraseDescriptor() { return pick(QStringLiteral("descriptor")); }
QString Company::CatchPhraseNoun() { return pick(QStringLiteral("noun")); }
QString Company::BsAdjective() { return pick(QStringLiteral("bs_adjective")); }
QString Company::BsBuzz() { return pick(QStringLiteral("bs_verb")); }
QString Company::BsNoun() { return pick(QStringLiteral("bs_noun")); }

} // namespace vintrell::fakedata::datasets
