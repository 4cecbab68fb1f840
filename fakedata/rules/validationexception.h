#pragma once

#include "core/error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace vintrell::fakedata {

/// The outcome of checking a rule-based faker's strict rule sets.
struct ValidationResult
{
    bool IsValid = true;
    /// Members without a rule, in the order found.
    QStringList MissingRules;
    /// Further explanations (rules that strict mode cannot check).
    QStringList ExtraMessages;
};

/// A rule-based faker whose strict rule sets leave members without rules.
class ValidationException : public core::Error
{
public:
    explicit ValidationException(QString message) : core::Error(std::move(message)) {}
    QString typeName() const override { return QStringLiteral("ValidationException"); }

    /// The message for result, T's short name given: the extra messages, each followed by an
    /// empty line, the headline lines and one missing member per line.
    static QString MessageFor(const ValidationResult &result, const QString &typeName);
};

} // namespace vintrell::fakedata
