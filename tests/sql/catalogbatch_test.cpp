/*
 * Holds the SQL text that SchemaReader sends against golden files under DATA_DIR, then checks the
 * shape of the same text by splitting it at blank lines. The byte comparison notices a change of
 * one character, while the shape tests tell which rule it broke: the number of statements, their
 * closing semicolons, or the places of the two guarded ones.
 */
#include "sql/schemareader.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using vintrell::sql::SchemaReader;

namespace {

QString golden(const char *name)
{
    QFile file(QStringLiteral(DATA_DIR "/") + QString::fromLatin1(name));
    // A file that cannot be opened records a failure, but the function goes on and returns empty
    // text; the ASSERT in the caller then stops the test.
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot open " << name;
    return QString::fromUtf8(file.readAll());
}

TEST(CatalogBatchTest, MatchesTheGoldenTextByteForByte)
{
    const QString expected = golden("catalog-batch.sql");
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(SchemaReader::CatalogBatch().toUtf8().toStdString(), expected.toUtf8().toStdString());
}

TEST(CatalogBatchTest, ServerBatchMatchesTheGoldenTextByteForByte)
{
    const QString expected = golden("server-batch.sql");
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(SchemaReader::ServerBatch().toUtf8().toStdString(), expected.toUtf8().toStdString());
}

TEST(CatalogBatchTest, HoldsTwentyFourStatementsEachEndingInASemicolon)
{
    // A blank line is the separator, so a statement must not contain one itself: that would raise
    // the count above 24.
    const QStringList statements = SchemaReader::CatalogBatch().split(QStringLiteral("\n\n"));
    ASSERT_EQ(statements.size(), 24);
    ASSERT_EQ(SchemaReader::CatalogSets().size(), 24u);
    for (const QString &statement : statements) {
        EXPECT_TRUE(statement.endsWith(u';')) << statement.toStdString();
        EXPECT_FALSE(statement.startsWith(u' ') || statement.contains(QStringLiteral("\n "))) << "leading blanks";
    }
    // The two statements that not every server can run stand behind an IF with an ELSE branch.
    EXPECT_TRUE(statements[10].startsWith(QStringLiteral("IF OBJECT_ID(N'sys.edge_constraints') IS NOT NULL\n")));
    EXPECT_TRUE(statements[18].startsWith(QStringLiteral("IF CAST(SERVERPROPERTY('EngineEdition') AS int) = 5\n")));
    for (int i : {10, 18})
        EXPECT_EQ(statements[i].count(QStringLiteral("\nELSE\n")), 1);
    EXPECT_TRUE(statements[23].endsWith(QStringLiteral("GROUP BY t.object_id;")));
}

TEST(CatalogBatchTest, ServerBatchHasTwoStatements)
{
    const QStringList statements = SchemaReader::ServerBatch().split(QStringLiteral("\n\n"));
    ASSERT_EQ(statements.size(), 2);
    // The 14 configuration options, each quoted for the dynamic text.
    EXPECT_EQ(statements[1].count(QRegularExpression(QStringLiteral("N''[^']+''"))), 14);
}

} // namespace
