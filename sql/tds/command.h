#pragma once

#include "sql/tds/sqlvalue.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace vintrell::tds {

/// The declared type of a parameter.
enum class SqlType {
    Bit, TinyInt, SmallInt, Int, BigInt, Real, Float, Decimal, Money, NVarChar, VarBinary,
    UniqueIdentifier, Date, Time, DateTime, DateTime2, DateTimeOffset,
};

/// A typed parameter; the value travels separately from the statement text, never inside it.
struct SqlParameter
{
    QString name; // with its "@"
    SqlType type = SqlType::NVarChar;
    SqlValue value;
    /// Characters (NVarChar) or bytes (VarBinary); -1 for max.
    int size = -1;
    quint8 precision = 38;
    /// Decimal places for Decimal; fraction digits for Time, DateTime2 and DateTimeOffset.
    quint8 scale = 7;
};

/// One statement batch, sent as a SQL batch without parameters and through sp_executesql with.
struct SqlCommand
{
    SqlCommand() = default;
    SqlCommand(QString text, QList<SqlParameter> parameters = {}, std::optional<int> timeoutSeconds = {})
        : text(std::move(text)), parameters(std::move(parameters)), timeoutSeconds(timeoutSeconds)
    {
    }

    QString text;
    QList<SqlParameter> parameters;
    /// Seconds; the connection's default when absent; 0 means none.
    std::optional<int> timeoutSeconds;
};

} // namespace vintrell::tds
