/*
 * Answers QML's questions about appearance from one shared Theme object. Its only changing input
 * is the dark flag: setDark raises darkChanged, and the properties that depend on it are read
 * again. The text and tag rules depend only on the flags or kind and the values passed in, except
 * that textFamily goes through monoFamily, which looks up the installed fonts once and caches the
 * answer. Icons come from a constant table searched by name.
 */
#include "desktop/theme.h"

#include <QtGui/QFontDatabase>
#include <QtQml/QQmlEngine>

namespace vintrell::desktop {

namespace {

struct IconShape
{
    const char *name;
    const char *path;
};

// Vector paths in a 24 by 24 box, filled with the foreground. Outlines are drawn as an outer
// and an inner contour, hollow under the odd-even rule.
constexpr IconShape kIcons[] = {
    {"IconAssistant",
     "M12,2 L14,9 L21,11 L14,13 L12,20 L10,13 L3,11 L10,9 Z "
     "M19,14 L19.9,17.1 L23,18 L19.9,18.9 L19,22 L18.1,18.9 L15,18 L18.1,17.1 Z"},
    {"IconCopy",
     "M3,7 L15,7 A2,2 0 0 1 17,9 L17,21 L3,21 Z M5,9 L15,9 L15,19 L5,19 Z "
     "M9,3 L19,3 A2,2 0 0 1 21,5 L21,15 L19,15 L19,5 L9,5 Z"},
    {"IconClear",
     "M4,5 L20,5 L20,7 L4,7 Z M9,3 L15,3 L15,5 L9,5 Z "
     "M5,8 L19,8 L18,21 L6,21 Z M8,10 L10,10 L10,19 L8,19 Z M14,10 L16,10 L16,19 L14,19 Z"},
    {"IconSettings",
     "M3,6 L21,6 L21,8 L3,8 Z M3,11 L21,11 L21,13 L3,13 Z M3,16 L21,16 L21,18 L3,18 Z "
     "M5.5,7 A2.5,2.5 0 1 0 10.5,7 A2.5,2.5 0 1 0 5.5,7 Z "
     "M12.5,12 A2.5,2.5 0 1 0 17.5,12 A2.5,2.5 0 1 0 12.5,12 Z "
     "M7.5,17 A2.5,2.5 0 1 0 12.5,17 A2.5,2.5 0 1 0 7.5,17 Z"},
    {"IconPopOut",
     "M10,4 L6,4 A2,2 0 0 0 4,6 L4,18 A2,2 0 0 0 6,20 L18,20 A2,2 0 0 0 20,18 L20,14 L18,14 L18,18 "
     "L6,18 L6,6 L10,6 Z M14,4 L20,4 L20,10 L18,10 L18,7.4 L12.4,13 L11,11.6 L16.6,6 L14,6 Z"},
    {"IconDock", "M3,5 L21,5 L21,19 L3,19 Z M5,7 L14,7 L14,17 L5,17 Z"},
};

// The tag colours are the same in the light and dark variants, so tagForeground can pair them with
// fixed black or white.
const QColor kAmber(0xD9, 0xA3, 0x00);
const QColor kGreen(0x2E, 0x9E, 0x4F);
const QColor kRed(0xD6, 0x45, 0x45);

} // namespace

Theme::Theme(QObject *parent) : QObject(parent) {}

Theme *Theme::instance()
{
    static Theme *theme = new Theme();
    return theme;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    Theme *theme = instance();
    // Without this the engine would own the object that create returns and delete it with itself,
    // while C++ code and other engines still use the same instance.
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
}

void Theme::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    emit darkChanged();
}

QColor Theme::errorColor() const
{
    return m_dark ? QColor(0xFF, 0x99, 0xA4) : QColor(0xC4, 0x2B, 0x1C);
}

QString Theme::monoFamily() const
{
    // The list ends in a fixed name and ResolveFamily returns one of its entries, so m_mono is
    // filled after the first call and the font database is not asked again.
    if (m_mono.isEmpty())
        m_mono = ResolveFamily({QStringLiteral("Cascadia Mono"), QStringLiteral("Consolas"), QStringLiteral("Menlo"),
                                QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    return m_mono;
}

QColor Theme::textColor(int flags, const QColor &normal, const QColor &muted, const QColor &error) const
{
    // The order of the tests is the precedence: Muted | Error (6) gives the error colour, Muted |
    // Value (18) the muted one.
    if (flags & Error)
        return error;
    if (flags & (Muted | Column))
        return muted;
    return normal;
}

int Theme::textPixelSize(int flags, int normal) const
{
    // Heading wins over Column: flags 9 give 20, not 12.
    if (flags & Heading)
        return 20;
    if (flags & Column)
        return 12;
    return normal;
}

int Theme::textWeight(int flags) const
{
    return flags & (Heading | Column) ? 600 : 400;
}

QString Theme::textFamily(int flags, const QString &normal) const
{
    return flags & Value ? monoFamily() : normal;
}

int Theme::textWrap(int flags, int normal) const
{
    // Text.Wrap: at word boundaries when possible, anywhere otherwise.
    return flags & Error ? 4 : normal;
}

QColor Theme::tagBackground(int kind, const QColor &neutral) const
{
    // Keep the cases in step with tagForeground: a kind added to one alone would pair a fixed
    // colour with a neutral one.
    switch (kind) {
    case Warn: case Differs: return kAmber;
    case Source: return kGreen;
    case Target: case Failed: return kRed;
    default: return neutral;
    }
}

QColor Theme::tagForeground(int kind, const QColor &normal) const
{
    switch (kind) {
    case Warn: case Differs: return QColor(Qt::black);
    case Source: case Target: case Failed: return QColor(Qt::white);
    default: return normal;
    }
}

QString Theme::iconPath(const QString &name) const
{
    for (const IconShape &icon : kIcons) {
        if (name == QLatin1String(icon.name))
            return QString::fromLatin1(icon.path);
    }
    return QString();
}

int Theme::iconFillRule(const QString &name) const
{
    return name == QLatin1String("IconSettings") ? 1 : 0;
}

QStringList Theme::iconNames() const
{
    QStringList names;
    for (const IconShape &icon : kIcons)
        names << QString::fromLatin1(icon.name);
    return names;
}

QString Theme::ResolveFamily(const QStringList &families)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString &family : families) {
        // Case is ignored in the match, but the caller's spelling is what goes back.
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    // The fallback is returned unchecked, whether it is installed or not.
    return families.isEmpty() ? QString() : families.constLast();
}

} // namespace vintrell::desktop
