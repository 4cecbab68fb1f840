/*
 * Fills template texts through Tokenizer::Parse and checks the result against the locale data or
 * against the expected failure. Name supplies the methods, Register enters them in a
 * TemplateRegistry, and registry() builds one shared registry from these and the Randomizer's own
 * entries. A call needs two things to work: an entry in the registry and a TemplateTarget for the
 * object it runs on. Tests that draw set a seeded Randomizer first, so their picks repeat from run
 * to run.
 */
#include "fakedata/dataset.h"
#include "fakedata/randomizer.h"
#include "fakedata/semblaexception.h"
#include "fakedata/tokenizer.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace vintrell::fakedata;

namespace {

enum class Gender { Male, Female };

} // namespace

// Lets a template argument name a Gender by its text: "Female" gives Gender::Female, while "Fem"
// fits neither entry and is refused. A specialization must stand in a scope that encloses its
// template and before its first use in Register, hence the break in the unnamed namespace.
template <>
struct vintrell::fakedata::EnumMembers<Gender>
{
    static constexpr std::array Members{
        std::pair{Gender::Male, std::string_view("Male")},
        std::pair{Gender::Female, std::string_view("Female")},
    };
};

namespace {

// A fixture name data set over the real locale documents, with the template entries a data set
// adds for its public methods.
class Name : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Name";
    explicit Name(const QString &locale) : DataSet(locale, ResolveCategory<Name>()) {}

    QString FirstName(std::optional<Gender> gender)
    {
        if (!gender)
            return GetRandomArrayItem("first_name");
        return GetRandomArrayItem(*gender == Gender::Female ? "female_first_name" : "male_first_name");
    }
    QString LastName() { return GetRandomArrayItem("last_name"); }
    // Asks for a list the locale data does not have, so that a template can meet a failure inside
    // the data set itself.
    QString Missing() { return GetRandomArrayItem("no_such_list"); }

    // The type read with Get must agree with the parameter declared at that position:
    // NullableParam<Gender> at 0 is read as std::optional<Gender>, which is empty when the call
    // passes no argument.
    static void Register(TemplateRegistry &registry)
    {
        using A = TemplateArgs;
        registry.Source<Name>(ResolveCategory<Name>())
            .Method("FirstName", {NullableParam<Gender>("gender")},
                    [](Name &n, const A &a) { return n.FirstName(a.Get<std::optional<Gender>>(0)); })
            .Method("LastName", {}, [](Name &n, const A &) { return n.LastName(); })
            .Method("Missing", {}, [](Name &n, const A &) { return n.Missing(); });
    }
};

const TemplateRegistry &registry()
{
    static const TemplateRegistry r = [] {
        TemplateRegistry out;
        RegisterRandomizerTemplates(out);
        Name::Register(out);
        return out;
    }();
    return r;
}

QStringList listOf(Name &name, const QString &path)
{
    QStringList out;
    for (const BValuePtr &v : *name.GetArray(path))
        out << v->StringValue();
    return out;
}

TEST(TemplateDataSet, CallsTheDataSetsMethodsAgainstTheLocaleData)
{
    Name name("en");
    auto random = std::make_shared<Randomizer>(12);
    name.SetRandom(random);
    const QStringList first = listOf(name, "first_name");
    const QStringList female = listOf(name, "female_first_name");
    const QStringList last = listOf(name, "last_name");
    const QList<TemplateTarget> targets{TemplateTarget::Of(name), TemplateTarget::Of(*random)};
    for (int i = 0; i < 20; ++i) {
        const QString full = Tokenizer::Parse("{{name.firstName}} {{name.lastName}}", targets, registry());
        // Cutting at the first blank relies on first names without blanks; a last name may hold
        // some, since everything after the cut belongs to it.
        const qsizetype blank = full.indexOf(u' ');
        ASSERT_GT(blank, 0) << full.toStdString();
        EXPECT_TRUE(first.contains(full.left(blank))) << full.toStdString();
        EXPECT_TRUE(last.contains(full.mid(blank + 1))) << full.toStdString();
        EXPECT_TRUE(female.contains(Tokenizer::Parse("{{name.firstName(Female)}}", targets, registry())));
        const int n = Tokenizer::Parse("{{randomizer.number(1,10)}}", targets, registry()).toInt();
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 10);
    }
}

TEST(TemplateDataSet, SameSeedSameText)
{
    auto run = [] {
        Name name("de");
        name.SetRandom(std::make_shared<Randomizer>(99));
        return Tokenizer::Parse("{{name.lastName}}, {{name.firstName(Male)}}", {TemplateTarget::Of(name)}, registry());
    };
    EXPECT_EQ(run(), run());
}

TEST(TemplateDataSet, ConversionAndDataSetFailuresReachTheCaller)
{
    Name name("en");
    const QList<TemplateTarget> targets{TemplateTarget::Of(name)};
    try {
        Tokenizer::Parse("{{name.firstName(Fem)}}", targets, registry());
        FAIL();
    } catch (const vintrell::core::ArgumentError &e) {
        EXPECT_EQ(e.message(), "Cannot parse arguments for NAME.FIRSTNAME. Argument list: Fem");
    }
    EXPECT_THROW(Tokenizer::Parse("{{name.missing}}", targets, registry()), SemblaException);
    // The registry has an entry for this method, but the targets hold no Randomizer to run it on.
    EXPECT_THROW(Tokenizer::Parse("{{randomizer.number(1,2)}}", targets, registry()), vintrell::core::ArgumentError);
}

} // namespace
