#pragma once

#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace vintrell::fakedata {

/// Reversible short texts for lists of non-negative integers.
class IHashids
{
public:
    virtual ~IHashids() = default;

    /// The hash of the numbers; the empty text for none. A negative number is an out-of-range
    /// error.
    virtual QString Encode(const std::vector<int> &numbers) const = 0;
    virtual QString EncodeLong(const std::vector<std::int64_t> &numbers) const = 0;
    /// The numbers of a hash, each cut to its low 32 bits; empty for a text this encoder did not
    /// make.
    virtual std::vector<int> Decode(const QString &hash) const = 0;
    virtual std::vector<std::int64_t> DecodeLong(const QString &hash) const = 0;
    /// The hash of a hexadecimal text; empty when the text is not hexadecimal.
    virtual QString EncodeHex(const QString &hex) const = 0;
    /// The upper-case hexadecimal text of a hash made by `EncodeHex`.
    virtual QString DecodeHex(const QString &hash) const = 0;
};

} // namespace vintrell::fakedata
