// The methods of Randomizer that double-brace templates can call ("{{randomizer.number(1,10)}}").
#include "fakedata/randomizer.h"
#include "fakedata/templateregistry.h"

namespace vintrell::fakedata {

using detail::TemplateText;

// Each entry ties a method name and parameter list to a lambda that reads its arguments by
// position and calls the Randomizer method. The index and type given to Get must agree with the
// Param at that position, so inserting a parameter means renumbering the Gets after it. The
// lambdas capture nothing: the randomizer to draw from arrives as r with each call. The defaults
// in the Param lists repeat those of the method declarations, because the lambdas pass every
// argument explicitly and C++ default arguments never apply. A default changed in only one place
// makes templates and direct calls draw differently.
void RegisterRandomizerTemplates(TemplateRegistry &registry)
{
    using R = Randomizer;
    using A = TemplateArgs;
    // Overloads share one name and differ in their parameter lists, as the two Number entries do:
    // one argument 10 means Number(10), which is Number(0, 10), while 1 and 10 mean Number(1, 10).
    // Numbers, characters, booleans and identifiers are turned into text by TemplateText, while
    // methods that already return a QString are passed through as they are.
    registry.Source<Randomizer>(QStringLiteral("randomizer"))
        .Method("Number", {Param<int>("max")}, [](R &r, const A &a) { return TemplateText(r.Number(a.Get<int>(0))); })
        .Method("Number", {Param<int>("min"), Param<int>("max")},
                [](R &r, const A &a) { return TemplateText(r.Number(a.Get<int>(0), a.Get<int>(1))); })
        .Method("Double", {Param<double>("min", 0.0), Param<double>("max", 1.0)},
                [](R &r, const A &a) { return TemplateText(r.Double(a.Get<double>(0), a.Get<double>(1))); })
        .Method("Int", {Param<int>("min", INT32_MIN), Param<int>("max", INT32_MAX)},
                [](R &r, const A &a) { return TemplateText(r.Int(a.Get<int>(0), a.Get<int>(1))); })
        .Method("Byte", {Param<std::uint8_t>("min", 0), Param<std::uint8_t>("max", UINT8_MAX)},
                [](R &r, const A &a) {
                    // Both ends are read as std::uint8_t, the type in the Param list, so no
                    // narrowing happens between the argument and the call. The defaults 0 and 255
                    // cover the whole type.
                    return TemplateText(r.Byte(a.Get<std::uint8_t>(0), a.Get<std::uint8_t>(1)));
                })
        .Method("SByte", {Param<std::int8_t>("min", INT8_MIN), Param<std::int8_t>("max", INT8_MAX)},
                [](R &r, const A &a) {
                    // The signed counterpart keeps its own entry because its defaults, -128 and
                    // 127, do not fit the unsigned type.
                    return TemplateText(r.SByte(a.Get<std::int8_t>(0), a.Get<std::int8_t>(1)));
                })
        .Method("Even", {Param<int>("min", 0), Param<int>("max", 1)},
                [](R &r, const A &a) { return TemplateText(r.Even(a.Get<int>(0), a.Get<int>(1))); })
        .Method("Odd", {Param<int>("min", 0), Param<int>("max", 1)},
                [](R &r, const A &a) { return TemplateText(r.Odd(a.Get<int>(0), a.Get<int>(1))); })
        .Method("Float", {Param<float>("min", 0.0f), Param<float>("max", 1.0f)},
                [](R &r, const A &a) { return TemplateText(r.Float(a.Get<float>(0), a.Get<float>(1))); })
        .Method("Decimal", {Param<core::Decimal>("min", core::Decimal(0)), Param<core::Decimal>("max", core::Decimal(1))},
                [](R &r, const A &a) {
                    // The bounds are read as decimals, so this lambda never passes them through a
                    // double. With the defaults 0 and 1 the formula d * (1 - 0) + 0 leaves the
                    // drawn d unchanged.
                    return TemplateText(r.Decimal(a.Get<core::Decimal>(0), a.Get<core::Decimal>(1)));
                })
        .Method("Long", {Param<qint64>("min", INT64_MIN), Param<qint64>("max", INT64_MAX)},
                [](R &r, const A &a) { return TemplateText(r.Long(a.Get<qint64>(0), a.Get<qint64>(1))); })
        .Method("ULong", {Param<std::uint64_t>("min", 0), Param<std::uint64_t>("max", UINT64_MAX)},
                [](R &r, const A &a) {
                    // The upper default UINT64_MAX lies beyond the signed range of Long, so the
                    // value has to stay std::uint64_t from the Param list through to the call.
                    return TemplateText(r.ULong(a.Get<std::uint64_t>(0), a.Get<std::uint64_t>(1)));
                })
        .Method("UInt", {Param<std::uint32_t>("min", 0), Param<std::uint32_t>("max", UINT32_MAX)},
                [](R &r, const A &a) {
                    // The default maximum 4294967295 does not fit an int, which is why this cannot
                    // share the entry of Int.
                    return TemplateText(r.UInt(a.Get<std::uint32_t>(0), a.Get<std::uint32_t>(1)));
                })
        .Method("Short", {Param<std::int16_t>("min", INT16_MIN), Param<std::int16_t>("max", INT16_MAX)},
                [](R &r, const A &a) {
                    // The defaults span -32768 to 32767, both ends of the 16-bit signed type.
                    return TemplateText(r.Short(a.Get<std::int16_t>(0), a.Get<std::int16_t>(1)));
                })
        .Method("UShort", {Param<std::uint16_t>("min", 0), Param<std::uint16_t>("max", UINT16_MAX)},
                [](R &r, const A &a) {
                    // The defaults span 0 to 65535, so a call with them can give every 16-bit
                    // unsigned value.
                    return TemplateText(r.UShort(a.Get<std::uint16_t>(0), a.Get<std::uint16_t>(1)));
                })
        .Method("Bool", {}, [](R &r, const A &) { return TemplateText(r.Bool()); })
        .Method("Bool", {Param<float>("weight")}, [](R &r, const A &a) { return TemplateText(r.Bool(a.Get<float>(0))); })
        .Method("Replace", {Param<QString>("format")},
                [](R &r, const A &a) { return r.Replace(a.Get<QString>(0)); })
        .Method("ReplaceNumbers", {Param<QString>("format"), Param<QChar>("symbol", QChar(u'#'))},
                [](R &r, const A &a) { return r.ReplaceNumbers(a.Get<QString>(0), a.Get<QChar>(1)); })
        .Method("Char", {Param<QChar>("min"), Param<QChar>("max")},
                [](R &r, const A &a) { return TemplateText(r.Char(a.Get<QChar>(0), a.Get<QChar>(1))); })
        .Method("String", {NullableParam<int>("length"), Param<QChar>("minChar"), Param<QChar>("maxChar")},
                [](R &r, const A &a) {
                    // An absent length stays an empty optional here, and String then draws one
                    // from 40 to 80 before the first character. A given length costs no draw, so
                    // the characters that follow a seed differ between the two forms even when the
                    // lengths agree.
                    return r.String(a.Get<std::optional<int>>(0), a.Get<QChar>(1), a.Get<QChar>(2));
                })
        .Method("String", {Param<int>("minLength"), Param<int>("maxLength"), Param<QChar>("minChar"), Param<QChar>("maxChar")},
                [](R &r, const A &a) {
                    // This overload draws the length even when both limits are equal: limits 5 and
                    // 5 give five characters after one extra draw, unlike the three-argument form
                    // with length 5.
                    return r.String(a.Get<int>(0), a.Get<int>(1), a.Get<QChar>(2), a.Get<QChar>(3));
                })
        .Method("String2", {Param<int>("length"), Param<QString>("chars")},
                [](R &r, const A &a) { return r.String2(a.Get<int>(0), a.Get<QString>(1)); })
        .Method("String2", {Param<int>("minLength"), Param<int>("maxLength"), Param<QString>("chars")},
                [](R &r, const A &a) { return r.String2(a.Get<int>(0), a.Get<int>(1), a.Get<QString>(2)); })
        .Method("Utf16String",
                {Param<int>("minLength", 40), Param<int>("maxLength", 80), Param<bool>("excludeSurrogates", false)},
                [](R &r, const A &a) { return r.Utf16String(a.Get<int>(0), a.Get<int>(1), a.Get<bool>(2)); })
        .Method("Hash", {Param<int>("length", 40), Param<bool>("upperCase", false)},
                [](R &r, const A &a) { return r.Hash(a.Get<int>(0), a.Get<bool>(1)); })
        .Method("AlphaNumeric", {Param<int>("length")}, [](R &r, const A &a) { return r.AlphaNumeric(a.Get<int>(0)); })
        .Method("Hexadecimal", {Param<int>("length", 1), Param<QString>("prefix", QStringLiteral("0x"))},
                [](R &r, const A &a) { return r.Hexadecimal(a.Get<int>(0), a.Get<QString>(1)); })
        .Method("ClampString", {Param<QString>("str"), NullableParam<int>("min"), NullableParam<int>("max")},
                [](R &r, const A &a) {
                    // Each bound is optional by itself, and an empty one skips its step: "ab" with
                    // min 5 and no max gains three letters, and with neither bound it comes back
                    // unchanged.
                    return r.ClampString(a.Get<QString>(0), a.Get<std::optional<int>>(1), a.Get<std::optional<int>>(2));
                })
        .Method("Guid", {}, [](R &r, const A &) { return TemplateText(r.Guid()); })
        .Method("Uuid", {}, [](R &r, const A &) { return TemplateText(r.Uuid()); })
        .Method("RandomLocale", {}, [](R &r, const A &) { return r.RandomLocale(); });
}

} // namespace vintrell::fakedata
