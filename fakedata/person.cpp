#include "fakedata/person.h"

#include "fakedata/randomizer.h"

namespace vintrell::fakedata {

namespace {

/// text emptied for writing anew: its own buffer kept when nobody else holds it, else a new
/// one of capacity.
QString &restart(QString &text, qsizetype capacity)
{
    if (text.isDetached()) {
        text.truncate(0);
    } else {
        text = QString();
        text.reserve(capacity);
    }
    return text;
}

} // namespace

Person::Person(const QString &locale, std::optional<int> seed, std::optional<core::DateTime> refDate)
{
    GetDataSources(locale);
    if (seed)
        SetRandom(std::make_shared<Randomizer>(*seed));
    if (refDate)
        SetReference(*refDate);
    Populate();
}

Person::Person(std::shared_ptr<Randomizer> randomizer, std::optional<core::DateTime> refDate, const QString &locale)
{
    GetDataSources(locale);
    if (randomizer)
        SetRandom(std::move(randomizer));
    if (refDate)
        SetReference(*refDate);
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

void Person::SetReference(const core::DateTime &refDate)
{
    DsDate->LocalSystemClock = [refDate] { return refDate; };
    m_birthLatest = refDate.AddYears(-20);
    m_birthSpanTicks = (*m_birthLatest - m_birthLatest->AddYears(-50)).Ticks();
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
    // The draws' lock is taken once for the whole person instead of once per draw. The texts are
    // written anew into the person's own (when nobody else holds them): a reseeded person makes
    // no new text for most of its fields.
    const Randomizer::Hold hold;
    Gender = Random()->Enum<datasets::Name::Gender>();
    DsName->AppendFirstName(restart(FirstName, 16), Gender);
    DsName->AppendLastName(restart(LastName, 16), Gender);
    restart(FullName, FirstName.size() + LastName.size() + 1);
    FullName += FirstName;
    FullName += u' ';
    FullName += LastName;
    DsInternet->AppendUserName(restart(UserName, 32), FirstName, LastName);
    DsInternet->AppendEmail(restart(Email, 48), FirstName, LastName);
    DsInternet->AppendDomainName(restart(Website, 32));
    DsInternet->AppendAvatar(restart(Avatar, 96));
    if (m_birthLatest)
        DateOfBirth = *m_birthLatest - DsDate->RandomTimeSpanFromTicks(m_birthSpanTicks);
    else
        DateOfBirth = DsDate->Past(50, DsDate->GetTimeReference().AddYears(-20));
    DsPhoneNumbers->AppendPhoneNumber(restart(Phone, 24));

    DsAddress->AppendStreetAddress(restart(Address.Street, 48));
    DsAddress->AppendSecondaryAddress(restart(Address.Suite, 16));
    DsAddress->AppendCity(restart(Address.City, 32));
    Address.State = DsAddress->State();
    DsAddress->AppendZipCode(restart(Address.ZipCode, 16));
    Address.Geo.Lat = DsAddress->Latitude(-90.0, 90.0);
    Address.Geo.Lng = DsAddress->Longitude(-180.0, 180.0);

    DsCompany->AppendCompanyName(restart(Company.Name, 48));
    DsCompany->AppendCatchPhrase(restart(Company.CatchPhrase, 64));
    DsCompany->AppendBs(restart(Company.Bs, 64));
}

} // namespace vintrell::fakedata
