/*
 * Produces Brazilian company and personal numbers with optional punctuation. Cnpj draws new digits
 * on each call and works out both check digits itself, while Cpf takes its digits from
 * GenerateCpfDigits and keeps them in the person's context.
 */
#include "fakedata/extensions/extensionsforbrazil.h"

#include "fakedata/detail/keptvalue.h"
#include "fakedata/randomizer.h"

namespace vintrell::fakedata::extensions::brazil {

namespace {

/// Sum of the digits times the weights from `first` on, the rightmost digit taking the first.
int weightedFromRight(const std::vector<int> &digits, std::size_t first)
{
    // The digit count plus first must not exceed 13, the number of weights.
    int sum = 0;
    std::size_t w = first;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, ++w)
        sum += *it * ExtensionsForBrazil::CnpjWeights[w];
    return sum;
}

} // namespace

QString ExtensionsForBrazil::Cnpj(datasets::Company &company, bool includeFormatSymbols)
{
    std::vector<int> digits = company.Random()->Digits(12, 0, 9);
    digits[8] = 0;
    digits[9] = 0;
    digits[10] = 0;
    digits[11] = 1;

    const int r1 = weightedFromRight(digits, 0) % 11;
    const int c1 = r1 < 2 ? 0 : 11 - r1;
    // c1 will stand rightmost with weight 2, so the other digits start at weight 3. For 12345678
    // 0001 the first sum 222 leaves 2, so c1 is 9; then 18 + 219 = 237 leaves 6, so c2 is 5.
    const int t = (2 * c1 + weightedFromRight(digits, 1)) % 11;
    const int c2 = t < 2 ? 0 : 11 - t;
    digits.push_back(c1);
    digits.push_back(c2);

    QString text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (includeFormatSymbols) {
            if (i == 2 || i == 5)
                text += u'.';
            else if (i == 8)
                text += u'/';
            else if (i == 12)
                text += u'-';
        }
        text += QChar(u'0' + digits[i]);
    }
    return text;
}

QString ExtensionsForBrazil::Cpf(Person &person, bool includeFormatSymbols)
{
    // Only the bare digits are kept, so both formats show the same number.
    const auto digits = detail::Kept<std::vector<int>>(person.Context(), QStringLiteral("ExtensionsForBrazilCPF"),
                                                       [&] { return GenerateCpfDigits(*person.Random()); });
    return FormatCpf(digits, includeFormatSymbols);
}

} // namespace vintrell::fakedata::extensions::brazil
