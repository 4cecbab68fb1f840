/*
 * Turns eight digits into a nine-digit tax number in one pass that both checks and sums them.
 */
#include "fakedata/extensions/taxnumbergenerator.h"

#include "core/error.h"

namespace vintrell::fakedata::extensions::portugal {

QString TaxNumberGenerator::Create(const std::vector<int> &digits)
{
    if (digits.size() != Weights.size())
        throw core::ArgumentError(QStringLiteral("digits"), QStringLiteral("A tax number is made of eight digits."));
    int sum = 0;
    QString text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (digits[i] < 0 || digits[i] > 9)
            throw core::ArgumentError(QStringLiteral("digits"), QStringLiteral("Every element must be a digit."));
        sum += digits[i] * Weights[i];
        text += QChar(u'0' + digits[i]);
    }
    const int r = sum % 11;
    // Remainders 0 and 1 would give 11 and 10, which are not single digits. Example: 12345678 sums
    // to 156, remainder 2, check digit 9.
    text += QChar(u'0' + (r < 2 ? 0 : 11 - r));
    return text;
}

} // namespace vintrell::fakedata::extensions::portugal
