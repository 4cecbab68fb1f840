#pragma once

// Helpers for the data-set tests: randomizers over scripted or fixed sources and the locale
// lists a value must come from.

#include "fakedata/bson/barray.h"
#include "fakedata/database.h"
#include "fakedata/randomizer.h"

#include "scriptedsource.h"

#include <QtCore/QStringList>

#include <deque>
#include <memory>
#include <ostream>

/// Texts in test failures as UTF-8.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vintrell::fakedata::testing {

/// A randomizer over a new scripted source, which is handed back for its script and call log.
inline std::shared_ptr<Randomizer> scriptedRandomizer(std::shared_ptr<ScriptedSource> &source, int seed = 7)
{
    source = std::make_shared<ScriptedSource>(seed);
    return std::make_shared<Randomizer>(source);
}

/// A source whose byte fills come from a script (then from a seeded generator), for values made
/// of raw bytes.
class BytesSource final : public RandomSource
{
public:
    std::deque<unsigned char> bytes;
    int nextInt() override { return m_fallback.nextInt(); }
    int nextIntInRange(int lo, int hiExclusive) override { return m_fallback.nextIntInRange(lo, hiExclusive); }
    double nextDouble() override { return m_fallback.nextDouble(); }
    void fillBytes(unsigned char *data, std::size_t size) override
    {
        for (std::size_t i = 0; i < size; ++i) {
            if (!bytes.empty()) {
                data[i] = bytes.front();
                bytes.pop_front();
            } else {
                m_fallback.fillBytes(data + i, 1);
            }
        }
    }

private:
    SeededGenerator m_fallback{3};
};

/// The texts of the list at category.path in locale, or in "en" when the locale lacks it.
inline QStringList localeList(const QString &category, const QString &path, const QString &locale = QStringLiteral("en"))
{
    QStringList texts;
    const BValuePtr value = Database::Get(category, path, locale, QStringLiteral("en"));
    if (value && value->ValueType() == BValueType::Array) {
        for (const BValuePtr &item : *std::static_pointer_cast<BArray>(value))
            texts.append(item->StringValue());
    }
    return texts;
}

/// The number of range draws in a call log.
inline int rangeDraws(const QStringList &calls)
{
    int n = 0;
    for (const QString &call : calls)
        n += call.startsWith(QStringLiteral("range(")) ? 1 : 0;
    return n;
}

} // namespace vintrell::fakedata::testing
