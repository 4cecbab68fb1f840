/*
 * Passes a randomizer on to the registered data sets and swaps entries of that list, matching them
 * by pointer identity.
 */
#include "fakedata/seednotifier.h"

#include "fakedata/randomizer.h"

namespace vintrell::fakedata {

void SeedNotifier::Notify(const std::shared_ptr<Randomizer> &r) const
{
    for (const auto &item : m_registry)
        item->SetRandom(r);
}

void SeedNotifier::Replace(const std::shared_ptr<IHasRandomizer> &old, std::shared_ptr<IHasRandomizer> item)
{
    bool replaced = false;
    for (auto &registered : m_registry) {
        if (registered == old) {
            // Copied rather than moved, because a later slot may match too.
            registered = item;
            replaced = true;
        }
    }
    if (!replaced)
        m_registry.append(std::move(item));
}

} // namespace vintrell::fakedata
