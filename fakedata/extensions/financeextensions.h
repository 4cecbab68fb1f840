#pragma once

#include "fakedata/datasets/finance.h"

#include <QtCore/QString>

namespace vintrell::fakedata::extensions::extras {

/// Card numbers with only their last four digits shown, drawn from the finance data set.
class FinanceExtensions
{
public:
    /// "****-****-****-1234" with the given separator; a null separator counts as empty.
    static QString CreditCardNumberObfuscated(datasets::Finance &finance, const QString &separator = QStringLiteral("-"));
    /// Four random digits.
    static QString CreditCardNumberLastFourDigits(datasets::Finance &finance);
};

} // namespace vintrell::fakedata::extensions::extras
