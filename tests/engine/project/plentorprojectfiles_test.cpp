/*
 * Saves and loads project files in a real temporary folder, covering path resolution, byte
 * decoding, refused and failed saves, permissions and symbolic links. The fixture makes a fresh
 * folder the process's current one before a test body runs, so relative paths land there, and
 * restores the previous one afterwards. Test bodies wait for the asynchronous calls through Await,
 * then look at returned paths, raw bytes or the folder listing, so a stray file shows as well as a
 * wrong result.
 */
#include "engine/project/plentorproject.h"

#include "core/filenotfounderror.h"
#include "core/storefile.h"
#include "tests/core/support/testapp.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <sys/stat.h>

using namespace vintrell;
using namespace vintrell::engine;
using vintrell::testing::Await;

namespace {

// Windows sign-in needs no user, so a save accepts this target, unlike the SqlLogin one without a
// user further down.
const sql::SqlTarget kTarget(QStringLiteral("srv"), QStringLiteral("db"), sql::SqlSignIn::Windows);

// A file that can not be opened gives the same empty bytes as an empty file, so a caller has to
// look for content it expects to be there.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a void function and returns from this helper only: on a failed open the test
// is marked failed but its body runs on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The path goes into the settings as it is given, so a test passes the absolute form and sees in
// the saved bytes whether it was made relative. The seed of 9 is there to be recognised after
// loading.
FillOptions optionsWithCsv(const QString &file)
{
    ColumnSettings::Fields column;
    column.File = file;
    return FillOptions(FillOptions::Fields{
        .Tables = NameMap<TableSettings>{{QStringLiteral("dbo.A"),
                                           TableSettings(TableSettings::Fields{
                                               .Rows = 3, .Columns = NameMap<ColumnSettings>{{QStringLiteral("Name"),
                                                                                              ColumnSettings(std::move(column))}}})}},
        .Seed = 9});
}

class ProjectFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Expected paths are made by appending to this text, so it must have the cleaned form,
        // without doubled or trailing separators.
        m_folder = QDir::cleanPath(m_dir.path());
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_folder);
    }
    // The current folder belongs to the whole process. Leaving it here, before m_dir is destroyed,
    // keeps later tests from starting in a folder that is gone.
    void TearDown() override { QDir::setCurrent(m_previous); }

    /// Names in the folder, so a test can see that no temporary file was left.
    QStringList entries() const { return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    // Owns the folder and deletes it with its contents when the fixture is destroyed.
    QTemporaryDir m_dir;
    QString m_folder;
    QString m_previous;
};

TEST_F(ProjectFiles, SavesAndLoadsThroughRelativeAndAbsolutePaths)
{
    QDir(m_folder).mkdir(QStringLiteral("data"));
    // No folder named sub exists, so the step back out of it has to be resolved in the text:
    // sub/../fill.plentor.json becomes fill.plentor.json in the current folder.
    const QString saved = Await(PlentorProject::SaveAsync(QStringLiteral("sub/../fill.plentor.json"), kTarget,
                                                          optionsWithCsv(m_folder + QStringLiteral("/data/names.csv")), {}));
    EXPECT_EQ(saved, m_folder + QStringLiteral("/fill.plentor.json"));
    EXPECT_TRUE(readAll(saved).contains("\"file\": \"data/names.csv\""));
    // Saving writes no byte order mark, although loading accepts one.
    EXPECT_FALSE(readAll(saved).startsWith("\xEF\xBB\xBF"));

    // The CSV file does not exist: loading names it but never opens it.
    for (const QString &path : {QStringLiteral("fill.plentor.json"), saved}) {
        const PlentorProject project = Await(PlentorProject::LoadAsync(path, {}));
        EXPECT_EQ(project.Path(), saved);
        EXPECT_EQ(project.Target(), kTarget);
        EXPECT_EQ(project.Options().Seed(), 9);
        // The table was saved as dbo.A and the column as Name: both lookups ignore case. The
        // relative path in the file comes back absolute, joined to the project's folder.
        EXPECT_EQ(project.Options().Tables().find(u"dbo.a")->Columns().find(u"name")->File(),
                  m_folder + QStringLiteral("/data/names.csv"));
    }
    EXPECT_EQ(entries(), QStringList{QStringLiteral("data")} << QStringLiteral("fill.plentor.json"));
}

TEST_F(ProjectFiles, AMissingFileIsNotFoundWithItsFullPath)
{
    for (const QString &path : {QStringLiteral("missing.plentor.json"), m_folder + QStringLiteral("/missing.plentor.json")}) {
        try {
            Await(PlentorProject::LoadAsync(path, {}));
            FAIL() << "loaded";
        } catch (const core::FileNotFoundError &error) {
            EXPECT_EQ(error.message(), QStringLiteral("Project file not found: ") + m_folder + QStringLiteral("/missing.plentor.json"));
        }
    }
    // A folder is not a project file either.
    QDir(m_folder).mkdir(QStringLiteral("folder.plentor.json"));
    EXPECT_THROW(Await(PlentorProject::LoadAsync(QStringLiteral("folder.plentor.json"), {})), core::FileNotFoundError);
}

TEST_F(ProjectFiles, ReadsAByteOrderMarkAndReplacesBytesThatAreNotUtf8)
{
    const QString path = m_folder + QStringLiteral("/odd.plentor.json");
    // The byte FF can not occur in UTF-8, so the server name s followed by FF decodes to s and
    // U+FFFD instead of failing the load. The leading mark has to be dropped, or the text would
    // not start with a brace.
    writeAll(path, "\xEF\xBB\xBF{\"target\": {\"server\": \"s\xFF\", \"database\": \"d\"}}");
    const PlentorProject project = Await(PlentorProject::LoadAsync(path, {}));
    EXPECT_EQ(project.Target().Server(), QStringLiteral("s\uFFFD"));

    // A UTF-16 byte order mark gets no special treatment: FE and FF each turn into one U+FFFD, so
    // the first character is not a brace and the message quotes all four characters.
    writeAll(path, "\xFE\xFF{}");
    try {
        Await(PlentorProject::LoadAsync(path, {}));
        FAIL() << "loaded";
    } catch (const PlentorProjectException &error) {
        EXPECT_EQ(error.Problem(), QStringLiteral("a project file is JSON that starts with {, but this one starts with \"\uFFFD\uFFFD{}\"."));
    }
}

TEST_F(ProjectFiles, AFailedWriteLeavesWhatWasThere)
{
    // CI runs as root, where a read-only folder does not fail: a folder stands where the file goes.
    const QString path = m_folder + QStringLiteral("/taken.plentor.json");
    ASSERT_TRUE(QDir(m_folder).mkdir(QStringLiteral("taken.plentor.json")));
    EXPECT_THROW(Await(PlentorProject::SaveAsync(path, kTarget, FillOptions(), {})), core::StoreFileError);
    EXPECT_TRUE(QFileInfo(path).isDir());
    // The listing holds the folder alone, so the failed save left no temporary file beside it.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("taken.plentor.json")});
}

TEST_F(ProjectFiles, RefusedOrCancelledSavesWriteNothing)
{
    const QString path = m_folder + QStringLiteral("/kept.plentor.json");
    writeAll(path, "old content");

    // No user is passed, which the SqlLogin sign-in requires.
    const sql::SqlTarget noUser(QStringLiteral("s"), QStringLiteral("d"), sql::SqlSignIn::SqlLogin);
    try {
        Await(PlentorProject::SaveAsync(path, noUser, FillOptions(), {}));
        FAIL() << "saved";
    } catch (const PlentorProjectException &error) {
        EXPECT_EQ(error.Problem(), QStringLiteral("the target signs in with sql, so it needs a \"user\". The password is never kept in a project file."));
    }
    const FillOptions badLocale(FillOptions::Fields{.Locale = QStringLiteral("xx")});
    EXPECT_THROW(Await(PlentorProject::SaveAsync(path, kTarget, badLocale, {})), PlentorProjectException);

    core::CancellationSource source;
    source.cancel();
    EXPECT_THROW(Await(PlentorProject::SaveAsync(path, kTarget, FillOptions(), source.token())), core::OperationCancelled);

    // The three saves above aim at the same file, so this one comparison shows a write by
    // whichever of them touched it.
    EXPECT_EQ(readAll(path), QByteArray("old content"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("kept.plentor.json")});
}

TEST_F(ProjectFiles, KeepsPermissionsAndWritesThroughASymbolicLink)
{
    const QString path = m_folder + QStringLiteral("/shared.plentor.json");
    writeAll(path, "old");
    // 0640 is neither the 0644 that a new file gets under the common umask 022 nor the 0600 usual
    // for temporary files, so finding it afterwards means it was carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    Await(PlentorProject::SaveAsync(path, kTarget, FillOptions(), {}));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_TRUE(readAll(path).startsWith("{\n  \"target\""));

    QDir(m_folder).mkdir(QStringLiteral("real"));
    const QString real = m_folder + QStringLiteral("/real/target.plentor.json");
    writeAll(real, "old");
    const QString link = m_folder + QStringLiteral("/link.plentor.json");
    // The link's target is relative, so it is resolved from the folder that holds the link.
    ASSERT_TRUE(QFile::link(QStringLiteral("real/target.plentor.json"), link));
    const QString saved = Await(PlentorProject::SaveAsync(link, kTarget, FillOptions(), {}));
    // The caller gets back the path it asked for, not the one behind the link.
    EXPECT_EQ(saved, link);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // Replacing the link itself would have left "old" here and an ordinary file in the link's
    // place.
    EXPECT_TRUE(readAll(real).startsWith("{\n  \"target\""));
    EXPECT_EQ(Await(PlentorProject::LoadAsync(link, {})).Target(), kTarget);
}

} // namespace
