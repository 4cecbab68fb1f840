#include "desktop/numbertext.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <cmath>

namespace vintrell::desktop {

namespace {

// QML hands over null as a null variant and undefined as an invalid one: both are no value.
bool isEmpty(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

} // namespace

NumberText::NumberText(QObject *parent) : QObject(parent) {}

QString NumberText::format(const QVariant &value, bool grouped) const
{
    if (isEmpty(value))
        return {};
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return {};
    // The value as the view model keeps it: the box rounds nothing of its own, so that it shows
    // the number that is used. Zero shows without a sign.
    QLocale locale;
    if (!grouped)
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(number == 0 ? 0.0 : number, 'f', QLocale::FloatingPointShortest);
}

QVariant NumberText::parse(const QString &text, const QVariant &fallback, double minimum, double maximum) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QVariant::fromValue(nullptr);
    bool ok = false;
    const double number = QLocale().toDouble(trimmed, &ok);
    if (ok)
        return std::min(maximum, std::max(minimum, number));
    return isEmpty(fallback) ? QVariant::fromValue(nullptr) : fallback;
}

double NumberText::step(const QVariant &value, double step, double minimum, double maximum) const
{
    const double from = isEmpty(value) ? minimum : value.toDouble();
    return std::min(maximum, std::max(minimum, from + step));
}

} // namespace vintrell::desktop
