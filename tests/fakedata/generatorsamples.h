#pragma once

// Seeded samples of the template-driven generators for every locale, and their digest lines.
// The committed file data/generator-samples.txt was written by make_generator_samples (built
// from tests/fakedata/make_generator_samples.cpp) from the code as it stood before the lookups
// and templates were cached; generatorsamples_test recomputes every line and compares. Rewrite
// the file only when a change of drawn values is intended.

#include "fakedata/database.h"
#include "fakedata/datasets/address.h"
#include "fakedata/datasets/commerce.h"
#include "fakedata/datasets/company.h"
#include "fakedata/datasets/lorem.h"
#include "fakedata/datasets/name.h"
#include "fakedata/datasets/phonenumbers.h"
#include "fakedata/randomizer.h"

#include "core/decimal.h"
#include "core/error.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vintrell::fakedata::testing {

/// How many values each generator draws per locale.
constexpr int SamplesPerGenerator = 2000;

/// One generator: a name and a maker that returns a drawing function for a locale and seed.
struct SampleGenerator
{
    const char *name;
    std::function<std::function<QString()>(const QString &locale, int seed)> make;
};

template <typename D>
std::shared_ptr<D> seededDataSet(const QString &locale, int seed)
{
    auto dataSet = std::make_shared<D>(locale);
    dataSet->SetRandom(std::make_shared<Randomizer>(seed));
    return dataSet;
}

/// Generator over a data set D: call(D&) draws one value.
template <typename D>
SampleGenerator onDataSet(const char *name, std::function<QString(D &)> call)
{
    return SampleGenerator{name, [call](const QString &locale, int seed) -> std::function<QString()> {
                               auto dataSet = seededDataSet<D>(locale, seed);
                               return [dataSet, call] { return call(*dataSet); };
                           }};
}

inline const std::vector<SampleGenerator> &sampleGenerators()
{
    using namespace datasets;
    static const std::vector<SampleGenerator> generators{
        // The formatted values the fill engine reads through the data-set base.
        onDataSet<Address>("formatted street_address", [](Address &a) { return a.GetFormattedValue("street_address"); }),
        onDataSet<Address>("formatted city", [](Address &a) { return a.GetFormattedValue("city"); }),
        onDataSet<Address>("formatted postcode", [](Address &a) { return a.GetFormattedValue("postcode"); }),
        onDataSet<Address>("formatted secondary_address",
                           [](Address &a) { return a.GetFormattedValue("secondary_address"); }),
        onDataSet<Address>("parse tokens", [](Address &a) { return a.ParseTokens("#{city} / #{Name.last_name} #{street_suffix}"); }),
        // A missing list fails after the draws before it: the next draw shows how many there were.
        onDataSet<Address>("parse tokens failing",
                           [](Address &a) {
                               try {
                                   return a.ParseTokens("#{city} #{no_such_list}");
                               } catch (const core::Error &error) {
                                   return error.message() + " " + QString::number(a.Random()->Number(0, 1000000));
                               }
                           }),
        onDataSet<Address>("Address.StreetAddress(true)", [](Address &a) { return a.StreetAddress(true); }),
        onDataSet<Address>("Address.City", [](Address &a) { return a.City(); }),
        onDataSet<Address>("Address.FullAddress", [](Address &a) { return a.FullAddress(); }),
        onDataSet<Address>("Address.ZipCode", [](Address &a) { return a.ZipCode(); }),
        onDataSet<Address>("Address.State", [](Address &a) { return a.State(); }),
        onDataSet<Address>("Address.CardinalDirection",
                           [](Address &a) { return a.CardinalDirection(false) + a.OrdinalDirection(true); }),
        onDataSet<Company>("Company.CompanyName", [](Company &c) { return c.CompanyName(); }),
        onDataSet<Company>("Company.CompanySuffix", [](Company &c) { return c.CompanySuffix(); }),
        onDataSet<Company>("Company.CatchPhrase and Bs", [](Company &c) { return c.CatchPhrase() + " | " + c.Bs(); }),
        onDataSet<Name>("Name.FullName", [](Name &n) { return n.FullName(); }),
        onDataSet<Name>("Name.JobTitle", [](Name &n) { return n.JobTitle(); }),
        onDataSet<PhoneNumbers>("PhoneNumbers.PhoneNumber", [](PhoneNumbers &p) { return p.PhoneNumber(); }),
        onDataSet<Commerce>("Commerce.ProductName and Department",
                            [](Commerce &c) { return c.ProductName() + " | " + c.Department(3, false); }),
        onDataSet<Lorem>("Lorem.Sentence", [](Lorem &l) { return l.Sentence(); }),
        onDataSet<Lorem>("Lorem.Paragraph", [](Lorem &l) { return l.Paragraph(1); }),
        SampleGenerator{"Randomizer.Decimal and Replace",
                        [](const QString &, int seed) -> std::function<QString()> {
                            auto random = std::make_shared<Randomizer>(seed);
                            return [random] {
                                return random->Decimal(core::Decimal(0), core::Decimal(100000)).ToString() + " " +
                                       random->Replace("#?#-*#*?");
                            };
                        }},
    };
    return generators;
}

/// Tabs and line breaks written visibly, so a value stays on its line.
inline QString escapedSample(QString value)
{
    return value.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
}

/// The line of one generator in one locale: locale, generator, the SHA-256 of all values (each
/// followed by a line break, in UTF-8) and the first three values. A failing draw ends the
/// sequence; its message is hashed and shown in place of the remaining values.
inline QString sampleLine(const QString &locale, int localeIndex, int generatorIndex)
{
    const SampleGenerator &generator = sampleGenerators()[static_cast<std::size_t>(generatorIndex)];
    const int seed = 1000 + localeIndex * 100 + generatorIndex;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList shown;
    try {
        const std::function<QString()> draw = generator.make(locale, seed);
        for (int i = 0; i < SamplesPerGenerator; ++i) {
            const QString value = draw();
            hash.addData((value + '\n').toUtf8());
            if (shown.size() < 3)
                shown << escapedSample(value);
        }
    } catch (const std::exception &error) {
        const QString failure = QStringLiteral("!failed: ") + core::typeNameOf(error) + ": " + core::messageOf(error);
        hash.addData(failure.toUtf8());
        shown << escapedSample(failure);
    }
    return locale + '\t' + QString::fromLatin1(generator.name) + '\t' + QString::fromLatin1(hash.result().toHex()) +
           '\t' + shown.join('\t');
}

} // namespace vintrell::fakedata::testing
