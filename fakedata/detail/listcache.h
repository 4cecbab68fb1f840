#pragma once

#include "fakedata/bson/barray.h"
#include "fakedata/detail/localeshare.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace vintrell::fakedata {
class DataSet;
}

namespace vintrell::fakedata::detail {

/// The texts of a list's elements, in order: what `StringValue` gives for each, made once per
/// list for the whole process, so that a pick reads one text instead of walking to the element
/// first. Any thread may call it; the texts handed out are never changed.
class ListTexts
{
public:
    /// The texts of list, or null when some element is not a text (a pick of such a list reads
    /// the element itself, which fails only when that element is drawn).
    static std::shared_ptr<const QStringList> Of(const BArrayPtr &list);
    /// The same texts packed one after another in one buffer, or null as for `Of`.
    static std::shared_ptr<const class PackedTexts> PackedOf(const BArrayPtr &list);
};

/// A list's texts one after another in one buffer: a pick reads a view of its text without
/// copying it or touching a reference count, and a list's texts share a few cache lines
/// instead of one heap block each. Never changed once made.
class PackedTexts
{
public:
    explicit PackedTexts(const QStringList &texts);
    /// The text of element i (0 <= i < Count()).
    QStringView At(qsizetype i) const
    {
        const qsizetype begin = m_starts[std::size_t(i)];
        return QStringView(m_chars.constData() + begin, m_starts[std::size_t(i) + 1] - begin);
    }
    qsizetype Count() const { return qsizetype(m_starts.size()) - 1; }

private:
    QString m_chars;
    std::vector<qsizetype> m_starts; // Count() + 1 offsets into m_chars
};

/// The locale lists one data set picks from, each resolved once per path: a pick then costs a
/// comparison of the path with the last few picked and one draw. Lists come from the data set's
/// look-ups (so a data set that overrides them is followed); those of its locale share point
/// into the share, made once for every data set of the locale. Resolved lists are dropped when
/// the data set moves to another share (another locale, or a replaced document). Nothing is
/// allocated until a list is looked up that the share does not hold.
class ListCache
{
public:
    /// Exactly what `DataSet::GetRandomArrayItem(path, min, max)` gives and draws: the empty
    /// text without a draw for an empty list, a failure for a missing one.
    QString Pick(DataSet &owner, const QString &path, std::optional<int> min = std::nullopt,
                 std::optional<int> max = std::nullopt);
    /// The same draw and text as `Pick(owner, path)`, appended to out: for a caller building a
    /// text, which then neither copies the element nor touches its reference count. True when
    /// the element is known to be a text that transliteration gives back unchanged.
    bool PickInto(DataSet &owner, const QString &path, QString &out);
    /// `count` picks of `PickInto(owner, path, out)`, each after the first preceded by
    /// `separator`: the same draws and text, the list found once for all of them.
    void PickManyInto(DataSet &owner, const QString &path, int count, QChar separator, QString &out);
    /// Exactly what `owner.ParseTokens(Pick(owner, path))` gives and draws, from the element's
    /// format taken apart once for the locale.
    QString PickExpanded(DataSet &owner, const QString &path);
    /// The draws and text of `PickExpanded(owner, path)`, appended to out.
    void PickExpandedInto(DataSet &owner, const QString &path, QString &out);

private:
    /// The entry of path, resolving the list on first use; null when the list is missing.
    const LocaleValue *find(DataSet &owner, const QString &path);

    /// The last few paths picked from and their entries, tried first: a data set picks from a
    /// handful of lists over and over.
    static constexpr int RecentSize = 8;
    struct Recent
    {
        QString path;
        const LocaleValue *value = nullptr;
    };

    std::shared_ptr<const LocaleShare> m_share; // of the entries below
    // Lists that the data set's look-ups gave from elsewhere than the share.
    QHash<QString, std::shared_ptr<const LocaleValue>> m_own;
    std::array<Recent, RecentSize> m_recent;
    int m_recentCount = 0;
    int m_recentNext = 0;
};

} // namespace vintrell::fakedata::detail
