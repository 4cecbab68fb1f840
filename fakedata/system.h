#pragma once

#include "fakedata/bobject.h"
#include "fakedata/dataset.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

namespace vintrell::fakedata::datasets {

/// A four-part version number, "major.minor.build.revision".
struct Version
{
    int Major = 0;
    int Minor = 0;
    int Build = 0;
    int Revision = 0;
    QString ToString() const;
    friend bool operator==(const Version &, const Version &) = default;
};

/// File and MIME types, extensions, directory paths, versions and device tokens.
class System : public DataSet
{
public:
    static constexpr std::string_view ClassName = "System";

    /// Reads the locale's "mimeTypes" list once; fails with SemblaException when it holds one
    /// MIME type twice.
    explicit System(const QString &locale = QStringLiteral("en"));

    QString DirectoryPath();
    QString MimeType();
    QString FileType();
    QString CommonFileType();
    QString CommonFileExt();
    /// An extension of mimeType when the table knows it with extensions, else any extension.
    QString FileExt(const QString &mimeType = QString());
    /// Three digits joined by ".".
    QString Semver();
    /// Four digits.
    datasets::Version Version();
    QString AndroidId();
    QString ApplePushToken();
    QString BlackBerryPin();

    static const QStringList &CommonFileTypes();
    static const QStringList &CommonMimeTypes();
    /// The distinct MIME types in document order.
    const QStringList &MimeKeys() const { return m_mimeKeys; }
    /// Every extension of every type in document order, repeats kept.
    const QStringList &Exts() const { return m_exts; }
    /// The distinct text before the first "/" of each MIME type.
    const QStringList &Types() const { return m_types; }

private:
    QHash<QString, BObjectPtr> m_lookup;
    QStringList m_mimeKeys;
    QStringList m_exts;
    QStringList m_types;
};

} // namespace vintrell::fakedata::datasets
