// The Linux secure store: one libsecret keyring item. glib's headers use "signals" as a name,
// which Qt defines as a keyword, so they come before any Qt header.
#include <QtCore/qsystemdetection.h>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)

#include <libsecret/secret.h>

#include "core/privatefiles.h"
#include "core/detail/secretstorage.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace vintrell::core::detail {

namespace {

// Fixed for every version: stored items are found again by this schema and these attributes.
const SecretSchema *schema()
{
    static const SecretSchema value = {
        "com.vintrell.SavedSecrets",
        SECRET_SCHEMA_NONE,
        {
            {"Product", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"Kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &value;
}

constexpr const char *kLabel = "Vintrell saved secrets";

struct HashTableFree
{
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableFree>;

Attributes attributes()
{
    return Attributes(secret_attributes_build(schema(), "Product", "Vintrell", "Kind", "Saved secrets", nullptr));
}

[[noreturn]] void fail(const QString &what, GError *error)
{
    QString text = what;
    if (error) {
        text += QStringLiteral(": ") + QString::fromUtf8(error->message);
        g_error_free(error);
    }
    throw SecretStorageError(text);
}

class LibsecretStorage final : public SecretStorage
{
public:
    LibsecretStorage(SecretService *service, QString folder)
        : m_service(service)
        , m_folder(std::move(folder))
    {
    }
    ~LibsecretStorage() override { g_object_unref(m_service); }

    std::optional<QByteArray> Read() override
    {
        GError *error = nullptr;
        const Attributes attrs = attributes();
        // Search rather than look up: a lookup on a locked collection answers "absent", and a
        // write after it would replace every secret it never saw. Asking to unlock lets the
        // keyring prompt the user; an item that stays locked is a failure.
        GList *items = secret_service_search_sync(
            m_service, schema(), attrs.get(),
            SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr, &error);
        if (error)
            fail(QStringLiteral("The keyring could not be searched"), error);
        std::optional<QByteArray> result;
        guint64 newest = 0;
        QString failure;
        for (GList *node = items; node; node = node->next) {
            auto *item = static_cast<SecretItem *>(node->data);
            if (secret_item_get_locked(item)) {
                failure = QStringLiteral("The keyring item of the saved secrets is locked.");
                continue;
            }
            SecretValue *value = secret_item_get_secret(item);
            if (!value) {
                failure = QStringLiteral("The keyring item of the saved secrets could not be read.");
                continue;
            }
            // Several items can only come from outside; the newest one is the map.
            const guint64 modified = secret_item_get_modified(item);
            if (!result || modified >= newest) {
                gsize length = 0;
                const gchar *bytes = secret_value_get(value, &length);
                result = QByteArray(bytes, qsizetype(length));
                newest = modified;
            }
            secret_value_unref(value);
        }
        g_list_free_full(items, g_object_unref);
        if (!failure.isEmpty())
            throw SecretStorageError(failure);
        if (!result)
            return std::nullopt;
        QByteArray text = *result;
        text.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
        if (text.isEmpty())
            return QByteArray();
        const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw SecretStorageError(QStringLiteral("The keyring item of the saved secrets is not Base64 text."));
        return *decoded;
    }

    void Write(const QByteArray &json) override
    {
        GError *error = nullptr;
        const Attributes attrs = attributes();
        const QByteArray text = json.toBase64();
        // The marker first: once the item is stored the write has succeeded, and a marker that
        // failed after it would report a stored secret as a failure.
        if (!MakePrivateFolders(m_folder) || !TouchPrivateFile(markerPath()))
            throw SecretStorageError(QStringLiteral("The secret store's marker file could not be written."));
        // Storing under the same attributes in the same collection replaces the item.
        if (!secret_password_storev_sync(schema(), attrs.get(), SECRET_COLLECTION_DEFAULT, kLabel,
                                         text.constData(), nullptr, &error))
            fail(QStringLiteral("The keyring item of the saved secrets could not be written"), error);
    }

    void Clear() override
    {
        GError *error = nullptr;
        const Attributes attrs = attributes();
        secret_password_clearv_sync(schema(), attrs.get(), nullptr, &error);
        if (error)
            fail(QStringLiteral("The keyring item of the saved secrets could not be deleted"), error);
        if (QFile::exists(markerPath()) && !QFile::remove(markerPath()))
            throw SecretStorageError(QStringLiteral("The secret store's marker file could not be deleted."));
    }

private:
    QString markerPath() const { return QDir(m_folder).filePath(QStringLiteral("secrets.bin")); }

    SecretService *m_service;
    QString m_folder;
};

} // namespace

std::unique_ptr<SecretStorage> createSecretStorage(const QString &folder)
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service)
        fail(QStringLiteral("The Secret Service could not be reached"), error);
    return std::make_unique<LibsecretStorage>(service, folder);
}

} // namespace vintrell::core::detail

#endif
