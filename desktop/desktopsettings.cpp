#include "desktop/desktopsettings.h"

#include "desktop/storejson.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace vintrell::desktop {

namespace {

using Json = nlohmann::ordered_json;

nlohmann::ordered_json optionalString(const std::optional<QString> &value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

std::optional<QString> readOptionalString(const Json &value, const char *key)
{
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        throw JsonError(std::string("\"") + key + "\" is not a string.");
    return QString::fromStdString(value.get<std::string>());
}

bool readBool(const Json &value, const char *key)
{
    if (!value.is_boolean())
        throw JsonError(std::string("\"") + key + "\" is not true or false.");
    return value.get<bool>();
}

// A member name in any letter case, or any number that fits 32 bits.
ThemeChoice readTheme(const Json &value)
{
    if (value.is_string()) {
        const QString name = QString::fromStdString(value.get<std::string>());
        for (const ThemeChoice theme : {ThemeChoice::System, ThemeChoice::Light, ThemeChoice::Dark}) {
            if (name.compare(*themeName(theme), Qt::CaseInsensitive) == 0)
                return theme;
        }
        throw JsonError("\"theme\" names no theme.");
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint32>::max()))
            throw JsonError("\"theme\" is out of range.");
        if (number < std::numeric_limits<qint32>::min() || number > std::numeric_limits<qint32>::max())
            throw JsonError("\"theme\" is out of range.");
        return static_cast<ThemeChoice>(qint32(number));
    }
    throw JsonError("\"theme\" is not a name or a whole number.");
}

QString textOf(const std::optional<QString> &value)
{
    return value ? *value : QString();
}

QString textOf(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

std::optional<QString> themeName(ThemeChoice theme)
{
    switch (theme) {
    case ThemeChoice::System: return QStringLiteral("System");
    case ThemeChoice::Light: return QStringLiteral("Light");
    case ThemeChoice::Dark: return QStringLiteral("Dark");
    }
    return std::nullopt;
}

QString DesktopSettings::ToString() const
{
    return QStringLiteral("DesktopSettings { TenantId = %1, RulesFile = %2, UseAzureCli = %3, Theme = %4, "
                          "Diagnostics = %5 }")
        .arg(textOf(TenantId), textOf(RulesFile), textOf(UseAzureCli),
             themeName(Theme).value_or(QString::number(qint32(Theme))), textOf(Diagnostics));
}

QByteArray DesktopSettings::ToJson() const
{
    Json document = Json::object();
    document["tenantId"] = optionalString(TenantId);
    document["rulesFile"] = optionalString(RulesFile);
    document["useAzureCli"] = UseAzureCli;
    // An unknown number is written back as the number it was read as.
    if (const auto name = themeName(Theme))
        document["theme"] = name->toStdString();
    else
        document["theme"] = qint32(Theme);
    document["diagnostics"] = Diagnostics;
    return StoreJson::Write(document);
}

DesktopSettings DesktopSettings::FromJson(const QByteArray &text)
{
    Json document;
    try {
        // Strict: no comments, no trailing commas.
        document = Json::parse(text.constBegin(), text.constEnd());
    } catch (const nlohmann::json::exception &error) {
        throw JsonError(error.what());
    }
    DesktopSettings settings;
    if (document.is_null())
        return settings;
    if (!document.is_object())
        throw JsonError("The settings are not a JSON object.");
    for (const auto &[key, value] : document.items()) {
        if (key == "tenantId")
            settings.TenantId = readOptionalString(value, "tenantId");
        else if (key == "rulesFile")
            settings.RulesFile = readOptionalString(value, "rulesFile");
        else if (key == "useAzureCli")
            settings.UseAzureCli = readBool(value, "useAzureCli");
        else if (key == "theme")
            settings.Theme = readTheme(value);
        else if (key == "diagnostics")
            settings.Diagnostics = readBool(value, "diagnostics");
    }
    return settings;
}

} // namespace vintrell::desktop
