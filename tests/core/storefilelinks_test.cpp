/*
 * Checks how StoreFile::Write treats what already stands at the target path: a file's permissions,
 * a chain of symbolic links, and links that form a loop. Each test builds its layout in a fresh
 * temporary folder, writes, and then looks at the links, the contents and the folder listing.
 */
#include "core/storefile.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>

using namespace vintrell::core;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // The marker keeps an unreadable file distinct from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

unsigned modeOf(const QString &path)
{
    struct stat info {};
    // The mask drops the file type and keeps the permission bits. A failed stat gives 0, which no
    // test expects.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0u;
}

class StoreFileLinks : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString at(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QStringList entries(const QString &folder) const
    {
        // System is needed to list links whose target is missing, so a dangling link shows up too.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
};

TEST_F(StoreFileLinks, AnExistingFileKeepsItsPermissions)
{
    const QString path = at(QStringLiteral("shared.json"));
    StoreFile::Write(path, QByteArray("old"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    StoreFile::Write(path, QByteArray("new"));
    EXPECT_EQ(readAll(path), QByteArray("new"));
    EXPECT_EQ(modeOf(path), 0640u);
}

TEST_F(StoreFileLinks, ALinkIsWrittenThroughAndStaysALink)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("real")));
    // A chain of two links, the inner one relative, ending at a file that does not exist yet.
    ASSERT_TRUE(QFile::link(QStringLiteral("real/settings.json"), at(QStringLiteral("inner.json"))));
    ASSERT_TRUE(QFile::link(at(QStringLiteral("inner.json")), at(QStringLiteral("outer.json"))));
    // The first write creates the file behind both links and the second replaces it.
    StoreFile::Write(at(QStringLiteral("outer.json")), QByteArray("first"));
    StoreFile::Write(at(QStringLiteral("outer.json")), QByteArray("second"));
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("outer.json"))).isSymLink());
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("inner.json"))).isSymLink());
    EXPECT_EQ(readAll(at(QStringLiteral("real/settings.json"))), QByteArray("second"));
    EXPECT_EQ(entries(at(QStringLiteral("real"))), QStringList{QStringLiteral("settings.json")});
}

TEST_F(StoreFileLinks, ALinkLoopFailsAndLeavesNothingBehind)
{
    // A link may name a target that does not exist yet, which lets the loop be closed by the next
    // line.
    ASSERT_TRUE(QFile::link(at(QStringLiteral("b.json")), at(QStringLiteral("a.json"))));
    ASSERT_TRUE(QFile::link(at(QStringLiteral("a.json")), at(QStringLiteral("b.json"))));
    EXPECT_THROW(StoreFile::Write(at(QStringLiteral("a.json")), QByteArray("x")), StoreFileError);
    // Both links survive and no temporary file has joined them.
    EXPECT_EQ(entries(m_dir.path()), (QStringList{QStringLiteral("a.json"), QStringLiteral("b.json")}));
}

} // namespace
