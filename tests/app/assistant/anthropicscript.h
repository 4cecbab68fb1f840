/*
 * Builds the bytes of a streamed answer event by event and packs them into a fake HTTP response. A
 * script joins the start event, then text or tool calls, then the stop events, and hands the bytes
 * over in one or more pieces, which decide how the stream is cut up on its way. The one-call
 * helper does this for a plain text answer in a single piece.
 */
#pragma once

// Server-sent events of scripted Anthropic answers for the HTTPS fake, shared by the panel's
// tests and the streaming benchmark.

#include "tests/core/support/httpsserver.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace vintrell::testing::anthropic {

inline QByteArray Event(const char *name, const nlohmann::json &data)
{
    // dump() without an indent stays on one line and escapes line breaks inside strings, so one
    // data field holds the whole object; the blank line ends the event.
    return QByteArray("event: ") + name + "\ndata: " + QByteArray::fromStdString(data.dump()) + "\n\n";
}

inline QByteArray Start()
{
    return Event("message_start", {{"type", "message_start"},
                                   {"message", {{"id", "m"}, {"model", "claude-test"}, {"usage", {{"input_tokens", 5}}}}}});
}

inline QByteArray Text(const std::string &piece)
{
    return Event("content_block_delta",
                 {{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", piece}}}});
}

inline QByteArray Call(int index, const std::string &id, const std::string &name, const std::string &arguments)
{
    // The arguments travel as a JSON string inside the delta, so they are quoted and not parsed
    // here; a script can pass incomplete JSON too.
    return Event("content_block_start",
                 {{"type", "content_block_start"},
                  {"index", index},
                  {"content_block", {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", nlohmann::json::object()}}}})
        + Event("content_block_delta", {{"type", "content_block_delta"},
                                        {"index", index},
                                        {"delta", {{"type", "input_json_delta"}, {"partial_json", arguments}}}});
}

inline QByteArray Stop(const std::string &reason)
{
    return Event("message_delta",
                 {{"type", "message_delta"}, {"delta", {{"stop_reason", reason}}}, {"usage", {{"output_tokens", 3}}}})
        + Event("message_stop", {{"type", "message_stop"}});
}

/// A chunked event stream sent in these pieces.
inline FakeResponse Stream(QList<FakePiece> pieces)
{
    FakeResponse response;
    response.headers = {{"Content-Type", "text/event-stream"}};
    response.framing = FakeFraming::Chunked;
    response.pieces = std::move(pieces);
    return response;
}

/// One whole answer in text.
inline FakeResponse Answer(const std::string &words, const std::string &reason = "end_turn")
{
    return Stream({FakePiece{Start() + Text(words) + Stop(reason), 0, nullptr}});
}

} // namespace vintrell::testing::anthropic
