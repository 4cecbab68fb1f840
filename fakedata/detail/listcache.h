#pragma once

#include "fakedata/bson/barray.h"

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

/// The values one data set looked up in the locale documents: (category, path) -> what
/// `Database::Get(category, path, locale, "en")` gave, absent values included. A later look-up
/// of the same pair costs two hash look-ups instead of a walk through the documents. The values
/// are dropped when the locale is changed (`Clear`) and when `Database::ResetLocale` replaced a
/// document since they were found. Belongs to one data set and is used by one thread at a
/// time, like the data set; the documents it reads are shared and never changed.
class LookupCache
{
public:
    /// What `Database::Get(category, path, locale, "en")` gives; failures are not kept.
    BValuePtr Get(const QString &category, const QString &path, const QString &locale);
    /// The texts of list (`ListTexts::Of`) when list is what the last Get gave; else null.
    const QStringList *LastTexts(const BArray *list);
    /// Forgets every value, for a data set that changed its locale.
    void Clear();

private:
    struct Entry
    {
        BValuePtr value;
        bool textsKnown = false;
        std::shared_ptr<const QStringList> texts;
    };
    quint64 m_generation = 0;
    QHash<QString, QHash<QString, Entry>> m_values;
    Entry *m_last = nullptr; // valid until the next insertion or clearing
};

/// The locale lists one data set picks from, each resolved once per path: a pick then costs a
/// hash look-up and one draw instead of a walk through the locale documents. Resolved lists are
/// dropped when the data set's locale changes or `Database::ResetLocale` replaced a document.
class ListCache
{
public:
    /// Exactly what `DataSet::GetRandomArrayItem(path, min, max)` gives and draws: the empty
    /// text without a draw for an empty list, a failure for a missing one.
    QString Pick(DataSet &owner, const QString &path, std::optional<int> min = std::nullopt,
                 std::optional<int> max = std::nullopt);
    /// The same draw and text as `Pick(owner, path)`, appended to out: for a caller building a
    /// text, which then neither copies the element nor touches its reference count.
    void PickInto(DataSet &owner, const QString &path, QString &out);

private:
    struct Entry
    {
        BArrayPtr list;
        std::shared_ptr<const QStringList> texts;
        std::shared_ptr<const PackedTexts> packed;
    };
    /// The entry of path, resolving the list on first use; null when the list is missing.
    const Entry *find(DataSet &owner, const QString &path);

    /// The last few paths picked from and their entries, tried before the hash: a data set
    /// picks from a handful of lists over and over.
    static constexpr int RecentSize = 8;
    struct Recent
    {
        QString path;
        Entry entry;
    };

    QString m_locale;
    quint64 m_generation = 0;
    QHash<QString, Entry> m_lists;
    std::array<Recent, RecentSize> m_recent;
    int m_recentCount = 0;
    int m_recentNext = 0;
};

} // namespace vintrell::fakedata::detail
