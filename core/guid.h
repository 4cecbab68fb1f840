#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>

namespace vintrell::core {

/// A 128-bit globally unique identifier in the system's byte order: bytes 0–3 are the first
/// group as a little-endian 32-bit number, bytes 4–5 and 6–7 the second and third groups as
/// little-endian 16-bit numbers, bytes 8–15 the last two groups in order.
class Guid
{
public:
    using Bytes = std::array<std::uint8_t, 16>;

    /// The empty GUID (all zero).
    Guid() = default;
    /// From 16 bytes in the system's order.
    explicit Guid(const Bytes &bytes) : m_bytes(bytes) {}
    /// From the groups as numbers: a-b-c-d0d1-d2..d7.
    Guid(std::uint32_t a, std::uint16_t b, std::uint16_t c, const std::array<std::uint8_t, 8> &d);

    /// From exactly 16 bytes in the system's order; throws ArgumentError on another length.
    static Guid FromBytes(const QByteArray &bytes);
    /// A new random (version 4) GUID drawn from the operating system's secure generator.
    static Guid NewGuid();
    /// The empty GUID.
    static Guid Empty() { return Guid(); }

    /// Reads the forms "D" (8-4-4-4-12), "N" (32 digits), "B" ({D}) and "P" ((D)), either case,
    /// with surrounding white space; throws FormatError (an ArgumentError) when the text is none
    /// of them.
    static Guid Parse(QStringView text);
    /// As Parse, or nothing when the text is not a GUID.
    static std::optional<Guid> TryParse(QStringView text);

    /// The 16 bytes in the system's order.
    const Bytes &ToByteArray() const noexcept { return m_bytes; }
    /// The 16 bytes in the system's order as a QByteArray.
    QByteArray toQByteArray() const;

    /// Lower-case "D" form: 8-4-4-4-12 hexadecimal digits joined by hyphens.
    QString ToString() const;
    /// Lower-case text in the form "D", "N" (32 digits), "B" ({D}) or "P" ((D)); either case of
    /// the letter; an empty format is "D". Throws ArgumentError on another format.
    QString ToString(QStringView format) const;

    bool IsEmpty() const noexcept;

    /// The same identifier as a QUuid (whose fields are numbers, so the value is preserved).
    QUuid toQUuid() const;
    static Guid fromQUuid(const QUuid &uuid);

    bool operator==(const Guid &other) const noexcept = default;
    /// Orders by the first group as an unsigned 32-bit number, then the second and third as
    /// unsigned 16-bit numbers, then the remaining bytes in order.
    std::strong_ordering operator<=>(const Guid &other) const noexcept;

private:
    std::uint32_t a() const noexcept;
    std::uint16_t b() const noexcept;
    std::uint16_t c() const noexcept;

    Bytes m_bytes{};
};

/// For QHash and QSet.
std::size_t qHash(const Guid &guid, std::size_t seed = 0) noexcept;

} // namespace vintrell::core

template <>
struct std::hash<vintrell::core::Guid>
{
    std::size_t operator()(const vintrell::core::Guid &guid) const noexcept;
};
