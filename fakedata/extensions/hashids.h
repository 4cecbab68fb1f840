#pragma once

#include "fakedata/extensions/ihashids.h"

#include <QtCore/QString>

#include <concepts>
#include <cstdint>
#include <vector>

namespace vintrell::fakedata {

/// The published Hashids encoding: a salted, reversible, non-sequential-looking text for a list
/// of non-negative integers. The output depends only on the settings and the input; nothing is
/// drawn at random. Immutable after construction, so one encoder may serve any thread.
class Hashids : public IHashids
{
public:
    static constexpr std::u16string_view DEFAULT_ALPHABET =
        u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
    static constexpr std::u16string_view DEFAULT_SEPS = u"cfhistuCFHISTU";
    static constexpr int MIN_ALPHABET_LENGTH = 16;
    static constexpr double SEP_DIV = 3.5;
    static constexpr double GUARD_DIV = 12;

    /// An empty salt, no minimum length, the default alphabet and separators.
    Hashids();
    /// Fails with an argument error naming "alphabet" when the alphabet is empty or white space,
    /// or has fewer than 16 distinct characters.
    Hashids(const QString &salt, int minHashLength = 0,
            const QString &alphabet = QString::fromUtf16(DEFAULT_ALPHABET.data(), DEFAULT_ALPHABET.size()),
            const QString &seps = QString::fromUtf16(DEFAULT_SEPS.data(), DEFAULT_SEPS.size()));

    /// `Encode(1, 2, 3)`.
    template <std::convertible_to<int>... T>
    QString Encode(T... numbers) const
    {
        return Encode(std::vector<int>{static_cast<int>(numbers)...});
    }
    QString Encode(const std::vector<int> &numbers) const override;
    template <std::convertible_to<std::int64_t>... T>
    QString EncodeLong(T... numbers) const
    {
        return EncodeLong(std::vector<std::int64_t>{static_cast<std::int64_t>(numbers)...});
    }
    QString EncodeLong(const std::vector<std::int64_t> &numbers) const override;
    std::vector<int> Decode(const QString &hash) const override;
    std::vector<std::int64_t> DecodeLong(const QString &hash) const override;
    QString EncodeHex(const QString &hex) const override;
    QString DecodeHex(const QString &hash) const override;

    [[deprecated("Use Encode")]] QString Encrypt(const std::vector<int> &numbers) const { return Encode(numbers); }
    [[deprecated("Use EncodeHex")]] QString EncryptHex(const QString &hex) const { return EncodeHex(hex); }
    [[deprecated("Use Decode")]] std::vector<int> Decrypt(const QString &hash) const { return Decode(hash); }
    [[deprecated("Use DecodeHex")]] QString DecryptHex(const QString &hash) const { return DecodeHex(hash); }

    /// The alphabet, separators and guards the settings produced.
    const QString &Alphabet() const { return m_alphabet; }
    const QString &Seps() const { return m_seps; }
    const QString &Guards() const { return m_guards; }

    /// alphabet reordered by salt; unchanged for an empty or white-space salt.
    static QString ConsistentShuffle(QString alphabet, const QString &salt);

private:
    QString GenerateHashFrom(const std::vector<std::int64_t> &numbers) const;
    std::vector<std::int64_t> GetNumbersFrom(const QString &hash) const;
    static QString Hash(std::int64_t number, const QString &alphabet);
    static std::int64_t Unhash(const QString &input, const QString &alphabet);

    QString m_alphabet;
    QString m_salt;
    QString m_seps;
    QString m_guards;
    int m_minHashLength = 0;
};

} // namespace vintrell::fakedata
