#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <limits>

namespace vintrell::desktop {

/// The text of a whole-number box that may be empty (`NumberText` in `Vintrell.Desktop`): how a
/// value shows, how typed text reads back, and where the arrow keys and spinner step to. Values
/// are numbers or null (no value); texts follow the default locale, as `Qt.locale()` does. A typed
/// value is held within the box's limits; the view model makes it the whole number it uses, and
/// the box shows that number as it is, rounding nothing of its own.
class NumberText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit NumberText(QObject *parent = nullptr);

    /// The value as text, exactly: empty for no value; with the locale's digit groups when
    /// `grouped`, else without; a fraction keeps its decimals.
    Q_INVOKABLE QString format(const QVariant &value, bool grouped) const;
    /// The value typed text stands for: null for empty text, the number it reads as in the
    /// locale held between `minimum` and `maximum`, or `fallback` (the value shown before) for
    /// text that reads as no number.
    Q_INVOKABLE QVariant parse(const QString &text, const QVariant &fallback,
                               double minimum = -std::numeric_limits<double>::infinity(),
                               double maximum = std::numeric_limits<double>::infinity()) const;
    /// The value one step (`step`, negative for down) from `value`, or from `minimum` while
    /// there is no value, held between `minimum` and `maximum`.
    Q_INVOKABLE double step(const QVariant &value, double step, double minimum, double maximum) const;
};

} // namespace vintrell::desktop
