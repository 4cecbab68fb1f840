/*
 * Passes the sentence, and the causing exception where there is one, to core::Error and reports a
 * fixed type name.
 */
#include "assistant/assistantexception.h"

namespace vintrell::assistant {

AssistantException::AssistantException(QString message) : core::Error(std::move(message)) { }

AssistantException::AssistantException(QString message, std::exception_ptr inner)
    : core::Error(std::move(message), std::move(inner))
{
}

QString AssistantException::typeName() const
{
    return QStringLiteral("AssistantException");
}

} // namespace vintrell::assistant
