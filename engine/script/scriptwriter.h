#pragma once

// The line writer under a fill script: synchronous and buffered, so a script of a million rows
// costs no coroutine frame per line. UTF-8 without a byte-order mark.

#include "core/cancellation.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringView>

#include <functional>
#include <string_view>

class QIODevice;

namespace vintrell::engine {

/// Writes lines to a device its owner opened and keeps open; the owner also decides the line
/// terminator (LF here, CR LF on Windows). Used by one thread at a time.
class ScriptWriter
{
public:
    explicit ScriptWriter(QIODevice *device, QByteArray terminator = QByteArrayLiteral("\n"));
    ~ScriptWriter();
    ScriptWriter(const ScriptWriter &) = delete;
    ScriptWriter &operator=(const ScriptWriter &) = delete;

    /// Checks the token, then adds the line and its terminator; `OperationCancelled` stops the
    /// script at the next line. A failing device is a `PlentorException`.
    void WriteLine(QStringView line, const core::CancellationToken &token);
    /// As `WriteLine`, of a line its caller already spelled in UTF-8.
    void WriteUtf8Line(std::string_view line, const core::CancellationToken &token);
    /// Hands every buffered byte to the device.
    void Flush();
    /// Calls `then` once, on the writing thread, right after the first bytes went to the device;
    /// the writing goes on when it returns.
    void OnFirstWrite(std::function<void()> then) { m_firstWrite = std::move(then); }

private:
    QIODevice *m_device;
    QByteArray m_terminator;
    QByteArray m_buffer;
    std::function<void()> m_firstWrite;
};

} // namespace vintrell::engine
