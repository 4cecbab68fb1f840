#pragma once

#include "fakedata/ihasrandomizer.h"

#include <QtCore/QList>

#include <memory>

namespace vintrell::fakedata {

/// Hands one `Randomizer` to a group of data sets, so that a single seed makes a whole hub
/// repeatable. Not synchronised: registration happens while the owner is built, before it is
/// shared.
class SeedNotifier
{
public:
    /// Registers item (the same item may be registered twice) and gives it back, so that an
    /// owner can register and store a data set in one expression.
    template <typename T>
    std::shared_ptr<T> Flow(std::shared_ptr<T> item)
    {
        m_registry.append(item);
        return item;
    }

    /// Puts item in the place of every registration of old; item is appended when old was never
    /// registered.
    void Replace(const std::shared_ptr<IHasRandomizer> &old, std::shared_ptr<IHasRandomizer> item);
    /// Sets r as the random source of every registered item, in registration order; each passes
    /// it on to its own children.
    void Notify(const std::shared_ptr<Randomizer> &r) const;

    /// The registered items in order.
    const QList<std::shared_ptr<IHasRandomizer>> &Registry() const { return m_registry; }

private:
    QList<std::shared_ptr<IHasRandomizer>> m_registry;
};

} // namespace vintrell::fakedata
