// Values per second of the generators the fill engine uses most, on one thread. Build it in an
// optimised build without sanitizers (target fakedata_bench) and run it by hand; it is no test.
// `fakedata_bench [name]` runs only the figures whose names start with name. The per-value
// figures are the thread's CPU time, so other work on a busy machine does not
// count against them; the hub figures are wall time.

#include "core/datetime.h"
#include "core/decimal.h"
#include "core/guid.h"
#include "fakedata/database.h"
#include "fakedata/datasets/date.h"
#include "fakedata/datasets/finance.h"
#include "fakedata/datasets/lorem.h"
#include "fakedata/datasets/name.h"
#include "fakedata/extensions/hashids.h"
#include "fakedata/faker.h"
#include "fakedata/randomizer.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace vintrell;
using namespace vintrell::fakedata;
using namespace vintrell::fakedata::datasets;

namespace {

// Keeps results alive so the optimiser cannot drop the work.
volatile std::size_t g_sink = 0;

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Only the figures whose names start with this text (the first argument), for a profiler.
const char *g_only = "";

void measure(const char *name, int count, const std::function<std::size_t()> &make)
{
    if (std::strncmp(name, g_only, std::strlen(g_only)) != 0)
        return;
    for (int i = 0; i < count / 10; ++i) // warm-up: caches, locale documents, lists
        g_sink = g_sink + make();
    const double start = cpuSeconds();
    for (int i = 0; i < count; ++i)
        g_sink = g_sink + make();
    const double perSecond = count / (cpuSeconds() - start);
    std::printf("%-34s %12.0f values/s  %9.1f ns/value\n", name, perSecond, 1e9 / perSecond);
}

} // namespace

double secondsFor(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int main(int argc, char **argv)
{
    if (argc > 1)
        g_only = argv[1];
    // A hub for a locale whose document nobody has read yet pays for decoding it; later hubs for
    // the same locale find it cached.
    const double firstHub = secondsFor([] { Faker faker("de"); g_sink = g_sink + faker.Locale().size(); });
    std::printf("%-34s %12.1f us\n", "Faker(\"de\") first use", firstHub * 1e6);
    const int hubs = 2000;
    const double cachedHubs = secondsFor([] {
        for (int i = 0; i < hubs; ++i) {
            Faker faker("de");
            g_sink = g_sink + faker.Locale().size();
        }
    });
    std::printf("%-34s %12.1f us\n", "Faker(\"de\") cached", cachedHubs / hubs * 1e6);

    auto random = std::make_shared<Randomizer>(20241216);

    Lorem lorem;
    lorem.SetRandom(random);
    Date date;
    date.SetRandom(random);
    date.LocalSystemClock = [] { return core::DateTime(2024, 6, 1); };
    Finance finance;
    finance.SetRandom(random);
    const Hashids hashids;

    const core::DateTime from(1950, 1, 1);
    const core::DateTime to(2024, 12, 31);
    const core::Decimal low(0);
    const core::Decimal high(100000);

    measure("Lorem.Word", 2000000, [&] { return std::size_t(lorem.Word().size()); });
    measure("Lorem.Sentence", 500000, [&] { return std::size_t(lorem.Sentence().size()); });
    measure("Lorem.Paragraph(3)", 100000, [&] { return std::size_t(lorem.Paragraph(3).size()); });
    measure("Date.Between", 2000000, [&] { return std::size_t(date.Between(from, to).Ticks()); });
    measure("Date.Past(90) (birth window)", 2000000, [&] { return std::size_t(date.Past(90).Ticks()); });
    measure("Randomizer.Decimal", 2000000, [&] { return std::size_t(random->Decimal(low, high).hash()); });
    measure("Finance.Amount(2 decimals)", 1000000, [&] { return std::size_t(finance.Amount(low, high, 2).hash()); });
    measure("Randomizer.Guid", 2000000, [&] { return std::size_t(random->Guid() == core::Guid()); });
    measure("Finance.Iban", 300000, [&] { return std::size_t(finance.Iban(false, std::nullopt).size()); });
    measure("Finance.CreditCardNumber", 300000, [&] { return std::size_t(finance.CreditCardNumber().size()); });
    measure("Finance.Account(8)", 1000000, [&] { return std::size_t(finance.Account(8).size()); });
    measure("Hashids.Encode(1,2,3)", 500000, [&] { return std::size_t(hashids.Encode(1, 2, 3).size()); });
    measure("Randomizer.Word", 500000, [&] { return std::size_t(random->Word().size()); });
    measure("Person(en, seed, reference)", 50000, [&] {
        static int seed = 0;
        Person person("en", ++seed, core::DateTime(2024, 6, 1));
        return std::size_t(person.Email.size());
    });
    Person reused("en", 0, core::DateTime(2024, 6, 1));
    measure("Person.Reseed(seed) (en)", 200000, [&] {
        static int seed = 0;
        reused.Reseed(++seed);
        return std::size_t(reused.Email.size());
    });
    measure("Randomizer.Long(1, 100000)", 2000000, [&] { return std::size_t(random->Long(1, 100000)); });

    // One row as the fill makes it for a table of ten columns (three whole numbers, two amounts,
    // a full name, a sentence, a date-time and a GUID), each column from a randomizer of its
    // own: once taking the library's lock per draw, once holding it for the whole row. The same
    // values either way; the difference is the lock.
    Name name;
    name.SetRandom(std::make_shared<Randomizer>(11));
    Lorem rowLorem;
    rowLorem.SetRandom(std::make_shared<Randomizer>(12));
    std::vector<std::shared_ptr<Randomizer>> columns;
    for (int i = 0; i < 5; ++i)
        columns.push_back(std::make_shared<Randomizer>(100 + i));
    const auto row = [&] {
        std::size_t sum = std::size_t(columns[0]->Long(INT32_MIN, INT32_MAX));
        sum += std::size_t(columns[1]->Long(-32768, 32767));
        sum += std::size_t(columns[2]->Long(0, 255));
        sum += finance.Amount(low, high, 4).hash();
        sum += columns[3]->Decimal(low, high).hash();
        sum += std::size_t(name.FullName().size());
        sum += std::size_t(rowLorem.Sentence().size());
        sum += std::size_t(date.Between(from, to).Ticks());
        sum += std::size_t(columns[4]->Guid() == core::Guid());
        return sum;
    };
    measure("row of 9 values, lock per draw", 300000, row);
    measure("row of 9 values, one hold a row", 300000, [&] {
        const Randomizer::Hold hold;
        return row();
    });
    measure("row of 9 values, lock per draw", 300000, row);
    measure("row of 9 values, one hold a row", 300000, [&] {
        const Randomizer::Hold hold;
        return row();
    });
    return static_cast<int>(g_sink & 0);
}
