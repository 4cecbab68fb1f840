#include "fakedata/detail/listcache.h"

#include "fakedata/dataset.h"
#include "fakedata/randomizer.h"

namespace vintrell::fakedata::detail {

QString ListCache::Pick(DataSet &owner, const QString &path, std::optional<int> min, std::optional<int> max)
{
    const QString locale = owner.Locale();
    if (locale != m_locale) {
        m_lists.clear();
        m_locale = locale;
    }
    auto it = m_lists.constFind(path);
    if (it == m_lists.constEnd()) {
        BArrayPtr list = owner.GetArray(path);
        if (!list)
            return owner.GetRandomArrayItem(path, min, max); // fails with the data set's message
        it = m_lists.insert(path, std::move(list));
    }
    const BArray &list = **it;
    if (list.Count() == 0)
        return QStringLiteral("");
    return owner.Random()->ArrayElement(list, min, max)->StringValue();
}

} // namespace vintrell::fakedata::detail
