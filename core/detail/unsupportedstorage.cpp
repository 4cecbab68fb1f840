// Systems without a supported secure store: creating the storage fails, so every operation of
// the secret store fails (Set raises, Get gives nothing, Remove false). There is no fallback to
// an unprotected file.
#include <QtCore/qsystemdetection.h>

#if !defined(Q_OS_UNIX) && !defined(Q_OS_WIN)

#include "core/detail/secretstorage.h"

namespace vintrell::core::detail {

std::unique_ptr<SecretStorage> createSecretStorage(const QString &)
{
    throw SecretStorageError(QStringLiteral("This system has no supported secure store."));
}

} // namespace vintrell::core::detail

#endif
