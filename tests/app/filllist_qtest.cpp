// The fills list model: rows in the given order, each entry's texts, lookups by target, and
// entries that outlive a rebuild only until the event loop runs.
#include "app/filllistmodel.h"

#include <QtCore/QPointer>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QtTest>

using vintrell::app::FillItemViewModel;
using vintrell::app::FillListModel;
using vintrell::app::SavedFill;
using vintrell::sql::SqlSignIn;
using vintrell::sql::SqlTarget;

namespace {

// The database doubles as the entry's name in the model, so the tests recognise rows by it.
SavedFill fill(const char *server, const char *database)
{
    return SavedFill(SqlTarget(QString::fromUtf8(server), QString::fromUtf8(database), SqlSignIn::Windows));
}

// Passed to Reset as the callback that words a target; the added ending shows that a description
// came from here.
QString describe(const SqlTarget &target)
{
    return target.Server() + QStringLiteral(", described");
}

} // namespace

class FillListTest : public QObject
{
    Q_OBJECT

private slots:
    void rowsFollowTheFills()
    {
        FillListModel model;
        // The tester listens to the model's signals and checks its consistency during each Reset
        // below. It is declared after the model and so is destroyed before it.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The spy has to exist before the first Reset, or the change from 0 to 2 rows would be
        // missed.
        QSignalSpy counts(&model, &FillListModel::countChanged);
        model.Reset({fill("s1", "Alpha"), fill("s2", "beta")}, describe);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(counts.size(), 1);
        const QModelIndex second = model.index(1);
        QCOMPARE(model.data(second, FillListModel::NameRole).toString(), QStringLiteral("beta"));
        QCOMPARE(model.data(second, FillListModel::DescriptionRole).toString(), QStringLiteral("s2, described"));
        // The role hands the entry out as a plain QObject pointer, and the cast gives null if it
        // is of another type.
        auto *item = qobject_cast<FillItemViewModel *>(model.data(second, FillListModel::FillRole).value<QObject *>());
        QVERIFY(item);
        QCOMPARE(item->Saved().Target(), fill("s2", "beta").Target());
        QCOMPARE(item->property("name").toString(), QStringLiteral("beta"));
        QCOMPARE(item->property("description").toString(), QStringLiteral("s2, described"));
        QCOMPARE(model.indexOf(item), 1);
        QCOMPARE(model.roleNames().value(FillListModel::FillRole), QByteArray("fill"));

        // The same number of rows again: the rows are new, the count did not change.
        model.Reset({fill("s3", "Gamma"), fill("s4", "Delta")}, describe);
        QCOMPARE(counts.size(), 1);
        QCOMPARE(model.At(0)->name(), QStringLiteral("Gamma"));
        model.Reset({}, describe);
        QVERIFY(model.isEmpty());
        // Going from 2 rows to 0 is the second change of the count; the Reset from 2 to 2 added
        // none.
        QCOMPARE(counts.size(), 2);
    }

    void firstSameMatchesServerAndDatabaseOnly()
    {
        FillListModel model;
        model.Reset({fill("s1", "Alpha"), fill("s2", "Alpha")}, describe);
        // Blanks around the names and letter case are ignored: " S2 " and "alpha " match s2 and
        // Alpha. The different sign-in, flag and user name do not prevent the match, and row 0 is
        // passed over because its server is s1.
        const SqlTarget other(QStringLiteral(" S2 "), QStringLiteral("alpha "), SqlSignIn::SqlLogin, true, QStringLiteral("sa"));
        QCOMPARE(model.FirstSame(other), model.At(1));
        QCOMPARE(model.FirstSame(other.WithDatabase(QStringLiteral("Beta"))), nullptr);
    }

    void oldEntriesGoOnlyAfterTheRebuild()
    {
        FillListModel model;
        model.Reset({fill("s1", "Alpha")}, describe);
        // A QPointer becomes null when its object is deleted, which lets the test watch the entry
        // without owning it.
        QPointer<FillItemViewModel> old = model.At(0);
        model.Reset({fill("s1", "Alpha")}, describe);
        // Still usable by whoever held it during the rebuild, but no longer an entry.
        QVERIFY(old);
        // Entries are compared by identity, since the new row has the same server and database as
        // the old one.
        QVERIFY(!model.Contains(old));
        QCOMPARE(model.indexOf(old), -1);
        QVERIFY(model.Contains(model.At(0)));
        // The macro runs the event loop while it waits, which gives the deferred deletion its
        // chance, for at most five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!old, 5000);
    }
};

QTEST_GUILESS_MAIN(FillListTest)
#include "filllist_qtest.moc"
