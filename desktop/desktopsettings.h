#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <optional>

namespace vintrell::desktop {

/// The colour theme. Any 32-bit number can be held: a number that names no member (from a
/// hand-edited file) is kept as it is and behaves like `System` where the theme is applied.
enum class ThemeChoice : qint32 { System = 0, Light = 1, Dark = 2 };

/// The member name of a theme ("System", "Light", "Dark"), or nothing for another number.
std::optional<QString> themeName(ThemeChoice theme);

/// The desktop settings kept in "desktop.json". A value record: copy and change a field to get
/// another one.
struct DesktopSettings
{
    /// The Entra tenant to work in; nothing means the signed-in account's home tenant.
    std::optional<QString> TenantId;
    /// Full path of a rules file ("vintrell.json"), or nothing.
    std::optional<QString> RulesFile;
    /// Take Entra tokens from the Azure command-line tool's login instead of the browser.
    bool UseAzureCli = false;
    ThemeChoice Theme = ThemeChoice::System;
    /// Write the diagnostics log.
    bool Diagnostics = false;

    bool operator==(const DesktopSettings &) const = default;

    /// The record's text form: "DesktopSettings { TenantId = ..., ... }".
    QString ToString() const;

    /// The file's text: the five keys in order, nulls written, two-space indent.
    QByteArray ToJson() const;
    /// Reads a file's text strictly (plain JSON: no comments, no trailing commas); the literal
    /// null gives the defaults. Throws `core::JsonReadError` for malformed text or a value of
    /// the wrong type.
    static DesktopSettings FromJson(const QByteArray &text);
};

} // namespace vintrell::desktop
