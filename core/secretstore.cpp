#include "core/secretstore.h"

#include "core/privatefiles.h"
#include "core/detail/secretmap.h"
#include "core/detail/secretstorage.h"
#include "core/vintrellpaths.h"

#include <QtCore/QDir>
#include <QtCore/QLockFile>

#include <new>

namespace vintrell::core {

namespace {

// One lock for every store instance of the process: the application's two instances work on
// the same stored map, and a read-modify-write through one must not interleave with the other.
std::mutex &processLock()
{
    static std::mutex lock;
    return lock;
}

// Held around a read-modify-write against another running copy of the application. Every store
// of the user writes the one keyring item, whatever folder holds its marker, so the lock file
// sits in the application's own data folder for all of them: a lock in each store's folder would
// let two stores with folders of their own replace each other's secrets.
class CopiesLock
{
public:
    explicit CopiesLock(const QString &folder)
        : m_file(QDir(folder).filePath(QStringLiteral("secrets.lock")))
    {
        if (!MakePrivateFolders(folder))
            throw detail::SecretStorageError(QStringLiteral("The folder of the secret store's lock file cannot be created."));
        m_file.setStaleLockTime(30000);
        if (!m_file.tryLock(15000))
            throw detail::SecretStorageError(m_file.error() == QLockFile::LockFailedError
                                                 ? QStringLiteral("Another copy of the application holds the secret store.")
                                                 : QStringLiteral("The secret store's lock file cannot be created."));
    }
    ~CopiesLock() { m_file.unlock(); }
    CopiesLock(const CopiesLock &) = delete;
    CopiesLock &operator=(const CopiesLock &) = delete;

private:
    QLockFile m_file;
};

void checkEncodable(const QString &text, const char *what)
{
    if (detail::hasUnpairedSurrogate(text))
        throw ArgumentError(QString::fromLatin1(what),
                            QStringLiteral("The %1 holds an unpaired surrogate and cannot be stored.")
                                .arg(QString::fromLatin1(what).toLower()));
}

} // namespace

SecureStoreUnavailableException::SecureStoreUnavailableException(std::exception_ptr inner)
    : Error(FixedMessage(), std::move(inner))
{
}

QString SecureStoreUnavailableException::FixedMessage()
{
    return QStringLiteral(
        "Vintrell keeps your sign-in in the system's secure store, and it cannot be reached. On Linux, "
        "install and unlock a keyring such as gnome-keyring (libsecret), or use your az login instead: "
        "add --cli, or turn on Vintrell: Use Azure CLI in VS Code.");
}

QString SecureStoreUnavailableException::typeName() const
{
    return QStringLiteral("SecureStoreUnavailableException");
}

OsSecretStore::OsSecretStore(std::optional<QString> folder)
    : m_folder(std::move(folder))
{
}

OsSecretStore::~OsSecretStore() = default;

detail::SecretStorage &OsSecretStore::Storage()
{
    std::call_once(m_created, [this] {
        try {
            m_storage = detail::createSecretStorage(m_folder.value_or(VintrellPaths::AppDataFolder()));
        } catch (const std::bad_alloc &) {
            throw; // not remembered: the next operation tries again
        } catch (...) {
            m_creationFailure = std::current_exception();
        }
    });
    if (m_creationFailure)
        std::rethrow_exception(m_creationFailure);
    return *m_storage;
}

detail::SecretMap OsSecretStore::ReadAll()
{
    const std::optional<QByteArray> stored = Storage().Read();
    if (!stored || stored->isEmpty())
        return {};
    return detail::SecretMap::Parse(*stored);
}

void OsSecretStore::WriteAll(const detail::SecretMap &map)
{
    if (map.isEmpty())
        Storage().Clear();
    else
        Storage().Write(map.ToJson());
}

std::optional<QString> OsSecretStore::Get(const QString &name)
{
    std::lock_guard guard(processLock());
    try {
        // A single read needs no lock against other copies: the stored item is read whole.
        return ReadAll().value(name);
    } catch (const std::bad_alloc &) {
        throw;
    } catch (...) {
        return std::nullopt;
    }
}

void OsSecretStore::Set(const QString &name, const QString &secret)
{
    std::lock_guard guard(processLock());
    try {
        checkEncodable(name, "Name");
        checkEncodable(secret, "Secret");
        Storage(); // a store that cannot be reached leaves no folder or lock file behind
        const CopiesLock copies(VintrellPaths::AppDataFolder());
        detail::SecretMap map = ReadAll();
        map.set(name, secret);
        WriteAll(map);
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const SecureStoreUnavailableException &) {
        throw;
    } catch (...) {
        throw SecureStoreUnavailableException(std::current_exception());
    }
}

bool OsSecretStore::Remove(const QString &name)
{
    return TryRemove(name) == SecretRemoval::Removed;
}

SecretRemoval OsSecretStore::TryRemove(const QString &name)
{
    std::lock_guard guard(processLock());
    try {
        // Most removals find nothing (the password cache forgets names it never stored): look
        // first, and lock against other copies only when there is something to write.
        if (!ReadAll().contains(name))
            return SecretRemoval::Absent;
        const CopiesLock copies(VintrellPaths::AppDataFolder());
        detail::SecretMap map = ReadAll();
        if (!map.remove(name))
            return SecretRemoval::Absent;
        WriteAll(map);
        return SecretRemoval::Removed;
    } catch (const std::bad_alloc &) {
        throw;
    } catch (...) {
        return SecretRemoval::Unreachable;
    }
}

} // namespace vintrell::core
