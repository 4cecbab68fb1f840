/*
 * Builds the message for a failed strict-mode check by gathering newline-ended lines in one
 * string.
 */
#include "fakedata/rules/validationexception.h"

namespace vintrell::fakedata {

QString ValidationException::MessageFor(const ValidationResult &result, const QString &typeName)
{
    QString text;
    const auto line = [&text](const QString &content) { text += content + u'\n'; };
    for (const QString &extra : result.ExtraMessages) {
        line(extra);
        line(QString());
    }
    line(QStringLiteral("Validation was called to ensure all properties / fields have rules."));
    line(QStringLiteral("There are missing rules for Faker<T> '") + typeName + QStringLiteral("'."));
    line(QStringLiteral("=========== Missing Rules ==========="));
    for (const QString &missing : result.MissingRules)
        line(missing);
    // Removes the newline left after the last line, and also any white space that opens the first
    // extra message.
    return text.trimmed();
}

} // namespace vintrell::fakedata
