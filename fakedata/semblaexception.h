#pragma once

#include "core/error.h"

namespace vintrell::fakedata {

/// The fake-data library's own failure: a complete English sentence and, where one caused it,
/// the inner failure.
class SemblaException : public core::Error
{
public:
    /// A failure with the general sentence of the type.
    SemblaException() : SemblaException(QStringLiteral("Exception of type 'SemblaException' was thrown.")) {}
    explicit SemblaException(QString message, std::exception_ptr inner = nullptr)
        : core::Error(std::move(message), std::move(inner))
    {
    }
    QString typeName() const override { return QStringLiteral("SemblaException"); }
};

} // namespace vintrell::fakedata
