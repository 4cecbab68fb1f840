/*
 * Pins the catalogue of value generators: its order, the lookups into it and the rule that says
 * which generator may fill which column type. An entry's place in the list is also its numeric id,
 * so entries and ids have to move together. ByKey is the forgiving lookup that ignores case and
 * returns a pointer to the shared entry; IdOf wants the exact spelling. Fits is run over pairs of
 * key and type text, with the type parsed by FillType.
 */
#include "engine/plan/generators.h"
#include "engine/plan/generatorkeys.h"

#include "tests/engine/qstringprint.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using namespace vintrell;
using engine::FillType;
using engine::GeneratorOutput;
using engine::Generators;

namespace {

TEST(GeneratorsTest, CatalogueHoldsTheEntriesInListOrder)
{
    const auto &all = Generators::All();
    ASSERT_EQ(all.size(), 51u);
    EXPECT_EQ(all.front().Key(), QStringLiteral("first-name"));
    EXPECT_EQ(all[12].toString(),
              QStringLiteral("GeneratorInfo { Key = amount, Label = Amount of money, Group = Business, Output = Decimal }"));
    EXPECT_EQ(all[35].Label(), QStringLiteral("Code, such as ABC-12345"));
    EXPECT_EQ(all[44].Key(), QStringLiteral("bytes"));
    EXPECT_EQ(all[44].Output(), GeneratorOutput::Bytes);
    EXPECT_EQ(all[48].Key(), QStringLiteral("csv"));
    EXPECT_EQ(all[49].Label(), QStringLiteral("The column's default"));
    EXPECT_EQ(all[50].Key(), QStringLiteral("empty"));
    EXPECT_EQ(all[50].Group(), QStringLiteral("Your own values"));

    // A set drops duplicates, so a smaller count than the catalogue's means that two entries share
    // a key.
    std::set<QString> keys;
    for (const auto &entry : all)
        keys.insert(entry.Key());
    EXPECT_EQ(keys.size(), 51u) << "keys are unique";
    for (QStringView key : {engine::GeneratorKeys::Street2, engine::GeneratorKeys::DateTime,
                            engine::GeneratorKeys::Colour, engine::GeneratorKeys::Empty})
        EXPECT_TRUE(keys.count(key.toString())) << key.toString().toStdString();
}

TEST(GeneratorsTest, ByKeyIgnoresCaseAndIsSharedAcrossThreads)
{
    ASSERT_NE(Generators::ByKey(u"FIRST-Name"), nullptr);
    // Addresses are compared, not values: the lookup has to hand out the catalogue's own entry and
    // not a copy.
    EXPECT_EQ(Generators::ByKey(u"FIRST-Name"), &Generators::All()[0]);
    EXPECT_EQ(Generators::ByKey(u"first_name"), nullptr);
    EXPECT_EQ(Generators::ByKey(u""), nullptr);

    // Sized before the threads start, so each one writes only its own slot and needs no lock. The
    // slots are read after every join.
    std::vector<const engine::GeneratorInfo *> seen(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&seen, i] { seen[i] = Generators::ByKey(u"IBAN"); });
    for (auto &thread : threads)
        thread.join();
    for (const auto *entry : seen)
        EXPECT_EQ(entry, &Generators::All()[15]);
}

TEST(GeneratorsTest, AnIdIsItsEntrysPlaceAndIsFoundByTheExactKey)
{
    const auto &all = Generators::All();
    ASSERT_EQ(all.size(), engine::GeneratorCount);
    // Casts the position to an id, so the enum's values have to run from 0 in the same order as
    // the catalogue.
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(Generators::IdOf(all[i].Key()), engine::GeneratorId(i)) << all[i].Key().toStdString();
    EXPECT_EQ(all[std::size_t(engine::GeneratorId::Sequence)].Key(), engine::GeneratorKeys::Sequence);
    // A planned column holds the catalogue's spelling: other spellings and the roles' names
    // have no id.
    EXPECT_EQ(Generators::IdOf(u"First-Name"), std::nullopt);
    // Identity is a key constant with no entry in the catalogue, so it gives no id although the
    // spelling is exact.
    EXPECT_EQ(Generators::IdOf(engine::GeneratorKeys::Identity), std::nullopt);
    EXPECT_EQ(Generators::IdOf(u""), std::nullopt);
}

struct FitCase
{
    const char *key;
    const char *type;
    bool fits;
};

class GeneratorsFit : public testing::TestWithParam<FitCase>
{
};

TEST_P(GeneratorsFit, FollowsTheFamilyAndOutput)
{
    const FitCase &c = GetParam();
    EXPECT_EQ(Generators::Fits(QString::fromLatin1(c.key), FillType::Parse(QString::fromLatin1(c.type))), c.fits);
}

// Being a number is not enough to fit: boolean goes into bit and int but not into decimal(5,2),
// and integer goes into decimal and float but not into bit. sequence also fills nvarchar(10),
// while integer is refused by xml. date fits smalldatetime but not time.
INSTANTIATE_TEST_SUITE_P(
    KeysAndTypes, GeneratorsFit,
    testing::Values(
        // The user's own values fit everything the engine can write.
        FitCase{"sql", "int", true}, FitCase{"csv", "varbinary(10)", true}, FitCase{"list", "date", true},
        FitCase{"pattern", "uniqueidentifier", true}, FitCase{"default", "xml", true},
        FitCase{"empty", "time", true}, FitCase{"sql", "rowversion", false},
        FitCase{"default", "rowversion", false}, FitCase{"empty", "geography", false},
        FitCase{"default", "hierarchyid", false},
        // Bytes only into binary.
        FitCase{"bytes", "varbinary(max)", true}, FitCase{"bytes", "nvarchar(10)", false},
        FitCase{"bytes", "sql_variant", false},
        // Text into text, variants and xml, never numbers.
        FitCase{"email", "nvarchar(100)", true}, FitCase{"email", "sql_variant", true},
        FitCase{"email", "xml", true}, FitCase{"email", "int", false}, FitCase{"city", "date", false},
        FitCase{"word", "varbinary(8)", false},
        // Numbers, Booleans, dates, times and GUIDs.
        FitCase{"boolean", "bit", true}, FitCase{"boolean", "int", true}, FitCase{"boolean", "decimal(5,2)", false},
        FitCase{"integer", "decimal(5,2)", true}, FitCase{"integer", "float", true}, FitCase{"integer", "bit", false},
        FitCase{"amount", "int", true}, FitCase{"decimal", "money", true}, FitCase{"latitude", "bigint", true},
        FitCase{"sequence", "nvarchar(10)", true}, FitCase{"integer", "xml", false},
        FitCase{"time", "time(3)", true}, FitCase{"time", "datetime2", false}, FitCase{"date", "time", false},
        FitCase{"birth-date", "date", true}, FitCase{"date-time", "datetimeoffset", true},
        FitCase{"date", "smalldatetime", true}, FitCase{"guid", "uniqueidentifier", true},
        FitCase{"guid", "binary(16)", false},
        // Keys are looked up ignoring case; a misspelt key fits nothing.
        FitCase{"EMAIL", "nvarchar(100)", true}, FitCase{"e-mail", "nvarchar(100)", false},
        FitCase{"", "nvarchar(100)", false}));

} // namespace
