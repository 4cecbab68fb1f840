#pragma once

#include "core/decimal.h"
#include "fakedata/dataset.h"
#include "fakedata/errors.h"

#include <QtCore/QStringList>

#include <array>
#include <optional>
#include <vector>

namespace vintrell::fakedata {

/// A key asked for is not in the data (an IBAN country the formats lack).
class KeyNotFoundError : public core::Error
{
public:
    using core::Error::Error;
    QString typeName() const override { return QStringLiteral("KeyNotFoundError"); }
};

} // namespace vintrell::fakedata

namespace vintrell::fakedata::datasets {

/// A currency: its name, ISO code and symbol.
struct Currency
{
    QString Description;
    QString Code;
    QString Symbol;

    /// The fixed US-dollar currency.
    static const Currency &UsDollar();
};

/// A credit-card kind: the name of its section in the locale's "finance.credit_card".
class CardType
{
public:
    QString Value;

    static const CardType Visa;
    static const CardType Mastercard;
    static const CardType Discover;
    static const CardType AmericanExpress;
    static const CardType DinersClub;
    static const CardType Jcb;
    static const CardType Switch;
    static const CardType Solo;
    static const CardType Maestro;
    static const CardType Laser;
    static const CardType Instapayment;
    /// The eleven kinds in the order above.
    static const std::vector<CardType> &AllCards();
};

/// One item of a BBAN layout: a kind ("a" letters, "c" letters or digits, "n" digits) and a count.
struct BbanItem
{
    QString Type;
    int Count = 0;
};

/// One country's IBAN layout from "finance.iban_formats".
struct IBanFormat
{
    QString Country;
    int Total = 0;
    std::vector<BbanItem> Bban;
    QString Format;
};

/// Account numbers and names, amounts, currencies, card numbers, crypto addresses, routing
/// numbers, BICs and IBANs with valid check digits.
class Finance : public DataSet
{
public:
    static constexpr std::string_view ClassName = "Finance";

    static constexpr std::u16string_view BtcCharset = u"123456789abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
    static const QStringList &BicVowels();
    static const QStringList &IbanAlpha();
    static const QStringList &IbanPattern10();
    static const QStringList &IbanPattern100();
    /// 267 two-letter codes in alphabetical order ("CS" twice).
    static const QStringList &IbanIso3166();

    /// Built for "en"; a hub sets its own locale afterwards.
    Finance();

    /// length digits.
    QString Account(int length = 8);
    /// An account type followed by " Account".
    QString AccountName();
    /// min + d * (max - min) rounded half to even to decimals places, d being `Double(0, 1)`.
    core::Decimal Amount(const core::Decimal &min = core::Decimal(0), const core::Decimal &max = core::Decimal(1000),
                         int decimals = 2);
    QString TransactionType();
    /// A currency of the locale; codes holding a space (fund codes) give US dollars unless
    /// includeFundCodes, which keeps the code's second word.
    datasets::Currency Currency(bool includeFundCodes = false);
    /// A card number of the provider's formats (a random provider when absent) that passes
    /// the Luhn check, separators kept.
    QString CreditCardNumber(std::optional<CardType> provider = std::nullopt);
    QString CreditCardCvv();
    QString BitcoinAddress();
    QString LitecoinAddress();
    QString EthereumAddress();
    /// Nine digits passing the ABA routing-number check.
    QString RoutingNumber();
    /// 8 or 11 characters.
    QString Bic();
    /// An IBAN of the country (a random one of the formats when absent) with valid check digits;
    /// formatted in groups of four when asked.
    QString Iban(bool formatted = false, std::optional<QString> countryCode = std::nullopt);

    /// The remainder modulo 97 of a text of digits, read left to right.
    static int IbanMod97(const QString &digitStr);
    /// Every letter A-Z replaced by its number (A is 10, Z is 35).
    static QString IbanToDigitString(const QString &text);
    static IBanFormat GetIbanFormat(const BObject &obj);
    static std::vector<BbanItem> GetBbanItems(const BObject &obj);

    /// Expands "c{n,m}", "c{n}" and "[n-m]" in a card format, drawing counts and numbers.
    QString RegexStyleStringParse(QString format);

private:
    QString cryptoBody(int length);
};

} // namespace vintrell::fakedata::datasets
