/*
 * Turns the rule-set text given to a faker into set names, and supplies the checks, messages and
 * rule names of `Faker<T>` that need no knowledge of T. Generating and populating start from the
 * parsed list, whose order decides the order in which the sets' rules run. These functions share
 * no state and may be called in any order.
 */
#include "fakedata/rules/fakert.h"

#include "core/guid.h"
#include "core/textutil.h"
#include "fakedata/errors.h"

namespace vintrell::fakedata::rules::detail {

// The loop body does not run for a null or empty text, so both count as blank; `Generate` then
// goes straight to the default instantiator.
bool IsBlank(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

QStringList ParseDirtyRulesSets(const QString &ruleSets)
{
    QString text = ruleSets;
    if (!text.isNull()) {
        // Commas from both ends, then white space from both ends.
        qsizetype first = 0;
        qsizetype last = text.size();
        while (first < last && text[first] == u',')
            ++first;
        while (last > first && text[last - 1] == u',')
            --last;
        // " a, ,b," has lost its last comma by now and loses its outer space here, leaving "a,
        // ,b".
        text = text.mid(first, last - first).trimmed();
    }
    // Commas alone, such as ",,", have shrunk to an empty text and also select the default set.
    if (IsBlank(text))
        return {QStringLiteral("default")};
    QStringList sets;
    // A comma behind outer white space survives the trimming: " ,a" arrives as ",a" and splits
    // into "" and "a", so blank pieces are dropped.
    for (const QString &piece : text.split(u',')) {
        if (!IsBlank(piece))
            sets << piece.trimmed();
    }
    return sets;
}

QString MissingMemberMessage(const QString &name, const QString &typeFullName, bool forIgnore)
{
    return QStringLiteral("The property or field ") + name + QStringLiteral(" was not found on ") + typeFullName
           + QStringLiteral(". ") + (forIgnore ? QStringLiteral("Can't ignore member ") : QStringLiteral("Can't create a rule for "))
           + typeFullName + u'.' + name + QStringLiteral(" when ") + name + u' '
           + QStringLiteral("cannot be found. Try creating a custom IBinder for Faker<T> with the appropriate ")
           + QStringLiteral("System.Reflection.BindingFlags that allows deeper reflection into ") + typeFullName + u'.';
}

QString StrictModeRulesMessage(const QString &typeName)
{
    return QStringLiteral("When StrictMode is set to True the Faker<") + typeName
           + QStringLiteral(">.Rules(...) method cannot verify that all properties have rules. You need to use Faker<")
           + typeName
           + QStringLiteral(">.RuleFor( x => x.Prop, ...) for each property to ensure each property has an associated "
                            "rule when StrictMode is true; otherwise, set StrictMode to False in order to use Faker<")
           + typeName + QStringLiteral(">.Rules() method.");
}

QString NewRuleName()
{
    // The name is the action's key within its set, so a fresh one keeps two `Rules` actions apart.
    // `PopulateProperty` finds no member under it and assigns nothing.
    return core::Guid::NewGuid().ToString();
}

void CheckWeight(float weight, bool orDefault)
{
    // Both bounds are allowed: 0.0 and 1.0 return here, while 1.5 and -0.1 go on to throw.
    if (!(weight > 1.0f || weight < 0.0f))
        return;
    if (orDefault)
        throw ArgumentOutOfRangeError(QStringLiteral("defaultWeight"),
                                      QStringLiteral(".OrDefault() defaultWeight of '") + core::FloatToRoundTrip(weight)
                                          + QStringLiteral("' must be between 1.0f and 0.0f. "),
                                      core::FloatToRoundTrip(weight));
    throw ArgumentOutOfRangeError(QStringLiteral("nullWeight"),
                                  QStringLiteral(".OrNull() nullWeight of '") + core::FloatToRoundTrip(weight)
                                      + QStringLiteral("' must be between 1.0f and 0.0f."),
                                  core::FloatToRoundTrip(weight));
}

} // namespace vintrell::fakedata::rules::detail
