#pragma once

#include "core/error.h"

#include <QtCore/QString>

#include <exception>

namespace vintrell::assistant {

/// A failure of the assistant whose complete English sentence is shown to the user unchanged;
/// every other failure goes through the shared one-line error text instead.
class AssistantException final : public core::Error
{
public:
    explicit AssistantException(QString message);
    /// The sentence and the failure that caused it.
    AssistantException(QString message, std::exception_ptr inner);

    QString typeName() const override;
};

} // namespace vintrell::assistant
