#include "fakedata/person.h"

#include "fakedata/randomizer.h"

namespace vintrell::fakedata {

Person::Person(const QString &locale, std::optional<int> seed, std::optional<core::DateTime> refDate)
{
    GetDataSources(locale);
    if (seed)
        SetRandom(std::make_shared<Randomizer>(*seed));
    if (refDate)
        DsDate->LocalSystemClock = [reference = *refDate] { return reference; };
    Populate();
}

Person::Person(std::shared_ptr<Randomizer> randomizer, std::optional<core::DateTime> refDate, const QString &locale)
{
    GetDataSources(locale);
    if (randomizer)
        SetRandom(std::move(randomizer));
    if (refDate)
        DsDate->LocalSystemClock = [reference = *refDate] { return reference; };
    Populate();
}

const std::shared_ptr<Randomizer> &Person::Random()
{
    if (!m_random) {
        m_random = std::make_shared<Randomizer>();
        m_notifier.Notify(m_random);
    }
    return m_random;
}

void Person::SetRandom(std::shared_ptr<Randomizer> value)
{
    m_random = std::move(value);
    m_notifier.Notify(m_random);
}

void Person::Reseed(int seed)
{
    m_context.clear();
    SetRandom(std::make_shared<Randomizer>(seed));
    Populate();
}

void Person::GetDataSources(const QString &locale)
{
    DsName = m_notifier.Flow(std::make_shared<datasets::Name>(locale));
    DsInternet = m_notifier.Flow(std::make_shared<datasets::Internet>(locale));
    // Built for "en" and then moved to the locale: its month and weekday context flags are
    // those of "en".
    DsDate = m_notifier.Flow(std::make_shared<datasets::Date>(QStringLiteral("en")));
    DsDate->SetLocale(locale);
    DsPhoneNumbers = m_notifier.Flow(std::make_shared<datasets::PhoneNumbers>(locale));
    DsAddress = m_notifier.Flow(std::make_shared<datasets::Address>(locale));
    DsCompany = m_notifier.Flow(std::make_shared<datasets::Company>(locale));
}

void Person::Populate()
{
    // The draws' lock is taken once for the whole person instead of once per draw.
    const Randomizer::Hold hold;
    Gender = Random()->Enum<datasets::Name::Gender>();
    FirstName = DsName->FirstName(Gender);
    LastName = DsName->LastName(Gender);
    FullName = FirstName + u' ' + LastName;
    UserName = DsInternet->UserName(FirstName, LastName);
    Email = DsInternet->Email(FirstName, LastName);
    Website = DsInternet->DomainName();
    Avatar = DsInternet->Avatar();
    DateOfBirth = DsDate->Past(50, DsDate->GetTimeReference().AddYears(-20));
    Phone = DsPhoneNumbers->PhoneNumber();

    Address.Street = DsAddress->StreetAddress(false);
    Address.Suite = DsAddress->SecondaryAddress();
    Address.City = DsAddress->City();
    Address.State = DsAddress->State();
    Address.ZipCode = DsAddress->ZipCode();
    Address.Geo.Lat = DsAddress->Latitude(-90.0, 90.0);
    Address.Geo.Lng = DsAddress->Longitude(-180.0, 180.0);

    Company.Name = DsCompany->CompanyName();
    Company.CatchPhrase = DsCompany->CatchPhrase();
    Company.Bs = DsCompany->Bs();
}

} // namespace vintrell::fakedata
