#pragma once

#include "fakedata/rules/typedescriptor.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <vector>

namespace vintrell::fakedata {

/// Which members a lookup takes: instance and/or static ones, public and/or non-public ones,
/// and with `DeclaredOnly` none inherited from a base.
enum class BindingFlags : unsigned {
    Default = 0,
    DeclaredOnly = 2,
    Instance = 4,
    Static = 8,
    Public = 16,
    NonPublic = 32,
};
constexpr BindingFlags operator|(BindingFlags a, BindingFlags b)
{
    return static_cast<BindingFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool HasFlag(BindingFlags set, BindingFlags flag)
{
    return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0;
}

/// A member as seen through a type (its reflected type), which may have inherited it from the
/// type that declares it. A base's private setter is not seen through a derived type.
struct MemberInfo
{
    QString Name;
    MemberKind Kind = MemberKind::Field;
    fakedata::Access Access = Access::Public;
    /// The setter's access as seen through the reflected type; none when it is not seen.
    std::optional<fakedata::Access> SetterAccess;
    bool IsStatic = false;
    bool Generated = false;
    std::type_index MemberType = typeid(void);
    QString MemberTypeName;
    const TypeDescriptor *DeclaringType = nullptr;
    const TypeDescriptor *ReflectedType = nullptr;
    /// Assigns to the member of an object of the reflected type; null when there is no setter.
    std::function<void(void *object, const std::any &value)> Assign;

    /// A field, or a property whose setter is seen.
    bool CanWrite() const { return Kind == MemberKind::Field || static_cast<bool>(Assign); }
};

/// Members by name (case-sensitive), in the order they were added.
class MemberTable
{
public:
    /// Adds member unless one of the same name is there already; false then.
    bool Add(MemberInfo member);
    const MemberInfo *Find(const QString &name) const;
    bool Contains(const QString &name) const { return m_index.contains(name); }
    qsizetype size() const { return static_cast<qsizetype>(m_members.size()); }
    std::vector<MemberInfo>::const_iterator begin() const { return m_members.begin(); }
    std::vector<MemberInfo>::const_iterator end() const { return m_members.end(); }

private:
    std::vector<MemberInfo> m_members;
    QHash<QString, std::size_t> m_index;
};

/// Every member of type that flags select: its own in declaration order, then (without
/// `DeclaredOnly`) the non-private instance members of its bases, nearest base first.
std::vector<MemberInfo> MembersOf(const TypeDescriptor &type, BindingFlags flags);

/// Finds the members a rule-based faker can fill.
class IBinder
{
public:
    virtual ~IBinder() = default;
    /// Member name to member for type.
    virtual MemberTable GetMembers(const TypeDescriptor &type) const = 0;
};

/// The members of a type that can be assigned: writable properties and non-private fields that
/// are not marked as generated, each name once (the nearest declaration wins).
class Binder : public IBinder
{
public:
    /// Public, non-public and instance members.
    Binder();
    explicit Binder(BindingFlags bindingFlags);

    BindingFlags Flags() const { return m_bindingFlags; }
    MemberTable GetMembers(const TypeDescriptor &type) const override;

protected:
    BindingFlags m_bindingFlags;
};

} // namespace vintrell::fakedata
