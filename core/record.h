#pragma once

// The shared shape of the system's value records. A record is declared from one list of its
// stored fields (an X-macro of F(type, Name) entries, in declaration order, or F(type, Name,
// default) where the default constructor gives something other than the type's empty value) and
// one list of its computed members; the list yields the fields, the constructors, the accessors,
// the equality (field by field in declaration order), the hash and the text form.
//
// A collection field (a `RecordList`, or any type with `identity()` and `size()`) compares,
// hashes and prints by the collection object it holds, never element by element.

#include "core/datetime.h"
#include "core/decimal.h"
#include "core/recordlist.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>
#include <type_traits>
#include <vector>

namespace vintrell::core {

/// A collection held by identity: one shared object, equal only to itself.
template<class T>
concept IdentityCollection = requires(const T &c) {
    { c.identity() } -> std::convertible_to<const void *>;
    c.size();
};

/// Combines the hashes of a record's stored fields, collection fields by identity.
class RecordHasher
{
public:
    explicit RecordHasher(size_t seed) : m_value(seed) { }
    size_t value() const { return m_value; }

    void add(const QString &text) { mix(qHash(text)); }
    void add(bool flag) { mix(flag ? 1u : 0u); }
    void add(const DateTime &time) { mix(qHash(time.Ticks())); }
    void add(const Decimal &number) { mix(number.hash()); }
    template<class T>
        requires std::is_integral_v<T> || std::is_enum_v<T>
    void add(T number)
    {
        mix(qHash(static_cast<qint64>(number)));
    }
    template<IdentityCollection T>
    void add(const T &collection)
    {
        mix(qHash(reinterpret_cast<quintptr>(collection.identity())));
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

/// Builds "Type { Field = value, ... }": Booleans as "True" and "False", absent values as
/// nothing, collections as their item count.
class RecordText
{
public:
    explicit RecordText(const char *typeName);
    QString finish();

    void add(const char *name, const QString &text) { begin(name); m_text += text; }
    void add(const char *name, bool flag) { begin(name); m_text += flag ? u"True" : u"False"; }
    void add(const char *name, const DateTime &time) { begin(name); m_text += time.ToString(); }
    void add(const char *name, const Decimal &number) { begin(name); m_text += number.ToString(); }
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
    template<IdentityCollection T>
    void add(const char *name, const T &collection)
    {
        begin(name);
        m_text += listText(collection.size());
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

} // namespace vintrell::core

#define VINTRELL_RECORD_MEMBER(T, N, ...) T N{__VA_ARGS__};
#define VINTRELL_RECORD_GETTER(T, N, ...) \
    const T &N() const { return m_fields.N; }
#define VINTRELL_RECORD_HASH(T, N, ...) hasher.add(record.m_fields.N);
#define VINTRELL_RECORD_TEXT(T, N, ...) text.add(#N, m_fields.N);
#define VINTRELL_RECORD_COMPUTED_TEXT(N) text.add(#N, N());
#define VINTRELL_RECORD_NONE(F)

/// The body of a value record: `Fields` (a plain struct to build it from, with designated
/// initialisers naming the fields), the default constructor (each field's default), the
/// constructor from `Fields`, an accessor per field, `with` for a changed copy, equality, hash
/// and text form. FIELDS are the stored fields in declaration order, COMPUTED the computed
/// members, LATE the stored fields that a builder sets after construction and that the text form
/// shows after the computed members.
#define VINTRELL_RECORD(RecordType, FIELDS, COMPUTED, LATE)                                       \
public:                                                                                        \
    struct Fields                                                                              \
    {                                                                                          \
        FIELDS(VINTRELL_RECORD_MEMBER)                                                         \
        LATE(VINTRELL_RECORD_MEMBER)                                                           \
        bool operator==(const Fields &) const = default;                                       \
    };                                                                                         \
    RecordType() = default;                                                                    \
    explicit RecordType(Fields fields) : m_fields(std::move(fields)) { }                       \
    FIELDS(VINTRELL_RECORD_GETTER)                                                             \
    LATE(VINTRELL_RECORD_GETTER)                                                               \
    /** The stored fields, for building a changed copy. */                                     \
    const Fields &fields() const { return m_fields; }                                          \
    /** A copy with the fields that `change` sets on a copy of the stored fields. */           \
    template<class Change>                                                                     \
    RecordType with(Change &&change) const                                                     \
    {                                                                                          \
        Fields copy = m_fields;                                                                \
        change(copy);                                                                          \
        return RecordType(std::move(copy));                                                    \
    }                                                                                          \
    friend bool operator==(const RecordType &a, const RecordType &b)                           \
    {                                                                                          \
        return &a == &b || a.m_fields == b.m_fields;                                           \
    }                                                                                          \
    friend size_t qHash(const RecordType &record, size_t seed = 0)                             \
    {                                                                                          \
        ::vintrell::core::RecordHasher hasher(seed);                                           \
        FIELDS(VINTRELL_RECORD_HASH)                                                           \
        LATE(VINTRELL_RECORD_HASH)                                                             \
        return hasher.value();                                                                 \
    }                                                                                          \
    /** The diagnostic text form: type name, then every field and computed member. */         \
    QString toString() const                                                                   \
    {                                                                                          \
        ::vintrell::core::RecordText text(#RecordType);                                        \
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
