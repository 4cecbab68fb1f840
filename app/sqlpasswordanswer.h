#pragma once

#include <QtCore/QString>

namespace vintrell::app {

/// What the password window closed with: the password exactly as typed (never empty) and whether
/// Remember was ticked. Its text form leaves the password out, so it can never reach a log.
struct SqlPasswordAnswer
{
    QString Password;
    bool Remember = false;

    bool operator==(const SqlPasswordAnswer &) const = default;
    /// "SqlPasswordAnswer { Remember = true }": the password is not part of it.
    QString toString() const;
};

} // namespace vintrell::app
