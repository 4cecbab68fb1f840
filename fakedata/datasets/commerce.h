#pragma once

#include "core/decimal.h"
#include "fakedata/dataset.h"
#include "fakedata/detail/listcache.h"

#include <QtCore/QStringList>

#include <array>
#include <vector>

namespace vintrell::fakedata::datasets {

/// Departments, prices, product names and parts, colour names, EAN-8 and EAN-13 codes.
class Commerce : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Commerce";
    /// GS1 weights of the data digits, leftmost first.
    static constexpr std::array<int, 7> Ean8Weights{3, 1, 3, 1, 3, 1, 3};
    static constexpr std::array<int, 12> Ean13Weights{1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3};

    explicit Commerce(const QString &locale = QStringLiteral("en"));

    /// One to max department names (exactly max when returnMax), the last joined by " & ". A
    /// count of 0 or less fails with ArgumentOutOfRangeError.
    QString Department(int max = 3, bool returnMax = false);
    /// num independent department names.
    QStringList Categories(int num);
    /// symbol and a price in [min, max] with at most decimals decimals (halves to even).
    QString Price(const core::Decimal &min = core::Decimal(1), const core::Decimal &max = core::Decimal(1000),
                  int decimals = 2, const QString &symbol = QString());
    /// Adjective, material and product, in that order.
    QString ProductName();
    QString Product();
    QString ProductAdjective();
    QString ProductMaterial();
    QString ProductDescription();
    /// A colour name.
    QString Color();
    /// Seven data digits and the GS1 check digit.
    QString Ean8();
    /// Twelve data digits and the GS1 check digit.
    QString Ean13();

    /// The GS1 check digit of the data digits under weights (one weight per digit).
    static int EanCheckDigit(const std::vector<int> &digits, const int *weights);

private:
    QString ean(int length, const int *weights);
    QString pick(const QString &path, std::optional<int> min = std::nullopt, std::optional<int> max = std::nullopt)
    {
        return m_lists.Pick(*this, path, min, max);
    }
    detail::ListCache m_lists;
};

} // namespace vintrell::fakedata::datasets
