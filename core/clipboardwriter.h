#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <chrono>

namespace vintrell::core {

/// A clipboard program and its argument string (split as a process start splits it).
struct ClipboardTool
{
    QString program;
    QString arguments;
};

/// Puts a text on the Linux clipboard by feeding it to the first clipboard program that works:
/// "wl-copy" (Wayland), then "xclip" and "xsel" (X11). Synchronous; nothing is logged.
class ClipboardWriter
{
public:
    /// How long one tool may take to read the text and exit before it is stopped.
    static constexpr std::chrono::milliseconds ToolTimeLimit{10'000};

    /// The tools tried by `SetText`, in order.
    static const QList<ClipboardTool> &Tools();

    /// Puts the text on the clipboard; throws `InvalidOperationError` with a sentence for the
    /// user when no tool worked.
    static void SetText(const QString &text);

    /// As `SetText`, trying the given tools in order.
    static void SetTextWithFirst(const QList<ClipboardTool> &tools, const QString &text,
                                 std::chrono::milliseconds limit = ToolTimeLimit);

    /// Runs one tool with the text on its standard input (UTF-8, no byte-order mark) and waits
    /// for it to exit, at most `limit`. Throws `InvalidOperationError` when it fails or takes
    /// too long (it is then killed), `detail::ClipboardInputError` when it stops reading early, and
    /// `detail::ClipboardToolMissing` when the system cannot start it.
    static void RunTool(const QString &program, const QString &arguments, const QString &text,
                        std::chrono::milliseconds limit = ToolTimeLimit);
};

} // namespace vintrell::core
