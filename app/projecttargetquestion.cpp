/*
 * Decides whether an opened project's fill must be confirmed before it connects, and writes the
 * text of that question. The decision compares the fill's connection with those already listed and
 * looks for SQL queries or CSV files in its options. The detail text reads the same source list as
 * the decision, so whatever causes the question is also shown in it. Nothing is stored; each
 * answer depends only on the arguments.
 */
#include "app/projecttargetquestion.h"

#include "app/fillstore.h"
#include "core/textutil.h"
#include "engine/plan/usersource.h"

#include <algorithm>

namespace vintrell::app {

namespace {

QString login(const sql::SqlTarget &target)
{
    return target.UserName().value_or(QString()).trimmed();
}

bool sameConnection(const sql::SqlTarget &a, const sql::SqlTarget &b)
{
    // Certificate trust counts as part of the connection: a listed fill that checks the
    // certificate does not vouch for one that skips the check.
    if (!FillStore::Same(a, b) || a.SignIn() != b.SignIn() || a.TrustServerCertificate() != b.TrustServerCertificate())
        return false;
    // The user name matters only for SQL logins, where " sa " and "SA" are the same; for the other
    // sign-in kinds it is ignored.
    return a.SignIn() != sql::SqlSignIn::SqlLogin || core::EqualsOrdinalIgnoreCase(login(a), login(b));
}

QString account(const sql::SqlTarget &target)
{
    switch (target.SignIn()) {
    case sql::SqlSignIn::Windows:
        return QStringLiteral("Windows account");
    case sql::SqlSignIn::SqlLogin:
        return QStringLiteral("SQL login ") + login(target);
    case sql::SqlSignIn::Entra:
        break;
    }
    // There is no default label, so a sign-in kind added later would be described as the Vintrell
    // account until it gets its own case.
    return QStringLiteral("Vintrell account");
}

} // namespace

bool ProjectTargetQuestion::Known(const QList<SavedFill> &fills, const sql::SqlTarget &target)
{
    // An empty list gives false, so with no fills saved the question is always needed.
    return std::any_of(fills.begin(), fills.end(),
                       [&](const SavedFill &fill) { return sameConnection(fill.Target(), target); });
}

bool ProjectTargetQuestion::Needed(const QList<SavedFill> &fills, const SavedFill &fill)
{
    return !Known(fills, fill.Target()) || !engine::UserSource::Of(fill.Options()).empty();
}

QString ProjectTargetQuestion::Question(const sql::SqlTarget &target)
{
    return QStringLiteral("Open the fill for ") + target.Database() + QStringLiteral(" on ") + target.Server()
        + QStringLiteral("?");
}

QString ProjectTargetQuestion::Detail(const SavedFill &fill)
{
    const sql::SqlTarget &target = fill.Target();
    QString detail = QStringLiteral("The project file names this server. Vintrell will connect to it with your ")
        + account(target);
    if (target.TrustServerCertificate())
        detail += QStringLiteral(", and trust its certificate without checking it");
    detail += QStringLiteral(".");
    const std::vector<engine::UserSource> sources = engine::UserSource::Of(fill.Options());
    if (sources.empty())
        return detail;
    detail += QStringLiteral("\n\nThe first preview or fill also runs these SQL queries and reads these CSV files "
                             "from the project:");
    for (const engine::UserSource &source : sources) {
        // Every generator other than "sql" is labelled a CSV file, so a new kind of user source
        // needs its own label here. A query "SELECT 1" for column Status of Orders reads
        // "Orders.Status, SQL query: SELECT 1".
        const bool query = source.Generator == QStringLiteral("sql");
        detail += QStringLiteral("\n") + source.Table + QStringLiteral(".") + source.Column
            + (query ? QStringLiteral(", SQL query: ") : QStringLiteral(", CSV file: "))
            + (source.Source.isEmpty() ? QStringLiteral("(none given)") : source.Source);
    }
    return detail;
}

} // namespace vintrell::app
