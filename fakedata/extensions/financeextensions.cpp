/*
 * Makes the visible end of a card number, four random digits, alone or behind three masked groups.
 */
#include "fakedata/extensions/financeextensions.h"

#include "fakedata/randomizer.h"

namespace vintrell::fakedata::extensions::extras {

QString FinanceExtensions::CreditCardNumberObfuscated(datasets::Finance &finance, const QString &separator)
{
    // Each masked group carries its separator, so "-" gives "****-****-****-" before the digits
    // and none after them.
    const QString group = QStringLiteral("****") + separator;
    return group + group + group + finance.Random()->ReplaceNumbers(QStringLiteral("####"));
}

QString FinanceExtensions::CreditCardNumberLastFourDigits(datasets::Finance &finance)
{
    return finance.Random()->ReplaceNumbers(QStringLiteral("####"));
}

} // namespace vintrell::fakedata::extensions::extras
