/*
 * Builds SqlTarget values, copies them with one field changed, and gives them as text and as a
 * hash. A With method copies the whole object, changes the copy and returns it, so the original
 * stays as it was. The text and the hash are written out field by field while equality is
 * defaulted, so a new field must be added to both by hand.
 */
#include "sql/sqltarget.h"

namespace vintrell::sql {

QString signInName(SqlSignIn signIn)
{
    switch (signIn) {
    case SqlSignIn::Entra:
        return QStringLiteral("Entra");
    case SqlSignIn::Windows:
        return QStringLiteral("Windows");
    case SqlSignIn::SqlLogin:
        return QStringLiteral("SqlLogin");
    }
    // A number cast to the enum that matches no case ends here, so 7 gives "7".
    return QString::number(static_cast<qint32>(signIn));
}

SqlTarget::SqlTarget(QString server, QString database, SqlSignIn signIn, bool trustServerCertificate,
                     std::optional<QString> userName)
    : m_server(std::move(server)), m_database(std::move(database)), m_signIn(signIn),
      m_trustServerCertificate(trustServerCertificate), m_userName(std::move(userName))
{
}

SqlTarget SqlTarget::WithServer(QString server) const
{
    SqlTarget copy = *this;
    copy.m_server = std::move(server);
    return copy;
}

SqlTarget SqlTarget::WithDatabase(QString database) const
{
    SqlTarget copy = *this;
    copy.m_database = std::move(database);
    return copy;
}

SqlTarget SqlTarget::WithSignIn(SqlSignIn signIn) const
{
    SqlTarget copy = *this;
    copy.m_signIn = signIn;
    return copy;
}

SqlTarget SqlTarget::WithTrustServerCertificate(bool trust) const
{
    SqlTarget copy = *this;
    copy.m_trustServerCertificate = trust;
    return copy;
}

SqlTarget SqlTarget::WithUserName(std::optional<QString> userName) const
{
    SqlTarget copy = *this;
    copy.m_userName = std::move(userName);
    return copy;
}

QString SqlTarget::toString() const
{
    // An absent user name and an empty one give the same text, though the two targets compare
    // unequal.
    return QStringLiteral("SqlTarget { Server = ") + m_server + QStringLiteral(", Database = ") + m_database
           + QStringLiteral(", SignIn = ") + signInName(m_signIn) + QStringLiteral(", TrustServerCertificate = ")
           + (m_trustServerCertificate ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral(", UserName = ")
           + m_userName.value_or(QString()) + QStringLiteral(" }");
}

size_t qHash(const SqlTarget &target, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, target.Server());
    seed = combine(seed, target.Database());
    seed = combine(seed, static_cast<qint32>(target.SignIn()));
    seed = combine(seed, target.TrustServerCertificate());
    // Hashed by itself because value_or below turns an absent name into the same empty text as a
    // present empty one.
    seed = combine(seed, target.UserName().has_value());
    return combine(seed, target.UserName().value_or(QString()));
}

} // namespace vintrell::sql
