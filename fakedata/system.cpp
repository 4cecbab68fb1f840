/*
 * Builds tables of MIME types, extensions and top-level types from the locale's data once, in the
 * constructor, then draws file names, paths, versions, tokens and sample exceptions from them,
 * from fixed lists and from the random source. FileExt is the shared step: FileName calls it
 * directly, CommonFileName goes through CommonFileExt, and FilePath goes through FileName. A seed
 * repeats its results only while the draws keep their order, so many methods hold each draw in a
 * local before combining them.
 */
#include "fakedata/system.h"

#include "core/textutil.h"
#include "core/valueerrors.h"
#include "fakedata/barray.h"
#include "fakedata/notimplementederror.h"
#include "fakedata/randomizer.h"
#include "fakedata/semblaexception.h"

namespace vintrell::fakedata::datasets {

namespace {

// Gives an empty string both when the member is missing and when it is stored as null. TryGetValue
// has to run first, since it fills value.
QString memberText(const BObject &object, const QString &name)
{
    BValuePtr value;
    return object.TryGetValue(name, value) && value ? value->StringValue() : QString();
}

/// words "." ext as a file name: separators and blanks made "_", lower case, trimmed.
QString fileNameOf(const QString &words, const QString &ext)
{
    // The words "Foo bar-baz" with ext "PNG" become "foo_bar_baz.png"; dots are kept. Blanks are
    // already "_" by the time of the trim, so it only strips other white space, such as tabs, from
    // the ends.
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

System::System(const QString &locale) : DataSet(locale, ResolveCategory<System>())
{
    const BArrayPtr mimeTypes = GetArray(QStringLiteral("mimeTypes"));
    // Without the list the tables stay empty, but CommonFileType still has its fixed list to draw
    // from.
    if (!mimeTypes)
        return;
    for (const BValuePtr &item : *mimeTypes) {
        // This check is what makes the static cast below valid; null entries and other kinds of
        // value are skipped.
        if (!item || item->ValueType() != BValueType::Object)
            continue;
        const auto object = std::static_pointer_cast<BObject>(item);
        const QString mime = memberText(*object, QStringLiteral("mime"));
        // An entry without "mime" is filed under the empty string, so a second such entry is
        // refused as a duplicate as well.
        if (m_lookup.contains(mime)) {
            throw SemblaException(
                QStringLiteral("The MIME type '%1' appears twice in the locale data of '%2'.").arg(mime, Locale()));
        }
        m_lookup.insert(mime, object);
        m_mimeKeys.append(mime);
        BValuePtr extensions;
        if (object->TryGetValue(QStringLiteral("extensions"), extensions) && extensions &&
            extensions->ValueType() == BValueType::Array) {
            // Repeats stay, so an extension listed under two MIME types has two places in the list
            // that FileExt falls back on.
            for (const BValuePtr &ext : *std::static_pointer_cast<BArray>(extensions))
                m_exts.append(ext->StringValue());
        }
        // "image/png" gives "image"; a text without a slash is kept whole.
        const QString type = mime.section(u'/', 0, 0);
        if (!m_types.contains(type))
            m_types.append(type);
    }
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
    // The words are drawn before the extension. A given ext skips the extension's draw, so passing
    // one can shift what later calls get from the same seed.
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
    // Held in a local because C++ does not fix the order in which the operands of + are evaluated,
    // and the directory has to be drawn before the name.
    const QString directory = DirectoryPath();
    return directory + u'/' + FileName();
}
QString System::MimeType() { return Random()->ArrayElement(m_mimeKeys); }
QString System::FileType() { return Random()->ArrayElement(m_types); }
QString System::CommonFileType() { return Random()->ArrayElement(CommonFileTypes()); }
// Draws a MIME type from the fixed list, then an extension for it; if the locale's table lacks
// that type, the extension comes from the whole table.
QString System::CommonFileExt() { return FileExt(Random()->ArrayElement(CommonMimeTypes())); }

QString System::FileExt(const QString &mimeType)
{
    const auto it = m_lookup.constFind(mimeType);
    if (it != m_lookup.constEnd()) {
        BValuePtr extensions;
        if ((*it)->TryGetValue(QStringLiteral("extensions"), extensions) && extensions &&
            extensions->ValueType() == BValueType::Array) {
            QStringList own;
            for (const BValuePtr &ext : *std::static_pointer_cast<BArray>(extensions))
                own.append(ext->StringValue());
            return Random()->ArrayElement(own);
        }
    }
    // Reached for an unknown type, and also for a known one whose extensions are missing or not an
    // array.
    return Random()->ArrayElement(m_exts);
}

QString System::Semver()
{
    Randomizer &r = *Random();
    const int major = r.Number(0, 9);
    const int minor = r.Number(0, 9);
    const int patch = r.Number(0, 9);
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

// The type is written with its namespace because plain Version inside this class means this
// method.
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
    return QStringLiteral("APA91") +
           Random()->String2(178, QStringLiteral("0123456789abcefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_"));
}

QString System::ApplePushToken() { return Random()->String2(64, QStringLiteral("0123456789abcdef")); }
QString System::BlackBerryPin() { return Random()->String2(8, QStringLiteral("0123456789abcdef")); }

// The exception is returned, not thrown. make_exception_ptr copies by static type, so each branch
// passes its concrete class; going through a common base reference would slice the object.
std::exception_ptr System::Exception()
{
    Randomizer &r = *Random();
    switch (r.Number(0, 11)) {
    case 0: {
        const QString message = r.Words();
        const QString parameter = r.Word();
        return std::make_exception_ptr(core::ArgumentError(parameter, message));
    }
    // The parameter is drawn before the message here, the reverse of case 0; swapping them would
    // change seeded results.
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
