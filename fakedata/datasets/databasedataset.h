#pragma once

#include "fakedata/dataset.h"

namespace vintrell::fakedata::datasets {

/// Database terms: column names, SQL types, collations and engines; always reads the "en"
/// document. (Not the locale database `vintrell::fakedata::Database`.)
class Database : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Database";

    Database();

    QString Column();
    QString Type();
    QString Collation();
    QString Engine();
};

} // namespace vintrell::fakedata::datasets
