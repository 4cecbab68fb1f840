// The template-driven generators draw exactly the values they drew before their lookups and
// templates were cached: every locale and generator of generatorsamples.h is recomputed and
// compared with data/generator-samples.txt, which make_generator_samples
// (tests/fakedata/make_generator_samples.cpp) wrote from the code before those caches existed.

#include "generatorsamples.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>

#include <thread>

using namespace vintrell;
using vintrell::fakedata::Database;

namespace {

QStringList committedLines()
{
    QFile file(QStringLiteral(DATA_DIR "/generator-samples.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

struct LocaleSamples
{
    QString locale;
    int index;
};

class GeneratorSamples : public ::testing::TestWithParam<int>
{
};

// One case per locale, so a failure names the locale; every generator of the table runs in it.
TEST_P(GeneratorSamples, EveryGeneratorDrawsTheCommittedValues)
{
    static const QStringList lines = committedLines();
    const QStringList locales = Database::GetAllLocales();
    const int localeIndex = GetParam();
    ASSERT_LT(localeIndex, locales.size());
    const auto generatorCount = static_cast<int>(fakedata::testing::sampleGenerators().size());
    ASSERT_EQ(lines.size(), locales.size() * generatorCount) << "generator-samples.txt does not match the table";
    for (int g = 0; g < generatorCount; ++g) {
        const QString expected = lines[localeIndex * generatorCount + g];
        const QString actual = fakedata::testing::sampleLine(locales[localeIndex], localeIndex, g);
        EXPECT_EQ(actual.toStdString(), expected.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(AllLocales, GeneratorSamples, ::testing::Range(0, 50));

// The caches are per data set while the locale documents are shared: data sets on several
// threads at once draw what each draws alone.
TEST(GeneratorSamplesThreads, DataSetsOnSeveralThreadsDrawTheCommittedValues)
{
    const QStringList lines = committedLines();
    const QStringList locales = Database::GetAllLocales();
    const auto generatorCount = static_cast<int>(fakedata::testing::sampleGenerators().size());
    ASSERT_EQ(lines.size(), locales.size() * generatorCount);
    const LocaleSamples picked[] = {{"en", int(locales.indexOf("en"))},
                                    {"de", int(locales.indexOf("de"))},
                                    {"ja", int(locales.indexOf("ja"))},
                                    {"pt_BR", int(locales.indexOf("pt_BR"))}};
    std::vector<QStringList> results(std::size(picked));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < std::size(picked); ++t) {
        threads.emplace_back([&, t] {
            for (int g = 0; g < generatorCount; ++g)
                results[t] << fakedata::testing::sampleLine(picked[t].locale, picked[t].index, g);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (std::size_t t = 0; t < std::size(picked); ++t) {
        for (int g = 0; g < generatorCount; ++g)
            EXPECT_EQ(results[t][g].toStdString(), lines[picked[t].index * generatorCount + g].toStdString());
    }
}

} // namespace
