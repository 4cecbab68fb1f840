#pragma once

// The generator catalogue: everything a user can pick for a column (49 value generators, then
// "default" and "empty"), built from the rows of `engine/plan/generatorkeys.h`, with the test of
// whether an entry may fill a column of a given type.

#include "core/record.h"
#include "engine/plan/fillsettings.h"
#include "engine/plan/filltype.h"
#include "engine/plan/generatorkeys.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <optional>
#include <vector>

namespace vintrell::engine {

/// The kind of value a generator makes.
enum class GeneratorOutput : qint32 {
    Text = 0,
    Integer = 1,
    Decimal = 2,
    Boolean = 3,
    Date = 4,
    Time = 5,
    Guid = 6,
    Bytes = 7,
    Any = 8,
};

QString enumName(GeneratorOutput output);

/// One catalogue entry: the key stored in settings, the label shown in lists and reasons, the
/// group it is listed under, and what it makes.
class GeneratorInfo
{
#define VINTRELL_FIELDS(F) \
    F(QString, Key)        \
    F(QString, Label)      \
    F(QString, Group)      \
    F(GeneratorOutput, Output, GeneratorOutput::Any)
    VINTRELL_RECORD(GeneratorInfo, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// What the name rules pick for one column: a catalogue key, its limits and the reason shown.
class GeneratorChoice
{
#define VINTRELL_FIELDS(F)  \
    F(QString, Generator)   \
    F(ValueRule, Rule)      \
    F(QString, Why)
    VINTRELL_RECORD(GeneratorChoice, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// The catalogue, built once on first use and read without locks from any thread.
class Generators
{
public:
    /// The 51 entries in the order of the editor's list.
    static const std::vector<GeneratorInfo> &All();
    /// The entry with `key` compared ordinally ignoring case, or null.
    static const GeneratorInfo *ByKey(QStringView key);
    /// The id of the entry whose key is exactly `key`, as a planned column holds it, or none.
    static std::optional<GeneratorId> IdOf(QStringView key);
    /// Whether the entry with `key` may fill a column of `type`; a key not in the catalogue
    /// fits nothing.
    static bool Fits(QStringView key, const FillType &type);
};

} // namespace vintrell::engine
