/*
 * Builds the list of generators from the macro rows on the first call and answers lookups from it.
 * The list is a vector in row order beside a hash map from key to position, and neither changes
 * once built. ByKey ignores case, and the other lookups go through it: IdOf then demands the exact
 * key, and Fits weighs what the entry makes against the column's family.
 */
#include "engine/plan/generators.h"

#include "core/textutil.h"

#include <unordered_map>

namespace vintrell::engine {

namespace {

struct Catalogue
{
    std::vector<GeneratorInfo> all;
    // Holds positions rather than pointers, which would dangle as `all` grows. Hash and equality
    // must both ignore case, or equal keys could land in different buckets.
    std::unordered_map<QString, std::size_t, core::OrdinalIgnoreCaseHash, core::OrdinalIgnoreCaseEqual> byKey;
};

const Catalogue &catalogue()
{
    // Built once; a function-local static is initialised safely when threads race to it.
    static const Catalogue built = [] {
        using O = GeneratorOutput;
        struct Row
        {
            const char16_t *key;
            const char16_t *label;
            const char16_t *group;
            O output;
        };
        static constexpr Row rows[] = {
#define VINTRELL_GENERATOR_ROW(name, key, label, group, output) {key, label, group, O::output},
            VINTRELL_GENERATORS(VINTRELL_GENERATOR_ROW)
#undef VINTRELL_GENERATOR_ROW
        };
        Catalogue made;
        for (const Row &row : rows) {
            // The key goes in first, while size() is still the position its entry will take: 0 for
            // "first-name", 1 for "last-name". Swapped, each position would be one too high.
            made.byKey.emplace(QString::fromUtf16(row.key), made.all.size());
            made.all.emplace_back(GeneratorInfo::Fields{.Key = QString::fromUtf16(row.key),
                                                        .Label = QString::fromUtf16(row.label),
                                                        .Group = QString::fromUtf16(row.group),
                                                        .Output = row.output});
        }
        return made;
    }();
    return built;
}

} // namespace

QString enumName(GeneratorOutput output)
{
    switch (output) {
    case GeneratorOutput::Text: return QStringLiteral("Text");
    case GeneratorOutput::Integer: return QStringLiteral("Integer");
    case GeneratorOutput::Decimal: return QStringLiteral("Decimal");
    case GeneratorOutput::Boolean: return QStringLiteral("Boolean");
    case GeneratorOutput::Date: return QStringLiteral("Date");
    case GeneratorOutput::Time: return QStringLiteral("Time");
    case GeneratorOutput::Guid: return QStringLiteral("Guid");
    case GeneratorOutput::Bytes: return QStringLiteral("Bytes");
    case GeneratorOutput::Any: return QStringLiteral("Any");
    }
    return QString::number(qint32(output));
}

const std::vector<GeneratorInfo> &Generators::All()
{
    return catalogue().all;
}

const GeneratorInfo *Generators::ByKey(QStringView key)
{
    const Catalogue &made = catalogue();
    auto found = made.byKey.find(key);
    return found == made.byKey.end() ? nullptr : &made.all[found->second];
}

std::optional<GeneratorId> Generators::IdOf(QStringView key)
{
    const GeneratorInfo *entry = ByKey(key);
    // ByKey accepts "Email" for "email"; only the catalogue's own spelling gets an id.
    if (!entry || entry->Key() != key)
        return std::nullopt;
    // The distance from the start of the vector is the row index, which equals the enum value
    // because both expand from the same rows in the same order.
    return GeneratorId(entry - All().data());
}

bool Generators::Fits(QStringView key, const FillType &type)
{
    const GeneratorInfo *entry = ByKey(key);
    if (!entry)
        return false;
    const FillFamily family = type.Family();
    // Comes before the tests of output, so even "default" and "empty" do not fit these columns.
    if (family == FillFamily::RowVersion || family == FillFamily::Unsupported)
        return false;
    // A date generator fits varchar, for example; only bytes are refused. Past this point, text
    // output has just xml left to fit.
    if (family == FillFamily::Text || family == FillFamily::Variant)
        return entry->Output() != GeneratorOutput::Bytes;
    switch (entry->Output()) {
    case GeneratorOutput::Text: return family == FillFamily::Xml;
    case GeneratorOutput::Integer:
    case GeneratorOutput::Decimal: return type.IsNumber();
    // Not the same as IsNumber: a bit column fits, while decimal and float do not.
    case GeneratorOutput::Boolean: return family == FillFamily::Integer || family == FillFamily::Bit;
    case GeneratorOutput::Date: return type.IsDate();
    case GeneratorOutput::Time: return family == FillFamily::Time;
    case GeneratorOutput::Guid: return family == FillFamily::Guid;
    case GeneratorOutput::Bytes: return family == FillFamily::Binary;
    case GeneratorOutput::Any: return true;
    }
    return false;
}

} // namespace vintrell::engine
