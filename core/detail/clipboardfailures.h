#pragma once

#include "core/error.h"

namespace vintrell::core::detail {

/// The system refused to start a clipboard tool (not installed, not executable): the next
/// tool is tried and nothing is remembered.
class ClipboardToolMissing : public Error
{
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("Win32Exception"); }
};

/// Feeding the text to a tool failed (it closed its input early).
class ClipboardInputError : public Error
{
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("IOException"); }
};

} // namespace vintrell::core::detail
