/*
 * Turns a collation name into the code page of its 8-bit text, and measures or converts text in
 * that page. CollationCodePage sorts a name into UTF-8 or empty, a SQL collation whose digits give
 * the page, or a Windows collation found by its longest matching designator. EncodedLength and
 * StoredText take such a page and rely on the tds conversion functions, except that UTF-8 lengths
 * are counted directly. No state is kept between calls.
 */
#include "sql/collations.h"

#include "core/textutil.h"
#include "sql/tds/codepage.h"

namespace vintrell::sql {

namespace {

struct Designator
{
    // Matched without regard to case and only as a whole prefix, so an entry carries its version
    // suffix but no trailing "_".
    const char16_t *name;
    int codePage;
};

// The Windows collation designators and the code page of their non-Unicode text, as Microsoft's
// list of Windows collation names gives them. Designators whose collations are Unicode-only
// (Assamese, Bengali, Divehi, Hindi, Indic, Khmer, Lao, Maltese, Maori, Nepali, Pashto, Syriac,
// Tibetan and the like) are left out, so they count as UTF-8.
constexpr Designator Designators[] = {
    {u"Albanian", 1250},
    {u"Arabic", 1256},
    {u"Azeri_Cyrillic_100", 1251},
    {u"Azeri_Latin_100", 1254},
    {u"Bashkir_100", 1251},
    {u"Bosnian_Cyrillic_100", 1251},
    {u"Bosnian_Latin_100", 1250},
    {u"Breton_100", 1252},
    {u"Chinese_Hong_Kong_Stroke_90", 950},
    {u"Chinese_PRC", 936},
    {u"Chinese_PRC_90", 936},
    {u"Chinese_PRC_Stroke", 936},
    {u"Chinese_PRC_Stroke_90", 936},
    {u"Chinese_Simplified_Pinyin_100", 936},
    {u"Chinese_Simplified_Stroke_Order_100", 936},
    {u"Chinese_Taiwan_Bopomofo", 950},
    {u"Chinese_Taiwan_Bopomofo_90", 950},
    {u"Chinese_Taiwan_Stroke", 950},
    {u"Chinese_Taiwan_Stroke_90", 950},
    {u"Chinese_Traditional_Bopomofo_100", 950},
    {u"Chinese_Traditional_Pinyin_100", 950},
    {u"Chinese_Traditional_Stroke_Count_100", 950},
    {u"Chinese_Traditional_Stroke_Order_100", 950},
    {u"Corsican_100", 1252},
    {u"Croatian", 1250},
    {u"Croatian_100", 1250},
    {u"Cyrillic_General", 1251},
    {u"Cyrillic_General_100", 1251},
    {u"Czech", 1250},
    {u"Czech_100", 1250},
    {u"Danish_Greenlandic_100", 1252},
    {u"Danish_Norwegian", 1252},
    {u"Dari_100", 1256},
    {u"Estonian", 1257},
    {u"Estonian_100", 1257},
    {u"Finnish_Swedish", 1252},
    {u"Finnish_Swedish_100", 1252},
    {u"French", 1252},
    {u"French_100", 1252},
    {u"Frisian_100", 1252},
    {u"Georgian_Modern_Sort", 1252},
    {u"Georgian_Modern_Sort_100", 1252},
    {u"German_PhoneBook", 1252},
    {u"German_PhoneBook_100", 1252},
    {u"Greek", 1253},
    {u"Greek_100", 1253},
    {u"Hebrew", 1255},
    {u"Hebrew_100", 1255},
    {u"Hungarian", 1250},
    {u"Hungarian_100", 1250},
    {u"Hungarian_Technical", 1250},
    {u"Hungarian_Technical_100", 1250},
    {u"Icelandic", 1252},
    {u"Icelandic_100", 1252},
    {u"Japanese", 932},
    {u"Japanese_90", 932},
    {u"Japanese_Bushu_Kakusu_100", 932},
    {u"Japanese_Bushu_Kakusu_140", 932},
    {u"Japanese_Unicode", 932},
    {u"Japanese_XJIS_100", 932},
    {u"Japanese_XJIS_140", 932},
    {u"Kazakh_90", 1251},
    {u"Kazakh_100", 1251},
    {u"Korean_90", 949},
    {u"Korean_100", 949},
    {u"Korean_Wansung", 949},
    {u"Latin1_General", 1252},
    {u"Latin1_General_100", 1252},
    {u"Latvian", 1257},
    {u"Latvian_100", 1257},
    {u"Lithuanian", 1257},
    {u"Lithuanian_100", 1257},
    {u"Lithuanian_Classic", 1257},
    {u"Macedonian_FYROM_90", 1251},
    {u"Macedonian_FYROM_100", 1251},
    {u"Mapudungan_100", 1252},
    {u"Modern_Spanish", 1252},
    {u"Modern_Spanish_100", 1252},
    {u"Mohawk_100", 1252},
    {u"Norwegian_100", 1252},
    {u"Persian_100", 1256},
    {u"Polish", 1250},
    {u"Polish_100", 1250},
    {u"Romanian", 1250},
    {u"Romanian_100", 1250},
    {u"Romansh_100", 1252},
    {u"Sami_Norway_100", 1252},
    {u"Sami_Sweden_Finland_100", 1252},
    {u"Serbian_Cyrillic_100", 1251},
    {u"Serbian_Latin_100", 1250},
    {u"Slovak", 1250},
    {u"Slovak_100", 1250},
    {u"Slovenian", 1250},
    {u"Slovenian_100", 1250},
    {u"Tamazight_100", 1252},
    {u"Tatar_90", 1251},
    {u"Tatar_100", 1251},
    {u"Thai", 874},
    {u"Thai_100", 874},
    {u"Traditional_Spanish", 1252},
    {u"Traditional_Spanish_100", 1252},
    {u"Turkish", 1254},
    {u"Turkish_100", 1254},
    {u"Turkmen_100", 1250},
    {u"Uighur_100", 1256},
    {u"Ukrainian", 1251},
    {u"Ukrainian_100", 1251},
    {u"Upper_Sorbian_100", 1252},
    {u"Urdu_100", 1256},
    {u"Uzbek_Latin_90", 1254},
    {u"Uzbek_Latin_100", 1254},
    {u"Vietnamese", 1258},
    {u"Vietnamese_100", 1258},
    {u"Welsh_100", 1252},
};

bool startsWithIgnoreCase(QStringView text, QStringView prefix)
{
    // The size test comes first, so a text shorter than the prefix fails without a comparison.
    return text.size() >= prefix.size() && core::EqualsOrdinalIgnoreCase(text.left(prefix.size()), prefix);
}

// The code page that a SQL collation names: the digits after "_CP"; CP1 stands for 1252.
int sqlCollationCodePage(QStringView name)
{
    // Tries each "_CP" in turn, because an earlier one may not be followed by a usable number.
    // "SQL_Latin1_General_CP1250_CI_AS" reads 1250 at its first hit.
    for (qsizetype at = name.indexOf(u"_CP", 0, Qt::CaseInsensitive); at >= 0;
         at = name.indexOf(u"_CP", at + 1, Qt::CaseInsensitive)) {
        qsizetype end = at + 3;
        int number = 0;
        // The bound keeps the number at six digits, so a long run cannot overflow the int. A
        // longer run stops at a digit and is refused by the next test.
        while (end < name.size() && name[end].isDigit() && number < 100000)
            number = number * 10 + (name[end++].unicode() - u'0');
        // No digits at all, or digits that run into something other than "_" or the end of the
        // name, do not name a code page.
        if (end == at + 3 || (end < name.size() && name[end] != u'_'))
            continue;
        if (number == 1)
            return 1252;
        // Any other number is passed over and the search goes on; if no "_CP" fits, the name
        // counts as UTF-8.
        if (number == 437 || number == 850 || number == 874 || (number >= 1250 && number <= 1258))
            return number;
    }
    return CodePageUtf8;
}

} // namespace

int CollationCodePage(QStringView collation)
{
    const QStringView name = collation.trimmed();
    // The UTF-8 suffix must be tested before the designators: "Latin1_General_100_CI_AS_SC_UTF8"
    // also starts with "Latin1_General_100" and would otherwise come out as 1252.
    if (name.isEmpty() || name.endsWith(u"_UTF8", Qt::CaseInsensitive))
        return CodePageUtf8;
    // SQL collations return here and never reach the designator table, even when their digits give
    // no known page.
    if (startsWithIgnoreCase(name, u"SQL_"))
        return sqlCollationCodePage(name);
    // The longest designator that the name starts with, followed by "_" (or nothing).
    qsizetype best = 0;
    // Stays UTF-8 when no designator matches.
    int codePage = CodePageUtf8;
    auto consider = [&](const Designator &d) {
        const QStringView designator(d.name);
        // Only a strictly longer match replaces the current one, so the order of the table does
        // not matter. "Chinese_PRC_Stroke_90_CI_AS" moves from "Chinese_PRC" to
        // "Chinese_PRC_Stroke" to "Chinese_PRC_Stroke_90".
        if (designator.size() <= best || !startsWithIgnoreCase(name, designator))
            return;
        // The match must end at a word boundary: "Thai_CI_AS" fits "Thai", but "Thailand_CI_AS"
        // does not. The size test guards the index when the name is exactly the designator.
        if (name.size() > designator.size() && name[designator.size()] != u'_')
            return;
        best = designator.size();
        codePage = d.codePage;
    };
    for (const Designator &d : Designators)
        consider(d);
    return codePage;
}

bool IsMultiByteCodePage(int codePage)
{
    // The other pages CollationCodePage can return (437, 850, 874 and 1250 to 1258) are
    // single-byte. A multi-byte page added to the table must be added here too.
    return codePage == CodePageUtf8 || codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

qsizetype EncodedLength(QStringView text, int codePage)
{
    if (codePage == CodePageUtf8) {
        // A broken surrogate is stored as one "?", like any character the code page lacks.
        qsizetype bytes = 0;
        // Walks UTF-16 units, not characters: "a", "é" and "€" add 1, 2 and 3 bytes. The test for
        // a full surrogate pair must come before the one for a lone surrogate, or each half would
        // count as a "?".
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text[i].unicode();
            if (u < 0x80)
                bytes += 1;
            else if (u < 0x800)
                bytes += 2;
            else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
                bytes += 4;
                // Skips the low half, which the four bytes already cover.
                ++i;
            } else if (QChar::isSurrogate(u))
                bytes += 1;
            else
                bytes += 3;
        }
        return bytes;
    }
    // Only the size of the encoded bytes is used, so replaced characters count with the bytes the
    // encoder wrote for them.
    return tds::encodeCodePage(text.toString(), codePage).size();
}

QString StoredText(QStringView text, int codePage, qsizetype *unheld)
{
    int replaced = 0;
    const QByteArray bytes = tds::encodeCodePage(text.toString(), codePage, &replaced);
    // Written only after the encoding succeeded; if that throws, the caller's value is left as it
    // was.
    if (unheld)
        *unheld = replaced;
    // Read back as the server reads its bytes: a page that maps two characters to one byte
    // sequence gives the one it decodes to.
    return tds::decodeCodePage(bytes, codePage);
}

} // namespace vintrell::sql
