/*
 * Checks the two container types and how a plain value behaves when it is used as one. Members go
 * into a BObject by name and into a BArray by position, and the expectations read them back
 * through lookups, key and value lists and iteration. Elements are shared pointers compared by
 * identity, so the tests keep the pointers they add and look for those same pointers. The last
 * test calls the container operations on a scalar, where writes are ignored and lookups come back
 * empty.
 */
#include "fakedata/bson/barray.h"
#include "fakedata/bson/bobject.h"

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using namespace Qt::StringLiterals;

namespace {

// Makes a new value on each call, so two calls with the same text give different pointers. The
// identity checks below depend on that.
BValuePtr text(const char *s)
{
    return std::make_shared<BValue>(QString::fromUtf8(s));
}

} // namespace

TEST(BObject, KeepsInsertionOrderAcrossReplaceAndRemove)
{
    BObject o;
    const BValuePtr a = text("a"), b = text("b"), c = text("c"), b2 = text("b2");
    o.Add(u"z"_s, a);
    o.Add(u"y"_s, b);
    o.Add(u"x"_s, c);
    o.Set(u"y"_s, b2); // replaced in place
    EXPECT_EQ(o.Keys(), QStringList({u"z"_s, u"y"_s, u"x"_s}));
    EXPECT_EQ(o.Values(), QList<BValuePtr>({a, b2, c}));
    EXPECT_TRUE(o.Remove(u"z"_s));
    EXPECT_FALSE(o.Remove(u"z"_s));
    // Lookups still find the members that moved up.
    EXPECT_EQ(o[u"y"_s], b2);
    EXPECT_EQ(o[u"x"_s], c);
    o.Set(u"w"_s, a); // a new name is appended
    EXPECT_EQ(o.Keys(), QStringList({u"y"_s, u"x"_s, u"w"_s}));
    EXPECT_EQ(o.Count(), 3);
    QStringList seen;
    for (const auto &[name, value] : o)
        seen.append(name + u'=' + value->StringValue());
    EXPECT_EQ(seen, QStringList({u"y=b2"_s, u"x=c"_s, u"w=a"_s}));
}

TEST(BObject, NamesAreExactAndAddRefusesARepeat)
{
    BObject o;
    const BValuePtr v = text("v");
    o.Add(u"Name"_s, v);
    EXPECT_THROW(o.Add(u"Name"_s, text("w")), vintrell::core::ArgumentError);
    EXPECT_EQ(o[u"Name"_s], v);
    // A name that differs in case is a plain miss: the lookup gives null and does not throw.
    EXPECT_EQ(o[u"name"_s], nullptr);
    EXPECT_FALSE(o.ContainsKey(u"NAME"_s));
    BValuePtr out;
    EXPECT_FALSE(o.TryGetValue(u"name"_s, out));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(o.TryGetValue(u"Name"_s, out));
    EXPECT_EQ(out, v);
    EXPECT_THROW(o.Add(u"n"_s, nullptr), vintrell::core::ArgumentError);
}

TEST(BObject, ContainsComparesIdentityNotContent)
{
    BObject o;
    const BValuePtr v = text("same");
    o.Add(u"a"_s, v);
    EXPECT_TRUE(o.Contains(v));
    EXPECT_FALSE(o.Contains(text("same")));
    // An object has no elements by index.
    EXPECT_EQ(o[qsizetype(0)], nullptr);
    o.Add(text("ignored")); // the list form does nothing on an object
    EXPECT_EQ(o.Count(), 1);
    o.Clear();
    EXPECT_EQ(o.Count(), 0);
    EXPECT_FALSE(o.ContainsKey(u"a"_s));
}

TEST(BArray, IndexErrorsAndIdentitySearch)
{
    BArray a;
    const BValuePtr x = text("x"), y = text("y");
    EXPECT_FALSE(a.HasValues());
    a.Add(x);
    a.Add(y);
    a.Add(x);
    EXPECT_EQ(a.Count(), 3);
    EXPECT_TRUE(a.HasValues());
    EXPECT_EQ(a.IndexOf(y), 1);
    EXPECT_EQ(a.IndexOf(text("y")), -1);
    EXPECT_TRUE(a.Contains(x));
    EXPECT_FALSE(a.Contains(text("x")));

    // With three elements the valid indexes are 0 to 2, so 3 is the first one past the end. Insert
    // also accepts 3, meaning append, which is why its first bad position is 4.
    for (qsizetype bad : {qsizetype(-1), qsizetype(3), qsizetype(100)}) {
        EXPECT_THROW((void)a[bad], vintrell::core::ArgumentError) << bad;
        EXPECT_THROW(a.Set(bad, x), vintrell::core::ArgumentError) << bad;
        EXPECT_THROW(a.RemoveAt(bad), vintrell::core::ArgumentError) << bad;
    }
    EXPECT_THROW(a.Insert(4, x), vintrell::core::ArgumentError);
    EXPECT_THROW(a.Insert(-1, x), vintrell::core::ArgumentError);

    // Starting from x y x, the two inserts give y x y x y. Removing the first x leaves y y x y, so
    // the next x is at 2. RemoveAt(0) and Set(0, x) then end in x x y.
    a.Insert(3, y); // at the end
    a.Insert(0, y); // at the front
    EXPECT_EQ(a.Count(), 5);
    EXPECT_EQ(a[0], y);
    EXPECT_TRUE(a.Remove(x)); // first occurrence only
    EXPECT_EQ(a.IndexOf(x), 2);
    a.RemoveAt(0);
    a.Set(0, x);
    QList<BValuePtr> items(a.begin(), a.end());
    EXPECT_EQ(items, QList<BValuePtr>({x, x, y}));
    // A list has no members by name.
    EXPECT_EQ(a[u"0"_s], nullptr);
    EXPECT_FALSE(a.ContainsKey(u"0"_s));
}

TEST(BValue, ScalarsAnswerContainerOperationsWithNothing)
{
    // None of the writes below may throw or change the number, which is read back as 3 at the end.
    BValue v(qint32(3));
    v.Set(u"a"_s, text("x"));
    v.Add(u"a"_s, text("x"));
    v.Add(text("x"));
    v.Set(0, text("x"));
    v.Clear();
    EXPECT_EQ(v[u"a"_s], nullptr);
    EXPECT_EQ(v[qsizetype(0)], nullptr);
    EXPECT_FALSE(v.ContainsKey(u"a"_s));
    EXPECT_FALSE(v.Contains(text("x")));
    EXPECT_EQ(v.AsObject(), nullptr);
    EXPECT_EQ(v.AsArray(), nullptr);
    EXPECT_EQ(v.Int32Value(), 3);
}
