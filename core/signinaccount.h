#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

namespace vintrell::core {

/// The remembered Entra account as the application shows it. Compares ordinally, case-sensitive.
struct SignInAccount
{
    /// The sign-in name ("Signed in as").
    QString UserName;
    QString TenantId;

    bool operator==(const SignInAccount &other) const
    {
        return UserName == other.UserName && TenantId == other.TenantId;
    }
    /// "SignInAccount { UserName = ..., TenantId = ... }".
    QString ToString() const;
};

inline size_t qHash(const SignInAccount &account, size_t seed = 0)
{
    return qHashMulti(seed, account.UserName, account.TenantId);
}

} // namespace vintrell::core
