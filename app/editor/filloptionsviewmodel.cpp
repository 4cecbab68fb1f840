/*
 * Holds the fill options on show and turns each change into a function from one `FillOptions` to
 * another, handed to the callback. Setters drop an equal value, store a new one, report the edit
 * and then emit their signal, so the callback runs before the signal's listeners. An edit carries
 * only its own value and can be applied to whichever options the receiver holds.
 */
#include "app/editor/filloptionsviewmodel.h"

#include "app/editor/typedvalue.h"
#include "engine/plan/filloptionedits.h"

#include <algorithm>

namespace vintrell::app {

using engine::FillOptionEdits;
using engine::FillOptions;

FillOptionsViewModel::FillOptionsViewModel(const FillOptions &saved, ChangeCallback changed, QObject *parent)
    : QObject(parent), m_changed(std::move(changed)), m_locales(LocaleChoice::All())
{
    // The setters below fill the fields; without this, loading saved options would be reported as
    // user edits.
    m_loading = true;
    setSeed(core::Decimal(saved.Seed()));
    const auto known = std::find_if(m_locales.begin(), m_locales.end(),
                                    [&](const LocaleChoice &choice) { return choice.Key() == saved.Locale(); });
    // An unknown saved key is listed last with the key as its own label, so the loop below finds
    // it and the selection has an index.
    if (known == m_locales.end())
        m_locales.append(LocaleChoice(saved.Locale(), saved.Locale()));
    for (const LocaleChoice &choice : std::as_const(m_locales)) {
        if (choice.Key() == saved.Locale()) {
            setSelectedLocale(choice);
            break;
        }
    }
    setEmptyFirst(saved.EmptyFirst());
    setFireTriggers(saved.FireTriggers());
    setCheckConstraints(saved.CheckConstraints());
    m_loading = false;
}

void FillOptionsViewModel::Report(const Edit &edit)
{
    // An empty callback is allowed: the value is still kept and signalled.
    if (!m_loading && m_changed)
        m_changed(edit);
}

void FillOptionsViewModel::setSeed(std::optional<core::Decimal> seed)
{
    // What the user gives becomes the seed the fill takes, which the box then shows.
    if (!m_loading)
        seed = core::Decimal(FillOptionEdits::Seed(seed));
    // Compared after the conversion: with 8 kept, 7.5 rounds to 8 and nothing is reported.
    if (m_seed == seed)
        return;
    m_seed = seed;
    // A value is present here: the constructor passes one and the conversion above yields one. It
    // is copied into the edit, which may outlive this call.
    const qint32 kept = m_seed->ToInt32();
    Report([kept](const FillOptions &options) { return FillOptionEdits::WithSeed(options, kept); });
    emit seedChanged();
}

QVariant FillOptionsViewModel::seedValue() const
{
    return TypedValue::ToVariant(m_seed);
}

void FillOptionsViewModel::setSeedValue(const QVariant &value)
{
    // When the conversion gives no result, the kept seed stays.
    if (const auto seed = TypedValue::FromVariant(value))
        setSeed(*seed);
}

QVariantList FillOptionsViewModel::localeList() const
{
    QVariantList list;
    // Same order as `m_locales`, so a position in this list is what `selectedLocaleIndex` means.
    for (const LocaleChoice &choice : m_locales)
        list << QVariantMap{{QStringLiteral("key"), choice.Key()}, {QStringLiteral("label"), choice.Label()}};
    return list;
}

void FillOptionsViewModel::setSelectedLocale(std::optional<LocaleChoice> locale)
{
    if (m_selectedLocale == locale)
        return;
    m_selectedLocale = std::move(locale);
    if (m_selectedLocale) {
        const QString key = m_selectedLocale->Key();
        Report([key](const FillOptions &options) { return FillOptionEdits::WithLocale(options, key); });
    }
    emit selectedLocaleChanged();
}

int FillOptionsViewModel::selectedLocaleIndex() const
{
    return m_selectedLocale ? int(m_locales.indexOf(*m_selectedLocale)) : -1;
}

void FillOptionsViewModel::setSelectedLocaleIndex(int index)
{
    // An index outside the list, such as -1 for no selection, leaves the chosen language alone.
    if (index >= 0 && index < m_locales.size())
        setSelectedLocale(m_locales[index]);
}

void FillOptionsViewModel::setFlag(bool &flag, bool value, const Edit &edit, void (FillOptionsViewModel::*changed)())
{
    if (flag == value)
        return;
    // `flag` refers to the member itself, so a callback that reads the switch already sees the new
    // value.
    flag = value;
    Report(edit);
    emit(this->*changed)();
}

void FillOptionsViewModel::setEmptyFirst(bool value)
{
    setFlag(m_emptyFirst, value, [value](const FillOptions &options) { return FillOptionEdits::WithEmptyFirst(options, value); },
            &FillOptionsViewModel::emptyFirstChanged);
}

void FillOptionsViewModel::setFireTriggers(bool value)
{
    setFlag(m_fireTriggers, value,
            [value](const FillOptions &options) { return FillOptionEdits::WithFireTriggers(options, value); },
            &FillOptionsViewModel::fireTriggersChanged);
}

void FillOptionsViewModel::setCheckConstraints(bool value)
{
    setFlag(m_checkConstraints, value,
            [value](const FillOptions &options) { return FillOptionEdits::WithCheckConstraints(options, value); },
            &FillOptionsViewModel::checkConstraintsChanged);
}

} // namespace vintrell::app
