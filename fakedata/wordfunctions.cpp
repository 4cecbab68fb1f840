/*
 * Builds the list of word sources for a randomizer and implements the word methods that draw from
 * it. Word creates the list on first use and calls one entry; WordsArray and Words repeat that for
 * several words. The data sets behind the entries are given the same randomizer that picks the
 * entry.
 */
#include "fakedata/wordfunctions.h"

#include "fakedata/datasets/address.h"
#include "fakedata/datasets/commerce.h"
#include "fakedata/datasets/company.h"
#include "fakedata/datasets/finance.h"
#include "fakedata/datasets/hacker.h"
#include "fakedata/datasets/name.h"
#include "fakedata/randomizer.h"

#include <QtCore/QStringList>

#include <optional>

namespace vintrell::fakedata {

WordFunctions::WordFunctions(Randomizer &randomizer)
    : m_commerce(std::make_shared<datasets::Commerce>(QStringLiteral("en"))),
      m_company(std::make_shared<datasets::Company>(QStringLiteral("en"))),
      m_address(std::make_shared<datasets::Address>(QStringLiteral("en"))),
      m_finance(std::make_shared<datasets::Finance>()),
      m_hacker(std::make_shared<datasets::Hacker>(QStringLiteral("en"))),
      m_name(std::make_shared<datasets::Name>(QStringLiteral("en")))
{
    // A pointer that does not own the randomizer: it owns this object, so an owning pointer
    // would make a cycle that is never freed.
    const std::shared_ptr<Randomizer> owner(std::shared_ptr<Randomizer>(), &randomizer);
    // Must come before an entry of Functions is called, since the data sets get their randomizer
    // here.
    m_commerce->SetRandom(owner);
    m_company->SetRandom(owner);
    m_address->SetRandom(owner);
    m_finance->SetRandom(owner);
    m_hacker->SetRandom(owner);
    m_name->SetRandom(owner);

    // The lambdas capture raw pointers, which hold as long as the shared_ptr members do. An entry
    // copied out of Functions must not be called after this object is gone.
    auto *commerce = m_commerce.get();
    auto *company = m_company.get();
    auto *address = m_address.get();
    auto *finance = m_finance.get();
    auto *hacker = m_hacker.get();
    auto *name = m_name.get();
    // Word picks by index, so adding, removing or moving an entry changes which source an index
    // gives. ProductName and StreetSuffix are listed twice, so two indexes lead to each.
    Functions = {
        [commerce] { return commerce->Department(3, false); },
        [commerce] { return commerce->ProductName(); },
        [commerce] { return commerce->ProductAdjective(); },
        [commerce] { return commerce->ProductMaterial(); },
        [commerce] { return commerce->ProductName(); },
        [commerce] { return commerce->Color(); },
        [company] { return company->CatchPhraseAdjective(); },
        [company] { return company->CatchPhraseDescriptor(); },
        [company] { return company->CatchPhraseNoun(); },
        [company] { return company->BsAdjective(); },
        [company] { return company->BsBuzz(); },
        [company] { return company->BsNoun(); },
        [address] { return address->StreetSuffix(); },
        [address] { return address->County(); },
        [address] { return address->Country(); },
        [address] { return address->State(); },
        [address] { return address->StreetSuffix(); },
        [finance] { return finance->AccountName(); },
        [finance] { return finance->TransactionType(); },
        [finance] { return finance->Currency(false).Description; },
        [hacker] { return hacker->Noun(); },
        [hacker] { return hacker->Verb(); },
        [hacker] { return hacker->Adjective(); },
        [hacker] { return hacker->IngVerb(); },
        [hacker] { return hacker->Abbreviation(); },
        [name] { return name->JobDescriptor(); },
        [name] { return name->JobArea(); },
        [name] { return name->JobType(); },
    };
}

WordFunctions::~WordFunctions() = default;

// Stands here because destroying m_wordFunctions needs the complete WordFunctions type.
Randomizer::~Randomizer() = default;

QString Randomizer::Word()
{
    {
        // Guards only the creation, so that two threads cannot build two lists. The lock is
        // released before the pick and the draw.
        std::lock_guard lock(Locker());
        if (!m_wordFunctions)
            m_wordFunctions = std::make_unique<WordFunctions>(*this);
    }
    return ListItem(m_wordFunctions->Functions)();
}

QStringList Randomizer::WordsArray(int count)
{
    QStringList words;
    // A count of zero or less gives an empty list.
    for (int i = 0; i < count; ++i)
        words << Word();
    return words;
}

QStringList Randomizer::WordsArray(int min, int max)
{
    return WordsArray(Number(min, max));
}

QString Randomizer::Words(std::optional<int> count)
{
    // The count is drawn before the words. An explicit 0 is kept and gives empty text.
    return WordsArray(count ? *count : Number(1, 3)).join(u' ');
}

} // namespace vintrell::fakedata
