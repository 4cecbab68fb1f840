#pragma once

#include "core/error.h"
#include "core/valueerrors.h"

#include <optional>

namespace vintrell::fakedata {

/// An argument lies outside the values the operation accepts (a count larger than the list, two
/// lists of different lengths). `actualValue()` holds the offending value's text where one is
/// reported.
class ArgumentOutOfRangeError : public core::ArgumentError
{
public:
    ArgumentOutOfRangeError(QString argument, QString message,
                            std::optional<QString> actualValue = std::nullopt)
        : core::ArgumentError(std::move(argument), std::move(message)),
          m_actualValue(std::move(actualValue))
    {
    }
    const std::optional<QString> &actualValue() const noexcept { return m_actualValue; }
    QString typeName() const override { return QStringLiteral("ArgumentOutOfRangeError"); }

private:
    std::optional<QString> m_actualValue;
};

// Overflow past a type's range and text in the wrong form are the shared value errors.
using core::FormatError;
using core::OverflowError;

} // namespace vintrell::fakedata
