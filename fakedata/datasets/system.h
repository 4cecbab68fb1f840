#pragma once

#include "fakedata/bson/bobject.h"
#include "fakedata/dataset.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <exception>
#include <memory>
#include <optional>

namespace vintrell::fakedata {

/// A failure made up by `System::Exception` for a kind the system has no type of its own for:
/// the kind's name ("IndexOutOfRangeError"), a message and, for a missing file or a bad image,
/// the file's name.
class SampleError : public core::Error
{
public:
    SampleError(QString kind, QString message, QString fileName = QString())
        : core::Error(std::move(message)), m_kind(std::move(kind)), m_fileName(std::move(fileName))
    {
    }
    const QString &fileName() const noexcept { return m_fileName; }
    QString typeName() const override { return m_kind; }

private:
    QString m_kind;
    QString m_fileName;
};

/// An argument that must be given was missing.
class ArgumentNullError : public core::ArgumentError
{
public:
    using core::ArgumentError::ArgumentError;
    QString typeName() const override { return QStringLiteral("ArgumentNullError"); }
};

} // namespace vintrell::fakedata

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

    /// Random words, ".", and ext (any extension when absent), with blanks, commas, hyphens and
    /// slashes made "_", in lower case; the words are drawn first.
    QString FileName(const std::optional<QString> &ext = std::nullopt);
    /// The same with the extension of a common MIME type when ext is absent.
    QString CommonFileName(const std::optional<QString> &ext = std::nullopt);
    QString DirectoryPath();
    /// `DirectoryPath`, "/", `FileName`.
    QString FilePath();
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
    /// One of twelve sample failures chosen by `Number(0, 11)`, its words drawn after the
    /// choice; a missing file is named by a `FileName` of this data set, so the seed repeats it.
    std::exception_ptr Exception();
    QString AndroidId();
    QString ApplePushToken();
    QString BlackBerryPin();

    static const QStringList &CommonFileTypes();
    static const QStringList &CommonMimeTypes();
    /// The distinct MIME types in document order.
    const QStringList &MimeKeys() const { return m_mime->mimeKeys; }
    /// Every extension of every type in document order, repeats kept.
    const QStringList &Exts() const { return m_mime->exts; }
    /// The distinct text before the first "/" of each MIME type.
    const QStringList &Types() const { return m_mime->types; }

private:
    struct MimeTables
    {
        QSet<QString> known;
        /// The extensions of each type that lists them.
        QHash<QString, QStringList> extensionsOf;
        QStringList mimeKeys;
        QStringList exts;
        QStringList types;
    };
    static std::shared_ptr<const MimeTables> ReadMimeTables(const BArrayPtr &mimeTypes, const QString &locale);

    std::shared_ptr<const MimeTables> m_mime;
};

} // namespace vintrell::fakedata::datasets
