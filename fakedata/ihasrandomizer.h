#pragma once

#include <QtCore/QString>

#include <memory>

namespace vintrell::fakedata {

class Randomizer;
class SeedNotifier;

/// Something that draws from a replaceable `Randomizer` and hands it on to what it owns.
class IHasRandomizer
{
public:
    virtual ~IHasRandomizer() = default;
    /// Replaces the random source and passes it to every registered child.
    virtual void SetRandom(std::shared_ptr<Randomizer> value) = 0;
    /// The children that follow this object's random source.
    virtual SeedNotifier &GetNotifier() = 0;
};

/// Something bound to a locale code.
class ILocaleAware
{
public:
    virtual ~ILocaleAware() = default;
    virtual QString Locale() const = 0;
    virtual void SetLocale(const QString &locale) = 0;
};

} // namespace vintrell::fakedata
