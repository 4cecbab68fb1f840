#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

namespace vintrell::desktop {

/// The text of a whole-number box that may be empty (`NumberText` in `Vintrell.Desktop`): how a
/// value shows, how typed text reads back, and where the arrow keys and spinner step to. Values
/// are numbers or null (no value); texts follow the default locale, as `Qt.locale()` does. The
/// view model still holds the value within its own limits.
class NumberText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit NumberText(QObject *parent = nullptr);

    /// The value as text: empty for no value; with the locale's digit groups when `grouped`,
    /// else the plain whole number (halves round up).
    Q_INVOKABLE QString format(const QVariant &value, bool grouped) const;
    /// The value typed text stands for: null for empty text, the number it reads as in the
    /// locale, or `fallback` (the value shown before) for text that reads as no number.
    Q_INVOKABLE QVariant parse(const QString &text, const QVariant &fallback) const;
    /// The value one step (`step`, negative for down) from `value`, or from `minimum` while
    /// there is no value, held between `minimum` and `maximum`.
    Q_INVOKABLE double step(const QVariant &value, double step, double minimum, double maximum) const;
};

} // namespace vintrell::desktop
