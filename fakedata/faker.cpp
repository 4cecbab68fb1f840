/*
 * Builds the data sets and registers each with the notifier, which later carries one shared
 * randomizer to them. The randomizer and the person are made on first use; Person and Parse both
 * go through Random(), so either can trigger that step. The reference date stays in the hub, where
 * the date data set reads it through a clock callback. NewContext ends one generated object and
 * numbers the next.
 */
#include "fakedata/faker.h"

#include "fakedata/tokenizer.h"

namespace vintrell::fakedata {

Faker::Faker(const QString &locale) : m_locale(locale)
{
    m_address = m_notifier.Flow(std::make_shared<datasets::Address>(locale));
    m_company = m_notifier.Flow(std::make_shared<datasets::Company>(locale));
    m_date = m_notifier.Flow(std::make_shared<datasets::Date>(locale));
    m_finance = m_notifier.Flow(std::make_shared<datasets::Finance>());
    m_finance->SetLocale(locale);
    m_hacker = m_notifier.Flow(std::make_shared<datasets::Hacker>(locale));
    m_image = m_notifier.Flow(std::make_shared<datasets::Images>(locale));
    m_internet = m_notifier.Flow(std::make_shared<datasets::Internet>(locale));
    m_lorem = m_notifier.Flow(std::make_shared<datasets::Lorem>(locale));
    m_name = m_notifier.Flow(std::make_shared<datasets::Name>(locale));
    m_phone = m_notifier.Flow(std::make_shared<datasets::PhoneNumbers>(locale));
    m_system = m_notifier.Flow(std::make_shared<datasets::System>(locale));
    m_commerce = m_notifier.Flow(std::make_shared<datasets::Commerce>(locale));
    m_database = m_notifier.Flow(std::make_shared<datasets::Database>());
    m_rant = m_notifier.Flow(std::make_shared<datasets::Rant>());
    m_vehicle = m_notifier.Flow(std::make_shared<datasets::Vehicle>());
    m_music = m_notifier.Flow(std::make_shared<datasets::Music>());
}

const std::shared_ptr<Randomizer> &Faker::Random()
{
    // Data sets put in place before this point got no randomizer from replace; the Notify below
    // reaches them.
    if (!m_random) {
        m_random = std::make_shared<Randomizer>();
        m_notifier.Notify(m_random);
    }
    return m_random;
}

void Faker::SetRandom(std::shared_ptr<Randomizer> value)
{
    m_random = std::move(value);
    m_notifier.Notify(m_random);
}

Person &Faker::Person()
{
    // An existing person is not rebuilt when the randomizer, reference date or locale changes; the
    // next one after NewContext uses the new values.
    if (!m_person)
        m_person = std::make_unique<fakedata::Person>(Random(), m_localDateTimeRef, m_locale);
    return *m_person;
}

void Faker::SetDateTimeReference(std::optional<core::DateTime> value)
{
    m_localDateTimeRef = value;
    if (value) {
        // The clock reads the hub's current reference each time, so a later change is seen.
        m_date->LocalSystemClock = [this] { return m_localDateTimeRef.value_or(datasets::Date::SystemClock()()); };
    } else {
        m_date->LocalSystemClock = nullptr;
    }
}

void Faker::SetDate(std::shared_ptr<datasets::Date> value)
{
    replace(m_date, std::move(value), "Date");
    // The clock callback sits on the data set, not the hub, so the replacement needs its own.
    // Without a reference, its clock is left as it came.
    if (m_localDateTimeRef)
        SetDateTimeReference(m_localDateTimeRef);
}

QString Faker::Parse(const QString &str)
{
    // Random() runs while this list is built, so the data sets share a randomizer before any
    // template is expanded.
    return Tokenizer::Parse(str, {TemplateTarget::Of(*m_address), TemplateTarget::Of(*m_company),
                                  TemplateTarget::Of(*m_date), TemplateTarget::Of(*m_finance),
                                  TemplateTarget::Of(*m_hacker), TemplateTarget::Of(*m_image),
                                  TemplateTarget::Of(*m_internet), TemplateTarget::Of(*m_lorem),
                                  TemplateTarget::Of(*m_name), TemplateTarget::Of(*m_phone),
                                  TemplateTarget::Of(*m_system), TemplateTarget::Of(*m_commerce),
                                  TemplateTarget::Of(*m_database), TemplateTarget::Of(*Random()),
                                  TemplateTarget::Of(*m_music), TemplateTarget::Of(*m_vehicle)});
}

void Faker::NewContext()
{
    // References returned earlier by Person() end here. Both counters start at -1 and are
    // incremented first: after one hub has started three contexts, a second hub's first gets
    // global index 3 and hub index 0.
    m_person.reset();
    m_capturedGlobalIndex = ++GlobalUniqueIndex;
    ++IndexFaker;
}

} // namespace vintrell::fakedata
