#pragma once

// What a fill, a script and a preview hand back: the rows each table got and why some got fewer,
// the whole run's summary, the preview rows of one table, and the facts at the head of a script.

#include "core/datetimeoffset.h"
#include "core/record.h"
#include "engine/plan/fillsettings.h"

#include <QtCore/QString>

#include <optional>

namespace vintrell::engine {

/// One table of a fill or a script. `Rows` below `Requested` means the table was cut short; the
/// reason is among the notes.
class TableResult
{
#define VINTRELL_FIELDS(F)    \
    F(QString, Table)         \
    F(qint32, Rows, 0)        \
    F(qint32, Requested, 0)   \
    F(TextList, Notes)
    VINTRELL_RECORD(TableResult, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// A whole fill (no script) or script (the absolute path it was written to).
class FillSummary
{
#define VINTRELL_FIELDS(F)                        \
    F(core::RecordList<TableResult>, Tables)      \
    F(std::optional<QString>, Script)
#define VINTRELL_COMPUTED(F) F(Rows)
    VINTRELL_RECORD(FillSummary, VINTRELL_FIELDS, VINTRELL_COMPUTED, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
#undef VINTRELL_COMPUTED

    /// Every table's rows added in 64 bits: a run may well pass the 32-bit range in total.
    qint64 Rows() const;
};

/// The preview rows of one table, one display text per written column.
class FillPreview
{
#define VINTRELL_FIELDS(F)                        \
    F(QString, Table)                             \
    F(TextList, Columns)                          \
    F(core::RecordList<TextList>, Rows)           \
    F(TextList, Notes)
    VINTRELL_RECORD(FillPreview, VINTRELL_FIELDS, VINTRELL_RECORD_NONE, VINTRELL_RECORD_NONE)
#undef VINTRELL_FIELDS
};

/// The facts at the head of a fill script. Written out in full because the record macro has no
/// text form or hash for a date-time with offset.
class FillHeader
{
public:
    struct Fields
    {
        QString Server;
        QString Database;
        core::DateTimeOffset Made;
        bool operator==(const Fields &) const = default;
    };
    FillHeader() = default;
    explicit FillHeader(Fields fields) : m_fields(std::move(fields)) { }

    const QString &Server() const { return m_fields.Server; }
    const QString &Database() const { return m_fields.Database; }
    const core::DateTimeOffset &Made() const { return m_fields.Made; }
    const Fields &fields() const { return m_fields; }

    friend bool operator==(const FillHeader &a, const FillHeader &b) { return a.m_fields == b.m_fields; }
    friend size_t qHash(const FillHeader &header, size_t seed = 0) { return header.hash(seed); }
    /// "FillHeader { Server = …, Database = …, Made = … }", `Made` in its default text.
    QString toString() const;

private:
    size_t hash(size_t seed) const;

    Fields m_fields;
};

} // namespace vintrell::engine
