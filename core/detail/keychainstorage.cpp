// The macOS secure store: one generic-password keychain item holding the map's UTF-8 JSON.
// Built on macOS only; it cannot be built or run on the Linux machines of the test suite.
#include <QtCore/qsystemdetection.h>

#if defined(Q_OS_DARWIN)

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

#include "core/privatefiles.h"
#include "core/detail/secretstorage.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace vintrell::core::detail {

namespace {

// Deleter for owned Core Foundation references. CFRelease must not be given null, hence the test.
template <typename T>
struct CfRelease
{
    void operator()(T ref) const
    {
        if (ref)
            CFRelease(ref);
    }
};
// Core Foundation reference types are already pointers, so the pointer is stripped for unique_ptr
// to add it back. Wrap only references this code owns, those from functions with Create or Copy in
// their name.
template <typename T>
using CfPtr = std::unique_ptr<std::remove_pointer_t<T>, CfRelease<T>>;

// Class, service and account together identify the item. Read, Write and Clear all start from this
// query, so changing a value here would leave an item stored earlier unfound.
CfPtr<CFMutableDictionaryRef> itemQuery()
{
    CfPtr<CFMutableDictionaryRef> query(CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    CFDictionarySetValue(query.get(), kSecClass, kSecClassGenericPassword);
    CFDictionarySetValue(query.get(), kSecAttrService, CFSTR("Vintrell"));
    CFDictionarySetValue(query.get(), kSecAttrAccount, CFSTR("Saved secrets"));
    return query;
}

[[noreturn]] void fail(const char *what, OSStatus status)
{
    throw SecretStorageError(QStringLiteral("%1 (keychain status %2).").arg(QString::fromLatin1(what)).arg(status));
}

class KeychainStorage final : public SecretStorage
{
public:
    explicit KeychainStorage(QString folder)
        : m_folder(std::move(folder))
    {
    }

    std::optional<QByteArray> Read() override
    {
        auto query = itemQuery();
        CFDictionarySetValue(query.get(), kSecReturnData, kCFBooleanTrue);
        CFDictionarySetValue(query.get(), kSecMatchLimit, kSecMatchLimitOne);
        CFTypeRef found = nullptr;
        // The found data comes back with a reference the caller owns, which the CfPtr below
        // releases.
        const OSStatus status = SecItemCopyMatching(query.get(), &found);
        // Only a missing item means that nothing was saved. Every other failure throws, so that a
        // caller does not take an unreadable store for an empty one.
        if (status == errSecItemNotFound)
            return std::nullopt;
        if (status != errSecSuccess)
            fail("The keychain item of the saved secrets could not be read", status);
        CfPtr<CFDataRef> data(static_cast<CFDataRef>(found));
        // QByteArray copies the bytes, so the result outlives the data object released on return.
        return QByteArray(reinterpret_cast<const char *>(CFDataGetBytePtr(data.get())), CFDataGetLength(data.get()));
    }

    void Write(const QByteArray &json) override
    {
        // The marker first: once the item is stored the write has succeeded, and a marker that
        // failed after it would report a stored secret as a failure.
        if (!MakePrivateFolders(m_folder) || !TouchPrivateFile(QDir(m_folder).filePath(QStringLiteral("secrets.bin"))))
            throw SecretStorageError(QStringLiteral("The secret store's marker file could not be written."));
        CfPtr<CFDataRef> data(CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(json.constData()), json.size()));
        auto query = itemQuery();
        CfPtr<CFMutableDictionaryRef> change(CFDictionaryCreateMutable(
            nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
        CFDictionarySetValue(change.get(), kSecValueData, data.get());
        // Updating comes first because SecItemAdd refuses an item that already exists. When there
        // is none, the same query gains the data and becomes the description of the new item; the
        // check below covers whichever call ran last.
        OSStatus status = SecItemUpdate(query.get(), change.get());
        if (status == errSecItemNotFound) {
            CFDictionarySetValue(query.get(), kSecValueData, data.get());
            status = SecItemAdd(query.get(), nullptr);
        }
        if (status != errSecSuccess)
            fail("The keychain item of the saved secrets could not be written", status);
    }

    void Clear() override
    {
        // An item that is already gone counts as deleted. If removing the marker then fails, a
        // second call gets past this point and tries the marker again.
        const OSStatus status = SecItemDelete(itemQuery().get());
        if (status != errSecSuccess && status != errSecItemNotFound)
            fail("The keychain item of the saved secrets could not be deleted", status);
        const QString marker = QDir(m_folder).filePath(QStringLiteral("secrets.bin"));
        if (QFile::exists(marker) && !QFile::remove(marker))
            throw SecretStorageError(QStringLiteral("The secret store's marker file could not be deleted."));
    }

private:
    // Used for the marker file only. The keychain query does not contain the folder, so instances
    // with different folders share one item.
    QString m_folder;
};

} // namespace

std::unique_ptr<SecretStorage> createSecretStorage(const QString &folder)
{
    return std::make_unique<KeychainStorage>(folder);
}

} // namespace vintrell::core::detail

#endif
