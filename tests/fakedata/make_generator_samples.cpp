// Writes the seeded samples of the template-driven generators for every locale, one line per
// locale and generator (see generatorsamples.h), to the file named as the only argument:
//     make_generator_samples tests/fakedata/data/generator-samples.txt
// Run by hand only when a change of drawn values is intended; generatorsamples_test compares the
// committed file with the code.

#include "generatorsamples.h"

#include <QtCore/QFile>

#include <cstdio>

using namespace vintrell::fakedata;

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_generator_samples <output file>\n");
        return 2;
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    const QStringList locales = Database::GetAllLocales();
    const auto generatorCount = static_cast<int>(testing::sampleGenerators().size());
    for (int l = 0; l < locales.size(); ++l) {
        for (int g = 0; g < generatorCount; ++g)
            out.write((testing::sampleLine(locales[l], l, g) + '\n').toUtf8());
    }
    return out.flush() ? 0 : 1;
}
