#pragma once

#include "fakedata/dataset.h"

namespace vintrell::fakedata::datasets {

/// Vehicle identification numbers, makes, models, types and fuels; always reads the "en"
/// document.
class Vehicle : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Vehicle";
    /// Letters and digits of a strict identification number: no I, O or Q.
    static constexpr std::u16string_view StrictUpperCase = u"ABCDEFGHJKLMNPRSTUVWXYZ";
    static constexpr std::u16string_view StrictAlphaNumericUpperCase = u"0123456789ABCDEFGHJKLMNPRSTUVWXYZ";
    static constexpr std::u16string_view UpperCase = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static constexpr std::u16string_view AlphaNumericUpperCase = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

    Vehicle();

    /// 17 characters: ten letters or digits, a letter, a letter or digit, five digits.
    QString Vin(bool strict = false);
    QString Manufacturer();
    QString Model();
    QString Type();
    QString Fuel();
};

} // namespace vintrell::fakedata::datasets
