// The transliteration tables: key -> Latin text, by script. The empty value drops the key.
#include "fakedata/detail/transliterationdata.h"

#include <array>
#include <iterator>

namespace vintrell::fakedata::detail {

namespace {

// Holds the pairs that are not tied to one language tag. Keys can be longer than one character and
// contain shorter keys: "лв" gives BGN, while its letters alone give l and v, so the longer key
// must be tried first to have an effect. The same goes for "ден" and "zł". Keys can also be ASCII,
// such as "$", so a shortcut that skips ASCII text would lose matches. Umlauts become two letters
// here (ä gives ae), while tables such as langFi give one.
constexpr TransliterationEntry charMap[] = {
    // Latin-1 letters.
    {u"À", u"A"}, {u"Á", u"A"}, {u"Â", u"A"}, {u"Ã", u"A"}, {u"Ä", u"Ae"}, {u"Å", u"A"}, {u"Æ", u"AE"},
    {u"Ç", u"C"}, {u"È", u"E"}, {u"É", u"E"}, {u"Ê", u"E"}, {u"Ë", u"E"}, {u"Ì", u"I"}, {u"Í", u"I"},
    {u"Î", u"I"}, {u"Ï", u"I"}, {u"Ð", u"D"}, {u"Ñ", u"N"}, {u"Ò", u"O"}, {u"Ó", u"O"}, {u"Ô", u"O"},
    {u"Õ", u"O"}, {u"Ö", u"Oe"}, {u"Ø", u"O"}, {u"Ù", u"U"}, {u"Ú", u"U"}, {u"Û", u"U"}, {u"Ü", u"Ue"},
    {u"Ý", u"Y"}, {u"Þ", u"TH"}, {u"ß", u"ss"}, {u"à", u"a"}, {u"á", u"a"}, {u"â", u"a"}, {u"ã", u"a"},
    {u"ä", u"ae"}, {u"å", u"a"}, {u"æ", u"ae"}, {u"ç", u"c"}, {u"è", u"e"}, {u"é", u"e"}, {u"ê", u"e"},
    {u"ë", u"e"}, {u"ì", u"i"}, {u"í", u"i"}, {u"î", u"i"}, {u"ï", u"i"}, {u"ð", u"d"}, {u"ñ", u"n"},
    {u"ò", u"o"}, {u"ó", u"o"}, {u"ô", u"o"}, {u"õ", u"o"}, {u"ö", u"oe"}, {u"ø", u"o"}, {u"ù", u"u"},
    {u"ú", u"u"}, {u"û", u"u"}, {u"ü", u"ue"}, {u"ý", u"y"}, {u"þ", u"th"}, {u"ÿ", u"y"},
    {u"©", u"(C)"}, {u"®", u"(R)"}, {u"º", u"o"}, {u"ª", u"a"},
    // Latin Extended: Czech, Hungarian, Latvian, Polish, Romanian, Slovak, Turkish, Vietnamese.
    {u"č", u"c"}, {u"ď", u"d"}, {u"ě", u"e"}, {u"ň", u"n"}, {u"ř", u"r"}, {u"š", u"s"}, {u"ť", u"t"},
    {u"ů", u"u"}, {u"ž", u"z"}, {u"Č", u"C"}, {u"Ď", u"D"}, {u"Ě", u"E"}, {u"Ň", u"N"}, {u"Ř", u"R"},
    {u"Š", u"S"}, {u"Ť", u"T"}, {u"Ů", u"U"}, {u"Ž", u"Z"},
    {u"ő", u"o"}, {u"ű", u"u"}, {u"Ő", u"O"}, {u"Ű", u"U"},
    {u"ā", u"a"}, {u"ē", u"e"}, {u"ģ", u"g"}, {u"ī", u"i"}, {u"ķ", u"k"}, {u"ļ", u"l"}, {u"ņ", u"n"},
    {u"ū", u"u"}, {u"Ā", u"A"}, {u"Ē", u"E"}, {u"Ģ", u"G"}, {u"Ī", u"I"}, {u"Ķ", u"K"}, {u"Ļ", u"L"},
    {u"Ņ", u"N"}, {u"Ū", u"U"},
    {u"ą", u"a"}, {u"ć", u"c"}, {u"ę", u"e"}, {u"ł", u"l"}, {u"ń", u"n"}, {u"ś", u"s"}, {u"ź", u"z"},
    {u"ż", u"z"}, {u"Ą", u"A"}, {u"Ć", u"C"}, {u"Ę", u"E"}, {u"Ł", u"L"}, {u"Ń", u"N"}, {u"Ś", u"S"},
    {u"Ź", u"Z"}, {u"Ż", u"Z"},
    {u"ă", u"a"}, {u"ș", u"s"}, {u"ț", u"t"}, {u"ţ", u"t"}, {u"Ă", u"A"}, {u"Ș", u"S"}, {u"Ț", u"T"},
    {u"Ţ", u"T"},
    {u"ľ", u"l"}, {u"ĺ", u"l"}, {u"ŕ", u"r"}, {u"Ľ", u"L"}, {u"Ĺ", u"L"}, {u"Ŕ", u"R"},
    {u"ş", u"s"}, {u"ı", u"i"}, {u"ğ", u"g"}, {u"Ş", u"S"}, {u"Ğ", u"G"}, {u"İ", u"I"},
    {u"ơ", u"o"}, {u"ư", u"u"}, {u"đ", u"d"}, {u"ĩ", u"i"}, {u"ũ", u"u"}, {u"Ơ", u"O"}, {u"Ư", u"U"},
    {u"Đ", u"D"}, {u"Ĩ", u"I"}, {u"Ũ", u"U"},
    {u"ƒ", u"f"}, {u"œ", u"oe"}, {u"Œ", u"OE"}, {u"ẞ", u"SS"},
    // Vietnamese tone-marked vowels.
    {u"ả", u"a"}, {u"ạ", u"a"}, {u"ấ", u"a"}, {u"ầ", u"a"}, {u"ẩ", u"a"}, {u"ẫ", u"a"}, {u"ậ", u"a"},
    {u"ắ", u"a"}, {u"ằ", u"a"}, {u"ẳ", u"a"}, {u"ẵ", u"a"}, {u"ặ", u"a"}, {u"ẹ", u"e"}, {u"ẻ", u"e"},
    {u"ẽ", u"e"}, {u"ế", u"e"}, {u"ề", u"e"}, {u"ể", u"e"}, {u"ễ", u"e"}, {u"ệ", u"e"}, {u"ỉ", u"i"},
    {u"ị", u"i"}, {u"ọ", u"o"}, {u"ỏ", u"o"}, {u"ố", u"o"}, {u"ồ", u"o"}, {u"ổ", u"o"}, {u"ỗ", u"o"},
    {u"ộ", u"o"}, {u"ớ", u"o"}, {u"ờ", u"o"}, {u"ở", u"o"}, {u"ỡ", u"o"}, {u"ợ", u"o"}, {u"ụ", u"u"},
    {u"ủ", u"u"}, {u"ứ", u"u"}, {u"ừ", u"u"}, {u"ử", u"u"}, {u"ữ", u"u"}, {u"ự", u"u"}, {u"ỳ", u"y"},
    {u"ỵ", u"y"}, {u"ỷ", u"y"}, {u"ỹ", u"y"},
    {u"Ả", u"A"}, {u"Ạ", u"A"}, {u"Ấ", u"A"}, {u"Ầ", u"A"}, {u"Ẩ", u"A"}, {u"Ẫ", u"A"}, {u"Ậ", u"A"},
    {u"Ắ", u"A"}, {u"Ằ", u"A"}, {u"Ẳ", u"A"}, {u"Ẵ", u"A"}, {u"Ặ", u"A"}, {u"Ẹ", u"E"}, {u"Ẻ", u"E"},
    {u"Ẽ", u"E"}, {u"Ế", u"E"}, {u"Ề", u"E"}, {u"Ể", u"E"}, {u"Ễ", u"E"}, {u"Ệ", u"E"}, {u"Ỉ", u"I"},
    {u"Ị", u"I"}, {u"Ọ", u"O"}, {u"Ỏ", u"O"}, {u"Ố", u"O"}, {u"Ồ", u"O"}, {u"Ổ", u"O"}, {u"Ỗ", u"O"},
    {u"Ộ", u"O"}, {u"Ớ", u"O"}, {u"Ờ", u"O"}, {u"Ở", u"O"}, {u"Ỡ", u"O"}, {u"Ợ", u"O"}, {u"Ụ", u"U"},
    {u"Ủ", u"U"}, {u"Ứ", u"U"}, {u"Ừ", u"U"}, {u"Ử", u"U"}, {u"Ữ", u"U"}, {u"Ự", u"U"}, {u"Ỳ", u"Y"},
    {u"Ỵ", u"Y"}, {u"Ỷ", u"Y"}, {u"Ỹ", u"Y"},
    // Cyrillic.
    {u"а", u"a"}, {u"б", u"b"}, {u"в", u"v"}, {u"г", u"g"}, {u"д", u"d"}, {u"е", u"e"}, {u"ё", u"yo"},
    {u"ж", u"zh"}, {u"з", u"z"}, {u"и", u"i"}, {u"й", u"i"}, {u"к", u"k"}, {u"л", u"l"}, {u"м", u"m"},
    {u"н", u"n"}, {u"о", u"o"}, {u"п", u"p"}, {u"р", u"r"}, {u"с", u"s"}, {u"т", u"t"}, {u"у", u"u"},
    {u"ф", u"f"}, {u"х", u"kh"}, {u"ц", u"c"}, {u"ч", u"ch"}, {u"ш", u"sh"}, {u"щ", u"sh"}, {u"ъ", u""},
    {u"ы", u"y"}, {u"ь", u""}, {u"э", u"e"}, {u"ю", u"yu"}, {u"я", u"ya"},
    {u"А", u"A"}, {u"Б", u"B"}, {u"В", u"V"}, {u"Г", u"G"}, {u"Д", u"D"}, {u"Е", u"E"}, {u"Ё", u"Yo"},
    {u"Ж", u"Zh"}, {u"З", u"Z"}, {u"И", u"I"}, {u"Й", u"I"}, {u"К", u"K"}, {u"Л", u"L"}, {u"М", u"M"},
    {u"Н", u"N"}, {u"О", u"O"}, {u"П", u"P"}, {u"Р", u"R"}, {u"С", u"S"}, {u"Т", u"T"}, {u"У", u"U"},
    {u"Ф", u"F"}, {u"Х", u"Kh"}, {u"Ц", u"C"}, {u"Ч", u"Ch"}, {u"Ш", u"Sh"}, {u"Щ", u"Sh"}, {u"Ъ", u""},
    {u"Ы", u"Y"}, {u"Ь", u""}, {u"Э", u"E"}, {u"Ю", u"Yu"}, {u"Я", u"Ya"},
    {u"Є", u"Ye"}, {u"І", u"I"}, {u"Ї", u"Yi"}, {u"Ґ", u"G"}, {u"є", u"ye"}, {u"і", u"i"}, {u"ї", u"yi"},
    {u"ґ", u"g"}, {u"Ќ", u"Kj"}, {u"ќ", u"kj"},
    {u"Љ", u"Lj"}, {u"љ", u"lj"}, {u"Њ", u"Nj"}, {u"њ", u"nj"}, {u"Ђ", u"Dj"}, {u"ђ", u"dj"}, {u"Ј", u"J"},
    {u"ј", u"j"}, {u"Ћ", u"C"}, {u"ћ", u"c"}, {u"Џ", u"Dz"}, {u"џ", u"dz"},
    {u"Тс", u"Ts"}, {u"тс", u"ts"},
    // Greek.
    {u"α", u"a"}, {u"β", u"v"}, {u"γ", u"g"}, {u"δ", u"d"}, {u"ε", u"e"}, {u"ζ", u"z"}, {u"η", u"i"},
    {u"θ", u"th"}, {u"ι", u"i"}, {u"κ", u"k"}, {u"λ", u"l"}, {u"μ", u"m"}, {u"ν", u"n"}, {u"ξ", u"ks"},
    {u"ο", u"o"}, {u"π", u"p"}, {u"ρ", u"r"}, {u"σ", u"s"}, {u"ς", u"s"}, {u"τ", u"t"}, {u"υ", u"y"},
    {u"φ", u"f"}, {u"χ", u"x"}, {u"ψ", u"ps"}, {u"ω", u"o"},
    {u"ά", u"a"}, {u"έ", u"e"}, {u"ί", u"i"}, {u"ό", u"o"}, {u"ύ", u"y"}, {u"ή", u"i"}, {u"ώ", u"o"},
    {u"ϊ", u"i"}, {u"ΰ", u"y"}, {u"ϋ", u"y"}, {u"ΐ", u"i"},
    {u"Α", u"A"}, {u"Β", u"V"}, {u"Γ", u"G"}, {u"Δ", u"D"}, {u"Ε", u"E"}, {u"Ζ", u"Z"}, {u"Η", u"I"},
    {u"Θ", u"TH"}, {u"Ι", u"I"}, {u"Κ", u"K"}, {u"Λ", u"L"}, {u"Μ", u"M"}, {u"Ν", u"N"}, {u"Ξ", u"KS"},
    {u"Ο", u"O"}, {u"Π", u"P"}, {u"Ρ", u"R"}, {u"Σ", u"S"}, {u"Τ", u"T"}, {u"Υ", u"Y"}, {u"Φ", u"F"},
    {u"Χ", u"X"}, {u"Ψ", u"PS"}, {u"Ω", u"O"},
    {u"Ά", u"A"}, {u"Έ", u"E"}, {u"Ί", u"I"}, {u"Ό", u"O"}, {u"Ύ", u"Y"}, {u"Ή", u"I"}, {u"Ώ", u"O"},
    {u"Ϊ", u"I"}, {u"Ϋ", u"Y"},
    // Georgian.
    {u"ა", u"a"}, {u"ბ", u"b"}, {u"გ", u"g"}, {u"დ", u"d"}, {u"ე", u"e"}, {u"ვ", u"v"}, {u"ზ", u"z"},
    {u"თ", u"t"}, {u"ი", u"i"}, {u"კ", u"k"}, {u"ლ", u"l"}, {u"მ", u"m"}, {u"ნ", u"n"}, {u"ო", u"o"},
    {u"პ", u"p"}, {u"ჟ", u"zh"}, {u"რ", u"r"}, {u"ს", u"s"}, {u"ტ", u"t"}, {u"უ", u"u"}, {u"ფ", u"p"},
    {u"ქ", u"k"}, {u"ღ", u"gh"}, {u"ყ", u"q"}, {u"შ", u"sh"}, {u"ჩ", u"ch"}, {u"ც", u"ts"}, {u"ძ", u"dz"},
    {u"წ", u"ts"}, {u"ჭ", u"ch"}, {u"ხ", u"kh"}, {u"ჯ", u"j"}, {u"ჰ", u"h"},
    // Arabic and Persian.
    {u"ا", u"a"}, {u"أ", u"a"}, {u"إ", u"i"}, {u"آ", u"aa"}, {u"ؤ", u"u"}, {u"ئ", u"e"}, {u"ء", u"a"},
    {u"ب", u"b"}, {u"ت", u"t"}, {u"ث", u"th"}, {u"ج", u"j"}, {u"ح", u"h"}, {u"خ", u"kh"}, {u"د", u"d"},
    {u"ذ", u"th"}, {u"ر", u"r"}, {u"ز", u"z"}, {u"س", u"s"}, {u"ش", u"sh"}, {u"ص", u"s"}, {u"ض", u"dh"},
    {u"ط", u"t"}, {u"ظ", u"z"}, {u"ع", u"a"}, {u"غ", u"gh"}, {u"ف", u"f"}, {u"ق", u"q"}, {u"ك", u"k"},
    {u"ل", u"l"}, {u"م", u"m"}, {u"ن", u"n"}, {u"ه", u"h"}, {u"و", u"w"}, {u"ي", u"y"}, {u"ى", u"a"},
    {u"ة", u"h"}, {u"گ", u"g"}, {u"چ", u"ch"}, {u"پ", u"p"}, {u"ژ", u"zh"}, {u"ک", u"k"}, {u"ی", u"y"},
    {u"\u064E", u"a"}, {u"\u064B", u"an"}, {u"\u0650", u"e"}, {u"\u064D", u"en"}, {u"\u064F", u"u"},
    {u"\u064C", u"on"}, {u"\u0652", u""},
    {u"\uFEFB", u"la"}, {u"\uFEF7", u"laa"}, {u"\uFEF9", u"lai"}, {u"\uFEF5", u"laa"},
    {u"٠", u"0"}, {u"١", u"1"}, {u"٢", u"2"}, {u"٣", u"3"}, {u"٤", u"4"}, {u"٥", u"5"}, {u"٦", u"6"},
    {u"٧", u"7"}, {u"٨", u"8"}, {u"٩", u"9"},
    {u"۰", u"0"}, {u"۱", u"1"}, {u"۲", u"2"}, {u"۳", u"3"}, {u"۴", u"4"}, {u"۵", u"5"}, {u"۶", u"6"},
    {u"۷", u"7"}, {u"۸", u"8"}, {u"۹", u"9"},
    // Thaana: the 38 consonants and the 11 vowel signs.
    {u"\u0780", u"h"}, {u"\u0781", u"sh"}, {u"\u0782", u"n"}, {u"\u0783", u"r"}, {u"\u0784", u"b"},
    {u"\u0785", u"lh"}, {u"\u0786", u"k"}, {u"\u0787", u"a"}, {u"\u0788", u"v"}, {u"\u0789", u"m"},
    {u"\u078A", u"f"}, {u"\u078B", u"dh"}, {u"\u078C", u"th"}, {u"\u078D", u"l"}, {u"\u078E", u"g"},
    {u"\u078F", u"gn"}, {u"\u0790", u"s"}, {u"\u0791", u"d"}, {u"\u0792", u"z"}, {u"\u0793", u"t"},
    {u"\u0794", u"y"}, {u"\u0795", u"p"}, {u"\u0796", u"j"}, {u"\u0797", u"ch"}, {u"\u0798", u"tt"},
    {u"\u0799", u"hh"}, {u"\u079A", u"kh"}, {u"\u079B", u"th"}, {u"\u079C", u"z"}, {u"\u079D", u"sh"},
    {u"\u079E", u"s"}, {u"\u079F", u"d"}, {u"\u07A0", u"t"}, {u"\u07A1", u"z"}, {u"\u07A2", u"a"},
    {u"\u07A3", u"gh"}, {u"\u07A4", u"q"}, {u"\u07A5", u"w"},
    {u"\u07A6", u"a"}, {u"\u07A7", u"aa"}, {u"\u07A8", u"i"}, {u"\u07A9", u"ee"}, {u"\u07AA", u"u"},
    {u"\u07AB", u"oo"}, {u"\u07AC", u"e"}, {u"\u07AD", u"ey"}, {u"\u07AE", u"o"}, {u"\u07AF", u"oa"},
    {u"\u07B0", u""},
    // Myanmar: consonants, medials, independent vowels, digits, punctuation and silent marks.
    {u"က", u"k"}, {u"ခ", u"kh"}, {u"ဂ", u"g"}, {u"ဃ", u"ga"}, {u"င", u"ng"}, {u"စ", u"s"}, {u"ဆ", u"sa"},
    {u"ဇ", u"z"}, {u"ဈ", u"za"}, {u"ည", u"ny"}, {u"ဋ", u"t"}, {u"ဌ", u"ta"}, {u"ဍ", u"d"}, {u"ဎ", u"da"},
    {u"ဏ", u"na"}, {u"တ", u"t"}, {u"ထ", u"ta"}, {u"ဒ", u"d"}, {u"ဓ", u"da"}, {u"န", u"n"}, {u"ပ", u"p"},
    {u"ဖ", u"pa"}, {u"ဗ", u"b"}, {u"ဘ", u"ba"}, {u"မ", u"m"}, {u"ယ", u"y"}, {u"ရ", u"ya"}, {u"လ", u"l"},
    {u"ဝ", u"w"}, {u"သ", u"th"}, {u"ဟ", u"h"}, {u"ဠ", u"la"}, {u"အ", u"a"},
    {u"ြ", u"y"}, {u"ျ", u"ya"}, {u"ွ", u"w"}, {u"ြွ", u"yw"}, {u"ျွ", u"ywa"}, {u"စျ", u"za"},
    {u"ဧ", u"e"}, {u"၏", u"-e"}, {u"ဤ", u"-i"}, {u"ဦ", u"-u"}, {u"ဩ", u"aw"}, {u"ဪ", u"aw"}, {u"ဣ", u"i"},
    {u"ဥ", u"u"}, {u"သြော", u"aw"},
    {u"၀", u"0"}, {u"၁", u"1"}, {u"၂", u"2"}, {u"၃", u"3"}, {u"၄", u"4"}, {u"၅", u"5"}, {u"၆", u"6"},
    {u"၇", u"7"}, {u"၈", u"8"}, {u"၉", u"9"}, {u"၊", u","}, {u"။", u"."},
    {u"\u1039", u""}, {u"\u1037", u""}, {u"\u1038", u""},
    // Enclosed alphanumerics.
    {u"⓪", u"0"}, {u"①", u"1"}, {u"②", u"2"}, {u"③", u"3"}, {u"④", u"4"}, {u"⑤", u"5"}, {u"⑥", u"6"},
    {u"⑦", u"7"}, {u"⑧", u"8"}, {u"⑨", u"9"}, {u"⑩", u"10"}, {u"⑪", u"11"}, {u"⑫", u"12"}, {u"⑬", u"13"},
    {u"⑭", u"14"}, {u"⑮", u"15"}, {u"⑯", u"16"}, {u"⑰", u"17"}, {u"⑱", u"18"}, {u"⑲", u"19"}, {u"⑳", u"20"},
    {u"⓵", u"1"}, {u"⓶", u"2"}, {u"⓷", u"3"}, {u"⓸", u"4"}, {u"⓹", u"5"}, {u"⓺", u"6"}, {u"⓻", u"7"},
    {u"⓼", u"8"}, {u"⓽", u"9"}, {u"⓾", u"10"},
    {u"⓿", u"0"}, {u"⓫", u"11"}, {u"⓬", u"12"}, {u"⓭", u"13"}, {u"⓮", u"14"}, {u"⓯", u"15"}, {u"⓰", u"16"},
    {u"⓱", u"17"}, {u"⓲", u"18"}, {u"⓳", u"19"}, {u"⓴", u"20"},
    {u"Ⓐ", u"A"}, {u"Ⓑ", u"B"}, {u"Ⓒ", u"C"}, {u"Ⓓ", u"D"}, {u"Ⓔ", u"E"}, {u"Ⓕ", u"F"}, {u"Ⓖ", u"G"},
    {u"Ⓗ", u"H"}, {u"Ⓘ", u"I"}, {u"Ⓙ", u"J"}, {u"Ⓚ", u"K"}, {u"Ⓛ", u"L"}, {u"Ⓜ", u"M"}, {u"Ⓝ", u"N"},
    {u"Ⓞ", u"O"}, {u"Ⓟ", u"P"}, {u"Ⓠ", u"Q"}, {u"Ⓡ", u"R"}, {u"Ⓢ", u"S"}, {u"Ⓣ", u"T"}, {u"Ⓤ", u"U"},
    {u"Ⓥ", u"V"}, {u"Ⓦ", u"W"}, {u"Ⓧ", u"X"}, {u"Ⓨ", u"Y"}, {u"Ⓩ", u"Z"},
    {u"ⓐ", u"a"}, {u"ⓑ", u"b"}, {u"ⓒ", u"c"}, {u"ⓓ", u"d"}, {u"ⓔ", u"e"}, {u"ⓕ", u"f"}, {u"ⓖ", u"g"},
    {u"ⓗ", u"h"}, {u"ⓘ", u"i"}, {u"ⓙ", u"j"}, {u"ⓚ", u"k"}, {u"ⓛ", u"l"}, {u"ⓜ", u"m"}, {u"ⓝ", u"n"},
    {u"ⓞ", u"o"}, {u"ⓟ", u"p"}, {u"ⓠ", u"q"}, {u"ⓡ", u"r"}, {u"ⓢ", u"s"}, {u"ⓣ", u"t"}, {u"ⓤ", u"u"},
    {u"ⓥ", u"v"}, {u"ⓦ", u"w"}, {u"ⓧ", u"x"}, {u"ⓨ", u"y"}, {u"ⓩ", u"z"},
    // Punctuation and symbols.
    {u"“", u"\""}, {u"”", u"\""}, {u"‘", u"'"}, {u"’", u"'"}, {u"†", u"+"}, {u"…", u"..."}, {u"•", u"*"},
    {u"∂", u"d"}, {u"™", u"(TM)"}, {u"℠", u"(SM)"}, {u"˚", u"o"},
    // Currency signs.
    {u"$", u"USD"}, {u"€", u"EUR"}, {u"£", u"GBP"}, {u"¥", u"CNY"}, {u"元", u"CNY"}, {u"円", u"YEN"},
    {u"¢", u"cent"}, {u"₢", u"BRN"}, {u"₣", u"FRF"}, {u"₤", u"ITL"}, {u"₦", u"NGN"}, {u"₧", u"ESP"},
    {u"₩", u"KRW"}, {u"₪", u"ILS"}, {u"₫", u"VND"}, {u"₭", u"LAK"}, {u"₮", u"MNT"}, {u"₯", u"GRD"},
    {u"₱", u"ARS"}, {u"₲", u"PYG"}, {u"₳", u"ARA"}, {u"₴", u"UAH"}, {u"₵", u"GHS"}, {u"₠", u"EWE"},
    {u"₨", u"INR"}, {u"₹", u"INR"}, {u"₰", u"PF"}, {u"₺", u"TRY"}, {u"₼", u"AZN"}, {u"₡", u"CRC"},
    {u"₸", u"KZT"}, {u"₽", u"RUB"}, {u"₾", u"GEL"}, {u"฿", u"THB"}, {u"៛", u"KHR"}, {u"﷼", u"IRR"},
    {u"؋", u"AFN"}, {u"лв", u"BGN"}, {u"ден", u"MKD"}, {u"zł", u"PLN"},
};

// Mainly Myanmar vowel signs and syllable endings, whose characters have to be read together.
// Short keys begin longer ones: ေ gives e, ော gives aw and ောင် gives aung. The rows are not
// sorted by length, so a look-up has to prefer the longest match itself to reach aung. The sign ်
// maps to itself, which keeps it instead of dropping it. The last two rows are Thaana: U+07A6
// U+0787 U+07B0 gives ah, where the charMap pairs would give a, a and nothing, that is aa.
constexpr TransliterationEntry diatricMap[] = {
    {u"ာ", u"a"}, {u"ါ", u"a"}, {u"ေ", u"e"}, {u"ဲ", u"e"}, {u"ိ", u"i"}, {u"ီ", u"i"}, {u"ို", u"o"},
    {u"ု", u"u"}, {u"ူ", u"u"}, {u"ော", u"aw"}, {u"ေါ", u"aw"}, {u"ော်", u"aw"}, {u"ေါ်", u"aw"},
    {u"ေါင်", u"aung"}, {u"ောင်", u"aung"}, {u"က်", u"et"}, {u"ိုက်", u"aik"}, {u"ောက်", u"auk"},
    {u"ေါက်", u"auk"}, {u"င်", u"in"}, {u"ိုင်", u"aing"}, {u"စ်", u"it"}, {u"ည်", u"i"}, {u"တ်", u"at"},
    {u"ိတ်", u"eik"}, {u"ုတ်", u"ok"}, {u"ွတ်", u"ut"}, {u"ဒ်", u"d"}, {u"န်", u"an"}, {u"ိန်", u"ein"},
    {u"ုန်", u"on"}, {u"ွန်", u"un"}, {u"ပ်", u"at"}, {u"ိပ်", u"eik"}, {u"ုပ်", u"ok"}, {u"ွပ်", u"ut"},
    {u"န်ုပ်", u"nub"}, {u"မ်", u"an"}, {u"ိမ်", u"ein"}, {u"ုမ်", u"on"}, {u"ွမ်", u"un"}, {u"ယ်", u"e"},
    {u"ိုလ်", u"ol"}, {u"ဉ်", u"in"}, {u"ံ", u"an"}, {u"ိံ", u"ein"}, {u"ုံ", u"on"}, {u"ွံ", u"un"},
    {u"ဏ်", u"an"}, {u"ဋ်", u"at"}, {u"်", u"်"}, {u"\u07A6\u0787\u07B0", u"ah"},
    {u"\u07A6\u0781\u07B0", u"ah"},
};

// Only three letters, in both cases, differ from charMap: ö and ü give o and u instead of oe and
// ue, and ə, which charMap lacks, gives e. The other pairs repeat charMap.
constexpr TransliterationEntry langAz[] = {
    {u"ç", u"c"}, {u"ə", u"e"}, {u"ğ", u"g"}, {u"ı", u"i"}, {u"ö", u"o"}, {u"ş", u"s"}, {u"ü", u"u"},
    {u"Ç", u"C"}, {u"Ə", u"E"}, {u"Ğ", u"G"}, {u"İ", u"I"}, {u"Ö", u"O"}, {u"Ş", u"S"}, {u"Ü", u"U"},
};
// Each pair also stands in charMap with the same value, so a value changed in one place has to be
// changed in the other if the two are to agree.
constexpr TransliterationEntry langCs[] = {
    {u"č", u"c"}, {u"ď", u"d"}, {u"ě", u"e"}, {u"ň", u"n"}, {u"ř", u"r"}, {u"š", u"s"}, {u"ť", u"t"},
    {u"ů", u"u"}, {u"ž", u"z"}, {u"Č", u"C"}, {u"Ď", u"D"}, {u"Ě", u"E"}, {u"Ň", u"N"}, {u"Ř", u"R"},
    {u"Š", u"S"}, {u"Ť", u"T"}, {u"Ů", u"U"}, {u"Ž", u"Z"},
};
// One letter for each umlaut, where charMap gives ae and oe: by these pairs "Jyväskylä" becomes
// Jyvaskyla, not Jyvaeskylae.
constexpr TransliterationEntry langFi[] = {{u"ä", u"a"}, {u"Ä", u"A"}, {u"ö", u"o"}, {u"Ö", u"O"}};
// ä, ö and ü lose the second letter that charMap gives them, so "tükör" becomes tukor, not
// tuekoer. ű repeats charMap; ő is not listed and has its pair only there.
constexpr TransliterationEntry langHu[] = {
    {u"ä", u"a"}, {u"Ä", u"A"}, {u"ö", u"o"}, {u"Ö", u"O"}, {u"ü", u"u"}, {u"Ü", u"U"}, {u"ű", u"u"},
    {u"Ű", u"U"},
};
// ė, į and ų have no pair in charMap, so their values come from this table alone. The remaining
// letters repeat charMap.
constexpr TransliterationEntry langLt[] = {
    {u"ą", u"a"}, {u"č", u"c"}, {u"ę", u"e"}, {u"ė", u"e"}, {u"į", u"i"}, {u"š", u"s"}, {u"ų", u"u"},
    {u"ū", u"u"}, {u"ž", u"z"}, {u"Ą", u"A"}, {u"Č", u"C"}, {u"Ę", u"E"}, {u"Ė", u"E"}, {u"Į", u"I"},
    {u"Š", u"S"}, {u"Ų", u"U"}, {u"Ū", u"U"}, {u"Ž", u"Z"},
};
// All eleven letters, in both cases, have the same values in charMap.
constexpr TransliterationEntry langLv[] = {
    {u"ā", u"a"}, {u"č", u"c"}, {u"ē", u"e"}, {u"ģ", u"g"}, {u"ī", u"i"}, {u"ķ", u"k"}, {u"ļ", u"l"},
    {u"ņ", u"n"}, {u"š", u"s"}, {u"ū", u"u"}, {u"ž", u"z"}, {u"Ā", u"A"}, {u"Č", u"C"}, {u"Ē", u"E"},
    {u"Ģ", u"G"}, {u"Ī", u"I"}, {u"Ķ", u"K"}, {u"Ļ", u"L"}, {u"Ņ", u"N"}, {u"Š", u"S"}, {u"Ū", u"U"},
    {u"Ž", u"Z"},
};
// Repeats charMap for nine letters in both cases; ó is found there among the Latin-1 letters, the
// rest under Latin Extended.
constexpr TransliterationEntry langPl[] = {
    {u"ą", u"a"}, {u"ć", u"c"}, {u"ę", u"e"}, {u"ł", u"l"}, {u"ń", u"n"}, {u"ó", u"o"}, {u"ś", u"s"},
    {u"ź", u"z"}, {u"ż", u"z"}, {u"Ą", u"A"}, {u"Ć", u"C"}, {u"Ę", u"E"}, {u"Ł", u"L"}, {u"Ń", u"N"},
    {u"Ó", u"O"}, {u"Ś", u"S"}, {u"Ź", u"Z"}, {u"Ż", u"Z"},
};
// The same pairs as langFi. å needs no entry, since charMap already gives it as the single letter
// a.
constexpr TransliterationEntry langSv[] = {{u"ä", u"a"}, {u"Ä", u"A"}, {u"ö", u"o"}, {u"Ö", u"O"}};
// Changes ä alone; ö and ü are not listed, which leaves them the oe and ue of charMap.
constexpr TransliterationEntry langSk[] = {{u"ä", u"a"}, {u"Ä", u"A"}};
// Only đ and Đ differ from charMap, which gives d and D. With dj they match what charMap gives for
// the Cyrillic ђ, so both scripts yield the same Latin text.
constexpr TransliterationEntry langSr[] = {
    {u"љ", u"lj"}, {u"њ", u"nj"}, {u"Љ", u"Lj"}, {u"Њ", u"Nj"}, {u"đ", u"dj"}, {u"Đ", u"Dj"},
};
// Replaces the two-letter umlauts of charMap. ş, ğ, ı, İ and ç are not repeated here; their pairs
// stand in charMap.
constexpr TransliterationEntry langTr[] = {{u"Ü", u"U"}, {u"Ö", u"O"}, {u"ü", u"u"}, {u"ö", u"o"}};

// Ties a language tag to its table; a new table has no effect until it is entered here. The
// entries refer to the arrays above without copying them, which holds because those arrays last as
// long as the program. The tags are not in alphabetical order (sv comes before sk), so a binary
// search over them could miss a language.
constexpr LanguageEntries langCharMap[] = {
    {u"az", langAz}, {u"cs", langCs}, {u"fi", langFi}, {u"hu", langHu}, {u"lt", langLt}, {u"lv", langLv},
    {u"pl", langPl}, {u"sv", langSv}, {u"sk", langSk}, {u"sr", langSr}, {u"tr", langTr},
};

// The nine symbols in the order ∆ ∞ ♥ & | < > ∑ ¤.
constexpr const char16_t *symbols[] = {u"∆", u"∞", u"♥", u"&", u"|", u"<", u">", u"∑", u"¤"};

// One language's words for the nine symbols. The symbols are not repeated in the row, so the
// position of a word alone tells which symbol it stands for.
struct SymbolRow
{
    const char16_t *language;
    // words[s] belongs to symbols[s]. A row with fewer than nine words still compiles and leaves
    // null pointers at its end, while a tenth word is a compile error.
    const char16_t *words[9];
};

// The words are plain ASCII and follow the letter tables: Waehrung has the ae of charMap,
// aarettomyys the single letters of langFi. They can hold spaces or hyphens, as in "less than" and
// "la-nihaya", which matters to a caller that wants one unbroken word. The languages are not those
// of langCharMap: en and de have words but no letter table, and az, sv and sr the reverse.
// Swapping two words within a row gives wrong text without an error.
constexpr SymbolRow symbolRows[] = {
    {u"ar", {u"delta", u"la-nihaya", u"hob", u"wa", u"aw", u"aqal-men", u"akbar-men", u"majmou", u"omla"}},
    {u"ca", {u"delta", u"infinit", u"amor", u"i", u"o", u"menys que", u"mes que", u"suma dels", u"moneda"}},
    {u"cs", {u"delta", u"nekonecno", u"laska", u"a", u"nebo", u"mensi nez", u"vetsi nez", u"soucet", u"mena"}},
    {u"de", {u"delta", u"unendlich", u"Liebe", u"und", u"oder", u"kleiner als", u"groesser als", u"Summe von", u"Waehrung"}},
    {u"dv", {u"delta", u"kolunulaa", u"loabi", u"aai", u"noonee", u"ah vure kuda", u"ah vure bodu", u"jumula", u"faisaa"}},
    {u"en", {u"delta", u"infinity", u"love", u"and", u"or", u"less than", u"greater than", u"sum", u"currency"}},
    {u"es", {u"delta", u"infinito", u"amor", u"y", u"u", u"menos que", u"mas que", u"suma de los", u"moneda"}},
    {u"fa", {u"delta", u"bi-nahayat", u"eshgh", u"va", u"ya", u"kamtar-az", u"bishtar-az", u"majmooe", u"vahed"}},
    {u"fi", {u"delta", u"aarettomyys", u"rakkaus", u"ja", u"tai", u"pienempi kuin", u"suurempi kuin", u"summa", u"valuutta"}},
    {u"fr", {u"delta", u"infiniment", u"Amour", u"et", u"ou", u"moins que", u"superieure a", u"somme des", u"monnaie"}},
    {u"ge", {u"delta", u"usasruloba", u"siqvaruli", u"da", u"an", u"naklebi", u"meti", u"jami", u"valuta"}},
    {u"hu", {u"delta", u"vegtelen", u"szerelem", u"es", u"vagy", u"kisebb mint", u"nagyobb mint", u"szumma", u"penznem"}},
    {u"it", {u"delta", u"infinito", u"amore", u"e", u"o", u"minore di", u"maggiore di", u"somma", u"moneta"}},
    {u"lt", {u"delta", u"begalybe", u"meile", u"ir", u"ar", u"maziau nei", u"daugiau nei", u"suma", u"valiuta"}},
    {u"lv", {u"delta", u"bezgaliba", u"milestiba", u"un", u"vai", u"mazak neka", u"lielaks neka", u"summa", u"valuta"}},
    {u"my", {u"kwahkhyaet", u"asaonasme", u"akhyait", u"nhin", u"tho", u"ngethaw", u"kyithaw", u"paungld", u"ngwekye"}},
    {u"nl", {u"delta", u"oneindig", u"liefde", u"en", u"of", u"kleiner dan", u"groter dan", u"som", u"valuta"}},
    {u"pl", {u"delta", u"nieskonczonosc", u"milosc", u"i", u"lub", u"mniejsze niz", u"wieksze niz", u"suma", u"waluta"}},
    {u"pt", {u"delta", u"infinito", u"amor", u"e", u"ou", u"menor que", u"maior que", u"soma", u"moeda"}},
    {u"ro", {u"delta", u"infinit", u"dragoste", u"si", u"sau", u"mai mic ca", u"mai mare ca", u"suma", u"valuta"}},
    {u"ru", {u"delta", u"beskonechno", u"lubov", u"i", u"ili", u"menshe", u"bolshe", u"summa", u"valjuta"}},
    {u"sk", {u"delta", u"nekonecno", u"laska", u"a", u"alebo", u"menej ako", u"viac ako", u"sucet", u"mena"}},
    {u"tr", {u"delta", u"sonsuzluk", u"ask", u"ve", u"veya", u"kucuktur", u"buyuktur", u"toplam", u"para birimi"}},
    {u"uk", {u"delta", u"bezkinechnist", u"lubov", u"i", u"abo", u"menshe", u"bilshe", u"suma", u"valjuta"}},
    {u"vn", {u"delta", u"vo cuc", u"yeu", u"va", u"hoac", u"nho hon", u"lon hon", u"tong", u"tien te"}},
};

// Taken from the rows themselves, 25 of them, so a new row widens the tables below without another
// edit.
constexpr std::size_t symbolLanguages = std::size(symbolRows);

// The struct is there because a function cannot return a bare array.
struct SymbolTables
{
    // The first index is the language, the second the symbol. The nine entries of a language lie
    // side by side, which lets symbolMapEntries describe them with one pointer and a count.
    TransliterationEntry entries[symbolLanguages][9];
};

// Joins the shared symbols with each row into symbol-to-word pairs of the entry type that charMap
// uses. For l = 5, the en row, and s = 3 the pair is "&" and "and".
constexpr SymbolTables makeSymbolTables()
{
    SymbolTables t{};
    for (std::size_t l = 0; l < symbolLanguages; ++l) {
        // A tenth symbol needs this 9 changed together with the sizes of words and entries and the
        // span count in symbolMapEntries.
        for (std::size_t s = 0; s < 9; ++s)
            t.entries[l][s] = {symbols[s], symbolRows[l].words[s]};
    }
    return t;
}

} // namespace

// Gives a view of the whole table in its written order. The array is a compile-time constant, so
// the view stays valid for the life of the program and can be taken even while other globals are
// being initialised.
std::span<const TransliterationEntry> charMapEntries()
{
    return charMap;
}

// These keys share characters with charMap: က gives k there, and က် gives et here. For et to come
// out, the longer pair has to win over the single consonant.
std::span<const TransliterationEntry> diatricMapEntries()
{
    return diatricMap;
}

// One element for each language with letters of its own. A tag such as en or de has none, so a
// caller must be ready to find nothing.
std::span<const LanguageEntries> langCharMapEntries()
{
    return langCharMap;
}

// Builds its result on the first call and returns a view of the same elements every time. C++
// initialises function-local statics once even when threads arrive together, so concurrent first
// calls need no lock. An element holds a tag and a span of nine symbol pairs.
std::span<const LanguageEntries> symbolMapEntries()
{
    // Has to come before languages, which is built from it, and has to be static: the spans in
    // languages point into this object and would dangle after the return if it were an ordinary
    // local.
    static const SymbolTables tables = makeSymbolTables();
    // The lambda needs no capture, because tables has static storage duration.
    static const auto languages = [] {
        std::array<LanguageEntries, symbolLanguages> out{};
        // entries[l] decays to a pointer to the first of its nine pairs, so the count is given by
        // hand. The order of symbolRows is kept: element 0 is ar and element 24 is vn.
        for (std::size_t l = 0; l < symbolLanguages; ++l)
            out[l] = {symbolRows[l].language, std::span<const TransliterationEntry>(tables.entries[l], 9)};
        return out;
    }();
    return languages;
}

} // namespace vintrell::fakedata::detail
