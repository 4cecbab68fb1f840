// The rule-based faker: rules, rule sets, strict mode, seeding and generation.

#include "fakedata/rules/fakert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace fd = vintrell::fakedata;
namespace rules = vintrell::fakedata::rules;
using fd::BindingFlags;
using fd::IBinder;
using fd::InvalidCastError;
using fd::MemberExpression;
using fd::MemberInfo;
using fd::MemberTable;
using fd::PropertyName;
using fd::Randomizer;
using fd::SemblaException;
using fd::TypeBuilder;
using fd::TypeDescriptor;
using fd::ValidationException;
using rules::Faker;
using vintrell::core::DateTime;
/// The hub that rules draw from.
using Hub = vintrell::fakedata::Faker;

namespace shop {

// Target of most tests. It can be default constructed, so no instantiator is needed, and its
// defaulted equality lets whole generated vectors be compared.
struct Order
{
    int OrderId = 0;
    QString Item;
    int Quantity = 0;
    // The rules below return a plain int for this member, so they rely on the value being wrapped
    // into the optional.
    std::optional<int> LotNumber;

    bool operator==(const Order &) const = default;

    // Each string is the name that rules look up, case included, and the pointer beside it is the
    // member that gets written, so the pairs must stay matched. The strict-mode message expected
    // below lists missing members in this same order.
    static void DescribeMembers(TypeBuilder<Order> &type)
    {
        type.Field(QStringLiteral("OrderId"), &Order::OrderId);
        type.Field(QStringLiteral("Item"), &Order::Item);
        type.Field(QStringLiteral("Quantity"), &Order::Quantity);
        type.Field(QStringLiteral("LotNumber"), &Order::LotNumber);
    }
};

/// Made only through its constructor; a property with a setter and one without.
class Ticket
{
public:
    // Declaring this constructor removes the implicit default one, so a Faker<Ticket> needs a
    // CustomInstantiator before it can generate.
    explicit Ticket(QString code) : m_code(std::move(code)) {}
    QString Code() const { return m_code; }
    qint64 Price() const { return m_price; }
    void SetPrice(qint64 price) { m_price = price; }
    DateTime Issued;

    static void DescribeMembers(TypeBuilder<Ticket> &type)
    {
        type.ReadOnlyProperty(QStringLiteral("Code"), &Ticket::Code);
        // The price is 64 bits wide, so a rule by name that returns an int has to be converted
        // before SetPrice can take it.
        type.Property(QStringLiteral("Price"), &Ticket::Price, &Ticket::SetPrice);
        type.Field(QStringLiteral("Issued"), &Ticket::Issued);
    }

private:
    QString m_code;
    qint64 m_price = 0;
};

/// A base whose property is set only by the base itself, and a type that inherits it.
class Account
{
public:
    QString Owner() const { return m_owner; }
    static void DescribeMembers(TypeBuilder<Account> &type)
    {
        // The pointer to the private setter can be formed here because this function is a member
        // of Account. The last two arguments record a public getter and a private setter.
        type.Property(QStringLiteral("Owner"), &Account::Owner, &Account::setOwner, fd::Access::Public, fd::Access::Private);
    }

private:
    void setOwner(const QString &owner) { m_owner = owner; }
    QString m_owner;
};

struct SavingsAccount : Account
{
    double Rate = 0.0;
    static void DescribeMembers(TypeBuilder<SavingsAccount> &type)
    {
        // Brings in the members that Account registers. Without it Owner would be missing from
        // this type's table, and neither rules nor strict mode would see it.
        type.Base<Account>();
        type.Field(QStringLiteral("Rate"), &SavingsAccount::Rate);
    }
};

} // namespace shop

namespace {

using shop::Order;

/// The default strict mode is process-wide: each test that changes it puts it back.
struct DefaultStrictModeScope
{
    // Reads the old value in the initializer list, before the body overwrites it.
    explicit DefaultStrictModeScope(bool value) : m_saved(Hub::DefaultStrictMode.load())
    {
        Hub::DefaultStrictMode = value;
    }
    // Runs on each way out of the test, a failed fatal assertion or an exception included, so the
    // changed default does not leak into later tests.
    ~DefaultStrictModeScope() { Hub::DefaultStrictMode = m_saved; }
    bool m_saved;
};

// Gives each of the four members one rule. LotNumber reads Quantity from the object, so its rule
// has to come after Quantity's: with Quantity 3 and a draw of 42 it becomes 342. The seed test
// repeats these draws by hand, so a changed order or range has to be changed there as well.
void orderRules(Faker<Order> &faker)
{
    faker.RuleFor(&Order::OrderId, [](Hub &f) { return f.Random()->Number(1, 1000); })
        .RuleFor(&Order::Item, [](Hub &f) { return f.Commerce()->Product(); })
        .RuleFor(&Order::Quantity, [](Hub &f) { return f.Random()->Number(1, 10); })
        .RuleFor(&Order::LotNumber, [](Hub &f, Order &o) { return o.Quantity * 100 + f.Random()->Number(0, 99); });
}

// Turns the outcome of a call into a string, so that tables of cases can compare plain text. Only
// ArgumentError is caught; another exception type passes through and fails the test.
template <typename F>
QString argumentFailure(F &&call)
{
    try {
        call();
    } catch (const vintrell::core::ArgumentError &e) {
        return e.message();
    }
    return QStringLiteral("(accepted)");
}

// Same idea for ValidationException. The "(valid)" result doubles as the expected message of the
// cases that should pass.
template <typename T, typename F>
QString validationFailure(F &&call)
{
    try {
        call();
    } catch (const ValidationException &e) {
        return e.message();
    }
    return QStringLiteral("(valid)");
}

TEST(RuleBasedFaker, SameSeedSameObjectsAndTheDrawsInRuleOrder)
{
    for (const int seed : {0, 1, 42, 2024}) {
        Faker<Order> faker;
        orderRules(faker);
        faker.UseSeed(seed);
        const std::vector<Order> orders = faker.Generate(5);

        // The same draws by hand, in the order the rules were given; nothing else draws.
        auto random = std::make_shared<Randomizer>(seed);
        // The dataset shares one generator with the number draws, as it does inside the faker. Two
        // generators of the same seed would fall out of step, because draws of both kinds
        // alternate.
        fd::datasets::Commerce commerce;
        commerce.SetRandom(random);
        for (const Order &order : orders) {
            // Each expectation also advances the generator, so these four must stay in rule order.
            // For LotNumber only the part from 0 to 99 is drawn; Quantity is taken from the
            // finished object.
            EXPECT_EQ(order.OrderId, random->Number(1, 1000));
            EXPECT_EQ(order.Item, commerce.Product());
            EXPECT_EQ(order.Quantity, random->Number(1, 10));
            EXPECT_EQ(order.LotNumber, order.Quantity * 100 + random->Number(0, 99));
        }

        // A new faker is needed for the repeat, since the first one's generator has already moved
        // on by five orders.
        Faker<Order> again;
        orderRules(again);
        again.UseSeed(seed);
        EXPECT_EQ(again.Generate(5), orders);
        Faker<Order> other;
        orderRules(other);
        other.UseSeed(seed + 1);
        EXPECT_NE(other.Generate(5), orders);
    }
}

TEST(RuleBasedFaker, RuleFormsAndReplacement)
{
    // The rules below mix the accepted forms: a fixed value, a callable without arguments, one
    // that takes the hub, and one that takes the hub and the object, attached by member pointer or
    // by name.
    Faker<Order> faker;
    int calls = 0;
    faker.RuleFor(&Order::OrderId, 7)
        .RuleFor(&Order::Item, [] { return QStringLiteral("plain"); })
        .RuleFor(QStringLiteral("Quantity"), [&calls](Hub &) { return ++calls; })
        .RuleFor(&Order::OrderId, [](Hub &, Order &o) { return o.Quantity; }) // replaces 7, keeps its place
        .RuleFor(QStringLiteral("LotNumber"), [](Hub &, Order &o) { return o.OrderId + 1; });
    const Order first = faker.Generate();
    // OrderId ran in the first place, before Quantity: it saw the constructed 0.
    EXPECT_EQ(first.OrderId, 0);
    EXPECT_EQ(first.Item, QStringLiteral("plain"));
    EXPECT_EQ(first.Quantity, 1);
    // This rule ran last and saw the OrderId of 0, so it gives 0 + 1.
    EXPECT_EQ(first.LotNumber, 1);
    Order converted = faker; // the implicit conversion generates
    // The counter is captured by reference and keeps its value between objects, so the second
    // object gets 2.
    EXPECT_EQ(converted.Quantity, 2);
    EXPECT_EQ(faker.TypeProperties().size(), 4);
}

TEST(RuleBasedFaker, ValuesOfRulesByNameAreConverted)
{
    Faker<shop::Ticket> faker;
    // The instantiator receives the hub, so constructor arguments can be drawn like other values;
    // here that is a code of four characters.
    faker.CustomInstantiator([](Hub &f) { return shop::Ticket(f.Random()->AlphaNumeric(4)); })
        .RuleFor(QStringLiteral("Price"), [](Hub &) { return 25; }); // an int for a 64-bit price
    const shop::Ticket ticket = faker.Generate();
    EXPECT_EQ(ticket.Price(), 25);
    EXPECT_EQ(ticket.Code().size(), 4);

    Faker<shop::Ticket> wrong;
    wrong.CustomInstantiator([](Hub &) { return shop::Ticket(QStringLiteral("x")); })
        .RuleFor(QStringLiteral("Price"), [](Hub &) { return QStringLiteral("25"); });
    // The mismatch shows up at Generate and not at RuleFor, which stands outside this check. Text
    // is not parsed into a number, even when it holds digits.
    EXPECT_THROW(wrong.Generate(), InvalidCastError);

    // Without an instantiator a type that has no parameterless constructor cannot be made.
    Faker<shop::Ticket> noInstantiator;
    EXPECT_THROW(noInstantiator.Generate(), SemblaException);
}

TEST(RuleBasedFaker, FailureMessages)
{
    const QString missingRule =
        QStringLiteral("The property or field Nope was not found on shop::Order. Can't create a rule for shop::Order.Nope "
                       "when Nope cannot be found. Try creating a custom IBinder for Faker<T> with the appropriate "
                       "System.Reflection.BindingFlags that allows deeper reflection into shop::Order.");
    // Works on a copy because QString::replace changes the string in place, and the first two
    // cases still need the original wording.
    QString missingIgnore = missingRule;
    missingIgnore.replace(QStringLiteral("Can't create a rule for "), QStringLiteral("Can't ignore member "));

    struct Case
    {
        const char *what;
        std::function<void(Faker<Order> &)> call;
        QString message;
    };
    const std::vector<Case> cases{
        {"rule for a missing member",
         [](Faker<Order> &f) { f.RuleFor(QStringLiteral("Nope"), [](Hub &) { return 1; }); }, missingRule},
        {"member names compare with case",
         [](Faker<Order> &f) { f.RuleFor(QStringLiteral("orderId"), [](Hub &) { return 1; }); },
         QString(missingRule).replace(QStringLiteral("Nope"), QStringLiteral("orderId"))},
        {"ignore of a missing member", [](Faker<Order> &f) { f.Ignore(QStringLiteral("Nope")); }, missingIgnore},
        {"nested rule sets",
         [](Faker<Order> &f) { f.RuleSet(QStringLiteral("a"), [&f](rules::IRuleSet<Order> &) { f.RuleSet(QStringLiteral("b"), [](auto &) {}); }); },
         QStringLiteral("Cannot create a rule set within a rule set.")},
        {"rule for type with another type",
         [](Faker<Order> &f) { f.RuleForType<int>(typeid(QString), [](Hub &) { return 1; }); },
         QStringLiteral("TType must be the same type as parameter named 'type'")},
        {"nested expression",
         [](Faker<Order> &f) { f.RuleFor(MemberExpression::Of(&Order::Item, &Order::Quantity), 1); },
         QStringLiteral("Your expression 'x => x.Item.Quantity' cant be used. Nested accessors like 'o => o.NestedObject.Foo' "
                        "at a parent level are not allowed. You should create a dedicated faker for NestedObject like new "
                        "Faker<NestedObject>().RuleFor(o => o.Foo, ...) with its own rules that define how 'Foo' is "
                        "generated. ")
             + PropertyName::IssueTrackerSentence()},
        {"OrNull weight above 1",
         [](Faker<Order> &f) { rules::OrNull(1, f.FakerHub(), 1.5f); },
         QStringLiteral(".OrNull() nullWeight of '1.5' must be between 1.0f and 0.0f.")},
        {"OrDefault weight below 0",
         [](Faker<Order> &f) { rules::OrDefault(1, f.FakerHub(), -0.25f, 5); },
         QStringLiteral(".OrDefault() defaultWeight of '-0.25' must be between 1.0f and 0.0f. ")},
    };
    for (const Case &c : cases) {
        // A new faker for each row keeps the state left by one failed definition away from the
        // next row.
        Faker<Order> faker;
        EXPECT_EQ(argumentFailure([&] { c.call(faker); }), c.message) << c.what;
    }
    // A failed nested definition leaves the faker outside any rule set.
    Faker<Order> faker;
    EXPECT_NE(argumentFailure([&] { faker.RuleSet(QStringLiteral("a"), [&](auto &) { faker.RuleSet(QStringLiteral("b"), [](auto &) {}); }); }),
              QStringLiteral("(accepted)"));
    // Accepted only if the mark for "inside a rule set" was cleared while the exception passed
    // through. Otherwise this set would itself count as nested.
    EXPECT_EQ(argumentFailure([&] { faker.RuleSet(QStringLiteral("c"), [](auto &) {}); }), QStringLiteral("(accepted)"));
}

TEST(RuleBasedFaker, PropertyWithoutSetterFromACustomBinder)
{
    // A binder that also offers read-only properties.
    class EveryMember : public IBinder
    {
    public:
        // Adds whatever MembersOf returns for public instance members, without asking whether a
        // member can be written.
        MemberTable GetMembers(const TypeDescriptor &type) const override
        {
            MemberTable table;
            // The loop variable is a copy, so moving it into the table leaves the source
            // untouched.
            for (MemberInfo member : fd::MembersOf(type, BindingFlags::Public | BindingFlags::Instance))
                table.Add(std::move(member));
            return table;
        }
    };
    Faker<shop::Ticket> faker(QStringLiteral("en"), std::make_shared<EveryMember>());
    faker.CustomInstantiator([](Hub &) { return shop::Ticket(QStringLiteral("x")); })
        .RuleFor(QStringLiteral("Code"), [](Hub &) { return QStringLiteral("y"); });
    // The rule was accepted, because this table does hold Code. The error comes from Generate,
    // when the value has to be written.
    EXPECT_EQ(argumentFailure([&] { faker.Generate(); }),
              QStringLiteral("The specified property 'Code' does not have a setter method."));

    // The default binder leaves the read-only property out.
    Faker<shop::Ticket> plain;
    EXPECT_FALSE(plain.TypeProperties().Contains(QStringLiteral("Code")));
    EXPECT_NE(argumentFailure([&] { plain.RuleFor(QStringLiteral("Code"), [](Hub &) { return 1; }); }),
              QStringLiteral("(accepted)"));
}

TEST(RuleBasedFaker, FillsMembersInheritedFromABase)
{
    Faker<shop::SavingsAccount> faker;
    // The first rule names the public getter, and the value then goes through the private setter
    // registered with it. Strict mode would make Generate throw if the inherited Owner or the
    // type's own Rate had no rule.
    faker.StrictMode(true)
        .RuleFor(&shop::Account::Owner, [](Hub &f) { return f.Name()->FirstName(); })
        .RuleFor(&shop::SavingsAccount::Rate, 0.5);
    faker.UseSeed(6);
    const shop::SavingsAccount account = faker.Generate();
    EXPECT_FALSE(account.Owner().isEmpty());
    EXPECT_EQ(account.Rate, 0.5);
    // Owner still counts as declared by Account, not by the derived type. The comparison is by
    // address, so it relies on Of returning the same descriptor object for a type each time.
    EXPECT_EQ(faker.TypeProperties().Find(QStringLiteral("Owner"))->DeclaringType, &TypeDescriptor::Of<shop::Account>());
}

TEST(RuleBasedFaker, StrictModeMessages)
{
    // The names of the missing members follow the last newline, one on each line.
    const QString headline = QStringLiteral("Validation was called to ensure all properties / fields have rules.\n"
                                            "There are missing rules for Faker<T> 'Order'.\n"
                                            "=========== Missing Rules ===========\n");
    const QString rulesMessage = QStringLiteral(
        "When StrictMode is set to True the Faker<Order>.Rules(...) method cannot verify that all properties have rules. "
        "You need to use Faker<Order>.RuleFor( x => x.Prop, ...) for each property to ensure each property has an "
        "associated rule when StrictMode is true; otherwise, set StrictMode to False in order to use "
        "Faker<Order>.Rules() method.");

    struct Case
    {
        const char *what;
        std::function<void(Faker<Order> &)> define;
        QString message; // "(valid)" when valid
    };
    const std::vector<Case> cases{
        {"two members without rules",
         [](Faker<Order> &f) { f.StrictMode(true).RuleFor(&Order::OrderId, 1).RuleFor(&Order::Item, QStringLiteral("a")); },
         headline + QStringLiteral("Quantity\nLotNumber")},
        {"every member ruled or ignored",
         [](Faker<Order> &f) {
             // Two members are ruled and two ignored, one by pointer and one by name, so all four
             // are accounted for.
             f.StrictMode(true).RuleFor(&Order::OrderId, 1).RuleFor(&Order::Item, QStringLiteral("a")).Ignore(&Order::Quantity).Ignore(QStringLiteral("LotNumber"));
         },
         QStringLiteral("(valid)")},
        {"Rules cannot be checked",
         [](Faker<Order> &f) {
             f.StrictMode(true).RuleFor(&Order::OrderId, 1).RuleFor(&Order::Item, QStringLiteral("a")).RuleFor(&Order::Quantity, 1).RuleFor(&Order::LotNumber, 1);
             // All four members have rules, so none is listed as missing and Rules alone causes
             // the failure. The expected text is the rules message, a blank line, and the headline
             // without its final newline, as no names follow it.
             f.Rules([](Hub &, Order &o) { o.Quantity = 3; });
         },
         rulesMessage + QStringLiteral("\n\n") + headline.trimmed()},
        {"strict mode off", [](Faker<Order> &f) { f.StrictMode(false).RuleFor(&Order::OrderId, 1); }, QStringLiteral("(valid)")},
    };
    for (const Case &c : cases) {
        Faker<Order> faker;
        c.define(faker);
        // Four ways of asking must agree: Generate and AssertConfigurationIsValid throw the same
        // message, Validate returns a bool, and IsValid holds the result as an optional.
        EXPECT_EQ(validationFailure<Order>([&] { faker.Generate(); }), c.message) << c.what;
        EXPECT_EQ(validationFailure<Order>([&] { faker.AssertConfigurationIsValid(); }), c.message) << c.what;
        EXPECT_EQ(faker.Validate(), c.message == QStringLiteral("(valid)")) << c.what;
        EXPECT_EQ(faker.IsValid(), std::optional<bool>(c.message == QStringLiteral("(valid)"))) << c.what;
    }
}

TEST(RuleBasedFaker, InvalidOnceMeansInvalidForGood)
{
    Faker<Order> faker;
    // Strict mode applies to the default set here, which covers one member of four, so the first
    // Generate fails.
    faker.StrictMode(true).RuleFor(&Order::OrderId, 1);
    faker.RuleSet(QStringLiteral("loose"), [](rules::IRuleSet<Order> &set) { set.RuleFor(&Order::Item, QStringLiteral("x")); });
    EXPECT_THROW(faker.Generate(), ValidationException);
    // The loose set alone would pass, but the first result is kept.
    EXPECT_TRUE(faker.Validate(QStringLiteral("loose")));
    // Validate looks at the named set afresh, while Generate and Populate go by the result kept
    // from the first failure.
    EXPECT_THROW(faker.Generate(QStringLiteral("loose")), ValidationException);
    Order order;
    EXPECT_THROW(faker.Populate(order, QStringLiteral("loose")), ValidationException);
}

TEST(RuleBasedFaker, DefaultStrictModeAppliesToSetsWithoutTheirOwn)
{
    // Declared before the faker and so destroyed after it: the old default returns only once the
    // faker is gone.
    DefaultStrictModeScope scope(true);
    Faker<Order> faker;
    faker.RuleFor(&Order::OrderId, 1);
    EXPECT_FALSE(faker.Validate());
    // A setting made on the faker itself outranks the process-wide default, so the three members
    // without rules no longer matter.
    faker.StrictMode(false);
    EXPECT_TRUE(faker.Validate());
}

TEST(RuleBasedFaker, RuleSetsAndTheirNames)
{
    Faker<Order> faker;
    std::vector<std::string> log;
    faker.RuleFor(&Order::Item, QStringLiteral("default"))
        .RuleFor(&Order::Quantity, 1)
        .FinishWith([&log](Hub &, Order &o) { log.push_back("finish default " + o.Item.toStdString()); });
    // This strict set has neither a rule nor an Ignore for Quantity and would fail a check. The
    // Generate calls below succeed because they ask for it in another case.
    faker.RuleSet(QStringLiteral("Good"), [&log](rules::IRuleSet<Order> &set) {
        set.CustomInstantiator([](Hub &) {
               Order made;
               // Marks the objects made by this instantiator. No set of this faker has a rule for
               // OrderId, so the 99 survives until the checks.
               made.OrderId = 99;
               return made;
           })
            .RuleFor(&Order::Item, QStringLiteral("good"))
            .StrictMode(true)
            .Ignore(&Order::OrderId)
            .Ignore(&Order::LotNumber)
            .FinishWith([&log](Hub &, Order &o) { log.push_back("finish good " + o.Item.toStdString()); });
    });
    faker.RuleSet(QStringLiteral("bad"), [](rules::IRuleSet<Order> &set) { set.RuleFor(&Order::Quantity, 5); });

    // Blanks and stray commas around the names; rule-set names ignore case; the instantiator is
    // the first set's.
    const Order order = faker.Generate(QStringLiteral(" ,, default , good,, BAD ,"));
    // The cleaned list is default, good, BAD. The default set comes first and has no instantiator
    // of its own, so OrderId keeps its initial 0 and not 99.
    EXPECT_EQ(order.OrderId, 0);
    // Where sets rule the same member, the later set wins: good replaces the default Item, and bad
    // replaces the Quantity of 1 with 5.
    EXPECT_EQ(order.Item, QStringLiteral("good"));
    EXPECT_EQ(order.Quantity, 5);
    // The finishers of both sets run, in the order the sets were named, and only after the rules
    // of all sets: the default one already sees the Item "good".
    EXPECT_EQ(log, (std::vector<std::string>{"finish default good", "finish good good"}));

    // The same two sets the other way round: good now supplies the instantiator, while default
    // comes last and wins on Item.
    const Order good = faker.Generate(QStringLiteral("good,default"));
    EXPECT_EQ(good.OrderId, 99);
    EXPECT_EQ(good.Item, QStringLiteral("default"));
    EXPECT_EQ(faker.Generate(QStringLiteral("unknown")).Item, QString()); // the default instantiator, no rules

    // The strict-mode setting was made for "Good": asked as "good" it is not found, so the set
    // is not checked, while its rules are found.
    EXPECT_TRUE(faker.Validate(QStringLiteral("good")));
    // With only Item ruled, three members of four are uncovered, so this set fails as soon as it
    // is checked under the name that StrictMode was called for.
    Faker<Order> strict;
    strict.RuleSet(QStringLiteral("Good"), [](rules::IRuleSet<Order> &set) { set.StrictMode(true).RuleFor(&Order::Item, QStringLiteral("x")); });
    EXPECT_TRUE(strict.Validate(QStringLiteral("good")));
    EXPECT_FALSE(strict.Validate(QStringLiteral("Good")));
    EXPECT_FALSE(strict.Validate()); // every set with rules
}

TEST(RuleBasedFaker, ParseDirtyRuleSets)
{
    struct Case
    {
        QString text;
        QStringList sets;
    };
    // Names are split at commas and trimmed, and blank pieces are dropped, so " , a, ,b , " gives
    // a and b; if nothing is left the result is "default". Order and duplicates are kept, as in
    // "b,a,b", because the order of the sets decides which rule wins.
    const std::vector<Case> cases{
        {QString(), {"default"}},
        {QStringLiteral(""), {"default"}},
        {QStringLiteral("  "), {"default"}},
        {QStringLiteral(",,"), {"default"}},
        {QStringLiteral("a"), {"a"}},
        {QStringLiteral(" a , b "), {"a", "b"}},
        {QStringLiteral(",a,,b,"), {"a", "b"}},
        {QStringLiteral(" , a, ,b , "), {"a", "b"}},
        {QStringLiteral("b,a,b"), {"b", "a", "b"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rules::detail::ParseDirtyRulesSets(c.text), c.sets) << c.text.toStdString();
}

TEST(RuleBasedFaker, CloneGivesTheSameObjectsAndOwnsItsRules)
{
    Faker<Order> faker;
    orderRules(faker);
    faker.UseSeed(31).UseDateTimeReference(DateTime(2020, 1, 1));
    // Cloned before the original has drawn anything, so both start at the same point of the stream
    // for seed 31.
    Faker<Order> clone = faker.Clone();
    EXPECT_EQ(clone.LocalSeed(), std::optional<int>(31));
    EXPECT_EQ(clone.FakerHub().DateTimeReference(), std::optional<DateTime>(DateTime(2020, 1, 1)));
    // C++ does not fix which argument is evaluated first. The results match only if each faker
    // draws from its own generator; with a shared one the second call would continue where the
    // first stopped.
    EXPECT_EQ(clone.Generate(4), faker.Generate(4));

    clone.RuleFor(&Order::Item, QStringLiteral("changed"));
    // If the clone shared its rules with the original, this Item would be "changed" as well.
    EXPECT_NE(faker.Generate().Item, QStringLiteral("changed"));
    EXPECT_EQ(clone.Generate().Item, QStringLiteral("changed"));
}

TEST(RuleBasedFaker, CountersAndContexts)
{
    Faker<Order> faker;
    std::vector<int> perFaker;
    std::vector<int> global;
    std::vector<QString> persons;
    // The block runs once for each object, so each push records one object.
    faker.Rules([&](Hub &f, Order &) {
        perFaker.push_back(f.IndexFaker);
        global.push_back(f.IndexGlobal());
        persons.push_back(f.Person().FullName);
        EXPECT_EQ(f.Person().FullName, persons.back()); // one person per object
    });
    faker.UseSeed(3);
    faker.Generate(3);
    EXPECT_EQ(perFaker, (std::vector<int>{0, 1, 2}));
    // Only the steps are checked, not the starting value, so the test does not depend on what was
    // generated earlier in the same process.
    EXPECT_EQ(global[1], global[0] + 1);
    EXPECT_EQ(global[2], global[1] + 1);

    // Populate of an existing object starts a context only when there is none.
    Faker<Order> fresh;
    fresh.Rules([&](Hub &f, Order &o) { o.OrderId = f.IndexFaker; });
    Order order;
    fresh.Populate(order);
    EXPECT_EQ(order.OrderId, 0);
    fresh.Populate(order);
    EXPECT_EQ(order.OrderId, 0);
    // Generate opens a new context, so the index moves on from the 0 that both Populate calls
    // shared.
    EXPECT_EQ(fresh.Generate().OrderId, 1);
}

TEST(RuleBasedFaker, LazyAndEndlessSequences)
{
    Faker<Order> faker;
    int made = 0;
    faker.RuleFor(&Order::OrderId, [&made] { return ++made; });
    auto lazy = faker.GenerateLazy(3);
    // Building the sequence runs no rule; objects are made only as a loop pulls them.
    EXPECT_EQ(made, 0);
    std::vector<int> ids;
    for (const Order &order : lazy)
        ids.push_back(order.OrderId);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    ids.clear();
    for (const Order &order : lazy) // a second walk makes new objects
        ids.push_back(order.OrderId);
    EXPECT_EQ(ids, (std::vector<int>{4, 5, 6}));

    ids.clear();
    // Only the break ends this loop. The first id being 7 also shows that the two walks above made
    // exactly six objects and none in advance.
    for (const Order &order : faker.GenerateForever()) {
        ids.push_back(order.OrderId);
        if (ids.size() == 4)
            break;
    }
    EXPECT_EQ(ids, (std::vector<int>{7, 8, 9, 10}));

    faker.UseSeed(5);
    for (int i = 0; i < 20; ++i) {
        // Both bounds are allowed, so a size of 2, 3 or 4 passes.
        const auto between = faker.GenerateBetween(2, 4);
        EXPECT_GE(between.size(), 2u);
        EXPECT_LE(between.size(), 4u);
    }
}

TEST(RuleBasedFaker, DateTimeReferenceAndRuleForType)
{
    Faker<shop::Ticket> faker;
    // Fixing the reference date makes Past() count back from it and not from the clock, so the
    // bounds below hold on whatever day the test runs.
    faker.UseSeed(8).UseDateTimeReference(DateTime(2020, 6, 15));
    // The rules by type reach members without naming them: Issued is the DateTime of this type and
    // Price its qint64.
    faker.CustomInstantiator([](Hub &) { return shop::Ticket(QStringLiteral("t")); })
        .RuleForType<DateTime>(typeid(DateTime), [](Hub &f) { return f.Date()->Past(); })
        .RuleForType<qint64>(typeid(qint64), [](Hub &f) { return qint64(f.Random()->Number(1, 9)); });
    for (const shop::Ticket &ticket : faker.Generate(10)) {
        EXPECT_LE(ticket.Issued, DateTime(2020, 6, 15));
        // Past() goes back at most one year here, so the earliest accepted date is the reference
        // minus one year.
        EXPECT_GE(ticket.Issued, DateTime(2019, 6, 15));
        // A new ticket has the price 0, so a value of at least 1 shows that the rule for the type
        // ran.
        EXPECT_GE(ticket.Price(), 1);
    }
}

TEST(RuleBasedFaker, OrNullAndOrDefaultFollowTheWeight)
{
    Hub hub;
    hub.SetRandom(std::make_shared<Randomizer>(12));
    int nulls = 0;
    for (int i = 0; i < 400; ++i) {
        const auto v = rules::OrNull(5, hub, 0.25f);
        if (!v)
            ++nulls;
        else
            EXPECT_EQ(*v, 5);
    }
    // At a weight of 0.25, 400 tries give 100 nulls on average with a standard deviation of about
    // 8.7, so the limits lie more than four deviations away. The fixed seed makes the count the
    // same on each run.
    EXPECT_GT(nulls, 60);
    EXPECT_LT(nulls, 140);
    for (int i = 0; i < 50; ++i) {
        // At the weights 0 and 1 the outcome must not depend on the draw, which is why these
        // checks are repeated over many draws.
        EXPECT_EQ(rules::OrNull(5, hub, 0.0f), std::optional<int>(5));
        EXPECT_EQ(rules::OrNull(5, hub, 1.0f), std::nullopt);
        EXPECT_EQ(rules::OrDefault(QStringLiteral("v"), hub, 1.0f, QStringLiteral("d")), QStringLiteral("d"));
    }
    // The draw is the hub's: the same seed gives the same pattern.
    const auto pattern = [](int seed) {
        // A new hub and generator for each call, so two calls with the same seed start from the
        // same point. The result has 32 characters, '1' for a kept value and '0' for a null.
        Hub h;
        h.SetRandom(std::make_shared<Randomizer>(seed));
        QString bits;
        for (int i = 0; i < 32; ++i)
            bits += rules::OrNull(1, h, 0.5f) ? u'1' : u'0';
        return bits;
    };
    EXPECT_EQ(pattern(4), pattern(4));
}

TEST(RuleBasedFaker, TwoThreadsGenerateWhatEachWouldAlone)
{
    // Builds its own faker on each call, so the two threads share no faker and can affect each
    // other only through state inside the library.
    const auto run = [](int seed) {
        Faker<Order> faker;
        orderRules(faker);
        faker.UseSeed(seed);
        return faker.Generate(150);
    };
    // The reference results are made one after the other, before a second thread exists.
    const auto alone1 = run(1);
    const auto alone2 = run(2);
    // The async policy forces a real thread. With the default policy the call could be deferred
    // until get(), and the two runs would never overlap.
    auto first = std::async(std::launch::async, run, 1);
    auto second = std::async(std::launch::async, run, 2);
    EXPECT_EQ(first.get(), alone1);
    EXPECT_EQ(second.get(), alone2);
}

TEST(RuleBasedFaker, TheLibraryLockIsHeldWhileRulesRun)
{
    Faker<Order> faker;
    std::vector<bool> otherThreadGotTheLock;
    faker.Rules([&](Hub &, Order &) {
        // A thread that only tries the lock (it never waits for it, so this cannot deadlock).
        otherThreadGotTheLock.push_back(std::async(std::launch::async, [] {
                                            if (!Randomizer::Locker().try_lock())
                                                return false;
                                            // Released by the thread that took it, so a successful
                                            // attempt does not leave the library locked.
                                            Randomizer::Locker().unlock();
                                            return true;
                                        }).get());
    });
    faker.Generate(2);
    // One refused attempt for each of the two objects.
    EXPECT_EQ(otherThreadGotTheLock, (std::vector<bool>{false, false}));
    // Once Generate has returned the lock must be free again, which is also asked from another
    // thread.
    EXPECT_TRUE(std::async(std::launch::async, [] {
                    const bool got = Randomizer::Locker().try_lock();
                    if (got)
                        Randomizer::Locker().unlock();
                    return got;
                }).get());
}

} // namespace
