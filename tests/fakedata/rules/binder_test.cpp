// Member tables and the binder: which members a rule-based faker may fill.

#include "fakedata/rules/binder.h"
#include "fakedata/rules/multidictionary.h"
#include "fakedata/rules/propertyname.h"

#include <gtest/gtest.h>

using namespace vintrell::fakedata;

namespace shop {

// Base type of the binder tests. It mixes public fields, properties with private setters and a
// private field, so that each rule for keeping or dropping a member has an example.
class Entity
{
public:
    int Id = 0;
    int Version = 0;

    QString Tag() const { return m_tag; }
    QString Owner() const { return m_owner; }
    int Secret() const { return m_secret; }

    // Being a member function, it may form pointers to the private setters and to m_secret, which
    // code outside the class could not.
    static void DescribeMembers(TypeBuilder<Entity> &type)
    {
        type.Field(QStringLiteral("Id"), &Entity::Id);
        // The table goes by the access stated here, not by the C++ one: the field is public in C++
        // but counts as protected for the binder.
        type.Field(QStringLiteral("Version"), &Entity::Version, Access::Protected);
        type.Property(QStringLiteral("Tag"), &Entity::Tag, &Entity::setTag);
        // Public to read, set only by Entity itself.
        type.Property(QStringLiteral("Owner"), &Entity::Owner, &Entity::setOwner, Access::Public, Access::Private);
        type.Field(QStringLiteral("m_secret"), &Entity::m_secret, Access::Private);
    }

private:
    void setTag(const QString &tag) { m_tag = tag; }
    void setOwner(const QString &owner) { m_owner = owner; }

    QString m_tag;
    QString m_owner;
    int m_secret = 0;
};

// Derived type with members that the binder must leave out by default: a generated field, a
// read-only property, a private field and a static.
class Customer : public Entity
{
public:
    QString Name;
    double Rating = 0.0;
    int Version = 0; // hides the base's
    QString Code;
    static inline int Instances = 0;

    QString Display() const { return Name; }
    int Hidden() const { return m_hidden; }

    // Gives an explicit name and full name and links the base table, through which Entity's
    // members are reached.
    static void DescribeMembers(TypeBuilder<Customer> &type)
    {
        type.Named(QStringLiteral("Customer"), QStringLiteral("Shop.Customer"));
        type.Base<Entity>();
        type.Field(QStringLiteral("Name"), &Customer::Name);
        type.Field(QStringLiteral("Rating"), &Customer::Rating, Access::Internal);
        type.Field(QStringLiteral("Version"), &Customer::Version);
        // Generated() marks the entry just added, which keeps Code out of the binder's result
        // although it is public and writable.
        type.Field(QStringLiteral("Code"), &Customer::Code).Generated();
        type.ReadOnlyProperty(QStringLiteral("Display"), &Customer::Display);
        type.Field(QStringLiteral("m_hidden"), &Customer::m_hidden, Access::Private);
        type.StaticField(QStringLiteral("Instances"), &Customer::Instances);
    }

private:
    int m_hidden = 0;
};

} // namespace shop

namespace geometry {
/// A type that cannot be changed: described from outside.
struct Point
{
    int X = 0;
    int Y = 0;
};
} // namespace geometry

// Describes a type without touching its definition. Only members that are public in C++ can be
// named from here.
template <>
struct vintrell::fakedata::TypeMembers<geometry::Point>
{
    static void Describe(TypeBuilder<geometry::Point> &type)
    {
        type.Field(QStringLiteral("X"), &geometry::Point::X);
        type.Field(QStringLiteral("Y"), &geometry::Point::Y).Generated();
    }
};

namespace {

// Keeps the order of the table, so comparisons with the result check the order of members as well
// as their names.
QStringList namesOf(const MemberTable &table)
{
    QStringList names;
    for (const MemberInfo &member : table)
        names << member.Name;
    return names;
}

TEST(TypeDescriptor, NamesComeFromTheCompilerUnlessGiven)
{
    EXPECT_EQ(TypeDescriptor::Of<shop::Entity>().Name(), QStringLiteral("Entity"));
    EXPECT_EQ(TypeDescriptor::Of<shop::Entity>().FullName(), QStringLiteral("shop::Entity"));
    EXPECT_EQ(TypeDescriptor::Of<shop::Customer>().Name(), QStringLiteral("Customer"));
    EXPECT_EQ(TypeDescriptor::Of<shop::Customer>().FullName(), QStringLiteral("Shop.Customer"));
    // Both calls must give the same object, because descriptors are compared by address, as with
    // ReflectedType and DeclaringType in the tests below.
    EXPECT_EQ(&TypeDescriptor::Of<shop::Customer>(), &TypeDescriptor::Of<shop::Customer>());
}

TEST(TypeDescriptor, ATypeThatCannotBeChangedIsDescribedFromOutside)
{
    const auto &point = TypeDescriptor::Of<geometry::Point>();
    EXPECT_EQ(point.FullName(), QStringLiteral("geometry::Point"));
    ASSERT_EQ(point.DeclaredMembers().size(), 2u);
    EXPECT_TRUE(point.DeclaredMembers()[1].Generated);
    // Y stays in the declared members but is dropped by the binder because it is marked as
    // generated; PropertyName can still name it.
    EXPECT_EQ(namesOf(Binder().GetMembers(point)), QStringList{QStringLiteral("X")});
    EXPECT_EQ(PropertyName::For(&geometry::Point::Y), QStringLiteral("Y"));
}

TEST(Binder, KeepsWritablePropertiesAndNonPrivateFields)
{
    // Each case runs one set of flags over Customer. In "non-public only" the name Version is
    // Entity's protected field: Customer's own Version is public, so it is not among the members
    // asked for and does not hide the base's. Rating is internal, which counts as non-public, so
    // it is missing from "public only".
    struct Case
    {
        const char *what;
        BindingFlags flags;
        QStringList names;
    };
    const std::vector<Case> cases{
        // The derived type's own members first; the base's "Version" is hidden by the derived one;
        // private fields, the generated member, the read-only property and statics are left out;
        // the base's property with a private setter is taken from the base.
        {"default", BindingFlags::Public | BindingFlags::NonPublic | BindingFlags::Instance,
         {"Name", "Rating", "Version", "Id", "Tag", "Owner"}},
        {"public only", BindingFlags::Public | BindingFlags::Instance, {"Name", "Version", "Id", "Tag", "Owner"}},
        {"declared only", BindingFlags::Public | BindingFlags::NonPublic | BindingFlags::Instance | BindingFlags::DeclaredOnly,
         {"Name", "Rating", "Version"}},
        {"with statics", BindingFlags::Public | BindingFlags::Static | BindingFlags::Instance,
         {"Name", "Version", "Instances", "Id", "Tag", "Owner"}},
        {"non-public only", BindingFlags::NonPublic | BindingFlags::Instance, {"Rating", "Version"}},
    };
    for (const Case &c : cases) {
        const MemberTable table = Binder(c.flags).GetMembers(TypeDescriptor::Of<shop::Customer>());
        EXPECT_EQ(namesOf(table), c.names) << c.what;
    }
    EXPECT_EQ(namesOf(Binder().GetMembers(TypeDescriptor::Of<shop::Entity>())),
              (QStringList{"Id", "Version", "Tag", "Owner"}));
}

TEST(Binder, ReadOnlyThroughTheDerivedTypeButWritableInTheBase)
{
    const auto &customerType = TypeDescriptor::Of<shop::Customer>();
    const auto &entityType = TypeDescriptor::Of<shop::Entity>();

    // Seen through the derived type, the base's private setter is not there.
    const auto seen = MembersOf(customerType, BindingFlags::Public | BindingFlags::NonPublic | BindingFlags::Instance);
    const auto owner = std::find_if(seen.begin(), seen.end(), [](const MemberInfo &m) { return m.Name == "Owner"; });
    ASSERT_NE(owner, seen.end());
    EXPECT_FALSE(owner->CanWrite());
    // The member was declared by Entity but looked up through Customer, and it is this view that
    // lacks the setter.
    EXPECT_EQ(owner->ReflectedType, &customerType);

    // The binder gives the base's own property, which assigns through the derived object.
    const MemberTable table = Binder().GetMembers(customerType);
    const MemberInfo *bound = table.Find(QStringLiteral("Owner"));
    ASSERT_NE(bound, nullptr);
    EXPECT_TRUE(bound->CanWrite());
    EXPECT_EQ(bound->DeclaringType, &entityType);
    shop::Customer customer;
    // The setter belongs to Entity while the pointer passed is to a Customer, so the assignment
    // has to reach the base part of the object.
    bound->Assign(&customer, QStringLiteral("root"));
    EXPECT_EQ(customer.Owner(), QStringLiteral("root"));

    // Members inherited and declared assign to the right part of the object.
    table.Find(QStringLiteral("Version"))->Assign(&customer, 7);
    table.Find(QStringLiteral("Id"))->Assign(&customer, 9);
    table.Find(QStringLiteral("Tag"))->Assign(&customer, QStringLiteral("vip"));
    EXPECT_EQ(customer.Version, 7);
    // The object has two fields called Version. The table holds the derived one, so the 7 goes
    // there and the base's keeps its 0.
    EXPECT_EQ(static_cast<shop::Entity &>(customer).Version, 0);
    EXPECT_EQ(customer.Id, 9);
    EXPECT_EQ(customer.Tag(), QStringLiteral("vip"));
    EXPECT_EQ(table.Find(QStringLiteral("Rating"))->MemberType, std::type_index(typeid(double)));
}

TEST(Binder, ValuesAreConvertedToTheMemberType)
{
    const MemberTable table = Binder().GetMembers(TypeDescriptor::Of<shop::Customer>());
    shop::Customer customer;
    // An int is accepted for a double member, and a string literal for a QString one.
    table.Find(QStringLiteral("Rating"))->Assign(&customer, 4);
    EXPECT_EQ(customer.Rating, 4.0);
    table.Find(QStringLiteral("Name"))->Assign(&customer, "Ada");
    EXPECT_EQ(customer.Name, QStringLiteral("Ada"));
    // An empty std::any resets the member to its default value, here an empty string, even though
    // Name held "Ada" before.
    table.Find(QStringLiteral("Name"))->Assign(&customer, std::any());
    EXPECT_TRUE(customer.Name.isEmpty());
    // Text is not parsed into numbers: "1" for an int member throws instead of storing 1.
    EXPECT_THROW(table.Find(QStringLiteral("Id"))->Assign(&customer, QStringLiteral("1")), InvalidCastError);
}

// A name comes from the description tables, so Display works as a read-only property, while the
// method Hidden is refused because only the field m_hidden is described.
TEST(PropertyName, NamesMembersAndRefusesOtherExpressions)
{
    EXPECT_EQ(PropertyName::For(&shop::Customer::Name), QStringLiteral("Name"));
    EXPECT_EQ(PropertyName::For(&shop::Customer::Display), QStringLiteral("Display"));
    EXPECT_EQ(PropertyName::For(&shop::Entity::Id), QStringLiteral("Id"));

    struct Case
    {
        MemberExpression expression;
        QString message;
    };
    const QString notAMember = QStringLiteral("Expression was not of the form 'x => x.Property or x => x.Field'.");
    // The first case is a path of two members, which gets the message about nested accessors with
    // its text, x.Rating.Id, filled in. An undescribed method and an empty expression share the
    // general message.
    const std::vector<Case> cases{
        {MemberExpression::Of(&shop::Customer::Rating, &shop::Entity::Id),
         QStringLiteral("Your expression 'x => x.Rating.Id' cant be used. Nested accessors like 'o => o.NestedObject.Foo' "
                        "at a parent level are not allowed. You should create a dedicated faker for NestedObject like new "
                        "Faker<NestedObject>().RuleFor(o => o.Foo, ...) with its own rules that define how 'Foo' is "
                        "generated. ")
             + PropertyName::IssueTrackerSentence()},
        {MemberExpression::Of(&shop::Customer::Hidden), notAMember},
        {MemberExpression::Of(), notAMember},
    };
    for (const Case &c : cases) {
        try {
            PropertyName::For(c.expression);
            ADD_FAILURE() << "accepted " << c.expression.Text().toStdString();
        } catch (const vintrell::core::ArgumentError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_TRUE(PropertyName::IssueTrackerSentence().contains(PropertyName::IssueTrackerAddress));
}

TEST(MultiDictionary, InnerKeysReplaceInPlaceAndOuterKeysMayIgnoreCase)
{
    // True makes the outer keys ignore case, so the four Add calls fill one entry. The inner keys
    // stay case-sensitive, so "a" and "A" are separate.
    MultiDictionary<int> rules(true);
    rules.Add(QStringLiteral("Default"), QStringLiteral("a"), 1);
    rules.Add(QStringLiteral("default"), QStringLiteral("b"), 2);
    rules.Add(QStringLiteral("DEFAULT"), QStringLiteral("a"), 3);
    rules.Add(QStringLiteral("default"), QStringLiteral("A"), 4);
    ASSERT_EQ(rules.size(), 1);
    const auto *inner = rules.Find(QStringLiteral("default"));
    ASSERT_NE(inner, nullptr);
    // Adding "a" again replaces its value, 1 by 3, but leaves it in first place.
    EXPECT_EQ(inner->Keys(), (QStringList{"a", "b", "A"}));
    EXPECT_EQ(*inner->Find(QStringLiteral("a")), 3);
    // The outer key keeps the spelling it was first added with.
    EXPECT_EQ(rules.Keys(), QStringList{QStringLiteral("Default")});

    MultiDictionary<int> exact(false);
    exact.Add(QStringLiteral("x"), QStringLiteral("a"), 1);
    exact.Add(QStringLiteral("X"), QStringLiteral("a"), 1);
    EXPECT_EQ(exact.size(), 2);

    // Unlike the inner keys above, a value repeated under the same key is an error, and the failed
    // Add leaves the stored values as 1 and 2.
    MultiSetDictionary<int> sets;
    sets.Add(QStringLiteral("k"), 1);
    sets.Add(QStringLiteral("k"), 2);
    try {
        sets.Add(QStringLiteral("k"), 1);
        ADD_FAILURE() << "a value added twice";
    } catch (const vintrell::core::ArgumentError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("An item with the same key has already been added."));
    }
    EXPECT_EQ(*sets.Find(QStringLiteral("k")), (std::vector<int>{1, 2}));
}

} // namespace
