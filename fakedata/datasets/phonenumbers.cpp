/*
 * Turns phone formats into numbers by replacing their symbols with random draws. A blank format is
 * first swapped for a random one of the locale; then "!" is filled, then the other symbols. Two
 * paths do this, one building new texts and one writing over the end of a caller's buffer, and
 * both must draw in the same order so that a seed gives the same number on either.
 */
#include "fakedata/datasets/phonenumbers.h"

#include "fakedata/errors.h"
#include "fakedata/randomizer.h"

namespace vintrell::fakedata::datasets {

PhoneNumbers::PhoneNumbers(const QString &locale) : DataSet(locale, ResolveCategory<PhoneNumbers>()) {}

QString PhoneNumbers::PhoneNumber(const QString &format)
{
    if (format.isEmpty()) {
        QString text;
        text.reserve(24);
        AppendPhoneNumber(text);
        return text;
    }
    const QString chosen = format.trimmed().isEmpty() ? PhoneFormat() : format;
    return Random()->Replace(ReplaceExclamChar(chosen));
}

void PhoneNumbers::AppendPhoneNumber(QString &out)
{
    // The draws of the general road (a format, its "!" left to right, then its other symbols),
    // written over the format appended to out instead of two new texts.
    const qsizetype start = out.size();
    // The format lands behind whatever out already holds. Passing start to both steps below keeps
    // them off the caller's earlier text, where a "!" or "#" must survive.
    m_lists.PickInto(*this, QStringLiteral("formats"), out);
    replaceExclamChars(out, start);
    Random()->ReplaceInPlace(out, start);
}

QString PhoneNumbers::PhoneNumberFormat(int phoneFormatsArrayIndex)
{
    const BArrayPtr formats = GetArray(QStringLiteral("formats"));
    // A locale without the list counts as having 0 formats, so even the default index 0 throws.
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
    QString text = format;
    replaceExclamChars(text, 0);
    return text;
}

void PhoneNumbers::replaceExclamChars(QString &text, qsizetype from)
{
    Randomizer &r = *Random();
    // Adding the draw to u'0' gives the digit's character: a draw of 7 gives "7".
    r.ReplaceSymbolsInPlace(text, u'!', [&r] { return QChar(u'0' + r.Number(2, 9)); }, from);
}

} // namespace vintrell::fakedata::datasets
