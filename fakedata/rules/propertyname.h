#pragma once

#include "fakedata/rules/typedescriptor.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <type_traits>

namespace vintrell::fakedata {

/// A typed member access: one pointer to member (a field, or a property's getter) or a chain of
/// them for a nested access ("o => o.Customer.Name"). Members are named through the member
/// tables of the classes they belong to.
class MemberExpression
{
public:
    /// The access of the given pointers to members, in order.
    template <typename... Pointers>
    static MemberExpression Of(Pointers... pointers)
    {
        MemberExpression expression;
        (expression.append(nameOf(pointers)), ...);
        return expression;
    }

    /// "x => x.Name", "x => x.Customer.Name"; an unregistered member shows as "?".
    QString Text() const;
    /// The member names; empty for a member not found in its class's table.
    const QStringList &Names() const { return m_names; }
    bool AllNamed() const { return !m_names.contains(QString()); }

private:
    template <typename C, typename M>
    static QString nameOf(M C::*pointer)
    {
        const DeclaredMember *member = TypeDescriptor::Of<C>().FindByPointer(pointer);
        return member ? member->Name : QString();
    }
    void append(const QString &name) { m_names << name; }

    QStringList m_names;
};

/// Names the member that a member expression reads.
class PropertyName
{
public:
    /// The address of the issue tracker named at the end of the nested-accessor message.
    static QString IssueTrackerAddress;
    /// The sentence at the end of the nested-accessor message: where to ask for help.
    static QString IssueTrackerSentence();

    /// The member's name. A nested access fails with core::ArgumentError (the nested-accessor
    /// message); a member that its class does not register fails with core::ArgumentError
    /// "Expression was not of the form 'x => x.Property or x => x.Field'.".
    static QString For(const MemberExpression &expression);

    template <typename C, typename M>
    static QString For(M C::*pointer)
    {
        return For(MemberExpression::Of(pointer));
    }
};

} // namespace vintrell::fakedata
