/*
 * Turns the settings record into JSON text and back, and into a one-line text form. `ToJson` and
 * `FromJson` share the same five keys, and both take theme names from `themeName`, so a number
 * that names no member survives a round trip. Reading starts from a default record, and each
 * member found is put into it by a reader that refuses a value of the wrong type.
 */
#include "desktop/desktopsettings.h"

#include "core/jsonfields.h"
#include "core/jsonreader.h"
#include "core/jsonwriter.h"

namespace vintrell::desktop {

namespace {

using core::JsonFields;
using core::JsonValue;

// The key is written in both cases; null stands for nothing, so an empty text stays distinct from
// it.
void writeOptionalText(core::JsonWriter &out, QStringView key, const std::optional<QString> &value)
{
    out.Key(key);
    if (value)
        out.String(*value);
    else
        out.Null();
}

bool readBool(const JsonValue &value, const QString &path)
{
    // A null is no default here: it is a value of the wrong type.
    if (value.isNull())
        JsonFields::WrongType(value, path, QStringLiteral("true or false"));
    // The dereference rests on the null check above: `WrongType` does not return, so only a
    // non-null value gets here.
    return *JsonFields::ReadBoolean(value, path);
}

// A member name in any letter case, or any number that fits 32 bits.
ThemeChoice readTheme(const JsonValue &value, const QString &path)
{
    if (value.kind() == JsonValue::Kind::String) {
        for (const ThemeChoice theme : {ThemeChoice::System, ThemeChoice::Light, ThemeChoice::Dark}) {
            // "dark" gives `Dark`. The dereference holds because the loop runs over named members
            // only.
            if (value.text().compare(*themeName(theme), Qt::CaseInsensitive) == 0)
                return theme;
        }
    } else if (JsonFields::IsWholeNumber(value)) {
        // 7 becomes `ThemeChoice(7)`, which the enum can hold because its underlying type is fixed
        // as `qint32`.
        return static_cast<ThemeChoice>(*JsonFields::ReadInt32(value, path));
    }
    // A text that matched no name also falls through to here. No return follows, since this call
    // throws.
    JsonFields::WrongType(value, path, QStringLiteral("System, Light or Dark, or a whole number of 32 bits"));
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
    // One `arg` call with all the values fills the places in a single pass, so a "%1" inside a
    // path is not taken for a place.
    return QStringLiteral("DesktopSettings { TenantId = %1, RulesFile = %2, UseAzureCli = %3, Theme = %4, "
                          "Diagnostics = %5 }")
        .arg(textOf(TenantId), textOf(RulesFile), textOf(UseAzureCli),
             themeName(Theme).value_or(QString::number(qint32(Theme))), textOf(Diagnostics));
}

QByteArray DesktopSettings::ToJson() const
{
    core::JsonWriter out(core::JsonWriter::Escaping::Ascii);
    out.BeginObject();
    writeOptionalText(out, u"tenantId", TenantId);
    writeOptionalText(out, u"rulesFile", RulesFile);
    out.Key(u"useAzureCli");
    out.Boolean(UseAzureCli);
    out.Key(u"theme");
    // An unknown number is written back as the number it was read as.
    if (const auto name = themeName(Theme))
        out.String(*name);
    else
        out.NumberText(QString::number(qint32(Theme)));
    out.Key(u"diagnostics");
    out.Boolean(Diagnostics);
    out.EndObject();
    return out.Take();
}

DesktopSettings DesktopSettings::FromJson(const QByteArray &text)
{
    const JsonValue document = core::JsonReader::ReadPlain(text);
    DesktopSettings settings;
    if (document.isNull())
        return settings;
    // The setters write into the local record, so an exception from one of them leaves the caller
    // without a half-filled one.
    JsonFields::ReadMembers(
        document, QStringLiteral("$"), Qt::CaseSensitive,
        {{u"tenantId", [&](const JsonValue &v, const QString &p) { settings.TenantId = JsonFields::ReadText(v, p); }},
         {u"rulesFile", [&](const JsonValue &v, const QString &p) { settings.RulesFile = JsonFields::ReadText(v, p); }},
         {u"useAzureCli", [&](const JsonValue &v, const QString &p) { settings.UseAzureCli = readBool(v, p); }},
         {u"theme", [&](const JsonValue &v, const QString &p) { settings.Theme = readTheme(v, p); }},
         {u"diagnostics", [&](const JsonValue &v, const QString &p) { settings.Diagnostics = readBool(v, p); }}});
    return settings;
}

} // namespace vintrell::desktop
