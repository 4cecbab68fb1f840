#pragma once

#include "core/error.h"

namespace vintrell::engine {

/// The fill engine's user-facing failure: one or more complete English sentences, shown as they
/// stand. Every refusal and failure the engine explains itself is one of these.
class PlentorException : public core::Error
{
public:
    explicit PlentorException(QString message) : core::Error(std::move(message)) { }
    QString typeName() const override { return QStringLiteral("PlentorException"); }
};

} // namespace vintrell::engine
