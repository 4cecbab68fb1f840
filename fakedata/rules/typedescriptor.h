#pragma once

// The member table a type gives the rule-based faker in place of run-time reflection: each
// member's name, kind, access, type and a way to assign it. A type describes itself either with
// a static member function `DescribeMembers(TypeBuilder<T> &)` (which may name private members)
// or with a specialisation of `TypeMembers<T>`.

#include "fakedata/rules/membervalue.h"

#include <QtCore/QString>

#include <any>
#include <functional>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace vintrell::fakedata {

/// Who may reach a member, as the type declares it.
enum class Access { Public, Protected, Internal, Private };

enum class MemberKind { Property, Field };

/// A member as its declaring type registers it.
struct DeclaredMember
{
    QString Name;
    MemberKind Kind = MemberKind::Field;
    /// A field's access, or a property's (its getter's).
    fakedata::Access Access = Access::Public;
    /// A property's setter access; none for a property without a setter. Unused for fields.
    std::optional<fakedata::Access> SetterAccess;
    bool IsStatic = false;
    /// Marked as made by a code generator rather than declared by hand; the binder skips it.
    bool Generated = false;
    std::type_index MemberType = typeid(void);
    QString MemberTypeName;
    /// Assigns a value (converted to the member's type) to the member of an object of the
    /// declaring type; null for a property without a setter.
    std::function<void(void *object, const std::any &value)> Assign;
    /// The pointer to member (or static field address) that names this member in expressions.
    std::any Pointer;
};

class TypeDescriptor;

template <typename T>
class TypeBuilder;

/// The registration of T's members; by default T's own `DescribeMembers`.
template <typename T>
struct TypeMembers
{
    static void Describe(TypeBuilder<T> &type)
    {
        if constexpr (requires { T::DescribeMembers(type); })
            T::DescribeMembers(type);
        else
            static_assert(sizeof(T) == 0, "The type has no member table: give it a static DescribeMembers(TypeBuilder<T> &) "
                                          "or specialise TypeMembers<T>.");
    }
};

/// A type's name, bases and declared members, made once per type from its registration.
class TypeDescriptor
{
public:
    struct BaseLink
    {
        const TypeDescriptor *Base = nullptr;
        /// From a pointer to this type to a pointer to the base part of the same object.
        void *(*Upcast)(void *) = nullptr;
    };

    /// The descriptor of T, made from its registration on first use (thread-safe).
    template <typename T>
    static const TypeDescriptor &Of()
    {
        static const TypeDescriptor descriptor = build<T>();
        return descriptor;
    }

    /// The short name ("Order").
    const QString &Name() const { return m_name; }
    /// The name with its namespaces ("shop::Order").
    const QString &FullName() const { return m_fullName; }
    std::type_index Type() const { return m_type; }
    const std::vector<BaseLink> &Bases() const { return m_bases; }
    const std::vector<DeclaredMember> &DeclaredMembers() const { return m_members; }

    /// The conversion from a pointer to this type to one to target (this type or a base);
    /// null when target is not among them.
    std::function<void *(void *)> UpcastTo(const TypeDescriptor &target) const;
    /// The declared member registered with the given pointer to member, or null.
    template <typename P>
    const DeclaredMember *FindByPointer(P pointer) const
    {
        for (const DeclaredMember &member : m_members) {
            const P *registered = std::any_cast<P>(&member.Pointer);
            if (registered && *registered == pointer)
                return &member;
        }
        return nullptr;
    }

private:
    template <typename T>
    friend class TypeBuilder;

    explicit TypeDescriptor(std::type_index type) : m_type(type) {}

    template <typename T>
    static TypeDescriptor build()
    {
        TypeDescriptor descriptor(typeid(T));
        descriptor.setNamesFrom(detail::TypeNameOf(typeid(T)));
        TypeBuilder<T> builder(descriptor);
        TypeMembers<T>::Describe(builder);
        return descriptor;
    }
    void setNamesFrom(const QString &fullName);

    QString m_name;
    QString m_fullName;
    std::type_index m_type;
    std::vector<BaseLink> m_bases;
    std::vector<DeclaredMember> m_members;
};

/// What a type's registration uses to state its name, bases and members.
template <typename T>
class TypeBuilder
{
public:
    /// Further marks of the member just registered.
    class MemberOptions
    {
    public:
        explicit MemberOptions(DeclaredMember &member) : m_member(member) {}
        /// Marks the member as made by a code generator: the binder leaves it out.
        MemberOptions &Generated()
        {
            m_member.Generated = true;
            return *this;
        }

    private:
        DeclaredMember &m_member;
    };

    explicit TypeBuilder(TypeDescriptor &descriptor) : m_descriptor(descriptor) {}

    /// Replaces the names taken from the compiler's type name.
    TypeBuilder &Named(const QString &name, const QString &fullName)
    {
        m_descriptor.m_name = name;
        m_descriptor.m_fullName = fullName;
        return *this;
    }

    /// A base class whose members T inherits; it needs a member table of its own.
    template <typename B>
        requires std::is_base_of_v<B, T>
    TypeBuilder &Base()
    {
        m_descriptor.m_bases.push_back(
            {&TypeDescriptor::Of<B>(), [](void *object) -> void * { return static_cast<B *>(static_cast<T *>(object)); }});
        return *this;
    }

    /// An instance field.
    template <typename M>
    MemberOptions Field(const QString &name, M T::*field, Access access = Access::Public)
    {
        DeclaredMember member = describe<M>(name, MemberKind::Field, access);
        member.Assign = [field](void *object, const std::any &value) {
            static_cast<T *>(object)->*field = detail::ConvertTo<M>(value);
        };
        member.Pointer = field;
        return add(std::move(member));
    }

    /// A static field: assigning it changes every object's view.
    template <typename M>
    MemberOptions StaticField(const QString &name, M *field, Access access = Access::Public)
    {
        DeclaredMember member = describe<M>(name, MemberKind::Field, access);
        member.IsStatic = true;
        member.Assign = [field](void *, const std::any &value) { *field = detail::ConvertTo<M>(value); };
        member.Pointer = field;
        return add(std::move(member));
    }

    /// A property with a getter and a setter; the setter may be less reachable than the getter.
    template <typename R, typename V>
    MemberOptions Property(const QString &name, R (T::*getter)() const, void (T::*setter)(V),
                           Access access = Access::Public, std::optional<Access> setterAccess = std::nullopt)
    {
        using M = std::remove_cvref_t<R>;
        DeclaredMember member = describe<M>(name, MemberKind::Property, access);
        member.SetterAccess = setterAccess.value_or(access);
        member.Assign = [setter](void *object, const std::any &value) {
            (static_cast<T *>(object)->*setter)(detail::ConvertTo<std::remove_cvref_t<V>>(value));
        };
        member.Pointer = getter;
        return add(std::move(member));
    }

    /// A property that has only a getter.
    template <typename R>
    MemberOptions ReadOnlyProperty(const QString &name, R (T::*getter)() const, Access access = Access::Public)
    {
        DeclaredMember member = describe<std::remove_cvref_t<R>>(name, MemberKind::Property, access);
        member.Pointer = getter;
        return add(std::move(member));
    }

private:
    template <typename M>
    static DeclaredMember describe(const QString &name, MemberKind kind, Access access)
    {
        DeclaredMember member;
        member.Name = name;
        member.Kind = kind;
        member.Access = access;
        member.MemberType = typeid(M);
        member.MemberTypeName = detail::TypeNameOf(typeid(M));
        return member;
    }
    MemberOptions add(DeclaredMember member)
    {
        m_descriptor.m_members.push_back(std::move(member));
        return MemberOptions(m_descriptor.m_members.back());
    }

    TypeDescriptor &m_descriptor;
};

} // namespace vintrell::fakedata
