/*
 * Draws vehicle names from the "en" lists and assembles identification numbers from random
 * characters, with strict choosing the alphabets.
 */
#include "fakedata/datasets/vehicle.h"

#include "fakedata/randomizer.h"

namespace vintrell::fakedata::datasets {

namespace {

QString text(std::u16string_view chars)
{
    // The cast relies on QChar having the layout of a 16-bit char16_t; the constructor copies the
    // characters.
    return QString(reinterpret_cast<const QChar *>(chars.data()), static_cast<qsizetype>(chars.size()));
}

} // namespace

Vehicle::Vehicle() : DataSet(QStringLiteral("en"), ResolveCategory<Vehicle>()) {}

QString Vehicle::Vin(bool strict)
{
    const QString alphaNumeric = text(strict ? StrictAlphaNumericUpperCase : AlphaNumericUpperCase);
    const QString letters = text(strict ? StrictUpperCase : UpperCase);
    Randomizer &r = *Random();
    QString vin = r.String2(10, alphaNumeric);
    vin += r.String2(1, letters);
    vin += r.String2(1, alphaNumeric);
    // Starting at 10000 keeps this part at five digits without padding, so the length is 10 + 1 +
    // 1 + 5 = 17.
    vin += QString::number(r.Number(10000, 99999));
    return vin;
}

QString Vehicle::Manufacturer() { return GetRandomArrayItem(QStringLiteral("manufacturer")); }
QString Vehicle::Model() { return GetRandomArrayItem(QStringLiteral("model")); }
QString Vehicle::Type() { return GetRandomArrayItem(QStringLiteral("type")); }
QString Vehicle::Fuel() { return GetRandomArrayItem(QStringLiteral("fuel")); }

} // namespace vintrell::fakedata::datasets
