#pragma once

#include "core/error.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace vintrell::core::detail {

/// A failure of the secure store underneath the secret store: the keyring, keychain or file
/// could not be reached, read or written, or what it holds is not a secret map.
class SecretStorageError : public Error
{
public:
    using Error::Error;
    QString typeName() const override;
};

/// Where the secret map's bytes live on this operating system. Not thread-safe: the secret
/// store calls it under its locks.
class SecretStorage
{
public:
    virtual ~SecretStorage() = default;
    /// The stored map's UTF-8 JSON; nothing when no item is stored. Throws on any failure,
    /// including an item that exists but stays locked.
    virtual std::optional<QByteArray> Read() = 0;
    /// Replaces the stored item with the bytes.
    virtual void Write(const QByteArray &json) = 0;
    /// Deletes the stored item (and the marker); no item is not a failure.
    virtual void Clear() = 0;
};

/// Connects to this system's secure store; throws `SecretStorageError` when it cannot be
/// reached or the system has none. The folder holds the marker or the secret file.
std::unique_ptr<SecretStorage> createSecretStorage(const QString &folder);

} // namespace vintrell::core::detail
