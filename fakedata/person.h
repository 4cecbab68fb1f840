#pragma once

#include "core/datetime.h"
#include "fakedata/datasets/address.h"
#include "fakedata/datasets/company.h"
#include "fakedata/datasets/date.h"
#include "fakedata/datasets/internet.h"
#include "fakedata/datasets/name.h"
#include "fakedata/datasets/phonenumbers.h"
#include "fakedata/ihascontext.h"
#include "fakedata/seednotifier.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <any>
#include <memory>
#include <optional>

namespace vintrell::fakedata {

class Randomizer;

/// A coherent fake person: one gender, names that fit it, a user name and e-mail address from
/// those names, a website, an avatar, a date of birth, a phone number and address and company
/// cards, all drawn once at construction from one randomizer. The same locale, seed and
/// reference date always give the same person. Built and read on one thread. Its context keeps
/// what the personal-number operations made for it, so a person keeps one number per country.
class Person : public IHasContext
{
public:
    struct CardGeo
    {
        double Lat = 0.0;
        double Lng = 0.0;
    };
    struct CardAddress
    {
        QString Street;
        QString Suite;
        QString City;
        QString State;
        QString ZipCode;
        CardGeo Geo;
    };
    struct CardCompany
    {
        QString Name;
        QString CatchPhrase;
        QString Bs;
    };

    /// A person of the locale; with a seed its own seeded randomizer, else the shared unseeded
    /// source; dates relative to refDate when given, else to the process clock.
    explicit Person(const QString &locale = QStringLiteral("en"), std::optional<int> seed = std::nullopt,
                    std::optional<core::DateTime> refDate = std::nullopt);
    /// A person drawn from the caller's randomizer.
    Person(std::shared_ptr<Randomizer> randomizer, std::optional<core::DateTime> refDate,
           const QString &locale = QStringLiteral("en"));

    Person(const Person &) = delete;
    Person &operator=(const Person &) = delete;

    /// The person's randomizer, made over the shared unseeded source on first read when none
    /// was given, and handed to every data set of the person.
    const std::shared_ptr<Randomizer> &Random();
    void SetRandom(std::shared_ptr<Randomizer> value);

    /// Draws this person anew from a new randomizer of `seed`, over the same data sets and what
    /// they have looked up so far: the same person as `Person(locale, seed, refDate)` with this
    /// person's locale and reference date, at a fraction of the cost of building one. The
    /// context starts empty again.
    void Reseed(int seed);

    /// The person's own store of named objects, empty when the person is made.
    QHash<QString, std::any> &Context() override { return m_context; }

    datasets::Name::Gender Gender = datasets::Name::Gender::Male;
    QString FirstName;
    QString LastName;
    QString FullName;
    QString UserName;
    QString Avatar;
    QString Email;
    core::DateTime DateOfBirth;
    CardAddress Address;
    QString Phone;
    QString Website;
    CardCompany Company;

private:
    QHash<QString, std::any> m_context;

    void GetDataSources(const QString &locale);
    void SetReference(const core::DateTime &refDate);
    void Populate();

    SeedNotifier m_notifier;
    std::shared_ptr<Randomizer> m_random;
    std::shared_ptr<datasets::Name> DsName;
    std::shared_ptr<datasets::Internet> DsInternet;
    std::shared_ptr<datasets::Date> DsDate;
    std::shared_ptr<datasets::PhoneNumbers> DsPhoneNumbers;
    std::shared_ptr<datasets::Address> DsAddress;
    std::shared_ptr<datasets::Company> DsCompany;
    // With a fixed reference date: the latest date of birth and the span of fifty years before
    // it, which every draw of the person would otherwise work out again.
    std::optional<core::DateTime> m_birthLatest;
    std::int64_t m_birthSpanTicks = 0;
};

} // namespace vintrell::fakedata
