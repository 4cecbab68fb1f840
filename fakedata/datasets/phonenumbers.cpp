#include "fakedata/datasets/phonenumbers.h"

#include "fakedata/errors.h"
#include "fakedata/randomizer.h"

namespace vintrell::fakedata::datasets {

PhoneNumbers::PhoneNumbers(const QString &locale) : DataSet(locale, ResolveCategory<PhoneNumbers>()) {}

QString PhoneNumbers::PhoneNumber(const QString &format)
{
    if (format.isEmpty()) {
        // The draws of the general road below (a format, its "!" left to right, then its other
        // symbols), written over one copy of the format instead of two new texts.
        QString text = PhoneFormat();
        Randomizer &r = *Random();
        QChar *data = nullptr;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) != u'!')
                continue;
            if (!data)
                data = text.data();
            data[i] = QChar(u'0' + r.Number(2, 9));
        }
        r.ReplaceInPlace(text);
        return text;
    }
    const QString chosen = format.trimmed().isEmpty() ? PhoneFormat() : format;
    return Random()->Replace(ReplaceExclamChar(chosen));
}

QString PhoneNumbers::PhoneNumberFormat(int phoneFormatsArrayIndex)
{
    const BArrayPtr formats = GetArray(QStringLiteral("formats"));
    if (!formats || phoneFormatsArrayIndex < 0 || phoneFormatsArrayIndex >= formats->Count()) {
        throw ArgumentOutOfRangeError(QStringLiteral("phoneFormatsArrayIndex"),
                                      QStringLiteral("The index %1 is outside the %2 phone formats of the locale.")
                                          .arg(phoneFormatsArrayIndex)
                                          .arg(formats ? formats->Count() : 0),
                                      QString::number(phoneFormatsArrayIndex));
    }
    return PhoneNumber((*formats)[phoneFormatsArrayIndex]->StringValue());
}

QString PhoneNumbers::PhoneFormat() { return pick(QStringLiteral("formats")); }

QString PhoneNumbers::ReplaceExclamChar(const QString &format)
{
    Randomizer &r = *Random();
    return r.ReplaceSymbols(format, u'!', [&r] { return QChar(u'0' + r.Number(2, 9)); });
}

} // namespace vintrell::fakedata::datasets
