// The Windows secure store: "secrets.bin" in the folder, the map's UTF-8 JSON protected with
// the operating system's per-user data protection (no additional entropy). Built on Windows
// only; it cannot be built or run on the Linux machines of the test suite.
#include <QtCore/qsystemdetection.h>

#if defined(Q_OS_WIN)

#include <windows.h>

#include <dpapi.h>

#include "core/privatefiles.h"
#include "core/detail/secretstorage.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>

namespace vintrell::core::detail {

namespace {

class DataProtectionStorage final : public SecretStorage
{
public:
    // m_path is built from the folder before the folder is moved into m_folder. Members are
    // initialised in the order they are declared, so m_path has to stay declared first, or it
    // would be built from a moved-from string.
    explicit DataProtectionStorage(QString folder)
        : m_path(QDir(folder).filePath(QStringLiteral("secrets.bin")))
        , m_folder(std::move(folder))
    {
    }

    std::optional<QByteArray> Read() override
    {
        QFile file(m_path);
        // No file and an empty file are different answers: nullopt means nothing was ever saved,
        // an empty array means the file exists without content.
        if (!file.exists())
            return std::nullopt;
        if (!file.open(QIODevice::ReadOnly))
            throw SecretStorageError(QStringLiteral("The secret file cannot be read."));
        QByteArray sealed = file.readAll();
        if (sealed.isEmpty())
            return QByteArray();
        DATA_BLOB in{DWORD(sealed.size()), reinterpret_cast<BYTE *>(sealed.data())};
        DATA_BLOB out{};
        // Forbidding UI makes the call fail with an error code where it would otherwise show a
        // prompt.
        if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            throw SecretStorageError(QStringLiteral("The secret file cannot be unprotected (error %1).").arg(GetLastError()));
        QByteArray plain(reinterpret_cast<const char *>(out.pbData), qsizetype(out.cbData));
        // The system allocated this buffer and the caller must free it with LocalFree. It holds
        // the secrets in plain form, so it is wiped after the copy and before the memory goes
        // back.
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
        return plain;
    }

    void Write(const QByteArray &json) override
    {
        DATA_BLOB in{DWORD(json.size()), reinterpret_cast<BYTE *>(const_cast<char *>(json.constData()))};
        DATA_BLOB out{};
        // Protection comes before any work on the disk, so a failure here leaves the stored file
        // as it was.
        if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            throw SecretStorageError(QStringLiteral("The secrets cannot be protected (error %1).").arg(GetLastError()));
        const QByteArray sealed(reinterpret_cast<const char *>(out.pbData), qsizetype(out.cbData));
        LocalFree(out.pbData);
        if (!MakePrivateFolders(m_folder))
            throw SecretStorageError(QStringLiteral("The folder of the secret file cannot be created."));
        // QSaveFile writes to a temporary file and replaces the old one only in commit(). A short
        // write stops the chain before the commit, and the previous secrets stay readable.
        QSaveFile file(m_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(sealed) != sealed.size() || !file.commit())
            throw SecretStorageError(QStringLiteral("The secret file cannot be written."));
    }

    void Clear() override
    {
        // A missing file counts as cleared, so clearing twice succeeds.
        if (QFile::exists(m_path) && !QFile::remove(m_path))
            throw SecretStorageError(QStringLiteral("The secret file cannot be deleted."));
    }

private:
    QString m_path;
    QString m_folder;
};

} // namespace

std::unique_ptr<SecretStorage> createSecretStorage(const QString &folder)
{
    return std::make_unique<DataProtectionStorage>(folder);
}

} // namespace vintrell::core::detail

#endif
