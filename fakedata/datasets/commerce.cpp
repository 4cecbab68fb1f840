/*
 * Draws department, product and colour words from the locale's lists, prices between two bounds,
 * and EAN barcodes with a computed check digit. Departments and product names are joined from
 * single picks, while both barcode lengths share one routine and differ only in length and weight
 * table. The order of the draws decides the result, so reordering calls changes what a given
 * random sequence produces.
 */
#include "fakedata/datasets/commerce.h"

#include "fakedata/errors.h"
#include "fakedata/randomizer.h"

namespace vintrell::fakedata::datasets {

Commerce::Commerce(const QString &locale) : DataSet(locale, ResolveCategory<Commerce>()) {}

QString Commerce::Department(int max, bool returnMax)
{
    // With returnMax the count is max itself and no draw is spent on it.
    const int count = returnMax ? max : Random()->Number(1, max);
    const QStringList names = Categories(count);
    if (names.isEmpty()) {
        throw ArgumentOutOfRangeError(QStringLiteral("max"),
                                      QStringLiteral("A department needs at least one name; the count was %1.").arg(count),
                                      QString::number(count));
    }
    if (names.size() == 1)
        return names.first();
    // Picks A, B and C become "A, B & C"; they are independent, so a name can appear twice.
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" & ") + names.last();
}

QStringList Commerce::Categories(int num)
{
    QStringList names;
    for (int i = 0; i < num; ++i)
        names.append(pick(QStringLiteral("department")));
    return names;
}

QString Commerce::Price(const core::Decimal &min, const core::Decimal &max, int decimals, const QString &symbol)
{
    const core::Decimal d = core::Decimal::FromDouble(Random()->Double(0.0, 1.0));
    const core::Decimal value = core::Decimal::Round(min + d * (max - min), decimals, core::MidpointRounding::ToEven);
    return symbol + value.ToString();
}

QString Commerce::ProductName()
{
    // Separate statements fix the order of the draws, since C++ leaves the operands of a + chain
    // unordered.
    const QString adjective = ProductAdjective();
    const QString material = ProductMaterial();
    return adjective + u' ' + material + u' ' + Product();
}

QString Commerce::Product() { return pick(QStringLiteral("product_name.product")); }
QString Commerce::ProductAdjective() { return pick(QStringLiteral("product_name.adjective")); }
QString Commerce::ProductMaterial() { return pick(QStringLiteral("product_name.material")); }
QString Commerce::ProductDescription() { return pick(QStringLiteral("product_description")); }
QString Commerce::Color() { return pick(QStringLiteral("color")); }

QString Commerce::Ean8() { return ean(8, Ean8Weights.data()); }
QString Commerce::Ean13() { return ean(13, Ean13Weights.data()); }

int Commerce::EanCheckDigit(const std::vector<int> &digits, const int *weights)
{
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
        sum += digits[i] * weights[i];
    // The outer modulo turns 10 into 0: digits 1 to 7 under the EAN-8 weights sum to 60, so the
    // check digit is 0.
    return (10 - sum % 10) % 10;
}

QString Commerce::ean(int length, const int *weights)
{
    const std::vector<int> digits = Random()->Digits(length - 1, 0, 9);
    QString text;
    for (const int digit : digits)
        text += QChar(u'0' + digit);
    return text + QChar(u'0' + EanCheckDigit(digits, weights));
}

} // namespace vintrell::fakedata::datasets
