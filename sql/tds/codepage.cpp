/*
 * Converts between Qt's UTF-16 strings and 8-bit text in a numbered code page. The public
 * functions pick the route: Qt handles UTF-8, pure ASCII in a listed code page is copied straight
 * across, and the rest goes to `encodeNative` or `decodeNative`. Those two have one version built
 * on the Windows API and one built on iconv. The iconv version keeps its descriptors in a
 * per-thread cache and resets each before use, so no state passes from one string to the next.
 */
#include "sql/tds/codepage.h"

#include "sql/tds/detail/bytes.h"

#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#include <map>
#include <memory>
#endif

namespace vintrell::tds {

namespace {

// Empty text counts as ASCII, so for a listed code page it never reaches the native converter.
bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// The double-byte code pages fit this test too: a two-byte character starts with a byte of 0x80 or
// above, even when its second byte looks like ASCII (0x83 0x5C in 932). The cast is needed because
// `char` may be signed, and a negative value would never compare as 0x80 or more.
bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes)
        if (quint8(c) >= 0x80)
            return false;
    return true;
}

bool knownCodePage(int codePage)
{
    // Keep this list in step with `iconvName`: a page listed here but not there would pass ASCII
    // text and throw on the first other character.
    switch (codePage) {
    case 437: case 850: case 874: case 932: case 936: case 949: case 950:
    case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257: case 1258:
    case CodePageUtf8:
        return true;
    default:
        return false;
    }
}

// UTF-8 needs no converter; only broken surrogates are replaced, so every platform agrees.
QByteArray encodeUtf8(const QString &text, int *replaced)
{
    // Stays null until the first broken surrogate, so intact text is encoded without a copy. From
    // then on it collects the output: "A", a lone high surrogate and "B" give "A?B" with a count
    // of 1.
    QString clean;
    int count = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        bool broken = false;
        if (c.isHighSurrogate())
            broken = i + 1 >= n || !text[i + 1].isLowSurrogate();
        else if (c.isLowSurrogate())
            broken = i == 0 || !text[i - 1].isHighSurrogate();
        if (broken && clean.isNull())
            clean = text.left(i);
        if (!clean.isNull())
            clean += broken ? QChar(u'?') : c;
        count += broken ? 1 : 0;
    }
    if (replaced)
        *replaced = count;
    return (clean.isNull() ? text : clean).toUtf8();
}

#ifdef _WIN32

// Windows converts with its own tables; never compiled on Linux or macOS.
QByteArray encodeNative(const QString &text, int codePage, int *replaced)
{
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    const int units = int(text.size());
    BOOL usedDefault = FALSE;
    // The first call only measures and the second writes. The flag stops Windows from choosing a
    // similar letter, so a character without a place becomes "?".
    const int size = WideCharToMultiByte(UINT(codePage), WC_NO_BEST_FIT_CHARS, wide, units, nullptr, 0, "?", &usedDefault);
    if (size <= 0)
        throw std::runtime_error("Text cannot be converted to code page " + std::to_string(codePage) + ".");
    QByteArray out(size, Qt::Uninitialized);
    WideCharToMultiByte(UINT(codePage), WC_NO_BEST_FIT_CHARS, wide, units, out.data(), size, "?", &usedDefault);
    if (replaced)
        *replaced = usedDefault ? int(out.count('?') - text.count(QLatin1Char('?'))) : 0;
    return out;
}

QString decodeNative(const QByteArray &bytes, int codePage)
{
    // The length is passed explicitly, so the result has no terminator and zero bytes inside the
    // text are kept.
    const int size = MultiByteToWideChar(UINT(codePage), 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    if (size <= 0)
        throw detail::MalformedData("Text in code page " + std::to_string(codePage) + " cannot be read on this system.");
    QString out(size, Qt::Uninitialized);
    MultiByteToWideChar(UINT(codePage), 0, bytes.constData(), int(bytes.size()), reinterpret_cast<wchar_t *>(out.data()), size);
    return out;
}

bool nativeSupported(int codePage) { return IsValidCodePage(UINT(codePage)) != 0; }

#else

// Null means that iconv is not tried for the page, which callers see as an unsupported code page.
const char *iconvName(int codePage)
{
    switch (codePage) {
    case 437: return "CP437";
    case 850: return "CP850";
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    default: return nullptr;
    }
}

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
// The byte order is named so that iconv reads and writes QString's memory as it lies, with no byte
// order mark.
constexpr const char *Utf16Name = "UTF-16LE";
#else
constexpr const char *Utf16Name = "UTF-16BE";
#endif

/// One iconv descriptor; a thread keeps its own, since a descriptor carries conversion state.
class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    // A copy would close the same descriptor twice.
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool valid() const { return m_cd != iconv_t(-1); }
    /// The descriptor, back in its initial state.
    iconv_t reset()
    {
        // With no input and no output buffer, iconv just drops any state left by an earlier
        // string, including one that ended in an exception.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        return m_cd;
    }

private:
    iconv_t m_cd;
};

// Returns this thread's converter, opened on first use, or null when there is none. The cache owns
// it, so the pointer must not be handed to another thread or deleted.
Converter *converter(int codePage, bool encode)
{
    const char *name = iconvName(codePage);
    if (!name)
        return nullptr;
    thread_local std::map<int, std::unique_ptr<Converter>> cache;
    // The sign carries the direction: 932 is the key for encoding to that page and -932 for
    // decoding from it. A failed open is stored as well, so it is not tried again on this thread.
    std::unique_ptr<Converter> &slot = cache[encode ? codePage : -codePage];
    if (!slot)
        slot = encode ? std::make_unique<Converter>(name, Utf16Name) : std::make_unique<Converter>(Utf16Name, name);
    return slot->valid() ? slot.get() : nullptr;
}

// Lets iconv run until it stops, deals with the cause and resumes from the same place. For "é中" in
// 1252, iconv writes 0xE9 and stops at the second character; the loop writes "?", skips two bytes
// and ends with a count of 1.
QByteArray encodeNative(const QString &text, int codePage, int *replaced)
{
    Converter *conv = converter(codePage, true);
    if (!conv)
        throw std::runtime_error("Text cannot be converted to code page " + std::to_string(codePage) + " on this system.");
    iconv_t cd = conv->reset();
    // At most two bytes for each UTF-16 unit in the code pages served here, one for a "?".
    QByteArray out(text.size() * 2 + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(reinterpret_cast<const char *>(text.utf16()));
    size_t inLeft = size_t(text.size()) * 2;
    char *o = out.data();
    size_t outLeft = size_t(out.size());
    int count = 0;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            // Resizing may move the buffer, so the write position is kept as an offset and `o` is
            // rebuilt from it.
            const qsizetype used = o - out.data();
            out.resize(out.size() * 2);
            o = out.data() + used;
            outLeft = size_t(out.size() - used);
            continue;
        }
        if (errno != EILSEQ && errno != EINVAL)
            throw std::runtime_error("Text cannot be converted to code page " + std::to_string(codePage) + ".");
        // The character at `in` has no place in the code page: one "?" for it, a surrogate pair
        // being one character.
        char16_t unit;
        // `inLeft` must be at least 4 before the next unit is read, or a high surrogate at the
        // very end would read past the text.
        std::memcpy(&unit, in, 2);
        size_t skip = 2;
        if (QChar::isHighSurrogate(unit) && inLeft >= 4) {
            char16_t next;
            std::memcpy(&next, in + 2, 2);
            if (QChar::isLowSurrogate(next))
                skip = 4;
        }
        in += skip;
        inLeft -= skip;
        if (outLeft == 0) {
            const qsizetype used = o - out.data();
            out.resize(out.size() * 2);
            o = out.data() + used;
            outLeft = size_t(out.size() - used);
        }
        *o++ = '?';
        --outLeft;
        ++count;
    }
    // Flushes what the converter still holds; this has to come before the truncation, which cuts
    // the buffer at `o`.
    if (iconv(cd, nullptr, nullptr, &o, &outLeft) == size_t(-1))
        throw std::runtime_error("Text cannot be converted to code page " + std::to_string(codePage) + ".");
    out.truncate(o - out.data());
    if (replaced)
        *replaced = count;
    return out;
}

// Works like the iconv encoder, but its buffer never grows: each bad byte yields one U+FFFD, so
// the output stays within one unit per byte plus the spare eight.
QString decodeNative(const QByteArray &bytes, int codePage)
{
    Converter *conv = converter(codePage, false);
    if (!conv)
        throw detail::MalformedData("Text in code page " + std::to_string(codePage) + " cannot be read on this system.");
    iconv_t cd = conv->reset();
    // Never more UTF-16 units than bytes in these code pages.
    QString out(bytes.size() + 8, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *const start = reinterpret_cast<char *>(out.data());
    char *o = start;
    size_t outLeft = size_t(out.size()) * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1))
            break;
        // Besides unexpected errors this catches a full buffer, so the two-byte replacement below
        // always has room.
        if ((errno != EILSEQ && errno != EINVAL) || outLeft < 2)
            throw detail::MalformedData("Text in code page " + std::to_string(codePage) + " cannot be read.");
        const char16_t replacement = 0xFFFD;
        std::memcpy(o, &replacement, 2);
        o += 2;
        outLeft -= 2;
        if (errno == EINVAL) // cut short at the end
            break;
        // Skips a single byte, because the next one may begin a valid character and should still
        // be decoded.
        ++in;
        --inLeft;
    }
    // 1255 and 1258 hold back a character that a following accent could still combine with.
    if (iconv(cd, nullptr, nullptr, &o, &outLeft) == size_t(-1))
        throw detail::MalformedData("Text in code page " + std::to_string(codePage) + " cannot be read.");
    out.truncate((o - start) / 2);
    return out;
}

// Opens both directions, and leaves them cached for later conversions on this thread.
bool nativeSupported(int codePage) { return converter(codePage, true) && converter(codePage, false); }

#endif

} // namespace

QByteArray encodeCodePage(const QString &text, int codePage, int *replaced)
{
    // Must come first: `iconvName` has no entry for UTF-8.
    if (codePage == CodePageUtf8)
        return encodeUtf8(text, replaced);
    // A page that is not listed goes to the native converter even for ASCII text, so an unknown
    // number is not quietly accepted.
    if (isAscii(text) && knownCodePage(codePage)) {
        if (replaced)
            *replaced = 0;
        return text.toLatin1();
    }
    return encodeNative(text, codePage, replaced);
}

QString decodeCodePage(const QByteArray &bytes, int codePage)
{
    if (codePage == CodePageUtf8)
        return QString::fromUtf8(bytes);
    if (isAscii(bytes) && knownCodePage(codePage))
        return QString::fromLatin1(bytes);
    return decodeNative(bytes, codePage);
}

bool codePageSupported(int codePage)
{
    // An unlisted page is reported as unsupported even where the operating system could convert
    // it.
    return codePage == CodePageUtf8 || (knownCodePage(codePage) && nativeSupported(codePage));
}

} // namespace vintrell::tds
