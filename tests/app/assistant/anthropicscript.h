#pragma once

// What the assistant's end-to-end tests script the HTTPS fake with: the server-sent events of
// Anthropic answers (text pieces, action calls, a stop reason), and readers of the recorded
// requests.

#include "tests/core/support/httpsserver.h"

#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace vintrell::testing::anthropic {

using Json = nlohmann::json;

// Server-sent events of one Anthropic answer.
inline QByteArray event(const char *name, const Json &data)
{
    return QByteArray("event: ") + name + "\ndata: " + QByteArray::fromStdString(data.dump()) + "\n\n";
}

inline QByteArray start()
{
    return event("message_start", {{"type", "message_start"},
                                   {"message", {{"id", "m"}, {"model", "claude-test"}, {"usage", {{"input_tokens", 5}}}}}});
}

inline QByteArray text(const std::string &piece)
{
    return event("content_block_delta", {{"type", "content_block_delta"},
                                         {"index", 0},
                                         {"delta", {{"type", "text_delta"}, {"text", piece}}}});
}

inline QByteArray call(int index, const std::string &id, const std::string &name, const std::string &arguments)
{
    return event("content_block_start",
                 {{"type", "content_block_start"},
                  {"index", index},
                  {"content_block", {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", Json::object()}}}})
        + event("content_block_delta", {{"type", "content_block_delta"},
                                        {"index", index},
                                        {"delta", {{"type", "input_json_delta"}, {"partial_json", arguments}}}});
}

inline QByteArray stop(const std::string &reason)
{
    return event("message_delta", {{"type", "message_delta"},
                                   {"delta", {{"stop_reason", reason}}},
                                   {"usage", {{"output_tokens", 3}}}})
        + event("message_stop", {{"type", "message_stop"}});
}

inline FakePiece piece(QByteArray bytes, std::shared_ptr<FakeGate> gate = nullptr)
{
    return FakePiece{std::move(bytes), 0, std::move(gate)};
}

inline FakeResponse stream(QList<FakePiece> pieces)
{
    FakeResponse response;
    response.headers = {{"Content-Type", "text/event-stream"}};
    response.framing = vintrell::testing::FakeFraming::Chunked;
    response.pieces = std::move(pieces);
    return response;
}

inline FakeResponse whole(QByteArray body)
{
    return stream({piece(std::move(body))});
}

inline FakeResponse answer(const std::string &words, const std::string &reason = "end_turn")
{
    return whole(start() + text(words) + stop(reason));
}

// The JSON body of a recorded request.
inline Json body(const FakeRequest &request)
{
    return Json::parse(request.body.toStdString());
}

inline bool holds(const Json &value, const std::string &wanted)
{
    if (value.is_string())
        return value.get<std::string>().find(wanted) != std::string::npos;
    if (value.is_structured())
        for (const Json &item : value)
            if (holds(item, wanted))
                return true;
    return false;
}

} // namespace vintrell::testing::anthropic
