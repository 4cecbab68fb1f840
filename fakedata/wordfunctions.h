#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

namespace vintrell::fakedata {

class Randomizer;

namespace datasets {
class Address;
class Commerce;
class Company;
class Finance;
class Hacker;
class Name;
} // namespace datasets

/// The word sources of one `Randomizer`: 28 functions over six data sets on the "en" data that
/// draw from that randomizer. Lives as long as its randomizer, which owns it.
class WordFunctions
{
public:
    /// randomizer must outlive this object; the data sets hold it without owning it.
    explicit WordFunctions(Randomizer &randomizer);
    ~WordFunctions();

    /// The sources in their fixed order; `Randomizer::Word` picks one by index.
    std::vector<std::function<QString()>> Functions;

private:
    std::shared_ptr<datasets::Commerce> m_commerce;
    std::shared_ptr<datasets::Company> m_company;
    std::shared_ptr<datasets::Address> m_address;
    std::shared_ptr<datasets::Finance> m_finance;
    std::shared_ptr<datasets::Hacker> m_hacker;
    std::shared_ptr<datasets::Name> m_name;
};

} // namespace vintrell::fakedata
