// The texts a schema read shares: a shared text keeps its value (null, empty and case included),
// and equal texts end up on one buffer.

#include "sql/detail/textpool.h"

#include <gtest/gtest.h>

#include <QtCore/QRandomGenerator>

#include <map>
#include <set>

using vintrell::sql::detail::TextPool;

namespace {

// An empty text that is not null, as a reply gives an empty string value.
QString emptyText()
{
    QString text(1, u'x');
    text.resize(0);
    return text;
}

// A fresh buffer of the same characters, as every value of a reply arrives.
QString freshCopy(const QString &text)
{
    if (text.isNull())
        return QString();
    if (text.isEmpty())
        return emptyText();
    return QString(text.constData(), text.size());
}

TEST(TextPoolTest, EdgesKeepTheirValue)
{
    ASSERT_TRUE(emptyText().isEmpty());
    ASSERT_FALSE(emptyText().isNull());
    const struct
    {
        const char *what;
        QString text;
    } cases[] = {
        {"null", QString()},
        {"empty but not null", emptyText()},
        {"one character", QStringLiteral("a")},
        {"another case", QStringLiteral("A")},
        {"name", QStringLiteral("Id")},
        {"same letters, other case", QStringLiteral("ID")},
        {"trailing space", QStringLiteral("Id ")},
        {"accented", QStringLiteral("Caf\u00e9")},
        {"decomposed accent", QStringLiteral("Cafe\u0301")},
        {"outside the basic plane", QStringLiteral("\U0001F600 key")},
        {"embedded nul", QStringView(u"a\0b", 3).toString()},
    };
    TextPool pool;
    for (int round = 0; round < 2; ++round)
        for (const auto &c : cases) {
            const QString shared = pool.share(freshCopy(c.text));
            EXPECT_EQ(shared, c.text) << c.what;
            EXPECT_EQ(shared.size(), c.text.size()) << c.what;
            EXPECT_EQ(shared.isNull(), c.text.isNull()) << c.what;
        }
    // Every text of a value is kept once; null and empty are never kept.
    EXPECT_EQ(pool.size(), std::size(cases) - 2);

    EXPECT_EQ(pool.share(std::optional<QString>()), std::nullopt);
    const std::optional<QString> empty = pool.share(std::optional<QString>(emptyText()));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_FALSE(empty->isNull());
    const std::optional<QString> null = pool.share(std::optional<QString>(QString()));
    ASSERT_TRUE(null.has_value());
    EXPECT_TRUE(null->isNull());
}

TEST(TextPoolTest, EqualTextsShareTheFirstBuffer)
{
    TextPool pool;
    const QString first = pool.share(freshCopy(QStringLiteral("nvarchar(200)")));
    const QString again = pool.share(freshCopy(QStringLiteral("nvarchar(200)")));
    const std::optional<QString> optional = pool.share(std::optional<QString>(freshCopy(first)));
    EXPECT_EQ(again.constData(), first.constData());
    ASSERT_TRUE(optional.has_value());
    EXPECT_EQ(optional->constData(), first.constData());
    const QString other = pool.share(freshCopy(QStringLiteral("nvarchar(100)")));
    EXPECT_NE(other.constData(), first.constData());
    EXPECT_EQ(other, QStringLiteral("nvarchar(100)"));
}

TEST(TextPoolTest, RandomTextsKeepTheirValueAndEqualOnesShareABuffer)
{
    // Short texts of a small alphabet, so that most repeat; against the texts unshared.
    const char16_t alphabet[] = {u'a', u'A', u'b', u' ', u'\u00e9', u'\0', u'\xD83D', u'\xDE00'};
    QRandomGenerator random(20261218);
    TextPool pool;
    std::map<QString, const QChar *> buffers;
    std::set<const QChar *> distinct;
    for (int i = 0; i < 20000; ++i) {
        const int length = int(random.bounded(5));
        QString text;
        if (length > 0 || random.bounded(2) == 0)
            text = emptyText();
        for (int k = 0; k < length; ++k)
            text += QChar(alphabet[random.bounded(int(std::size(alphabet)))]);
        const QString shared = pool.share(freshCopy(text));
        ASSERT_EQ(shared, text) << i;
        ASSERT_EQ(shared.isNull(), text.isNull()) << i;
        if (text.isEmpty())
            continue;
        const auto [at, added] = buffers.emplace(text, shared.constData());
        ASSERT_EQ(at->second, shared.constData()) << i;
        distinct.insert(shared.constData());
    }
    EXPECT_EQ(distinct.size(), buffers.size());
    EXPECT_EQ(pool.size(), buffers.size());
}

} // namespace
