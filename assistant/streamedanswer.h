#pragma once

#include "assistant/assistantrecords.h"

#include <QtCore/QString>

#include <map>
#include <optional>

namespace vintrell::assistant {

/// What one streamed answer has gathered so far, as both providers read it from their events.
struct StreamedAnswer
{
    /// One action call the model is writing, under the index the provider gave it.
    struct CallDraft
    {
        QString id;
        QString name;
        QString input;
    };

    /// The model of the settings until an event names the one that answers.
    explicit StreamedAnswer(QString settingsModel) : model(std::move(settingsModel)) { }

    QString text;
    QString model;
    qint32 inputTokens = 0;
    qint32 outputTokens = 0;
    std::optional<QString> stopReason;
    /// Ordered by index, which is the order the calls are handed on in.
    std::map<qint32, CallDraft> calls;

    /// The reply: `Refused` when the stop reason is exactly `refusalReason`; no call list when
    /// no call was started, and "{}" as the arguments of a call whose input never came.
    AssistantReply ToReply(QStringView refusalReason) const;
};

/// What handling one event means for the reading around it.
struct StreamStep
{
    /// Answer text to hand to the caller before the next event is read (empty: none).
    QString piece;
    /// The provider marked the end of the answer; nothing after this event is read.
    bool done = false;
};

} // namespace vintrell::assistant
