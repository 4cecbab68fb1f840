/*
 * Builds an event by moving its name and data in, and writes both fields as text through
 * `detail::RecordText`.
 */
#include "assistant/sseevent.h"

#include "assistant/detail/recordtext.h"

namespace vintrell::assistant {

SseEvent::SseEvent(std::optional<QString> name, QString data)
    : m_name(std::move(name))
    , m_data(std::move(data))
{
}

QString SseEvent::toString() const
{
    return detail::RecordText("SseEvent").add("Name", m_name).add("Data", m_data).finish();
}

} // namespace vintrell::assistant
