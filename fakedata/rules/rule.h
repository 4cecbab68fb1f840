#pragma once

#include "fakedata/rules/binder.h"
#include "fakedata/rules/typedescriptor.h"

#include <QtCore/QString>

#include <any>
#include <functional>
#include <optional>

namespace vintrell::fakedata {
class Faker;
}

namespace vintrell::fakedata::rules {

/// One rule of a rule set: what it does, the member it fills and the set it belongs to.
template <typename TAction>
struct Rule
{
    TAction Action;
    QString PropertyName;
    QString RuleSet;
    /// Set for rules that strict mode cannot check (`Rules`).
    bool ProhibitInStrictMode = false;
};

/// Makes a member's value from the hub and the object; no action for an ignored member.
template <typename T>
struct PopulateAction : Rule<std::function<std::any(fakedata::Faker &, T &)>>
{
};

/// Runs on a finished object.
template <typename T>
struct FinalizeAction : Rule<std::function<void(fakedata::Faker &, T &)>>
{
};

/// What the library reads of a rule-based faker internally.
class IFakerTInternal
{
public:
    virtual ~IFakerTInternal() = default;
    virtual fakedata::Faker &FakerHub() = 0;
    virtual const IBinder &Binder() const = 0;
    virtual std::optional<int> LocalSeed() const = 0;
    virtual const TypeDescriptor &TypeOfT() const = 0;
};

} // namespace vintrell::fakedata::rules
