// Values per second of the generators the fill engine draws most, on one thread, each from a
// seeded randomizer as the engine uses them. Time is the thread's CPU time, so other work on a
// busy machine does not count against the figures. A program to run by hand, not a test:
//     fakedata_datasets_bench [locale] [milliseconds per generator] [generator name]
#include "fakedata/datasets/address.h"
#include "fakedata/datasets/company.h"
#include "fakedata/datasets/internet.h"
#include "fakedata/datasets/name.h"
#include "fakedata/datasets/phonenumbers.h"
#include "fakedata/randomizer.h"

#include <QtCore/QString>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vintrell::fakedata;
using namespace vintrell::fakedata::datasets;

namespace {

struct Generator
{
    const char *name;
    std::function<QString()> draw;
};

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void run(const Generator &g, std::chrono::milliseconds budget)
{
    // Warm-up: first use decodes the locale document and compiles patterns.
    qsizetype sink = 0;
    for (int i = 0; i < 1000; ++i)
        sink += g.draw().size();
    long long count = 0;
    const double limit = static_cast<double>(budget.count()) / 1000.0;
    const double start = cpuSeconds();
    double seconds = 0;
    while (seconds < limit) {
        for (int i = 0; i < 1000; ++i)
            sink += g.draw().size();
        count += 1000;
        seconds = cpuSeconds() - start;
    }
    std::printf("%-16s %12.0f values/s %9.1f ns/value   (%lld chars)\n", g.name, count / seconds,
                seconds * 1e9 / static_cast<double>(count), static_cast<long long>(sink));
}

} // namespace

int main(int argc, char **argv)
{
    const QString locale = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("en");
    const std::chrono::milliseconds budget(argc > 2 ? std::stoi(argv[2]) : 1000);

    Name name(locale);
    Internet internet(locale);
    Address address(locale);
    Company company(locale);
    PhoneNumbers phones(locale);
    name.SetRandom(std::make_shared<Randomizer>(1));
    internet.SetRandom(std::make_shared<Randomizer>(2));
    address.SetRandom(std::make_shared<Randomizer>(3));
    company.SetRandom(std::make_shared<Randomizer>(4));
    phones.SetRandom(std::make_shared<Randomizer>(5));

    const std::vector<Generator> generators{
        {"first name", [&] { return name.FirstName(); }},
        {"last name", [&] { return name.LastName(); }},
        {"full name", [&] { return name.FullName(); }},
        {"e-mail", [&] { return internet.Email(); }},
        {"user name", [&] { return internet.UserName(); }},
        {"street address", [&] { return address.GetFormattedValue(QStringLiteral("street_address")); }},
        {"city", [&] { return address.GetFormattedValue(QStringLiteral("city")); }},
        {"postcode", [&] { return address.GetFormattedValue(QStringLiteral("postcode")); }},
        {"Address.Street", [&] { return address.StreetAddress(); }},
        {"Address.City", [&] { return address.City(); }},
        {"Address.Full", [&] { return address.FullAddress(); }},
        {"company name", [&] { return company.CompanyName(); }},
        {"catch phrase", [&] { return company.CatchPhrase(); }},
        {"phone number", [&] { return phones.PhoneNumber(); }},
    };
    std::printf("locale %s, one thread\n", qPrintable(locale));
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    for (const Generator &g : generators) {
        if (only.isEmpty() || only == QLatin1String(g.name))
            run(g, budget);
    }
    return 0;
}
