/*
 * Draws database terms, each one random item of a list in this data set's own category, with the
 * locale fixed to "en" by the constructor.
 */
#include "fakedata/datasets/databasedataset.h"

namespace vintrell::fakedata::datasets {

Database::Database() : DataSet(QStringLiteral("en"), ResolveCategory<Database>()) {}

QString Database::Column() { return GetRandomArrayItem(QStringLiteral("column")); }
QString Database::Type() { return GetRandomArrayItem(QStringLiteral("type")); }
QString Database::Collation() { return GetRandomArrayItem(QStringLiteral("collation")); }
QString Database::Engine() { return GetRandomArrayItem(QStringLiteral("engine")); }

} // namespace vintrell::fakedata::datasets
