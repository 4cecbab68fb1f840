#include "engine/values/rowreader.h"

#include "core/error.h"
#include "core/invalidoperationerror.h"
#include "core/textutil.h"
#include "engine/plentorexception.h"
#include "engine/values/fillvalues.h"

namespace vintrell::engine {

RowReader::RowReader(RowMaker &maker) : m_maker(maker), m_rows(maker.Rows()) { }

bool RowReader::Read()
{
    m_current = m_closed ? nullptr : m_rows.Next();
    return m_current != nullptr;
}

int RowReader::FieldCount() const
{
    return int(m_maker.Columns().size());
}

const ColumnFill &RowReader::Column(int ordinal) const
{
    if (ordinal < 0 || ordinal >= FieldCount())
        throw core::ArgumentError(QStringLiteral("ordinal"),
                                  QStringLiteral("There is no column at position %1.").arg(ordinal));
    return m_maker.Columns()[size_t(ordinal)];
}

QString RowReader::GetName(int ordinal) const
{
    return Column(ordinal).Name();
}

int RowReader::GetOrdinal(const QString &name) const
{
    for (int i = 0; i < FieldCount(); ++i)
        if (core::EqualsOrdinalIgnoreCase(m_maker.Columns()[size_t(i)].Name(), name))
            return i;
    throw core::ArgumentError(name, QStringLiteral("There is no column named %1.").arg(name));
}

ValueKind RowReader::GetFieldType(int ordinal) const
{
    return FillValues::FieldKind(Column(ordinal).Type());
}

QString RowReader::GetDataTypeName(int ordinal) const
{
    return Column(ordinal).Type().Name();
}

const FillRow &RowReader::Current() const
{
    if (!m_current)
        throw core::InvalidOperationError(QStringLiteral("There is no row to read."));
    return *m_current;
}

tds::SqlValue RowReader::GetValue(int ordinal) const
{
    const ColumnFill &column = Column(ordinal);
    const FillValue &value = Current()[size_t(ordinal)];
    // A time column takes a time of day only; a span beyond one day is the column's value that
    // SQL Server would refuse, named like every other value that does not fit.
    if (const auto *span = std::get_if<core::TimeSpan>(&value))
        if (span->Ticks() < 0 || span->Ticks() >= core::TimeSpan::TicksPerDay)
            throw PlentorException(
                QStringLiteral("A value for column %1 is not a %2.").arg(column.Name(), column.Type().Name()));
    return FillValues::ToSql(value);
}

int RowReader::GetValues(std::span<tds::SqlValue> values) const
{
    const FillRow &row = Current();
    const int count = int(std::min(values.size(), row.size()));
    for (int i = 0; i < count; ++i)
        values[size_t(i)] = GetValue(i);
    return count;
}

bool RowReader::IsDBNull(int ordinal) const
{
    Column(ordinal);
    return isNull(Current()[size_t(ordinal)]);
}

void RowReader::Close()
{
    m_closed = true;
    m_current = nullptr;
}

} // namespace vintrell::engine
