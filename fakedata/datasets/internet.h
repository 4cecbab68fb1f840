#pragma once

#include "fakedata/dataset.h"
#include "fakedata/datasets/name.h"
#include "fakedata/datasets/useragentgenerator.h"
#include "fakedata/detail/listcache.h"
#include "fakedata/enummembers.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <memory>
#include <optional>

namespace vintrell::fakedata::datasets {

/// An IPv4 (4 bytes) or IPv6 (16 bytes) address in network byte order.
struct IPAddressValue
{
    QByteArray Bytes;
    /// Dotted decimal for IPv4; for IPv6 lower-case groups with the longest run of two or more
    /// zero groups shortened to "::".
    QString ToString() const;
};

/// An address and a port.
struct IPEndPointValue
{
    IPAddressValue Address;
    int Port = 0;
    /// "address:port", the IPv6 address in brackets.
    QString ToString() const;
};

/// How `Internet::Color` writes a colour.
enum class ColorFormat { Hex = 1, Rgb = 2, Delimited = 3 };

/// User names, e-mail addresses, domains, IP addresses and endpoints, MAC addresses, passwords,
/// colours, URLs, avatar addresses and user agents.
class Internet : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Internet";
    /// The default gateway root of `Avatar`.
    static inline const QString DefaultIpfsGateway = QStringLiteral("https://ipfs.io");

    /// Also builds the owned `Name` of the same locale, which follows this data set's randomizer.
    explicit Internet(const QString &locale = QStringLiteral("en"));
    Internet(const Internet &) = delete;
    Internet &operator=(const Internet &) = delete;

    QString Avatar(const QString &ipfsGatewayRootUrl = DefaultIpfsGateway);
    /// The draws and texts of `Avatar`, `Email`, `UserName` and `DomainName`, appended to out:
    /// for a caller that keeps its texts and writes them anew.
    void AppendAvatar(QString &out, const QString &ipfsGatewayRootUrl = DefaultIpfsGateway);
    void AppendEmail(QString &out, const std::optional<QString> &firstName = std::nullopt,
                     const std::optional<QString> &lastName = std::nullopt,
                     const std::optional<QString> &provider = std::nullopt,
                     const std::optional<QString> &uniqueSuffix = std::nullopt);
    void AppendUserName(QString &out, const std::optional<QString> &firstName = std::nullopt,
                        const std::optional<QString> &lastName = std::nullopt);
    void AppendDomainName(QString &out);
    /// user name, suffix, "@", provider; a missing provider is picked before the user name.
    QString Email(const std::optional<QString> &firstName = std::nullopt,
                  const std::optional<QString> &lastName = std::nullopt,
                  const std::optional<QString> &provider = std::nullopt,
                  const std::optional<QString> &uniqueSuffix = std::nullopt);
    QString ExampleEmail(const std::optional<QString> &firstName = std::nullopt,
                         const std::optional<QString> &lastName = std::nullopt);
    /// `UserNameUnicode` of the transliterated names, as a slug: ASCII letters, digits, ".", "-"
    /// and "_" only, without leading, trailing or doubled dots; "user" when nothing is left.
    QString UserName(const std::optional<QString> &firstName = std::nullopt,
                     const std::optional<QString> &lastName = std::nullopt);
    /// One of three shapes of first name, separator, last name and a number, without spaces.
    QString UserNameUnicode(const std::optional<QString> &firstName = std::nullopt,
                            const std::optional<QString> &lastName = std::nullopt);
    QString DomainName();
    /// A first name in lower case without characters that cannot stand in a host name.
    QString DomainWord();
    QString DomainSuffix();
    /// Dotted decimal with a first part from 1 to 255.
    QString Ip();
    int Port();
    IPAddressValue IpAddress();
    IPEndPointValue IpEndPoint();
    /// Eight groups of a pair of bytes, each byte in lower-case hexadecimal without leading zeros.
    QString Ipv6();
    IPAddressValue Ipv6Address();
    IPEndPointValue Ipv6EndPoint();
    QString UserAgent();
    QString Mac(const QString &separator = QStringLiteral(":"));
    /// Printable ASCII characters accepted by regexPattern (checked one character at a time)
    /// appended to prefix until the text is length long. A pattern that accepts no printable
    /// character fails with core::ArgumentError instead of drawing forever.
    QString Password(int length = 10, bool memorable = false, const QString &regexPattern = QStringLiteral("\\w"),
                     const QString &prefix = QString());
    /// Channels are (a draw from 0 to 256 plus the base) halved.
    QString Color(std::uint8_t baseRed = 0, std::uint8_t baseGreen = 0, std::uint8_t baseBlue = 0,
                  bool grayscale = false, ColorFormat format = ColorFormat::Hex);
    /// "http" or "https".
    QString Protocol();
    QString Url();
    QString Url(const std::optional<QString> &protocol, const std::optional<QString> &domain);
    /// protocol "://" domain and a rooted path; the path is drawn first, then the missing
    /// protocol and domain.
    QString UrlWithPath(const std::optional<QString> &protocol = std::nullopt,
                        const std::optional<QString> &domain = std::nullopt,
                        const std::optional<QString> &fileExt = std::nullopt);
    /// "/" and one to three slugged, lower-case words joined by "/"; the last segment's extension
    /// becomes fileExt (dropped when absent, one dot whether or not fileExt starts with one).
    QString UrlRootedPath(const std::optional<QString> &fileExt = std::nullopt);

    /// The owned name data set.
    const std::shared_ptr<datasets::Name> &NameDataSet() const { return m_name; }

private:
    /// `UserName`'s draws and text, appended to out.
    void appendUserName(QString &out, const std::optional<QString> &firstName,
                        const std::optional<QString> &lastName);
    /// `DomainWord`'s draws and text, appended to out.
    void appendDomainWord(QString &out);
    /// The user name of two given names by way of their transliteration.
    QString transliteratedUserName(const QString &first, const QString &last);

    std::shared_ptr<datasets::Name> m_name;
    // Reused buffers of `Email`: the drawn provider and last name wait here until written.
    QString m_host;
    QString m_last;
    UserAgentGenerator m_userAgentGenerator;
    QString pick(const QString &path, std::optional<int> min = std::nullopt, std::optional<int> max = std::nullopt)
    {
        return m_lists.Pick(*this, path, min, max);
    }
    detail::ListCache m_lists;
};

} // namespace vintrell::fakedata::datasets

template <>
struct vintrell::fakedata::EnumMembers<vintrell::fakedata::datasets::ColorFormat>
{
    static constexpr std::array Members{std::pair{datasets::ColorFormat::Hex, std::string_view("Hex")},
                                        std::pair{datasets::ColorFormat::Rgb, std::string_view("Rgb")},
                                        std::pair{datasets::ColorFormat::Delimited, std::string_view("Delimited")}};
};
