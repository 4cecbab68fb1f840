#include "fakedata/datasets/internet.h"

#include "core/error.h"
#include "core/textutil.h"
#include "fakedata/randomizer.h"
#include "fakedata/transliterater.h"
#include "fakedata/utils.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <array>
#include <mutex>

namespace vintrell::fakedata::datasets {

namespace {

/// Which printable ASCII characters (32..126) a pattern accepts as a one-character text. Each
/// pattern is compiled and tried once per process; a password then costs one table look-up
/// per draw instead of a regular-expression match.
using Acceptance = std::array<bool, 95>;

const Acceptance &acceptanceOf(const QString &pattern)
{
    static std::mutex lock;
    static QHash<QString, std::shared_ptr<const Acceptance>> cache;
    const std::lock_guard guard(lock);
    auto it = cache.constFind(pattern);
    if (it == cache.constEnd()) {
        auto table = std::make_shared<Acceptance>();
        const QRegularExpression re(pattern);
        for (int c = 32; c <= 126; ++c)
            (*table)[c - 32] = re.isValid() && re.match(QString(QChar(c))).hasMatch();
        it = cache.insert(pattern, std::move(table));
    }
    return **it;
}

bool acceptsAny(const Acceptance &table)
{
    for (const bool accepted : table) {
        if (accepted)
            return true;
    }
    return false;
}

const QString consonantPattern = QStringLiteral("[bcdfghjklmnpqrstvwxyzBCDFGHJKLMNPQRSTVWXYZ]");
const QString vowelPattern = QStringLiteral("[aeiouAEIOU]$");

bool translatesToItself(QStringView text)
{
    return Transliterater::TranslatesToItself(text);
}

/// Whether text holds only what a slug keeps (ASCII letters, digits, ".", "-", "_"), so that
/// slugifying it would change nothing: most user names, which skip the normalisation then.
bool isSlug(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                          u == u'.' || u == u'-' || u == u'_';
        if (!kept)
            return false;
    }
    return true;
}

/// slug as the local part of an e-mail address: no leading, trailing or doubled dots, never
/// empty. Names that transliterate to nothing (scripts without a Latin mapping) would otherwise
/// give "." or ".42".
QString wellFormedLocalPart(const QString &slug)
{
    if (!slug.isEmpty() && !slug.startsWith(u'.') && !slug.endsWith(u'.') && !slug.contains(QStringLiteral("..")))
        return slug;
    QString text;
    text.reserve(slug.size());
    for (const QChar c : slug) {
        if (c == u'.' && (text.isEmpty() || text.endsWith(u'.')))
            continue;
        text += c;
    }
    while (text.endsWith(u'.'))
        text.chop(1);
    return text.isEmpty() ? QStringLiteral("user") : text;
}

/// Whether wellFormedLocalPart would give slug back unchanged.
bool isWellFormedLocalPart(QStringView slug)
{
    if (slug.isEmpty() || slug.front() == u'.' || slug.back() == u'.')
        return false;
    for (qsizetype i = 1; i < slug.size(); ++i) {
        if (slug[i] == u'.' && slug[i - 1] == u'.')
            return false;
    }
    return true;
}

/// Whether c is an ASCII letter, digit or hyphen: all a host name's word may hold as it is.
bool isHostCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-';
}

/// n (at least 0) in decimal digits, as QString::number gives it, without a text of its own.
void appendDecimal(QString &out, int n)
{
    std::array<char16_t, 10> digits{};
    std::size_t count = 0;
    do {
        digits[count++] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (count > 0)
        out += QChar(digits[--count]);
}

QString hexByte(unsigned char b) { return QString::number(b, 16).rightJustified(2, u'0'); }

QString ipv6Text(const QByteArray &bytes)
{
    // Groups as numbers; the longest run of at least two zero groups becomes "::".
    std::array<int, 8> groups{};
    for (int i = 0; i < 8; ++i)
        groups[i] = (static_cast<unsigned char>(bytes[2 * i]) << 8) | static_cast<unsigned char>(bytes[2 * i + 1]);
    int bestStart = -1;
    int bestLength = 0;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        if (j - i > bestLength && j - i >= 2) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    QString text;
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            text += QStringLiteral("::");
            i += bestLength - 1;
            continue;
        }
        if (!text.isEmpty() && !text.endsWith(u':'))
            text += u':';
        text += QString::number(groups[i], 16);
    }
    return text;
}

} // namespace

QString IPAddressValue::ToString() const
{
    if (Bytes.size() == 16)
        return ipv6Text(Bytes);
    QStringList parts;
    for (const char b : Bytes)
        parts.append(QString::number(static_cast<unsigned char>(b)));
    return parts.join(u'.');
}

QString IPEndPointValue::ToString() const
{
    const QString address = Address.ToString();
    return (Address.Bytes.size() == 16 ? u'[' + address + u']' : address) + u':' + QString::number(Port);
}

Internet::Internet(const QString &locale)
    : DataSet(locale, ResolveCategory<Internet>()),
      m_name(m_notifier.Flow(std::make_shared<datasets::Name>(locale))),
      m_userAgentGenerator([this]() -> Randomizer & { return *Random(); })
{
}

namespace {

const QLatin1String avatarPath("/ipfs/Qmd3W5DuhgHirLHGVixi6V76LhCkZUz6pnFt5AJBiyvHye/avatar/");

} // namespace

QString Internet::Avatar(const QString &ipfsGatewayRootUrl)
{
    QString url;
    url.reserve(ipfsGatewayRootUrl.size() + avatarPath.size() + 8);
    AppendAvatar(url, ipfsGatewayRootUrl);
    return url;
}

void Internet::AppendAvatar(QString &out, const QString &ipfsGatewayRootUrl)
{
    const int number = Random()->Number(0, 1249);
    out += ipfsGatewayRootUrl;
    out += avatarPath;
    appendDecimal(out, number);
    out += QLatin1String(".jpg");
}

QString Internet::Email(const std::optional<QString> &firstName, const std::optional<QString> &lastName,
                        const std::optional<QString> &provider, const std::optional<QString> &uniqueSuffix)
{
    QString email;
    email.reserve(48);
    AppendEmail(email, firstName, lastName, provider, uniqueSuffix);
    return email;
}

void Internet::AppendEmail(QString &out, const std::optional<QString> &firstName,
                           const std::optional<QString> &lastName, const std::optional<QString> &provider,
                           const std::optional<QString> &uniqueSuffix)
{
    // One hold of the draws' lock for the five or six draws of an address instead of one each.
    const Randomizer::Hold hold;
    // The provider is drawn before the user name and written after it.
    m_host.truncate(0);
    if (!provider)
        m_lists.PickInto(*this, QStringLiteral("free_email"), m_host);
    appendUserName(out, firstName, lastName);
    if (uniqueSuffix)
        out += *uniqueSuffix;
    out += u'@';
    out += provider ? QStringView(*provider) : QStringView(m_host);
}

QString Internet::ExampleEmail(const std::optional<QString> &firstName, const std::optional<QString> &lastName)
{
    const QString provider = pick(QStringLiteral("example_email"));
    return Email(firstName, lastName, provider);
}

QString Internet::UserName(const std::optional<QString> &firstName, const std::optional<QString> &lastName)
{
    QString user;
    user.reserve(32);
    AppendUserName(user, firstName, lastName);
    return user;
}

void Internet::AppendUserName(QString &out, const std::optional<QString> &firstName,
                              const std::optional<QString> &lastName)
{
    const Randomizer::Hold hold;
    appendUserName(out, firstName, lastName);
}

void Internet::appendUserName(QString &out, const std::optional<QString> &firstName,
                              const std::optional<QString> &lastName)
{
    // The names are drawn into place (the first into out, the last into a buffer this data set
    // keeps), and the user name is built after them; names that transliteration or slugging
    // would change take the general road with the same draws.
    // Names from the locale lists come with what their lists know of them; given ones are
    // checked here.
    const qsizetype start = out.size();
    bool plainFirst = false;
    if (firstName)
        out += *firstName;
    else
        plainFirst = m_name->AppendFirstName(out);
    QStringView last;
    bool plainLast = false;
    if (lastName) {
        last = *lastName;
    } else {
        m_last.truncate(0);
        plainLast = m_name->AppendLastName(m_last);
        last = m_last;
    }
    if ((!plainFirst && !translatesToItself(QStringView(out).sliced(start)))
        || (!plainLast && !translatesToItself(last))) {
        const QString first = out.sliced(start);
        const QString lastText = last.toString();
        out.truncate(start);
        out += transliteratedUserName(first, lastText);
        return;
    }
    // UserNameUnicode's draws, on names that transliterate to themselves.
    Randomizer &r = *Random();
    switch (r.Number(0, 2)) {
    case 0:
        appendDecimal(out, r.Number(0, 99));
        break;
    case 1:
        out += r.Number(0, 1) == 0 ? u'.' : u'_';
        out += last;
        break;
    default:
        out += r.Number(0, 1) == 0 ? u'.' : u'_';
        out += last;
        appendDecimal(out, r.Number(0, 99));
        break;
    }
    const QStringView user = QStringView(out).sliced(start);
    if (isSlug(user) && isWellFormedLocalPart(user))
        return;
    QString text = user.toString();
    text.remove(u' ');
    out.truncate(start);
    out += wellFormedLocalPart(isSlug(text) ? text : Utils::Slugify(text));
}

QString Internet::transliteratedUserName(const QString &first, const QString &last)
{
    const QString locale = Locale();
    const auto translate = [&locale](const QString &text) {
        return translatesToItself(text) ? text : Transliterater::Translate(text, locale);
    };
    const QString user = UserNameUnicode(translate(first), translate(last));
    return wellFormedLocalPart(isSlug(user) ? user : Utils::Slugify(user));
}

QString Internet::UserNameUnicode(const std::optional<QString> &firstName, const std::optional<QString> &lastName)
{
    const QString first = firstName ? *firstName : m_name->FirstName();
    const QString last = lastName ? *lastName : m_name->LastName();
    static const QStringList separators{QStringLiteral("."), QStringLiteral("_")};
    Randomizer &r = *Random();
    QString result;
    result.reserve(first.size() + last.size() + 3);
    result += first;
    switch (r.Number(0, 2)) {
    case 0:
        result += QString::number(r.Number(0, 99));
        break;
    case 1:
        result += r.ArrayElement(separators);
        result += last;
        break;
    default:
        result += r.ArrayElement(separators);
        result += last;
        result += QString::number(r.Number(0, 99));
        break;
    }
    if (result.contains(u' '))
        result.remove(u' ');
    return result;
}

QString Internet::DomainName()
{
    // The word and the suffix drawn into one text.
    QString name;
    name.reserve(32);
    AppendDomainName(name);
    return name;
}

void Internet::AppendDomainName(QString &out)
{
    appendDomainWord(out);
    out += u'.';
    m_lists.PickInto(*this, QStringLiteral("domain_suffix"), out);
}

QString Internet::DomainWord()
{
    QString word;
    appendDomainWord(word);
    return word;
}

void Internet::appendDomainWord(QString &out)
{
    // Besides the blanks and punctuation that cannot stand in a host name, every other character
    // that is not a letter, mark, digit or hyphen goes too: a few locale names hold "+", ",", a
    // typographic apostrophe, a joiner or a replacement character, which would make a malformed
    // host.
    static const QRegularExpression unsafe(QStringLiteral("[\\\\ ~#&*{}/:<>?|\"']|[^\\p{L}\\p{M}\\p{Nd}-]"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    const qsizetype start = out.size();
    m_name->AppendFirstName(out);
    // Most names are plain ASCII letters, digits and hyphens: lower-cased in place, the
    // expression would keep all of them.
    bool plain = true;
    for (qsizetype i = start; i < out.size() && plain; ++i)
        plain = isHostCharacter(out.at(i));
    if (plain) {
        QChar *data = out.data();
        for (qsizetype i = start; i < out.size(); ++i) {
            const char16_t u = data[i].unicode();
            if (u >= u'A' && u <= u'Z')
                data[i] = QChar(char16_t(u + (u'a' - u'A')));
        }
        return;
    }
    QString word = core::ToLowerInvariant(out.sliced(start));
    out.truncate(start);
    for (const QChar c : word) {
        if (!isHostCharacter(c)) {
            word.remove(unsafe);
            break;
        }
    }
    out += word;
}

QString Internet::DomainSuffix() { return pick(QStringLiteral("domain_suffix")); }

QString Internet::Ip()
{
    Randomizer &r = *Random();
    QString text = QString::number(r.Number(1, 255));
    for (int i = 0; i < 3; ++i)
        text += u'.' + QString::number(r.Number(0, 255));
    return text;
}

int Internet::Port() { return Random()->Number(1, 65535); }

IPAddressValue Internet::IpAddress()
{
    QByteArray bytes = Random()->Bytes(4);
    if (bytes[0] == 0)
        bytes[0] = 1;
    return IPAddressValue{bytes};
}

IPEndPointValue Internet::IpEndPoint()
{
    IPAddressValue address = IpAddress();
    return IPEndPointValue{std::move(address), Random()->Number(1, 65535)};
}

QString Internet::Ipv6()
{
    const QByteArray bytes = Random()->Bytes(16);
    QString text;
    for (int i = 0; i < 16; i += 2) {
        if (i > 0)
            text += u':';
        text += QString::number(static_cast<unsigned char>(bytes[i]), 16);
        text += QString::number(static_cast<unsigned char>(bytes[i + 1]), 16);
    }
    return text;
}

IPAddressValue Internet::Ipv6Address() { return IPAddressValue{Random()->Bytes(16)}; }

IPEndPointValue Internet::Ipv6EndPoint()
{
    IPAddressValue address = Ipv6Address();
    return IPEndPointValue{std::move(address), Random()->Number(1, 65535)};
}

QString Internet::UserAgent() { return m_userAgentGenerator.Generate(); }

QString Internet::Mac(const QString &separator)
{
    Randomizer &r = *Random();
    QString text;
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            text += separator;
        text += hexByte(static_cast<unsigned char>(r.Number(0, 255)));
    }
    return text;
}

QString Internet::Password(int length, bool memorable, const QString &regexPattern, const QString &prefix)
{
    const Acceptance &given = acceptanceOf(memorable ? consonantPattern : regexPattern);
    if (!memorable && prefix.size() < length && !acceptsAny(given)) {
        throw core::ArgumentError(
            QStringLiteral("regexPattern"),
            QStringLiteral("The pattern '%1' accepts no printable ASCII character, so no password can be made from it.")
                .arg(regexPattern));
    }
    static const QRegularExpression consonant(consonantPattern);
    const Acceptance &vowels = acceptanceOf(vowelPattern);
    Randomizer &r = *Random();
    QString text = prefix;
    while (text.size() < length) {
        const Acceptance &pattern = memorable ? (consonant.match(text).hasMatch() ? vowels : given) : given;
        int c = r.Number(32, 126);
        if (memorable)
            c = QChar::toLower(static_cast<char32_t>(c));
        if (pattern[c - 32])
            text += QChar(c);
    }
    return text;
}

QString Internet::Color(std::uint8_t baseRed, std::uint8_t baseGreen, std::uint8_t baseBlue, bool grayscale,
                        ColorFormat format)
{
    Randomizer &r = *Random();
    int red = (r.Number(0, 256) + baseRed) / 2;
    int green = (r.Number(0, 256) + baseGreen) / 2;
    int blue = (r.Number(0, 256) + baseBlue) / 2;
    if (grayscale) {
        green = red;
        blue = red;
    }
    switch (format) {
    case ColorFormat::Hex:
        return u'#' + hexByte(red) + hexByte(green) + hexByte(blue);
    case ColorFormat::Delimited:
        return QStringLiteral("%1,%2,%3").arg(red).arg(green).arg(blue);
    default:
        return QStringLiteral("rgb(%1,%2,%3)").arg(red).arg(green).arg(blue);
    }
}

QString Internet::Protocol() { return Random()->ArrayElement(QStringList{QStringLiteral("http"), QStringLiteral("https")}); }

QString Internet::Url()
{
    const QString protocol = Protocol();
    return protocol + QStringLiteral("://") + DomainName();
}

QString Internet::Url(const std::optional<QString> &protocol, const std::optional<QString> &domain)
{
    const QString p = protocol ? *protocol : Protocol();
    const QString d = domain ? *domain : DomainName();
    return p + QStringLiteral("://") + d;
}

QString Internet::UrlWithPath(const std::optional<QString> &protocol, const std::optional<QString> &domain,
                              const std::optional<QString> &fileExt)
{
    const QString path = UrlRootedPath(fileExt);
    return Url(protocol, domain) + path;
}

QString Internet::UrlRootedPath(const std::optional<QString> &fileExt)
{
    QStringList words = Random()->WordsArray(1, 3);
    for (QString &word : words)
        word = core::ToLowerInvariant(Utils::Slugify(word));
    QString path = u'/' + words.join(u'/');
    // The extension is replaced the way a file path's is: only a dot inside the last segment
    // starts one.
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot > path.lastIndexOf(u'/'))
        path.truncate(dot);
    if (fileExt) {
        if (!fileExt->startsWith(u'.'))
            path += u'.';
        path += *fileExt;
    }
    return path;
}

} // namespace vintrell::fakedata::datasets
