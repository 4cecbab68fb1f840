/*
 * Pins the text written for a saved fill list to a fixed SHA-256 digest, then checks that reading
 * that text and writing it again gives the same bytes. The list is built from loop counters alone,
 * with no clock or random value, so each run hashes the same input. An edit to the sample texts,
 * their order or the rules that place them can therefore change the digest while the writer stays
 * the same.
 */
#include "app/fillstorejsoncontext.h"

#include <QtCore/QCryptographicHash>

#include <gtest/gtest.h>

namespace vintrell::app {
namespace {

using engine::ColumnSettings;
using engine::FillOptions;
using engine::NameMap;
using engine::TableSettings;
using sql::SqlSignIn;
using sql::SqlTarget;

// Texts that take every escaping path: plain, short escapes, HTML-sensitive characters, control
// characters, non-ASCII, a pair of surrogates, a lone surrogate, DEL and the empty text.
const QStringList awkward = {
    QStringLiteral("plain"),
    QStringLiteral("tab\tline\nreturn\rback\\slash\bform\f"),
    QStringLiteral("\"quoted\" & 'single' + <b>`tick`</b>"),
    QString(QChar(0x01)) + QChar(0x1F) + QChar(0x7F) + QChar(0x00),
    QStringLiteral("Zürich – Ωmega 東京"),
    QString::fromUtf8("emoji \xF0\x9F\x98\x80 end"),
    QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" surrogate ") + QChar(0xDC01),
    QString(),
};

QString pick(int n)
{
    // Wraps round the eight texts, so pick(11) is entry 3; n must not be negative, as the
    // remainder would be too.
    return awkward[n % awkward.size()];
}

// A deterministic list of many fills whose columns use every setting the file holds.
FillList manyFills()
{
    FillList list;
    list.Fill.BackUp = true;
    list.Fill.ReadAfter = false;
    for (int f = 0; f < 24; ++f) {
        std::vector<NameMap<TableSettings>::Entry> tables;
        for (int t = 0; t < 6; ++t) {
            std::vector<NameMap<ColumnSettings>::Entry> columns;
            for (int c = 0; c < 8; ++c) {
                // Numbers the columns 0 to 1151 across the whole list. The remainders below then
                // mix the settings: column 0 gets all of them but a generator, column 1 only the
                // generator "email".
                const int n = f * 48 + t * 8 + c;
                ColumnSettings::Fields fields;
                if (n % 3)
                    fields.Generator = n % 2 ? QStringLiteral("email") : pick(n);
                if (n % 4 == 0) {
                    fields.Min = core::Decimal::Parse(u"-12.500");
                    fields.Max = core::Decimal::Parse(QString::number(n) + QStringLiteral(".0100"));
                }
                if (n % 5 == 0) {
                    fields.From = core::DateTime::Parse(u"2024-02-29T13:45:10");
                    fields.To = core::DateTime::Parse(u"2025-01-01T00:00:00");
                }
                // For n = 6 these are entries 6, 7 and 3, so the empty text also occurs inside a
                // list.
                if (n % 2 == 0)
                    fields.Values = engine::TextList(std::vector<QString>{pick(n), pick(n + 1), pick(n + 5)});
                if (n % 7 == 0)
                    fields.Pattern = pick(n + 2);
                if (n % 11 == 0)
                    fields.Query = QStringLiteral("SELECT Name FROM dbo.People WHERE Id < 10 AND Note <> '") + pick(n) +
                                   QStringLiteral("'");
                if (n % 13 == 0) {
                    fields.File = QStringLiteral("../data/") + pick(n + 3) + QStringLiteral(".csv");
                    fields.FileColumn = pick(n + 4);
                }
                // The remainder keeps the percentage within 0 to 100; column 504 reaches 100.
                if (n % 6 == 0)
                    fields.NullPercent = n % 101;
                // The number keeps names within a table distinct where the picked text repeats, as
                // for c = 0 and c = 4.
                columns.emplace_back(QStringLiteral("Col%1 ").arg(c) + pick(n + c), ColumnSettings(std::move(fields)));
            }
            tables.emplace_back(QStringLiteral("dbo.T%1").arg(t) + pick(f + t), TableSettings().with([&](auto &s) {
                s.Rows = f * 100 + t;
                s.Columns = NameMap<ColumnSettings>(std::move(columns));
            }));
        }
        const auto signIn = SqlSignIn(f % 3);
        std::optional<QString> user;
        // Odd fills get a user and even ones none, so each of the three sign-in values occurs both
        // ways.
        if (f % 2)
            user = QStringLiteral("user") + pick(f);
        list.Fills.append(SavedFill(
            SqlTarget(QStringLiteral("server%1.example,1433").arg(f) + pick(f), QStringLiteral("Db ") + pick(f + 1),
                      signIn, f % 4 == 0, std::move(user)),
            FillOptions().with([&](auto &o) {
                o.Tables = NameMap<TableSettings>(std::move(tables));
                // Runs from -7 to 16, so negative, zero and positive seeds are written.
                o.Seed = f - 7;
                o.Locale = f % 2 ? QStringLiteral("de") : pick(f);
                // The periods 2, 3 and 5 give all eight combinations of these three flags by fill
                // 15.
                o.EmptyFirst = f % 2 == 0;
                o.FireTriggers = f % 3 == 0;
                o.CheckConstraints = f % 5 != 0;
            })));
    }
    return list;
}

// The files already written must not change by one byte: the digest is of this list's text as
// the store wrote it before it wrote straight into one buffer.
TEST(FillStoreWrite, KeepsEveryByteOfALargeVariedList)
{
    const QByteArray text = FillStoreJsonContext::Write(manyFills());
    EXPECT_GT(text.size(), 100 * 1024);
    EXPECT_EQ(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().toStdString(), "60451bb50a06fca4a16cc3f739f56c1e53fa96c5e718774bd741e794f3cbb0a7");
    // And it reads back to the same text.
    EXPECT_EQ(FillStoreJsonContext::Write(FillStoreJsonContext::Read(text)), text);
}

} // namespace
} // namespace vintrell::app
