#pragma once

#include "core/datetime.h"
#include "fakedata/faker.h"
#include "fakedata/randomizer.h"
#include "fakedata/rules/binder.h"
#include "fakedata/rules/iruleset.h"
#include "fakedata/rules/lazysequence.h"
#include "fakedata/rules/multidictionary.h"
#include "fakedata/rules/validationexception.h"
#include "fakedata/semblaexception.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <typeindex>
#include <vector>

namespace vintrell::fakedata::rules {

namespace detail {
/// The rule-set names of a text such as " a, ,b,": trimmed, blanks dropped, in order; ["default"]
/// for a null, empty or blank text.
QStringList ParseDirtyRulesSets(const QString &ruleSets);
/// Null, empty or white space only.
bool IsBlank(const QString &text);
/// The failure of `RuleFor` (forIgnore false) or `Ignore` on a member that is not in the table.
QString MissingMemberMessage(const QString &name, const QString &typeFullName, bool forIgnore);
/// The explanation that strict mode cannot check `Rules`.
QString StrictModeRulesMessage(const QString &typeName);
/// A fresh member name for a `Rules` action: a new GUID, 8-4-4-4-12 hexadecimal digits.
QString NewRuleName();
/// The failure of `OrNull` (orDefault false) or `OrDefault` for a weight outside 0..1.
void CheckWeight(float weight, bool orDefault);
} // namespace detail

/// Makes whole objects of T from rules: for each member (a writable property or a non-private
/// field of T's member table, as the binder finds them) a rule says how its value is made from
/// the hub and the object. Rules are grouped into named rule sets ("default" unless one is
/// named). An object is made by the instantiation rule of the first requested set, filled by
/// the rules of every requested set in order, then passed to each set's finishing action.
///
/// An object is filled while the library's lock (`Randomizer::Locker()`) is held, so no other
/// thread draws in the meantime: a rule must never wait on another thread that draws, or both
/// wait forever. Configure a faker on one thread before generating; the faker must outlive the
/// lazy sequences it gives.
template <typename T>
class Faker : public IRuleSet<T>, public IFakerTInternal
{
public:
    using PopulateFunction = typename IRuleSet<T>::PopulateFunction;
    using ObjectAction = typename IRuleSet<T>::ObjectAction;

    static inline const QString DefaultRuleSet = QStringLiteral("default");

    /// Locale "en", the default binder.
    Faker() : Faker(QStringLiteral("en")) {}
    explicit Faker(const QString &locale) : Faker(locale, nullptr) {}
    /// A null binder means the default `Binder`. A locale without data fails with
    /// SemblaException.
    Faker(const QString &locale, std::shared_ptr<IBinder> binder)
        : m_locale(locale),
          m_binder(binder ? std::move(binder) : std::make_shared<fakedata::Binder>()),
          m_hub(std::make_unique<fakedata::Faker>(locale)),
          m_typeProperties(m_binder->GetMembers(TypeDescriptor::Of<T>()))
    {
        m_createActions.Set(DefaultRuleSet, [](fakedata::Faker &) -> T {
            if constexpr (std::is_default_constructible_v<T>)
                return T();
            else
                throw SemblaException(QStringLiteral("No parameterless constructor defined for type '%1'.")
                                          .arg(TypeDescriptor::Of<T>().FullName()));
        });
    }
    Faker(const Faker &) = delete;
    Faker &operator=(const Faker &) = delete;

    /// A faker of the same locale and binder with copies of every rule, instantiator, finishing
    /// action and strict-mode setting, and the same seed and reference date.
    Faker Clone() const { return Faker(*this, CloneTag{}); }

    /// Seeds the hub: a new `Randomizer`(seed) for all its data sets.
    Faker &UseSeed(int seed)
    {
        m_localSeed = seed;
        m_hub->SetRandom(std::make_shared<Randomizer>(seed));
        return *this;
    }
    /// Relative dates of the hub count from refDate (the process clock when absent).
    Faker &UseDateTimeReference(std::optional<core::DateTime> refDate)
    {
        m_localDateTimeRef = refDate;
        m_hub->SetDateTimeReference(refDate);
        return *this;
    }

    // The rule-defining operations of `IRuleSet`, returning this faker.
    template <typename... A>
    Faker &CustomInstantiator(A &&...args)
    {
        IRuleSet<T>::CustomInstantiator(std::forward<A>(args)...);
        return *this;
    }
    template <typename... A>
    Faker &Rules(A &&...args)
    {
        IRuleSet<T>::Rules(std::forward<A>(args)...);
        return *this;
    }
    template <typename... A>
    Faker &RuleFor(A &&...args)
    {
        IRuleSet<T>::RuleFor(std::forward<A>(args)...);
        return *this;
    }
    template <typename... A>
    Faker &Ignore(A &&...args)
    {
        IRuleSet<T>::Ignore(std::forward<A>(args)...);
        return *this;
    }
    Faker &StrictMode(bool ensureRulesForAllProperties)
    {
        IRuleSet<T>::StrictMode(ensureRulesForAllProperties);
        return *this;
    }
    Faker &FinishWith(ObjectAction action)
    {
        IRuleSet<T>::FinishWith(std::move(action));
        return *this;
    }

    /// One rule for every member whose type is type, which must be TType.
    template <typename TType>
    Faker &RuleForType(std::type_index type, std::function<TType(fakedata::Faker &)> setterForType)
    {
        if (type != std::type_index(typeid(TType)))
            throw core::ArgumentError(QStringLiteral("type"), QStringLiteral("TType must be the same type as parameter named 'type'"));
        for (const MemberInfo &member : m_typeProperties) {
            if (member.MemberType == type)
                RuleFor(member.Name, setterForType);
        }
        return *this;
    }

    /// Defines the rules of the named set; rule sets do not nest.
    Faker &RuleSet(const QString &ruleSetName, const std::function<void(IRuleSet<T> &)> &action)
    {
        if (m_currentRuleSet != DefaultRuleSet)
            throw core::ArgumentError(QStringLiteral("ruleSetName"), QStringLiteral("Cannot create a rule set within a rule set."));
        m_currentRuleSet = ruleSetName;
        struct Restore
        {
            QString &current;
            ~Restore() { current = DefaultRuleSet; }
        } restore{m_currentRuleSet};
        action(*this);
        return *this;
    }

    /// One object from the rule sets named in ruleSets (comma-separated; "default" when null or
    /// blank). Throws ValidationException when a strict rule set misses rules.
    T Generate(const QString &ruleSets = QString())
    {
        const QStringList sets = detail::ParseDirtyRulesSets(ruleSets);
        const auto *create = detail::IsBlank(ruleSets) ? nullptr : m_createActions.Find(sets.front());
        if (!create)
            create = m_createActions.Find(DefaultRuleSet);
        m_hub->NewContext();
        T instance = (*create)(*m_hub);
        PopulateInternal(instance, sets);
        return instance;
    }
    /// count objects, in order.
    std::vector<T> Generate(int count, const QString &ruleSets = QString())
    {
        std::vector<T> made;
        for (int i = 0; i < count; ++i)
            made.push_back(Generate(ruleSets));
        return made;
    }
    /// count objects, each made as the sequence is walked.
    LazySequence<T> GenerateLazy(int count, const QString &ruleSets = QString())
    {
        return LazySequence<T>(count, [this, ruleSets](int) { return Generate(ruleSets); });
    }
    /// Objects without end, each made as the sequence is walked.
    LazySequence<T> GenerateForever(const QString &ruleSets = QString())
    {
        return LazySequence<T>([this, ruleSets](int) { return Generate(ruleSets); });
    }
    /// Between min and max objects (drawn from the hub), in order.
    std::vector<T> GenerateBetween(int min, int max, const QString &ruleSets = QString())
    {
        return Generate(m_hub->Random()->Number(min, max), ruleSets);
    }
    /// Fills an existing object with the rules of ruleSets.
    void Populate(T &instance, const QString &ruleSets = QString())
    {
        PopulateInternal(instance, detail::ParseDirtyRulesSets(ruleSets));
    }
    /// Whether the strict rule sets among ruleSets (every set with rules when null) have a rule
    /// for every member.
    bool Validate(const QString &ruleSets = QString()) { return ValidateInternal(setsToValidate(ruleSets)).IsValid; }
    /// As `Validate`, throwing ValidationException when not valid.
    void AssertConfigurationIsValid(const QString &ruleSets = QString())
    {
        const ValidationResult result = ValidateInternal(setsToValidate(ruleSets));
        if (!result.IsValid)
            throw ValidationException(ValidationException::MessageFor(result, TypeDescriptor::Of<T>().Name()));
    }
    /// `Generate()`.
    operator T() { return Generate(); }

    // IFakerTInternal.
    fakedata::Faker &FakerHub() override { return *m_hub; }
    const IBinder &Binder() const override { return *m_binder; }
    std::optional<int> LocalSeed() const override { return m_localSeed; }
    const TypeDescriptor &TypeOfT() const override { return TypeDescriptor::Of<T>(); }

    const QString &Locale() const { return m_locale; }
    /// Absent until the first object is made; then whether its rule sets were valid.
    std::optional<bool> IsValid() const { return m_isValid; }
    /// The members rules can fill, from the binder.
    const MemberTable &TypeProperties() const { return m_typeProperties; }

protected:
    void setInstantiator(std::function<T(fakedata::Faker &)> factoryMethod) override
    {
        m_createActions.Set(m_currentRuleSet, std::move(factoryMethod));
    }
    void addRules(ObjectAction setActions) override
    {
        PopulateAction<T> rule;
        rule.Action = [setActions = std::move(setActions)](fakedata::Faker &f, T &o) {
            setActions(f, o);
            return std::any();
        };
        rule.PropertyName = detail::NewRuleName();
        rule.RuleSet = m_currentRuleSet;
        rule.ProhibitInStrictMode = true;
        m_actions.Add(m_currentRuleSet, rule.PropertyName, rule);
    }
    void addRule(const QString &propertyOrFieldName, PopulateFunction function) override
    {
        PopulateAction<T> rule;
        rule.Action = std::move(function);
        rule.PropertyName = propertyOrFieldName;
        rule.RuleSet = m_currentRuleSet;
        m_actions.Add(m_currentRuleSet, propertyOrFieldName, std::move(rule));
    }
    void ensureMemberExists(const QString &propertyOrFieldName, bool forIgnore) const override
    {
        if (!m_typeProperties.Contains(propertyOrFieldName))
            throw core::ArgumentError(QStringLiteral("propertyOrFieldName"),
                                      detail::MissingMemberMessage(propertyOrFieldName, TypeDescriptor::Of<T>().FullName(),
                                                                   forIgnore));
    }
    void setStrictMode(bool ensureRulesForAllProperties) override
    {
        m_strictModes.Set(m_currentRuleSet, ensureRulesForAllProperties);
    }
    void setFinishWith(ObjectAction action) override
    {
        FinalizeAction<T> finish;
        finish.Action = std::move(action);
        finish.RuleSet = m_currentRuleSet;
        m_finalizeActions.Set(m_currentRuleSet, std::move(finish));
    }

private:
    struct CloneTag
    {
    };
    Faker(const Faker &other, CloneTag) : Faker(other.m_locale, other.m_binder)
    {
        m_actions = other.m_actions;
        m_finalizeActions = other.m_finalizeActions;
        m_createActions = other.m_createActions;
        m_strictModes = other.m_strictModes;
        if (other.m_localSeed)
            UseSeed(*other.m_localSeed);
        if (other.m_localDateTimeRef)
            UseDateTimeReference(other.m_localDateTimeRef);
    }

    QStringList setsToValidate(const QString &ruleSets) const
    {
        return ruleSets.isNull() ? m_actions.Keys() : detail::ParseDirtyRulesSets(ruleSets);
    }

    void PopulateInternal(T &instance, const QStringList &sets)
    {
        // Held across the whole object; re-entrant, so the rules' own draws proceed.
        const Randomizer::Hold hold;
        if (!m_isValid)
            m_isValid = ValidateInternal(sets).IsValid;
        if (!*m_isValid)
            throw ValidationException(ValidationException::MessageFor(ValidateInternal(sets), TypeDescriptor::Of<T>().Name()));
        if (m_hub->IndexFaker == -1)
            m_hub->NewContext();
        for (const QString &set : sets) {
            if (const auto *actions = m_actions.Find(set)) {
                for (const auto &entry : *actions)
                    PopulateProperty(instance, entry.second);
            }
        }
        for (const QString &set : sets) {
            if (const FinalizeAction<T> *finish = m_finalizeActions.Find(set))
                finish->Action(*m_hub, instance);
        }
    }

    void PopulateProperty(T &instance, const PopulateAction<T> &action)
    {
        if (!action.Action)
            return;
        const std::any value = action.Action(*m_hub, instance);
        std::function<void(void *, const std::any &)> setter;
        {
            std::lock_guard setterLock(m_setterCreateLock);
            if (const auto *cached = m_setterCache.Find(action.PropertyName)) {
                setter = *cached;
            } else {
                const MemberInfo *member = m_typeProperties.Find(action.PropertyName);
                if (!member)
                    return; // a `Rules` action, named by a GUID
                if (!member->Assign)
                    throw core::ArgumentError(QStringLiteral("property"), QStringLiteral("The specified property '")
                                                                               + member->Name
                                                                               + QStringLiteral("' does not have a setter method."));
                setter = member->Assign;
                m_setterCache.Set(action.PropertyName, setter);
            }
        }
        setter(&instance, value);
    }

    ValidationResult ValidateInternal(const QStringList &sets) const
    {
        ValidationResult result;
        TextKeyedMap<bool> members(true);
        for (const MemberInfo &member : m_typeProperties)
            members.Set(member.Name, true);
        for (const QString &set : sets) {
            const bool *strict = m_strictModes.Find(set);
            if (!(strict ? *strict : fakedata::Faker::DefaultStrictMode.load()))
                continue;
            const TextKeyedMap<PopulateAction<T>> *actions = m_actions.Find(set);
            TextKeyedMap<bool> ruled(true);
            if (actions) {
                for (const auto &entry : *actions)
                    ruled.Set(entry.first, true);
            }
            // Names with a rule but no member, then members without a rule.
            QStringList names;
            for (const auto &entry : ruled) {
                if (!members.Contains(entry.first))
                    names << entry.first;
            }
            for (const MemberInfo &member : m_typeProperties) {
                if (!ruled.Contains(member.Name))
                    names << member.Name;
            }
            for (const QString &name : names) {
                const PopulateAction<T> *action = actions ? actions->Find(name) : nullptr;
                if (action) {
                    if (!action->ProhibitInStrictMode)
                        continue;
                    result.ExtraMessages << detail::StrictModeRulesMessage(TypeDescriptor::Of<T>().Name());
                } else {
                    result.MissingRules << name;
                }
                result.IsValid = false;
            }
        }
        return result;
    }

    QString m_locale;
    std::shared_ptr<IBinder> m_binder;
    std::unique_ptr<fakedata::Faker> m_hub;
    MultiDictionary<PopulateAction<T>> m_actions{true};
    TextKeyedMap<FinalizeAction<T>> m_finalizeActions{true};
    TextKeyedMap<std::function<T(fakedata::Faker &)>> m_createActions{true};
    MemberTable m_typeProperties;
    TextKeyedMap<std::function<void(void *, const std::any &)>> m_setterCache{true};
    TextKeyedMap<bool> m_strictModes{false};
    QString m_currentRuleSet = DefaultRuleSet;
    std::mutex m_setterCreateLock;
    std::optional<bool> m_isValid;
    std::optional<int> m_localSeed;
    std::optional<core::DateTime> m_localDateTimeRef;
};

/// value, or nothing when a draw of the hub falls at or below nullWeight (0..1).
template <typename V>
std::optional<V> OrNull(const V &value, fakedata::Faker &f, float nullWeight)
{
    detail::CheckWeight(nullWeight, false);
    if (nullWeight < f.Random()->Float(0.0f, 1.0f))
        return value;
    return std::nullopt;
}

/// value, or defaultValue when a draw of the hub falls at or below defaultWeight (0..1).
template <typename V>
V OrDefault(const V &value, fakedata::Faker &f, float defaultWeight, V defaultValue = V{})
{
    detail::CheckWeight(defaultWeight, true);
    if (defaultWeight < f.Random()->Float(0.0f, 1.0f))
        return value;
    return defaultValue;
}

} // namespace vintrell::fakedata::rules
