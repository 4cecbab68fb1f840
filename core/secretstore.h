#pragma once

#include "core/error.h"

#include <QtCore/QString>

#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace vintrell::core {

namespace detail {
class SecretMap;
class SecretStorage;
} // namespace detail

/// The OS secure store cannot be reached (keyring missing or locked, keychain refused, secret
/// file unreadable, stored map damaged, or no supported store on this system). Carries a
/// fixed sentence and the failure that caused it as its inner failure.
class SecureStoreUnavailableException : public Error
{
public:
    explicit SecureStoreUnavailableException(std::exception_ptr inner = nullptr);
    /// The fixed sentence every instance carries.
    static QString FixedMessage();
    QString typeName() const override;
};

/// What removing a secret did.
enum class SecretRemoval {
    Removed,     ///< the secret was there and the store was written without it
    Absent,      ///< the store was read and holds no secret of that name
    Unreachable, ///< the store could not be read or written; a secret may still be there
};

/// Named secrets kept only in the operating system's secure store.
class ISecretStore
{
public:
    virtual ~ISecretStore() = default;
    /// The secret stored under the name (names compare ordinally), or nothing when there is
    /// none or the store cannot be read. Never throws, except when memory runs out.
    virtual std::optional<QString> Get(const QString &name) = 0;
    /// Stores the secret under the name, replacing an earlier one. Throws
    /// `SecureStoreUnavailableException`, and nothing else, when the store cannot be read or
    /// written; the stored secrets are then unchanged.
    virtual void Set(const QString &name, const QString &secret) = 0;
    /// Deletes the secret; true when one was there and the store was written, false when there
    /// was none or the store failed. Never throws, except when memory runs out.
    virtual bool Remove(const QString &name) = 0;
    /// Deletes the secret and says which of removed, absent or unreachable happened, for a
    /// caller that tells the person the secret is gone. Never throws, except when memory runs
    /// out. A store that cannot fail to be reached keeps this default.
    virtual SecretRemoval TryRemove(const QString &name)
    {
        return Remove(name) ? SecretRemoval::Removed : SecretRemoval::Absent;
    }
};

/// The secret store of the operating system: all secrets in one stored item, a JSON map read
/// and written whole on every operation (Linux: a libsecret keyring item; macOS: a keychain
/// item; Windows: "secrets.bin" protected for the user). Every instance of the process, and
/// every running copy of the application, serialises its read-modify-write with the others,
/// so no write through one loses an entry written through another.
class OsSecretStore : public ISecretStore
{
public:
    /// The folder holds the marker (or, on Windows, the secret file) and the lock file;
    /// none means the app-data folder. Nothing is touched until the first operation.
    explicit OsSecretStore(std::optional<QString> folder = {});
    ~OsSecretStore() override;

    std::optional<QString> Get(const QString &name) override;
    void Set(const QString &name, const QString &secret) override;
    bool Remove(const QString &name) override;
    SecretRemoval TryRemove(const QString &name) override;

private:
    detail::SecretStorage &Storage();
    detail::SecretMap ReadAll();
    void WriteAll(const detail::SecretMap &map);

    std::optional<QString> m_folder;
    std::once_flag m_created;
    std::unique_ptr<detail::SecretStorage> m_storage;
    std::exception_ptr m_creationFailure; // set once when creating the storage failed
};

} // namespace vintrell::core
