/*
 * Checks where the application data folder is placed and how a support mail link is built. The
 * folder tests point XDG_DATA_HOME and HOME into a temporary folder through guards, ask for the
 * path, and then look at the disk to see what was created and with which mode. The guards change
 * the environment of the whole process, so they must be in place before the call and live until
 * its checks are done.
 */
#include "core/vintrelllinks.h"
#include "core/vintrellpaths.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>

#include <optional>

using vintrell::core::VintrellLinks;
using vintrell::core::VintrellPaths;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Sets or clears one environment variable for the life of the guard.
class EnvironmentGuard
{
public:
    // The old value is saved in the initializer list, before the body changes it. An unset
    // variable is saved as nullopt and not as an empty value, so the destructor can restore either
    // state.
    EnvironmentGuard(const char *name, std::optional<QString> value)
        : m_name(name)
        , m_saved(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt)
    {
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }
    ~EnvironmentGuard()
    {
        if (m_saved)
            qputenv(m_name, *m_saved);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass string
    // literals.
    const char *m_name;
    std::optional<QByteArray> m_saved;
};

// The mask 07777 keeps the permission bits and drops the file type. A failed stat gives 0xFFFF,
// which is above 07777 and so can never equal a real mode.
unsigned modeOf(const QString &path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0xFFFF;
}

struct FolderCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char *name;
    std::optional<QString> xdg;  // relative to the temporary folder when it starts with "@"
    std::optional<QString> home; // the same
    QString expected;            // the same; always absolute
};

class AppDataFolderTest : public ::testing::TestWithParam<FolderCase>
{
protected:
    // "@xdg/Vintrell" becomes that path inside the temporary folder; nullopt and values without
    // the "@" pass through unchanged, so "relative/data" stays relative.
    std::optional<QString> resolve(const std::optional<QString> &value) const
    {
        if (value && value->startsWith(u'@'))
            return m_dir.filePath(value->mid(1));
        return value;
    }
    QTemporaryDir m_dir;
};

// Each case gets a fresh fixture and thus an empty temporary folder, so even the "@xdg" and
// "@home" folders do not exist before the call.
TEST_P(AppDataFolderTest, FollowsXdgDataHomeThenHome)
{
    ASSERT_TRUE(m_dir.isValid());
    const FolderCase &c = GetParam();
    EnvironmentGuard xdg("XDG_DATA_HOME", resolve(c.xdg));
    EnvironmentGuard home("HOME", resolve(c.home));
    const QString folder = VintrellPaths::AppDataFolder();
    EXPECT_EQ(folder, *resolve(c.expected));
    EXPECT_TRUE(QDir::isAbsolutePath(folder));
    // The base is there (created private when it was missing); "Vintrell" itself is not made.
    const QString base = QFileInfo(folder).path();
    EXPECT_TRUE(QFileInfo(base).isDir());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppDataFolderTest,
    ::testing::Values(
        FolderCase{"AbsoluteXdg", u("@xdg"), u("@home"), u("@xdg/Vintrell")},
        FolderCase{"RelativeXdgIgnored", u("relative/data"), u("@home"), u("@home/.local/share/Vintrell")},
        FolderCase{"EmptyXdgIgnored", u(""), u("@home"), u("@home/.local/share/Vintrell")},
        FolderCase{"UnsetXdg", std::nullopt, u("@home"), u("@home/.local/share/Vintrell")},
        FolderCase{"MissingBaseIsCreated", u("@new/deeper/data"), u("@home"), u("@new/deeper/data/Vintrell")},
        FolderCase{"TrailingSlash", u("@xdg/"), u("@home"), u("@xdg/Vintrell")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AppDataFolder, FreshHomeGetsAPrivateBaseInsteadOfARelativeFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EnvironmentGuard xdg("XDG_DATA_HOME", std::nullopt);
    EnvironmentGuard home("HOME", dir.path());
    const QString folder = VintrellPaths::AppDataFolder();
    EXPECT_EQ(folder, dir.filePath(u(".local/share/Vintrell")));
    EXPECT_EQ(modeOf(dir.filePath(u(".local"))), 0700u);
    EXPECT_EQ(modeOf(dir.filePath(u(".local/share"))), 0700u);

    // A base that already exists keeps its own mode.
    ASSERT_TRUE(QFile::setPermissions(dir.filePath(u(".local/share")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    // The call is repeated for its effect on the disk: 0750 must survive, where setting the mode
    // on every call would turn it back into 0700.
    VintrellPaths::AppDataFolder();
    EXPECT_EQ(modeOf(dir.filePath(u(".local/share"))), 0750u);
}

// No folder can be created at a path that a file occupies, yet the caller still gets the path
// below it, and the file is left as it was.
TEST(AppDataFolder, BaseThatIsAFileStillGivesTheAbsolutePath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(u("notafolder")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EnvironmentGuard xdg("XDG_DATA_HOME", dir.filePath(u("notafolder")));
    EXPECT_EQ(VintrellPaths::AppDataFolder(), dir.filePath(u("notafolder/Vintrell")));
    EXPECT_TRUE(QFileInfo(dir.filePath(u("notafolder"))).isFile());
}

TEST(SupportMail, SubjectIsTrimmedAndPercentEncoded)
{
    const QString address = u("mailto:") + VintrellLinks::SupportAddress();
    // Characters are encoded by their UTF-8 bytes: é gives two, € three and the emoji four,
    // although QString holds the emoji as two units. A space becomes %20, and a subject that is
    // blank after trimming adds no query at all.
    const std::vector<std::pair<QString, QString>> cases{
        {QString(), address},
        {u(""), address},
        {u(" \t\n "), address},
        {u("  Vintrell SQL Plentor 0.1.0  "), address + u("?subject=Vintrell%20SQL%20Plentor%200.1.0")},
        {u("a-b.c_d~e"), address + u("?subject=a-b.c_d~e")},
        {u("?&=/#%+"), address + u("?subject=%3F%26%3D%2F%23%25%2B")},
        {u("Crash: é€\U0001F600"), address + u("?subject=Crash%3A%20%C3%A9%E2%82%AC%F0%9F%98%80")},
    };
    for (const auto &[subject, expected] : cases)
        EXPECT_EQ(VintrellLinks::SupportMail(subject), expected) << subject.toStdString();
    // The expected links above are built from this same address, so they would not notice if it
    // were empty.
    EXPECT_TRUE(VintrellLinks::SupportAddress().contains(u'@'));
}

} // namespace
