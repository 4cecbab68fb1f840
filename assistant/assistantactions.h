#pragma once

#include "assistant/assistantrecords.h"
#include "core/cancellation.h"

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vintrell::assistant {

/// What a host offers the conversation: the actions the model may call, and how to run one call
/// (its result text comes back asynchronously).
class AssistantActions
{
public:
    using Runner = std::function<QCoro::Task<QString>(AssistantCall call, core::CancellationToken cancel)>;

    AssistantActions(SharedList<AssistantAction> offered, Runner run)
        : m_offered(std::move(offered)), m_run(std::move(run))
    {
    }

    const SharedList<AssistantAction> &Offered() const { return m_offered; }
    const Runner &Run() const { return m_run; }

private:
    SharedList<AssistantAction> m_offered;
    Runner m_run;
};

} // namespace vintrell::assistant
