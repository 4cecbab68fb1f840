#pragma once

#include <QtCore/QString>

#include <array>
#include <vector>

namespace vintrell::fakedata::extensions::portugal {

/// The nine-digit Portuguese tax numbers of persons (NIF) and companies (NIPC): eight digits and
/// a modulus-11 check digit.
class TaxNumberGenerator
{
public:
    /// First digits of a person's number.
    static constexpr std::array<int, 2> NifIdentify{1, 2};
    /// First digits of a company's number.
    static constexpr std::array<int, 4> NipcIdentify{5, 6, 8, 9};
    /// Weights of the eight digits, from the left.
    static constexpr std::array<int, 8> Weights{9, 8, 7, 6, 5, 4, 3, 2};

    /// The eight digits followed by their check digit: r = weighted sum mod 11, check 0 when
    /// r < 2, else 11 - r. Fewer or more than eight digits, or an element outside 0..9, is an
    /// argument error.
    static QString Create(const std::vector<int> &digits);
};

} // namespace vintrell::fakedata::extensions::portugal
