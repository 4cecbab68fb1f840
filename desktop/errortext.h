#pragma once

#include <QtCore/QString>

#include <exception>

namespace vintrell::desktop {

/// The one short line a person is shown for any failure.
class ErrorText
{
public:
    /// Logs the failure under "Screen" ("What the screen shows failed: ...") and returns its
    /// line: the message unchanged, except for a cloud request refused with an error status,
    /// whose first line is the service's summary and whose vault-firewall refusal becomes a
    /// sentence naming the client address. Never throws.
    static QString Short(const std::exception &error) noexcept;
    /// The same for a caught failure of any type; a failure that is not a `std::exception` still
    /// gives one sentence and one log line.
    static QString Short(std::exception_ptr error) noexcept;
};

} // namespace vintrell::desktop
