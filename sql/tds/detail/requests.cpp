/*
 * Builds the bodies of requests to SQL Server: a plain batch, an sp_executesql call and a
 * transaction request, each opening with the block from allHeaders. For sp_executesql a parameter
 * is used twice, as text by declarationOf and as type, length and value by writeParameter, so a
 * type or scale rule changed in one must be changed in the other. Values are checked while they
 * are written, and a mismatch throws before the buffer is returned. Nothing is kept between calls.
 */
#include "sql/tds/detail/requests.h"

#include "core/error.h"
#include "core/sqlclock.h"
#include "sql/tds/detail/bytes.h"
#include "sql/tds/detail/typeinfo.h"
#include "sql/tds/detail/valuecodec.h"

namespace vintrell::tds::detail {

namespace {

// Latin1_General_CI_AS: the collation parameters are declared in; the server converts.
void writeDefaultCollation(ByteWriter &w)
{
    w.u32(0x00D00409);
    w.u8(0x34);
}

[[noreturn]] void mismatch(const SqlParameter &p)
{
    throw core::ArgumentError(QStringLiteral("Parameters"),
                              QStringLiteral("The value of parameter %1 does not fit its type.").arg(p.name));
}

template <typename T>
const T &as(const SqlParameter &p)
{
    // Only the exact alternative is accepted, without conversion; the reference points into p and
    // is valid no longer than p.value.
    if (const T *v = std::get_if<T>(&p.value))
        return *v;
    mismatch(p);
}

// Accepts an integer of another width than the declared type and leaves the range check to the
// caller. A bool lands in the else branch and throws.
qint64 integerOf(const SqlParameter &p)
{
    return std::visit(
        [&](const auto &v) -> qint64 {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, quint8> || std::is_same_v<T, qint16> || std::is_same_v<T, qint32>
                          || std::is_same_v<T, qint64>)
                return qint64(v);
            else
                mismatch(p);
        },
        p.value);
}

// Writes the total length, the data as one chunk, and a zero chunk length as the end mark. Three
// bytes give 3, 3, the bytes, 0.
void writePlp(ByteWriter &w, const QByteArray &bytes)
{
    w.u64(quint64(bytes.size()));
    // An empty value writes no chunk, because a chunk length of 0 is already the end mark.
    if (!bytes.isEmpty()) {
        w.u32(quint32(bytes.size()));
        w.raw(bytes);
    }
    w.u32(0);
}

void writeTimeBytes(ByteWriter &w, qint64 ticks, quint8 scale)
{
    // Ticks are 100 ns, seven decimals of a second, so each decimal the scale lacks divides by ten
    // and the rest is cut, not rounded: 12345678 ticks at scale 3 give 1234. Callers cap the scale
    // at 7.
    qint64 div = 1;
    for (int i = scale; i < 7; ++i)
        div *= 10;
    w.le(quint64(ticks / div), timeLength(scale));
}

// Writes name, status, type metadata and value, in that order. A null needs the metadata too, and
// it is tested before the value is fetched.
void writeParameter(ByteWriter &w, const SqlParameter &p)
{
    w.bVarchar(p.name);
    w.u8(0); // status: input
    const bool null = isNull(p.value);
    switch (p.type) {
    case SqlType::Bit:
        w.u8(TypeBitN); w.u8(1);
        if (null) w.u8(0); else { w.u8(1); w.u8(as<bool>(p) ? 1 : 0); }
        return;
    case SqlType::TinyInt: case SqlType::SmallInt: case SqlType::Int: case SqlType::BigInt: {
        const int n = p.type == SqlType::TinyInt ? 1 : p.type == SqlType::SmallInt ? 2 : p.type == SqlType::Int ? 4 : 8;
        w.u8(TypeIntN); w.u8(quint8(n));
        if (null) { w.u8(0); return; }
        const qint64 v = integerOf(p);
        // The value is checked against the declared width, not the one it was stored in: a qint32
        // of 300 fails as TinyInt but passes as SmallInt.
        const bool fits = n == 8 || (n == 1 ? (v >= 0 && v <= 255) : n == 2 ? (v >= -32768 && v <= 32767)
                                                                     : (v >= INT32_MIN && v <= INT32_MAX));
        if (!fits)
            mismatch(p);
        w.u8(quint8(n)); w.le(quint64(v), n);
        return;
    }
    case SqlType::Real: case SqlType::Float: {
        const int n = p.type == SqlType::Real ? 4 : 8;
        w.u8(TypeFloatN); w.u8(quint8(n));
        if (null) { w.u8(0); return; }
        double d = 0;
        // Float and double values are taken for either type; a double sent as Real is narrowed.
        if (auto f = std::get_if<float>(&p.value)) d = *f;
        else d = as<double>(p);
        w.u8(quint8(n));
        if (n == 4) w.f32(float(d)); else w.f64(d);
        return;
    }
    case SqlType::Decimal: {
        // The value's own scale wins over p.scale, which counts only for a null; declarationOf
        // chooses the same way, so text and metadata agree.
        const quint8 scale = null ? p.scale : quint8(as<core::Decimal>(p).Scale());
        w.u8(TypeDecimalN); w.u8(17); w.u8(38); w.u8(scale);
        if (null) { w.u8(0); return; }
        const core::Decimal &d = as<core::Decimal>(p);
        // 17 is the sign byte (1 for not negative) plus a 16-byte magnitude; the decimal has 96
        // bits, so the top four bytes are zero.
        w.u8(17); w.u8(d.IsNegative() ? 0 : 1);
        w.u64(d.Low64()); w.u32(d.Hi()); w.u32(0);
        return;
    }
    case SqlType::Money: {
        w.u8(TypeMoneyN); w.u8(8);
        if (null) { w.u8(0); return; }
        const core::Decimal &d = as<core::Decimal>(p);
        unsigned __int128 m = (unsigned __int128)d.Hi() << 64 | d.Low64();
        if (d.Scale() > 4)
            mismatch(p); // money holds four decimals; rounding is the caller's decision
        // Brings the magnitude to ten-thousandths: 1.5 is 15 at scale 1 and becomes 15000. Four
        // steps at most on 96 bits cannot overflow 128.
        for (int s = d.Scale(); s < 4; ++s) m *= 10;
        // The negative side reaches one further, as in qint64: a magnitude of 2^63 passes only
        // with a minus sign.
        if (m > (unsigned __int128)INT64_MAX + (d.IsNegative() ? 1 : 0))
            mismatch(p);
        const qint64 v = d.IsNegative() ? qint64(~quint64(m) + 1) : qint64(m);
        // Money travels as two 32-bit halves, the high one first.
        w.u8(8); w.u32(quint32(quint64(v) >> 32)); w.u32(quint32(quint64(v)));
        return;
    }
    case SqlType::NVarChar: {
        // The size counts UTF-16 units and the wire counts bytes, so 50 is sent as 100. A negative
        // size or one above 4000 selects the max form, marked 0xFFFF, whose value and null are
        // both encoded differently from the bounded form.
        const bool max = p.size < 0 || p.size > 4000;
        w.u8(TypeNVarChar); w.u16(max ? 0xFFFF : quint16(p.size * 2)); writeDefaultCollation(w);
        if (null) { if (max) w.u64(PlpNull); else w.u16(0xFFFF); return; }
        const QString &s = as<QString>(p);
        const QByteArray bytes(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
        if (max) { writePlp(w, bytes); return; }
        if (s.size() > p.size) mismatch(p);
        w.u16(quint16(bytes.size())); w.raw(bytes);
        return;
    }
    case SqlType::VarBinary: {
        const bool max = p.size < 0 || p.size > 8000;
        w.u8(TypeBigVarBinary); w.u16(max ? 0xFFFF : quint16(p.size));
        if (null) { if (max) w.u64(PlpNull); else w.u16(0xFFFF); return; }
        const QByteArray &b = as<QByteArray>(p);
        if (max) { writePlp(w, b); return; }
        // A value longer than the declared size throws instead of being cut.
        if (b.size() > p.size) mismatch(p);
        w.u16(quint16(b.size())); w.raw(b);
        return;
    }
    case SqlType::UniqueIdentifier:
        w.u8(TypeGuid); w.u8(16);
        if (null) { w.u8(0); return; }
        // The temporary array lives until the end of the full expression, so its pointer is valid
        // during the call.
        w.u8(16); w.raw(reinterpret_cast<const char *>(as<core::Guid>(p).ToByteArray().data()), 16);
        return;
    case SqlType::Date:
        w.u8(TypeDateN);
        if (null) { w.u8(0); return; }
        w.u8(3); w.le(quint64(as<core::Date>(p).DayNumber()), 3);
        return;
    case SqlType::Time: {
        const quint8 scale = qMin<quint8>(p.scale, 7);
        w.u8(TypeTimeN); w.u8(scale);
        if (null) { w.u8(0); return; }
        w.u8(quint8(timeLength(scale))); writeTimeBytes(w, as<core::TimeOfDay>(p).Ticks(), scale);
        return;
    }
    case SqlType::DateTime: {
        w.u8(TypeDateTimeN); w.u8(8);
        if (null) { w.u8(0); return; }
        // The nearest 1/300 s, which from 23:59:59.99834 on is the next day's midnight.
        const qint64 units = core::ThreeHundredthsOf(as<core::DateTime>(p).Ticks());
        // Both parts come from the rounded count, so a time rounded up to midnight also moves the
        // day on.
        const qint64 days = units / core::ThreeHundredthsPerDay - DaysTo1900;
        const qint64 t300 = units % core::ThreeHundredthsPerDay;
        // datetime covers 1753-01-01 to 9999-12-31; rounding alone can push the last moments of
        // 9999 past the end.
        if (days < -53690 || days > 2958463) mismatch(p);
        w.u8(8); w.u32(quint32(qint32(days))); w.u32(quint32(t300));
        return;
    }
    case SqlType::DateTime2: case SqlType::DateTimeOffset: {
        const quint8 scale = qMin<quint8>(p.scale, 7);
        const bool offset = p.type == SqlType::DateTimeOffset;
        w.u8(offset ? TypeDateTimeOffsetN : TypeDateTime2N); w.u8(scale);
        if (null) { w.u8(0); return; }
        qint64 utc;
        qint16 minutes = 0;
        if (offset) {
            const core::DateTimeOffset &v = as<core::DateTimeOffset>(p);
            minutes = qint16(v.OffsetMinutes());
            utc = v.UtcTicks();
        } else {
            utc = as<core::DateTime>(p).Ticks();
        }
        // An offset can move the first hours of year 1 below zero: midnight on 0001-01-01 at
        // +02:00 is two hours before it in UTC. Division and remainder would then go negative.
        if (utc < 0) mismatch(p);
        // Time bytes, three for the day and two for the offset: a five-byte time gives 10 with an
        // offset and 8 without.
        w.u8(quint8(timeLength(scale) + 3 + (offset ? 2 : 0)));
        writeTimeBytes(w, utc % TicksPerDay, scale);
        w.le(quint64(utc / TicksPerDay), 3);
        if (offset) w.u16(quint16(minutes));
        return;
    }
    }
    // Reached only by a type value outside the cases above, as each of them returns or throws.
    mismatch(p);
}

} // namespace

QByteArray allHeaders(quint64 transactionDescriptor)
{
    ByteWriter w;
    // 22 is this field plus the one header; the header's 18 are its own length 4, type 2,
    // descriptor 8 and request count 4.
    w.u32(22);  // total length
    w.u32(18);  // header length
    w.u16(2);   // transaction descriptor header
    w.u64(transactionDescriptor);
    w.u32(1);   // outstanding requests
    return w.data();
}

QByteArray encodeSqlBatch(const QString &text, quint64 transactionDescriptor)
{
    QByteArray out = allHeaders(transactionDescriptor);
    // The text runs to the end of the message, so no length or terminator is written.
    out.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return out;
}

QString declarationOf(const SqlParameter &p)
{
    switch (p.type) {
    case SqlType::Bit: return p.name + QStringLiteral(" bit");
    case SqlType::TinyInt: return p.name + QStringLiteral(" tinyint");
    case SqlType::SmallInt: return p.name + QStringLiteral(" smallint");
    case SqlType::Int: return p.name + QStringLiteral(" int");
    case SqlType::BigInt: return p.name + QStringLiteral(" bigint");
    case SqlType::Real: return p.name + QStringLiteral(" real");
    case SqlType::Float: return p.name + QStringLiteral(" float");
    case SqlType::Decimal: {
        const core::Decimal *d = std::get_if<core::Decimal>(&p.value);
        const int scale = d ? d->Scale() : p.scale;
        return p.name + QStringLiteral(" decimal(38,%1)").arg(scale);
    }
    case SqlType::Money: return p.name + QStringLiteral(" money");
    case SqlType::NVarChar:
        // A size of 0 is declared as 1, since T-SQL has no nvarchar(0).
        return p.name + (p.size < 0 || p.size > 4000 ? QStringLiteral(" nvarchar(max)")
                                                     : QStringLiteral(" nvarchar(%1)").arg(qMax(1, p.size)));
    case SqlType::VarBinary:
        return p.name + (p.size < 0 || p.size > 8000 ? QStringLiteral(" varbinary(max)")
                                                     : QStringLiteral(" varbinary(%1)").arg(qMax(1, p.size)));
    case SqlType::UniqueIdentifier: return p.name + QStringLiteral(" uniqueidentifier");
    case SqlType::Date: return p.name + QStringLiteral(" date");
    case SqlType::Time: return p.name + QStringLiteral(" time(%1)").arg(qMin<int>(p.scale, 7));
    case SqlType::DateTime: return p.name + QStringLiteral(" datetime");
    case SqlType::DateTime2: return p.name + QStringLiteral(" datetime2(%1)").arg(qMin<int>(p.scale, 7));
    case SqlType::DateTimeOffset: return p.name + QStringLiteral(" datetimeoffset(%1)").arg(qMin<int>(p.scale, 7));
    }
    return p.name;
}

QByteArray encodeExecuteSql(const SqlCommand &command, quint64 transactionDescriptor)
{
    ByteWriter w;
    w.raw(allHeaders(transactionDescriptor));
    // 0xFFFF stands where a name length would be and says that a procedure number follows instead
    // of a name.
    w.u16(0xFFFF);
    w.u16(ProcIdExecuteSql);
    w.u16(0); // option flags
    QStringList declarations;
    for (const SqlParameter &p : command.parameters) {
        // The name is pasted unquoted into the declaration list, so it has to be a plain
        // identifier; "@" alone is too short.
        if (p.name.size() < 2 || !p.name.startsWith(QLatin1Char('@')))
            throw core::ArgumentError(QStringLiteral("Parameters"),
                                      QStringLiteral("A parameter name must start with \"@\": \"%1\".").arg(p.name));
        for (QChar c : p.name.mid(1))
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#')
                  || c == QLatin1Char('$')))
                throw core::ArgumentError(QStringLiteral("Parameters"),
                                          QStringLiteral("The parameter name \"%1\" is not an identifier.").arg(p.name));
        declarations << declarationOf(p);
    }
    // The statement and the declarations are passed by position, hence the empty names, and must
    // precede the named parameters. Size -1 selects the max form, so neither is held to 4000
    // characters.
    writeParameter(w, SqlParameter{QString(), SqlType::NVarChar, command.text, -1});
    writeParameter(w, SqlParameter{QString(), SqlType::NVarChar, declarations.join(QStringLiteral(", ")), -1});
    for (const SqlParameter &p : command.parameters)
        writeParameter(w, p);
    return w.data();
}

QByteArray encodeTransaction(TransactionRequest request, quint64 transactionDescriptor)
{
    ByteWriter w;
    w.raw(allHeaders(transactionDescriptor));
    w.u16(request);
    // Both branches write two zero bytes, but the fields differ in meaning.
    if (request == TmBegin) {
        w.u8(0); // keep the isolation level
        w.u8(0); // no name
    } else {
        w.u8(0); // no name
        w.u8(0); // no new transaction afterwards
    }
    return w.data();
}

} // namespace vintrell::tds::detail
