#pragma once

// The literals of a fill script's rows written straight into the script's bytes. A script of a
// million rows holds ten million literals: building each as a QString and converting it to UTF-8
// cost several times what making the row did, so the common values (numbers, dates, GUIDs, plain
// texts) are written as UTF-8 into one reused buffer. The rare texts that need character codes or
// a (max) cast take the text road of `SqlLiterals` and are converted once; the bytes are the same
// either way.

#include "engine/plan/fillplan.h"
#include "engine/plan/filltype.h"
#include "engine/values/fillvalue.h"

#include <QtCore/QString>

#include <string>

namespace vintrell::engine {

/// How the literals of one written column are spelled, worked out once per table from the
/// column's type (its base type for an alias type): its family, the N prefix of its texts and the
/// form of its date-times. Immutable after construction, so one form may be read by any thread.
class LiteralForm
{
public:
    explicit LiteralForm(const ColumnFill &column);

    /// Appends the literal of `value` to `out` in UTF-8: the bytes of `FillScript::Literal` of the
    /// same value and column, converted to UTF-8.
    void Append(std::string &out, const FillValue &value) const;

    /// The shortest round-trip text of `value` with "E0" appended when it holds no exponent, as
    /// `SqlLiterals::Float` writes it.
    static void AppendFloat(std::string &out, double value);
    /// A text literal in UTF-8, as `SqlLiterals::Text` writes it with the N prefix when `unicode`
    /// or the text is not ASCII (the rule of a text column).
    static void AppendText(std::string &out, QStringView text, bool unicode);

private:
    // The date-time form of a column of family DateTime, by the name of its type.
    enum class Moment : quint8 { DateTime, SmallDateTime, DateTime2 };

    FillFamily m_family;
    bool m_unicode;
    Moment m_moment;
};

} // namespace vintrell::engine
