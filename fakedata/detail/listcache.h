#pragma once

#include "fakedata/barray.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>

namespace vintrell::fakedata {
class DataSet;
}

namespace vintrell::fakedata::detail {

/// The locale lists one data set picks from, each resolved once per path: a pick then costs a
/// hash look-up and one draw instead of a walk through the locale documents. Resolved lists are
/// dropped when the data set's locale changes; they keep the documents they came from alive, so
/// a later `Database::ResetLocale` is not seen by a data set that already picked from it.
class ListCache
{
public:
    /// Exactly what `DataSet::GetRandomArrayItem(path, min, max)` gives and draws: the empty
    /// text without a draw for an empty list, a failure for a missing one.
    QString Pick(DataSet &owner, const QString &path, std::optional<int> min = std::nullopt,
                 std::optional<int> max = std::nullopt);

private:
    QString m_locale;
    QHash<QString, BArrayPtr> m_lists;
};

} // namespace vintrell::fakedata::detail
