/*
 * Turns type descriptors into a table of the members that can be filled on an object. MembersOf
 * collects a type's own members first and then those of its bases, depth first, each as a
 * MemberInfo whose setter accepts a pointer to the type asked about. Binder::GetMembers then swaps
 * in the declaring type's view where a property is not writable, drops generated and unfillable
 * members, and adds the rest to a MemberTable. The table keeps the first member of each name, so
 * the collection order decides that a derived member hides a base's. The infos point at the
 * descriptors, which must outlive them.
 */
#include "fakedata/rules/binder.h"

namespace vintrell::fakedata {

namespace {

bool selected(const DeclaredMember &member, BindingFlags flags)
{
    // One public accessor is enough: a public getter with a private setter is selected by Public
    // and not by NonPublic.
    const bool isPublic = member.Access == Access::Public || member.SetterAccess == Access::Public;
    if (!HasFlag(flags, isPublic ? BindingFlags::Public : BindingFlags::NonPublic))
        return false;
    return HasFlag(flags, member.IsStatic ? BindingFlags::Static : BindingFlags::Instance);
}

MemberInfo seenThrough(const DeclaredMember &member, const TypeDescriptor &declaring, const TypeDescriptor &reflected,
                       const std::function<void *(void *)> &upcast)
{
    MemberInfo info;
    info.Name = member.Name;
    info.Kind = member.Kind;
    info.Access = member.Access;
    info.IsStatic = member.IsStatic;
    info.Generated = member.Generated;
    info.MemberType = member.MemberType;
    info.MemberTypeName = member.MemberTypeName;
    info.DeclaringType = &declaring;
    info.ReflectedType = &reflected;
    // A private setter is reachable only through the type that declares it.
    const bool setterSeen = member.Kind == MemberKind::Field
                            || (member.SetterAccess && (&declaring == &reflected || *member.SetterAccess != Access::Private));
    if (setterSeen && member.Assign) {
        info.SetterAccess = member.SetterAccess;
        // The setter expects a pointer to the declaring type, so the object is upcast first. Both
        // functions are captured by value and do not depend on member staying alive.
        info.Assign = [assign = member.Assign, upcast](void *object, const std::any &value) {
            assign(upcast(object), value);
        };
    }
    return info;
}

void collectInherited(const TypeDescriptor &reflected, const TypeDescriptor &type, BindingFlags flags,
                      std::vector<MemberInfo> &out)
{
    for (const TypeDescriptor::BaseLink &link : type.Bases()) {
        const TypeDescriptor &base = *link.Base;
        // The upcast runs from the reflected type, not from the type at this level of the
        // recursion, because that is the pointer callers hand in.
        const auto upcast = reflected.UpcastTo(base);
        for (const DeclaredMember &member : base.DeclaredMembers()) {
            // Private and static members of a base are not inherited.
            if (member.Access == Access::Private || member.IsStatic || !selected(member, flags))
                continue;
            out.push_back(seenThrough(member, base, reflected, upcast));
        }
        collectInherited(reflected, base, flags, out);
    }
}

} // namespace

bool MemberTable::Add(MemberInfo member)
{
    if (m_index.contains(member.Name))
        return false;
    // The size before the push is the index the new member gets, so this must come before
    // push_back.
    m_index.insert(member.Name, m_members.size());
    m_members.push_back(std::move(member));
    return true;
}

const MemberInfo *MemberTable::Find(const QString &name) const
{
    const auto it = m_index.constFind(name);
    // The pointer refers into the table and must not outlive it.
    return it == m_index.constEnd() ? nullptr : &m_members[*it];
}

std::vector<MemberInfo> MembersOf(const TypeDescriptor &type, BindingFlags flags)
{
    std::vector<MemberInfo> members;
    const auto self = type.UpcastTo(type);
    for (const DeclaredMember &member : type.DeclaredMembers()) {
        if (selected(member, flags))
            members.push_back(seenThrough(member, type, type, self));
    }
    if (!HasFlag(flags, BindingFlags::DeclaredOnly))
        collectInherited(type, type, flags, members);
    return members;
}

Binder::Binder() : Binder(BindingFlags::Public | BindingFlags::NonPublic | BindingFlags::Instance) {}

Binder::Binder(BindingFlags bindingFlags) : m_bindingFlags(bindingFlags) {}

MemberTable Binder::GetMembers(const TypeDescriptor &type) const
{
    MemberTable table;
    // Taken by value because the body may replace it and finally moves it into the table.
    for (MemberInfo member : MembersOf(type, m_bindingFlags)) {
        // A property that cannot be written through this type may be writable through the type
        // that declares it (a base's private setter): take the declaring type's own view.
        if (member.Kind == MemberKind::Property && !member.CanWrite() && member.DeclaringType != &type) {
            const TypeDescriptor &declaring = *member.DeclaringType;
            for (const MemberInfo &own : MembersOf(declaring, m_bindingFlags)) {
                if (own.Kind == MemberKind::Property && own.Name == member.Name && own.DeclaringType == &declaring) {
                    const auto upcast = type.UpcastTo(declaring);
                    // This copy also takes over the declaring type as ReflectedType, and its
                    // setter expects a pointer to that type, hence the second upcast below.
                    member = own;
                    if (own.Assign) {
                        member.Assign = [assign = own.Assign, upcast](void *object, const std::any &value) {
                            assign(upcast(object), value);
                        };
                    }
                    break;
                }
            }
        }
        // Properties need a usable setter, whatever its access; fields only have to be
        // non-private.
        const bool fillable = member.Kind == MemberKind::Property ? member.CanWrite() : member.Access != Access::Private;
        if (member.Generated || !fillable)
            continue;
        table.Add(std::move(member));
    }
    return table;
}

} // namespace vintrell::fakedata
