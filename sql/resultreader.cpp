/*
 * Takes typed values out of the columns of a result set and reports a mismatch as an error that
 * names the place. The getters pass a C++ type and its SQL name to `strict` or `typed`, which
 * check the ordinal, read the value once through the virtual `GetValue` and take out the matching
 * alternative. A check that does not hold ends in `fail`, which throws with the reader's label and
 * the column. Apart from the readers, `invariantText` renders a value of whatever type as text.
 */
#include "sql/resultreader.h"

namespace vintrell::sql {

namespace {

// The case numbers are the positions of the alternatives in `SqlValue`, so a change to the order
// there must be repeated here: a `qint32` is alternative 4 and reads "int". Binary, the last
// alternative, is left to the default.
const char *valueTypeName(const SqlValue &value)
{
    switch (value.index()) {
    case 0:
        return "NULL";
    case 1:
        return "bit";
    case 2:
        return "tinyint";
    case 3:
        return "smallint";
    case 4:
        return "int";
    case 5:
        return "bigint";
    case 6:
        return "float";
    case 7:
        return "text";
    case 8:
        return "datetime";
    default:
        return "binary";
    }
}

} // namespace

std::optional<QString> invariantText(const SqlValue &value)
{
    // The bool branch must come before the integral one, because bool is an integral type too and
    // would come out as 1 or 0. Seventeen significant digits are enough to read a double back
    // unchanged, so 0.1 becomes 0.10000000000000001. The bytes 0A FF become 0x0AFF.
    return std::visit(
        [](const auto &v) -> std::optional<QString> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return std::nullopt;
            else if constexpr (std::is_same_v<T, bool>)
                return v ? QStringLiteral("True") : QStringLiteral("False");
            else if constexpr (std::is_same_v<T, double>)
                return QString::number(v, 'g', 17);
            else if constexpr (std::is_integral_v<T>)
                return QString::number(v);
            else if constexpr (std::is_same_v<T, QString>)
                return v;
            else if constexpr (std::is_same_v<T, DateTime>)
                return v.ToString();
            else
                return QString::fromLatin1("0x" + v.toHex().toUpper());
        },
        value);
}

ResultReadError::ResultReadError(Kind kind, QString message)
    : core::Error(std::move(message)), m_kind(kind)
{
}

QString ResultReadError::typeName() const
{
    return QStringLiteral("ResultReadError");
}

SqlServerError::SqlServerError(int number, int errorClass, int state, QString message,
                               std::exception_ptr inner)
    : core::Error(std::move(message), std::move(inner)),
      m_number(number),
      m_class(errorClass),
      m_state(state)
{
}

QString SqlServerError::typeName() const
{
    return QStringLiteral("SqlServerError");
}

ResultReader::~ResultReader() = default;
QueryConnection::~QueryConnection() = default;

void ResultReader::fail(ResultReadError::Kind kind, int ordinal, const QString &detail) const
{
    QString column = QStringLiteral("column %1").arg(ordinal);
    // The range is tested again before the name is asked for, since the getters also come here to
    // report an ordinal that is out of range.
    if (ordinal >= 0 && ordinal < FieldCount() && !GetName(ordinal).isEmpty())
        column += QStringLiteral(" (%1)").arg(GetName(ordinal));
    const QString set = m_label.isEmpty() ? QStringLiteral("the result set") : m_label;
    throw ResultReadError(kind, QStringLiteral("Reading %1, %2: %3").arg(set, column, detail));
}

template<class T>
std::optional<T> ResultReader::typed(int ordinal, const char *sqlType, bool nullable) const
{
    if (ordinal < 0 || ordinal >= FieldCount())
        fail(ResultReadError::Kind::InvalidOperation, ordinal,
             QStringLiteral("the result set has only %1 columns.").arg(FieldCount()));
    // One read of the value per getter: it is taken apart here, never copied again.
    SqlValue value = GetValue(ordinal);
    if (std::holds_alternative<std::monostate>(value)) {
        if (nullable)
            return std::nullopt;
        fail(ResultReadError::Kind::NullValue, ordinal,
             QStringLiteral("the value is NULL where a %1 value is required.")
                 .arg(QLatin1String(sqlType)));
    }
    // Only the exact alternative matches and nothing is widened: a smallint read through
    // `GetInt32` fails as a wrong type.
    if (T *found = std::get_if<T>(&value))
        return std::move(*found);
    fail(ResultReadError::Kind::WrongType, ordinal,
         QStringLiteral("expected a %1 value but the column holds %2 (%3).")
             .arg(QLatin1String(sqlType), QLatin1String(valueTypeName(value)),
                  GetDataTypeName(ordinal)));
}

template<class T>
T ResultReader::strict(int ordinal, const char *sqlType) const
{
    // The dereference relies on `nullable` being false: `typed` then throws for a NULL and never
    // returns an empty optional.
    return *typed<T>(ordinal, sqlType, false);
}

bool ResultReader::IsDBNull(int ordinal) const
{
    if (ordinal < 0 || ordinal >= FieldCount())
        fail(ResultReadError::Kind::InvalidOperation, ordinal,
             QStringLiteral("the result set has only %1 columns.").arg(FieldCount()));
    return std::holds_alternative<std::monostate>(GetValue(ordinal));
}

bool ResultReader::GetBoolean(int ordinal) const { return strict<bool>(ordinal, "bit"); }
quint8 ResultReader::GetByte(int ordinal) const { return strict<quint8>(ordinal, "tinyint"); }
qint16 ResultReader::GetInt16(int ordinal) const { return strict<qint16>(ordinal, "smallint"); }
qint32 ResultReader::GetInt32(int ordinal) const { return strict<qint32>(ordinal, "int"); }
qint64 ResultReader::GetInt64(int ordinal) const { return strict<qint64>(ordinal, "bigint"); }
QString ResultReader::GetString(int ordinal) const { return strict<QString>(ordinal, "text"); }
DateTime ResultReader::GetDateTime(int ordinal) const
{
    return strict<DateTime>(ordinal, "datetime");
}

std::optional<QString> ResultReader::GetOptionalString(int ordinal) const
{
    return typed<QString>(ordinal, "text", true);
}

} // namespace vintrell::sql
