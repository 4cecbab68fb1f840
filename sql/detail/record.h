#pragma once

// The shared shape of the schema's value records. A record is declared from one list of its
// stored fields (an X-macro of F(type, Name) entries, in declaration order) and one list of its
// computed members; the list yields the fields, the constructor, the accessors, the equality
// (field by field in declaration order), the hash and the text form.

#include "core/datetime.h"
#include "sql/schemalist.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>
#include <type_traits>
#include <vector>

namespace vintrell::sql {

/// Date-times of the catalog, as the server gives them (no time-zone conversion).
using DateTime = core::DateTime;
using DateTimeKind = core::DateTimeKind;

} // namespace vintrell::sql

namespace vintrell::sql::detail {

/// Combines the hashes of a record's stored fields, list fields by identity.
class RecordHasher
{
public:
    explicit RecordHasher(size_t seed) : m_value(seed) { }
    size_t value() const { return m_value; }

    void add(const QString &text) { mix(qHash(text)); }
    void add(bool flag) { mix(flag ? 1u : 0u); }
    void add(const DateTime &time) { mix(qHash(time.Ticks())); }
    template<class T>
        requires std::is_integral_v<T> || std::is_enum_v<T>
    void add(T number)
    {
        mix(qHash(static_cast<qint64>(number)));
    }
    template<class T>
    void add(const SchemaList<T> &list)
    {
        mix(qHash(reinterpret_cast<quintptr>(list.identity())));
    }
    template<class T>
    void add(const std::optional<T> &value)
    {
        if (value)
            add(*value);
        else
            mix(0x9e3779b9u);
    }
    template<class T>
        requires requires(const T &r) { r.fields(); }
    void add(const T &record)
    {
        mix(qHash(record));
    }

private:
    void mix(size_t h) { m_value ^= h + 0x9e3779b97f4a7c15ull + (m_value << 6) + (m_value >> 2); }
    size_t m_value;
};

/// Builds "Type { Field = value, ... }".
class RecordText
{
public:
    explicit RecordText(const char *typeName);
    QString finish();

    void add(const char *name, const QString &text) { begin(name); m_text += text; }
    void add(const char *name, bool flag) { begin(name); m_text += flag ? u"True" : u"False"; }
    void add(const char *name, const DateTime &time) { begin(name); m_text += time.ToString(); }
    template<class T>
        requires std::is_integral_v<T>
    void add(const char *name, T number)
    {
        begin(name);
        m_text += QString::number(number);
    }
    template<class T>
        requires std::is_enum_v<T>
    void add(const char *name, T value)
    {
        begin(name);
        m_text += enumName(value);
    }
    template<class T>
    void add(const char *name, const SchemaList<T> &list)
    {
        begin(name);
        m_text += listText(list.size());
    }
    template<class T>
    void add(const char *name, const std::vector<T> &list)
    {
        begin(name);
        m_text += listText(list.size());
    }
    template<class T>
    void add(const char *name, const std::optional<T> &value)
    {
        if (value)
            add(name, *value);
        else
            begin(name);
    }
    template<class T>
    void add(const char *name, const T *value)
    {
        if (value)
            add(name, *value);
        else
            begin(name);
    }
    template<class T>
        requires requires(const T &r) { r.toString(); }
    void add(const char *name, const T &record)
    {
        begin(name);
        m_text += record.toString();
    }

private:
    void begin(const char *name);
    static QString listText(size_t count);
    QString m_text;
    bool m_first = true;
};

} // namespace vintrell::sql::detail

#define VINTRELL_RECORD_MEMBER(T, N) T N;
#define VINTRELL_RECORD_GETTER(T, N) \
    const T &N() const { return m_fields.N; }
#define VINTRELL_RECORD_HASH(T, N) hasher.add(record.m_fields.N);
#define VINTRELL_RECORD_TEXT(T, N) text.add(#N, m_fields.N);
#define VINTRELL_RECORD_COMPUTED_TEXT(N) text.add(#N, N());
#define VINTRELL_RECORD_NONE(F)

/// The body of a schema record: `Fields` (a plain struct to build it from), the constructor, an
/// accessor per field, equality, hash and text form. FIELDS are the stored fields in declaration
/// order, COMPUTED the computed members, LATE the stored fields that the builder sets after
/// construction and that the text form shows after the computed members.
#define VINTRELL_RECORD(RecordType, FIELDS, COMPUTED, LATE)                                       \
public:                                                                                        \
    struct Fields                                                                              \
    {                                                                                          \
        FIELDS(VINTRELL_RECORD_MEMBER)                                                         \
        LATE(VINTRELL_RECORD_MEMBER)                                                           \
        bool operator==(const Fields &) const = default;                                       \
    };                                                                                         \
    explicit RecordType(Fields fields) : m_fields(std::move(fields)) { }                       \
    FIELDS(VINTRELL_RECORD_GETTER)                                                             \
    LATE(VINTRELL_RECORD_GETTER)                                                               \
    /** The stored fields, for building a changed copy. */                                     \
    const Fields &fields() const { return m_fields; }                                          \
    friend bool operator==(const RecordType &a, const RecordType &b)                           \
    {                                                                                          \
        return &a == &b || a.m_fields == b.m_fields;                                           \
    }                                                                                          \
    friend size_t qHash(const RecordType &record, size_t seed = 0)                             \
    {                                                                                          \
        ::vintrell::sql::detail::RecordHasher hasher(seed);                                    \
        FIELDS(VINTRELL_RECORD_HASH)                                                           \
        LATE(VINTRELL_RECORD_HASH)                                                             \
        return hasher.value();                                                                 \
    }                                                                                          \
    /** The diagnostic text form: type name, then every field and computed member. */         \
    QString toString() const                                                                   \
    {                                                                                          \
        ::vintrell::sql::detail::RecordText text(#RecordType);                                 \
        FIELDS(VINTRELL_RECORD_TEXT)                                                           \
        COMPUTED(VINTRELL_RECORD_COMPUTED_TEXT)                                                \
        LATE(VINTRELL_RECORD_TEXT)                                                             \
        return text.finish();                                                                  \
    }                                                                                          \
                                                                                               \
private:                                                                                       \
    Fields m_fields;                                                                           \
                                                                                               \
public:
