/*
 * Turns the type description of a column into a TypeInfo, and a TypeInfo into the text of an SQL
 * type. readTypeInfo takes the type byte first; that byte decides which length, precision, scale,
 * collation or name fields follow, so fields are read strictly in wire order. The lengthKind it
 * sets is what TokenStream::continueRow goes by when it picks a way to read each value. The
 * collation is stored raw, and Collation::codePage works out a code page from it on request
 * through one of two tables. No state is kept between calls.
 */
#include "sql/tds/detail/typeinfo.h"


namespace vintrell::tds::detail {

namespace {

// Windows collations: the code page of the locale. Bits 16-19 of the LCID pick an alternative
// sort order and do not change the code page.
int codePageOfLcid(quint32 lcid)
{
    // The low ten bits name the language and the rest of the 16 a regional form, which matters
    // where one language has two scripts. 0x041A and 0x0C1A both reduce to 0x1A, yet give 1250 and
    // 1251.
    const quint32 locale = lcid & 0xFFFF;
    switch (locale & 0x3FF) { // primary language
    case 0x1A: // Croatian, Serbian and Bosnian: the Cyrillic forms use 1251
        return locale == 0x0C1A || locale == 0x201A || locale == 0x1C1A ? 1251 : 1250;
    case 0x43: return locale == 0x0843 ? 1251 : 1254; // Uzbek Cyrillic, Uzbek Latin
    case 0x2C: return locale == 0x082C ? 1251 : 1254; // Azeri Cyrillic, Azeri Latin
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1B: case 0x1C: case 0x24: case 0x42:
        return 1250; // Czech, Hungarian, Polish, Romanian, Slovak, Albanian, Slovenian, Turkmen
    case 0x19: case 0x02: case 0x22: case 0x23: case 0x2F: case 0x3F: case 0x40: case 0x44:
    case 0x50: case 0x6D: case 0x85:
        return 1251; // Russian, Bulgarian, Ukrainian, Belarusian, Macedonian, Kazakh, Kyrgyz, Tatar, ...
    case 0x08: return 1253; // Greek
    case 0x1F: return 1254; // Turkish
    case 0x0D: return 1255; // Hebrew
    case 0x01: case 0x20: case 0x29: case 0x63: case 0x80: case 0x8C:
        return 1256; // Arabic, Urdu, Farsi, Pashto, Uighur, Dari
    case 0x25: case 0x26: case 0x27: return 1257; // Estonian, Latvian, Lithuanian
    case 0x2A: return 1258; // Vietnamese
    case 0x1E: return 874; // Thai
    case 0x11: return 932; // Japanese
    case 0x12: return 949; // Korean
    case 0x04: // Chinese: Taiwan, Hong Kong and Macau write Traditional Chinese
        return locale == 0x0404 || locale == 0x0C04 || locale == 0x1404 ? 950 : 936;
    default: return 1252;
    }
}

// SQL collations: the sort order id names the code page.
int codePageOfSortId(quint8 sortId)
{
    // The ranges do not overlap, so their order is free. An id in a gap, such as 50, falls through
    // to 1252.
    if (sortId >= 30 && sortId <= 34) return 437; // SQL_Latin1_General_CP437_*
    if (sortId >= 40 && sortId <= 49) return 850; // SQL_Latin1_General_CP850_*, SQL_1xCompat_CP850
    if (sortId >= 55 && sortId <= 62) return 850; // SQL_AltDiction_CP850, SQL_Scandinavian_CP850
    if (sortId == 192 || sortId == 193 || sortId == 200) return 932;
    if (sortId == 194 || sortId == 195) return 949;
    if (sortId == 196 || sortId == 197) return 950;
    if (sortId == 198 || sortId == 199) return 936;
    if (sortId >= 80 && sortId <= 98) return 1250;
    if (sortId >= 104 && sortId <= 108) return 1251;
    if (sortId >= 112 && sortId <= 124) return 1253;
    if (sortId >= 128 && sortId <= 130) return 1254;
    if (sortId >= 136 && sortId <= 138) return 1255;
    if (sortId >= 144 && sortId <= 146) return 1256;
    if (sortId >= 152 && sortId <= 160) return 1257;
    return 1252; // SQL_Latin1_General_CP1_*, the Scandinavian and Icelandic CP1 orders, EBCDIC
}

[[noreturn]] void unknownType(quint8 type)
{
    throw MalformedData(QStringLiteral("The server sent a column of unknown type 0x%1.")
                            .arg(type, 2, 16, QLatin1Char('0')).toStdString());
}

// Takes five bytes, the four of info before the sort id.
Collation readCollation(ByteReader &r)
{
    Collation c;
    c.info = r.u32();
    c.sortId = r.u8();
    return c;
}

// 0xFF means that the type is not of fixed size. Zero could not serve for that, since it is the
// true size of TypeNull.
quint8 fixedSize(quint8 type)
{
    switch (type) {
    case TypeNull: return 0;
    case TypeInt1: case TypeBit: return 1;
    case TypeInt2: return 2;
    case TypeInt4: case TypeDateTime4: case TypeFloat4: case TypeMoney4: return 4;
    case TypeMoney: case TypeDateTime: case TypeFloat8: case TypeInt8: return 8;
    default: return 0xFF;
    }
}

} // namespace

int Collation::codePage() const
{
    if (isUtf8())
        return 65001;
    // A sort id other than 0 wins over the locale. The mask keeps the low 20 bits, so the flags
    // above them do not reach the lookup: sort id 0 with locale 0x0419 gives language 0x19 and so
    // 1251.
    return sortId != 0 ? codePageOfSortId(sortId) : codePageOfLcid(info & 0xFFFFF);
}

// Expects the reader at the type byte and leaves it just past the description. Running out of
// bytes throws out of here with nothing kept, so a repeated call has to start again from the type
// byte.
TypeInfo readTypeInfo(ByteReader &r)
{
    TypeInfo t;
    t.type = r.u8();
    const quint8 fixed = fixedSize(t.type);
    // A fixed type has no further fields, so reading on would take bytes of whatever follows it.
    if (fixed != 0xFF) {
        t.lengthKind = LengthKind::Fixed;
        t.maxLength = fixed;
        return t;
    }
    switch (t.type) {
    case TypeGuid: case TypeIntN: case TypeBitN: case TypeFloatN: case TypeMoneyN: case TypeDateTimeN:
    case TypeChar: case TypeVarChar: case TypeBinary: case TypeVarBinary:
        t.lengthKind = LengthKind::Byte;
        t.maxLength = r.u8();
        break;
    case TypeDecimal: case TypeNumeric: case TypeDecimalN: case TypeNumericN:
        t.lengthKind = LengthKind::Byte;
        t.maxLength = r.u8();
        t.precision = r.u8();
        t.scale = r.u8();
        // 38 digits fit in 16 bytes, and a sign byte makes 17. A scale above the precision, such
        // as 5 with precision 3, is refused too.
        if (t.precision > 38 || t.scale > t.precision || t.maxLength > 17)
            throw MalformedData("A decimal column has an impossible precision or scale.");
        break;
    // No length byte is sent for a date, so the 3 is filled in here.
    case TypeDateN:
        t.lengthKind = LengthKind::Byte;
        t.maxLength = 3;
        break;
    // Only the scale is sent, and maxLength is left unset. The row decoder does not miss it: for
    // Byte columns it compares against 0xFF instead.
    case TypeTimeN: case TypeDateTime2N: case TypeDateTimeOffsetN:
        t.lengthKind = LengthKind::Byte;
        t.scale = r.u8();
        if (t.scale > 7)
            throw MalformedData("A time column has a scale above 7.");
        break;
    case TypeBigVarChar: case TypeBigChar: case TypeNVarChar: case TypeNChar:
        t.maxLength = r.u16();
        t.collation = readCollation(r);
        // 0xFFFF is the mark of a max type, whose values come in chunks, and not a size.
        // nvarchar(50) announces 100 and stays UShort.
        t.lengthKind = t.maxLength == 0xFFFF ? LengthKind::Plp : LengthKind::UShort;
        break;
    case TypeBigVarBinary: case TypeBigBinary:
        t.maxLength = r.u16();
        t.lengthKind = t.maxLength == 0xFFFF ? LengthKind::Plp : LengthKind::UShort;
        break;
    case TypeXml: {
        t.lengthKind = LengthKind::Plp;
        t.maxLength = 0xFFFF;
        // The names are not kept, but must be read to bring the reader to the next field.
        if (r.u8() != 0) { // schema present: database, owning schema, collection
            r.bVarchar();
            r.bVarchar();
            r.usVarchar();
        }
        break;
    }
    case TypeUdt: {
        t.lengthKind = LengthKind::Plp;
        // The values are chunked whatever length is announced here, unlike the character and
        // binary types above.
        t.maxLength = r.u16();
        const QString db = r.bVarchar();
        const QString schema = r.bVarchar();
        // The third name is the only one kept; sqlTypeName returns it as it is.
        t.udtName = r.bVarchar();
        r.usVarchar(); // assembly-qualified name
        Q_UNUSED(db);
        Q_UNUSED(schema);
        break;
    }
    case TypeText: case TypeNText:
        // Text columns share TokenStream::largeStep with the chunked ones, but arrive as a single
        // run of bytes.
        t.lengthKind = LengthKind::Text;
        t.maxLength = r.u32();
        t.collation = readCollation(r);
        break;
    case TypeImage:
        t.lengthKind = LengthKind::Text;
        t.maxLength = r.u32();
        break;
    case TypeVariant:
        t.lengthKind = LengthKind::Variant;
        t.maxLength = r.u32();
        break;
    default:
        // Without knowing the type there is no telling how long its description is, so the columns
        // after it could not be found either.
        unknownType(t.type);
    }
    return t;
}

QString sqlTypeName(const TypeInfo &t)
{
    auto sized = [&](const char *name, bool unicode) {
        // Has to come before the size is used, since maxLength of a max type is the 0xFFFF mark.
        if (t.lengthKind == LengthKind::Plp)
            return QStringLiteral("%1(max)").arg(QLatin1String(name));
        // maxLength counts bytes, and UTF-16 takes two per unit: 100 is shown as nvarchar(50) but
        // as varchar(100).
        return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(unicode ? t.maxLength / 2 : t.maxLength);
    };
    switch (t.type) {
    case TypeNull: return QStringLiteral("null");
    case TypeInt1: return QStringLiteral("tinyint");
    case TypeBit: case TypeBitN: return QStringLiteral("bit");
    case TypeInt2: return QStringLiteral("smallint");
    case TypeInt4: return QStringLiteral("int");
    case TypeInt8: return QStringLiteral("bigint");
    case TypeIntN:
        // The nullable types share one type byte for several widths, so the length tells them
        // apart. Any length other than 1, 2 or 4 is shown as bigint.
        return t.maxLength == 1 ? QStringLiteral("tinyint") : t.maxLength == 2 ? QStringLiteral("smallint")
             : t.maxLength == 4 ? QStringLiteral("int") : QStringLiteral("bigint");
    case TypeDateTime4: return QStringLiteral("smalldatetime");
    case TypeDateTime: return QStringLiteral("datetime");
    case TypeDateTimeN: return t.maxLength == 4 ? QStringLiteral("smalldatetime") : QStringLiteral("datetime");
    case TypeFloat4: return QStringLiteral("real");
    case TypeFloat8: return QStringLiteral("float");
    case TypeFloatN: return t.maxLength == 4 ? QStringLiteral("real") : QStringLiteral("float");
    case TypeMoney4: return QStringLiteral("smallmoney");
    case TypeMoney: return QStringLiteral("money");
    case TypeMoneyN: return t.maxLength == 4 ? QStringLiteral("smallmoney") : QStringLiteral("money");
    case TypeGuid: return QStringLiteral("uniqueidentifier");
    case TypeDecimal: case TypeDecimalN:
        return QStringLiteral("decimal(%1,%2)").arg(t.precision).arg(t.scale);
    case TypeNumeric: case TypeNumericN:
        return QStringLiteral("numeric(%1,%2)").arg(t.precision).arg(t.scale);
    case TypeDateN: return QStringLiteral("date");
    case TypeTimeN: return QStringLiteral("time(%1)").arg(t.scale);
    case TypeDateTime2N: return QStringLiteral("datetime2(%1)").arg(t.scale);
    case TypeDateTimeOffsetN: return QStringLiteral("datetimeoffset(%1)").arg(t.scale);
    case TypeBigVarChar: case TypeVarChar: return sized("varchar", false);
    case TypeBigChar: case TypeChar: return sized("char", false);
    case TypeNVarChar: return sized("nvarchar", true);
    case TypeNChar: return sized("nchar", true);
    case TypeBigVarBinary: case TypeVarBinary: return sized("varbinary", false);
    case TypeBigBinary: case TypeBinary: return sized("binary", false);
    case TypeXml: return QStringLiteral("xml");
    case TypeUdt: return t.udtName;
    case TypeText: return QStringLiteral("text");
    case TypeNText: return QStringLiteral("ntext");
    case TypeImage: return QStringLiteral("image");
    case TypeVariant: return QStringLiteral("sql_variant");
    // Every type that readTypeInfo accepts has a case above, so a TypeInfo must come from
    // elsewhere to end here. A type added there needs its name added here.
    default: return QStringLiteral("unknown");
    }
}

} // namespace vintrell::tds::detail
