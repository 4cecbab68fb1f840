#include "engine/values/languagesample.h"

#include "engine/plan/generators.h"
#include "engine/values/columnmaker.h"
#include "fakedata/faker.h"
#include "fakedata/randomizer.h"
#include "sql/collations.h"

#include <QtCore/QHash>

#include <exception>
#include <mutex>

namespace vintrell::engine {

namespace {

// The sample: enough values that a language's own letters show, drawn from a fixed seed so the
// same settings always give the same notes.
constexpr int SampleSize = 40;
constexpr qint32 SampleSeed = 20240601;

bool sampleHeld(const ColumnFill &column, const QString &language, int codePage)
{
    const core::DateTime day(2024, 6, 1);
    fakedata::Faker faker(language);
    faker.SetDateTimeReference(day);
    faker.SetRandom(std::make_shared<fakedata::Randomizer>(SampleSeed));
    const ColumnMaker::Owner owner{TableFill(), nullptr, language, day, SampleSeed, {}};
    const ValueMaker maker = ColumnMaker::Build(owner, column, faker);
    for (int i = 0; i < SampleSize; ++i) {
        const FillValue value = maker(RowContext{});
        const auto *text = std::get_if<QString>(&value);
        if (!text)
            continue;
        qsizetype unheld = 0;
        sql::StoredText(*text, codePage, &unheld);
        if (unheld > 0)
            return false;
    }
    return true;
}

} // namespace

bool HoldsLanguage(const ColumnFill &column, const QString &language, int codePage)
{
    const GeneratorInfo *generator = Generators::ByKey(column.Generator());
    if (codePage == sql::CodePageUtf8 || !generator || generator->Output() != GeneratorOutput::Text)
        return true;
    static std::mutex lock;
    static QHash<QString, bool> held;
    const QString key = language + u'|' + generator->Key() + u'|' + QString::number(codePage);
    const std::lock_guard guard(lock);
    if (const auto found = held.constFind(key); found != held.constEnd())
        return *found;
    bool holds = true;
    try {
        holds = sampleHeld(column, language, codePage);
    } catch (const std::exception &) {
        // A language without this data, or a page this system can not convert: the fill
        // itself reports what it can not make; the plan has nothing to say.
        holds = true;
    }
    held.insert(key, holds);
    return holds;
}

} // namespace vintrell::engine
