#include "fakedata/seednotifier.h"

#include "fakedata/randomizer.h"

namespace vintrell::fakedata {

void SeedNotifier::Notify(const std::shared_ptr<Randomizer> &r) const
{
    for (const auto &item : m_registry)
        item->SetRandom(r);
}

} // namespace vintrell::fakedata
