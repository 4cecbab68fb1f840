#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vintrell::desktop {

/// The shared look, as QML reads it (`Theme` in `Vintrell.Desktop`): whether the dark variant
/// is in force, the colours that are ours (error text, state tags), the monospace family, the
/// text rules of the style classes and the six icon shapes. The role colours themselves come
/// from the Universal style's attached properties, which follow `universalTheme`. One instance
/// per process; `ThemeSwitcher` decides `dark`.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(int universalTheme READ universalTheme NOTIFY darkChanged)
    Q_PROPERTY(QColor errorColor READ errorColor NOTIFY darkChanged)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)

public:
    /// The style classes a text can carry; they combine ("Muted | Value" is grey monospace).
    enum TextFlag { Heading = 1, Muted = 2, Error = 4, Column = 8, Value = 16 };
    Q_ENUM(TextFlag)
    /// The kinds of a small tag after a name.
    enum TagKind { Neutral = 0, Warn, Differs, Source, Target, Failed };
    Q_ENUM(TagKind)

    static Theme *instance();
    /// The QML singleton: the process's instance, owned by C++.
    static Theme *create(QQmlEngine *engine, QJSEngine *script);

    bool dark() const { return m_dark; }
    void setDark(bool dark);
    /// The Universal style's theme number: 0 light, 1 dark.
    int universalTheme() const { return m_dark ? 1 : 0; }
    QColor errorColor() const;
    /// The first installed family of "Cascadia Mono, Consolas, Menlo, DejaVu Sans Mono", else
    /// "monospace" (QML takes a single family).
    QString monoFamily() const;

    /// A text's colour: `error` for "error", else `muted` for "muted" and "column", else `normal`.
    /// QML passes the colours in, so the binding follows every one of them.
    Q_INVOKABLE QColor textColor(int flags, const QColor &normal, const QColor &muted, const QColor &error) const;
    /// A text's pixel size: 20 for a heading, 12 for a column heading, else `normal`.
    Q_INVOKABLE int textPixelSize(int flags, int normal) const;
    /// A text's weight: semibold (600) for headings and column headings, else normal (400).
    Q_INVOKABLE int textWeight(int flags) const;
    /// A text's family: the monospace family for values, else `normal`.
    Q_INVOKABLE QString textFamily(int flags, const QString &normal) const;
    /// A text's wrap mode (the `Text` enum's number): error texts wrap, others as `normal`.
    Q_INVOKABLE int textWrap(int flags, int normal) const;

    /// A tag's background: `neutral` (the low base colour) or the fixed amber, green or red.
    Q_INVOKABLE QColor tagBackground(int kind, const QColor &neutral) const;
    /// A tag's text colour: `normal` for neutral tags, black on amber, white on green and red.
    Q_INVOKABLE QColor tagForeground(int kind, const QColor &normal) const;

    /// The SVG path data of an icon in a 24 by 24 box ("IconAssistant", "IconCopy",
    /// "IconClear", "IconSettings", "IconPopOut", "IconDock"); empty for another name.
    Q_INVOKABLE QString iconPath(const QString &name) const;
    /// The fill rule of an icon as `ShapePath`'s number: 1 (non-zero) for "IconSettings",
    /// 0 (odd-even, so outlines stay hollow) for the others.
    Q_INVOKABLE int iconFillRule(const QString &name) const;
    /// The names of the six icons.
    Q_INVOKABLE QStringList iconNames() const;

    /// The first of `families` that is installed, else the last entry.
    static QString ResolveFamily(const QStringList &families);

signals:
    void darkChanged();

private:
    explicit Theme(QObject *parent = nullptr);
    bool m_dark = false;
    mutable QString m_mono;
};

} // namespace vintrell::desktop
