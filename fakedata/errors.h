#pragma once

#include "core/error.h"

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

/// A number does not fit the type it must be converted to (a drawn value past the range of a
/// 16-bit integer, a template argument past the range of its parameter).
class OverflowError : public core::Error
{
public:
    explicit OverflowError(QString message, std::exception_ptr inner = nullptr)
        : core::Error(std::move(message), std::move(inner))
    {
    }
    QString typeName() const override { return QStringLiteral("OverflowError"); }
};

/// A text is not in the form its target type reads (a template argument "abc" for a number).
class FormatError : public core::Error
{
public:
    explicit FormatError(QString message, std::exception_ptr inner = nullptr)
        : core::Error(std::move(message), std::move(inner))
    {
    }
    QString typeName() const override { return QStringLiteral("FormatError"); }
};

} // namespace vintrell::fakedata
