/*
 * Makes up file names, MIME types, versions, device tokens and sample errors from one randomizer
 * and the locale's data. Construction turns the locale's MIME list into lookup tables, which are
 * cached for the process and shared between instances; the file type and extension methods then
 * draw from those tables. File names combine random words with an extension that is either given
 * or drawn. Draws that must keep their order are made in separate statements, because a seed
 * repeats its results only while that order stands.
 */
#include "fakedata/datasets/system.h"

#include "core/textutil.h"
#include "core/valueerrors.h"
#include "fakedata/bson/barray.h"
#include "fakedata/notimplementederror.h"
#include "fakedata/randomizer.h"
#include "fakedata/semblaexception.h"

#include <map>
#include <mutex>

namespace vintrell::fakedata::datasets {

namespace {

// A missing or null member gives an empty text instead of an error. An entry without "mime" is
// therefore filed under the empty MIME type, and a second such entry counts as a duplicate.
QString memberText(const BObject &object, const QString &name)
{
    BValuePtr value;
    return object.TryGetValue(name, value) && value ? value->StringValue() : QString();
}

/// words "." ext as a file name: separators and blanks made "_", lower case, trimmed.
QString fileNameOf(const QString &words, const QString &ext)
{
    // The extension is joined before the clean-up, so it is cleaned too: "Foo bar-baz" with
    // "tar/gz" gives "foo_bar_baz.tar_gz". Spaces are already "_" when the text is trimmed, so
    // trimming removes only other white space, such as tabs, at the ends.
    QString name = words + u'.' + ext;
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u',' || u == u'-' || u == u'\\' || u == u'/')
            c = u'_';
    }
    return core::ToLowerInvariant(name).trimmed();
}

} // namespace

QString Version::ToString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(Major).arg(Minor).arg(Build).arg(Revision);
}

// The MIME tables are the same for every hub of a locale, and a hub is built per column: they
// are read once per locale document and shared, read-only, by every System that uses it. The
// cache holds each document's array, so its address cannot be reused by another one.
std::shared_ptr<const System::MimeTables> System::ReadMimeTables(const BArrayPtr &mimeTypes, const QString &locale)
{
    static std::mutex lock;
    static std::map<const BArray *, std::pair<BArrayPtr, std::shared_ptr<const MimeTables>>> cache;
    {
        // The lock covers only the lookup, not the reading below. Two threads may therefore read
        // the same document at once, which the insertion at the end settles.
        const std::lock_guard guard(lock);
        const auto it = cache.find(mimeTypes.get());
        if (it != cache.end())
            return it->second.second;
    }
    auto tables = std::make_shared<MimeTables>();
    for (const BValuePtr &item : *mimeTypes) {
        // This check is what makes the static cast below valid; entries of another kind are
        // skipped.
        if (!item || item->ValueType() != BValueType::Object)
            continue;
        const auto object = std::static_pointer_cast<BObject>(item);
        const QString mime = memberText(*object, QStringLiteral("mime"));
        // Throwing here leaves the cache untouched, so the next construction for this document
        // reads it again and fails again.
        if (tables->known.contains(mime)) {
            throw SemblaException(
                QStringLiteral("The MIME type '%1' appears twice in the locale data of '%2'.").arg(mime, locale));
        }
        tables->known.insert(mime);
        tables->mimeKeys.append(mime);
        BValuePtr extensions;
        // A type without an extensions array stays in mimeKeys and types but adds nothing to exts
        // or extensionsOf, so FileExt falls back to the full list for it.
        if (object->TryGetValue(QStringLiteral("extensions"), extensions) && extensions &&
            extensions->ValueType() == BValueType::Array) {
            QStringList own;
            for (const BValuePtr &ext : *std::static_pointer_cast<BArray>(extensions))
                own.append(ext->StringValue());
            // Appending a list to a list adds its elements one by one, so exts stays flat, and an
            // extension shared by two types appears twice.
            tables->exts.append(own);
            tables->extensionsOf.insert(mime, own);
        }
        // "image/png" gives "image"; a text without "/" is taken whole.
        const QString type = mime.section(u'/', 0, 0);
        if (!tables->types.contains(type))
            tables->types.append(type);
    }
    const std::lock_guard guard(lock);
    // try_emplace keeps an entry that another thread stored meanwhile and returns that one, so all
    // instances share one set of tables and the later copy is dropped.
    return cache.try_emplace(mimeTypes.get(), mimeTypes, std::move(tables)).first->second.second;
}

System::System(const QString &locale) : DataSet(locale, ResolveCategory<System>())
{
    // One shared empty set stands in when the locale has no MIME list, so m_mime is never null and
    // the accessors can dereference it unchecked.
    static const auto none = std::make_shared<const MimeTables>();
    const BArrayPtr mimeTypes = GetArray(QStringLiteral("mimeTypes"));
    m_mime = mimeTypes ? ReadMimeTables(mimeTypes, Locale()) : none;
}

const QStringList &System::CommonFileTypes()
{
    static const QStringList types{QStringLiteral("video"), QStringLiteral("audio"), QStringLiteral("image"),
                                   QStringLiteral("text"), QStringLiteral("application")};
    return types;
}

const QStringList &System::CommonMimeTypes()
{
    static const QStringList types{QStringLiteral("application/pdf"), QStringLiteral("audio/mpeg"),
                                   QStringLiteral("audio/wav"),       QStringLiteral("image/png"),
                                   QStringLiteral("image/jpeg"),      QStringLiteral("image/gif"),
                                   QStringLiteral("video/mp4"),       QStringLiteral("video/mpeg"),
                                   QStringLiteral("text/html")};
    return types;
}

QString System::FileName(const std::optional<QString> &ext)
{
    // Drawn in its own statement because C++ leaves the order of evaluating function arguments
    // open; the extension's draws must come after the words. An ext that is present but empty
    // draws nothing and leaves a name ending in ".".
    const QString words = Random()->Words();
    return fileNameOf(words, ext ? *ext : FileExt());
}

QString System::CommonFileName(const std::optional<QString> &ext)
{
    const QString words = Random()->Words();
    return fileNameOf(words, ext ? *ext : CommonFileExt());
}

QString System::DirectoryPath() { return GetRandomArrayItem(QStringLiteral("directoryPaths")); }

QString System::FilePath()
{
    // The directory is drawn before the file name for the same reason: one expression would not
    // fix the order of the two calls.
    const QString directory = DirectoryPath();
    return directory + u'/' + FileName();
}
QString System::MimeType() { return Random()->ArrayElement(m_mime->mimeKeys); }
QString System::FileType() { return Random()->ArrayElement(m_mime->types); }
QString System::CommonFileType() { return Random()->ArrayElement(CommonFileTypes()); }
// Takes two draws, a type and then one of its extensions. A common type that the locale's table
// lacks yields an extension from the full list.
QString System::CommonFileExt() { return FileExt(Random()->ArrayElement(CommonMimeTypes())); }

QString System::FileExt(const QString &mimeType)
{
    const auto it = m_mime->extensionsOf.constFind(mimeType);
    if (it != m_mime->extensionsOf.constEnd())
        return Random()->ArrayElement(*it);
    return Random()->ArrayElement(m_mime->exts);
}

QString System::Semver()
{
    Randomizer &r = *Random();
    const int major = r.Number(0, 9);
    const int minor = r.Number(0, 9);
    const int patch = r.Number(0, 9);
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

// The return type needs its namespace because inside the class the plain name means this method.
datasets::Version System::Version()
{
    Randomizer &r = *Random();
    datasets::Version v;
    v.Major = r.Number(0, 9);
    v.Minor = r.Number(0, 9);
    v.Build = r.Number(0, 9);
    v.Revision = r.Number(0, 9);
    return v;
}

QString System::AndroidId()
{
    // The prefix and the 178 drawn characters make 183 in all.
    return QStringLiteral("APA91") +
           Random()->String2(178, QStringLiteral("0123456789abcefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_"));
}

QString System::ApplePushToken() { return Random()->String2(64, QStringLiteral("0123456789abcdef")); }
QString System::BlackBerryPin() { return Random()->String2(8, QStringLiteral("0123456789abcdef")); }

// The error is returned, not thrown; a caller rethrows the pointer to see its type. The choice is
// the first draw, and the fixed-message cases 7, 10 and 11 draw nothing after it, so the
// randomizer advances by a different amount from case to case.
std::exception_ptr System::Exception()
{
    Randomizer &r = *Random();
    switch (r.Number(0, 11)) {
    case 0: {
        // Message before parameter here, but parameter before message in the next case. Swapping
        // either pair changes what a seed produces.
        const QString message = r.Words();
        const QString parameter = r.Word();
        return std::make_exception_ptr(core::ArgumentError(parameter, message));
    }
    case 1: {
        const QString parameter = r.Word();
        const QString message = r.Words();
        return std::make_exception_ptr(ArgumentNullError(parameter, message));
    }
    case 2: {
        const QString message = r.Words();
        const QString fileName = r.Word();
        return std::make_exception_ptr(SampleError(QStringLiteral("BadImageFormatError"), message, fileName));
    }
    case 3:
        return std::make_exception_ptr(SampleError(QStringLiteral("IndexOutOfRangeError"), r.Words()));
    case 4:
        return std::make_exception_ptr(SampleError(QStringLiteral("ArithmeticError"), r.Words()));
    case 5:
        return std::make_exception_ptr(SampleError(QStringLiteral("OutOfMemoryError"), r.Words()));
    case 6:
        return std::make_exception_ptr(core::FormatError(QString(), r.Words()));
    case 7:
        return std::make_exception_ptr(core::DivideByZeroError(QStringLiteral("Attempted to divide by zero.")));
    case 8:
        return std::make_exception_ptr(SampleError(QStringLiteral("EndOfStreamError"), r.Words()));
    case 9:
        return std::make_exception_ptr(
            SampleError(QStringLiteral("FileNotFoundError"), QStringLiteral("File not found..."), FileName()));
    case 10:
        return std::make_exception_ptr(NotImplementedError(QStringLiteral("The method or operation is not implemented.")));
    default:
        return std::make_exception_ptr(SampleError(QStringLiteral("UnauthorizedAccessError"),
                                                   QStringLiteral("Attempted to perform an unauthorized operation.")));
    }
}

} // namespace vintrell::fakedata::datasets
