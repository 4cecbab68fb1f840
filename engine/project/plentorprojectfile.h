#pragma once

// The transfer records of a project file: one field per JSON key, every scalar optional (absent
// and null are the same). They hold what the file says, before any of its meaning is checked.

#include "core/datetime.h"
#include "core/decimal.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace vintrell::engine {

/// The members of a JSON object used as a map, in file order and with keys as written; a null
/// value stays in place as an absent one.
template<class V>
using PlentorProjectMap = std::vector<std::pair<QString, std::optional<V>>>;

/// A column object.
struct PlentorProjectColumn
{
    std::optional<QString> generator;
    std::optional<core::Decimal> min;
    std::optional<core::Decimal> max;
    std::optional<core::DateTime> from;
    std::optional<core::DateTime> to;
    std::optional<QStringList> values;
    std::optional<QString> pattern;
    std::optional<QString> query;
    std::optional<QString> file;
    std::optional<QString> fileColumn;
    std::optional<qint32> nullPercent;
};

/// A table object.
struct PlentorProjectTable
{
    std::optional<qint32> rows;
    std::optional<PlentorProjectMap<PlentorProjectColumn>> columns;
};

/// The target object.
struct PlentorProjectDatabase
{
    std::optional<QString> server;
    std::optional<QString> database;
    std::optional<QString> signIn;
    std::optional<QString> user;
    std::optional<bool> trustServerCertificate;
};

/// The root object.
struct PlentorProjectFile
{
    std::optional<PlentorProjectDatabase> target;
    std::optional<qint32> seed;
    std::optional<QString> locale;
    std::optional<bool> emptyFirst;
    std::optional<bool> fireTriggers;
    std::optional<bool> checkConstraints;
    std::optional<PlentorProjectMap<PlentorProjectTable>> tables;
};

} // namespace vintrell::engine
