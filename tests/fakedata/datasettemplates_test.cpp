/*
 * Runs text templates through the tokenizer against real name, address and internet data sets and
 * checks what comes back. A placeholder names a data set and a method, and its arguments are
 * turned from text into numbers, flags or enumeration members for the call. The values are random,
 * so they are matched by pattern or looked up in the locale lists.
 */
#include "fakedata/datasets/address.h"
#include "fakedata/datasets/internet.h"
#include "fakedata/datasets/name.h"
#include "fakedata/tokenizer.h"

#include "core/error.h"

#include "datasettesting.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using namespace vintrell::fakedata::datasets;
using namespace vintrell::fakedata::testing;

namespace {

struct Targets
{
    Name name;
    Address address;
    Internet internet;
    Targets()
    {
        name.SetRandom(std::make_shared<Randomizer>(1));
        address.SetRandom(std::make_shared<Randomizer>(2));
        internet.SetRandom(std::make_shared<Randomizer>(3));
    }
    QList<TemplateTarget> list() { return {TemplateTarget::Of(name), TemplateTarget::Of(address), TemplateTarget::Of(internet)}; }
};

TEST(DataSetTemplates, CallTheDataSetsWithConvertedArguments)
{
    Targets t;
    struct Case
    {
        const char *text;
        const char *shape;
    };
    // The color pattern repeats its first number twice, so it passes only when the three channels
    // are equal; the ip pattern refuses a first part that starts with 0.
    const std::vector<Case> cases{
        {"{{address.countryCode(Alpha3)}}", "^[A-Z]{3}$"},
        {"{{address.countryCode}}", "^[A-Z]{2}$"},
        {"{{internet.color(0,0,0,true,Delimited)}}", "^(\\d+),\\1,\\1$"},
        {"{{internet.mac(-)}}", "^([0-9a-f]{2}-){5}[0-9a-f]{2}$"},
        {"{{internet.ip}} port {{internet.port}}", "^[1-9]\\d*(\\.\\d+){3} port \\d+$"},
        {"{{address.latitude(-90,90)}}", "^-?\\d+(\\.\\d{1,4})?$"},
    };
    for (const Case &c : cases) {
        const QString value = Tokenizer::Parse(c.text, t.list());
        EXPECT_TRUE(QRegularExpression(c.shape).match(value).hasMatch()) << c.text << " -> " << value.toStdString();
    }
    const QStringList female = localeList("name", "female_first_name");
    const QStringList firsts = localeList("name", "first_name");
    const QStringList lasts = localeList("name", "last_name");
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(female.contains(Tokenizer::Parse("{{name.firstName(Female)}}", t.list())));
        const QString full = Tokenizer::Parse("{{name.firstName}} {{name.lastName}}", t.list());
        // Only the first space splits the name, so a last name that itself contains spaces is
        // still looked up whole.
        EXPECT_TRUE(firsts.contains(full.section(' ', 0, 0)) && lasts.contains(full.section(' ', 1)))
            << full.toStdString();
    }
}

TEST(DataSetTemplates, UnknownEnumerationMembersAndMissingDataSetsFail)
{
    Targets t;
    try {
        Tokenizer::Parse("{{name.firstName(Neutral)}}", t.list());
        FAIL() << "an unknown gender was accepted";
    } catch (const vintrell::core::ArgumentError &e) {
        EXPECT_EQ(e.message(), "Cannot parse arguments for NAME.FIRSTNAME. Argument list: Neutral");
    }
    // No company data set is in the list, which must give the same error type as a bad argument.
    EXPECT_THROW(Tokenizer::Parse("{{company.bs}}", t.list()), vintrell::core::ArgumentError);
}

} // namespace
