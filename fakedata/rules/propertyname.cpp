/*
 * Reduces a member expression to its single member name, judging nesting from the expression's
 * text form before looking at the names themselves.
 */
#include "fakedata/rules/propertyname.h"

#include "core/error.h"

namespace vintrell::fakedata {

QString MemberExpression::Text() const
{
    QStringList shown;
    for (const QString &name : m_names)
        shown << (name.isEmpty() ? QStringLiteral("?") : name);
    return QStringLiteral("x => x.") + shown.join(u'.');
}

QString PropertyName::IssueTrackerAddress = QStringLiteral("https://github.com/vintrell/sql-plentor/issues");

QString PropertyName::IssueTrackerSentence()
{
    // The address is read on each call, so a changed one shows in later messages.
    return QStringLiteral("If you need more help, describe what you are trying to do in an issue at ") + IssueTrackerAddress
           + u'.';
}

QString PropertyName::For(const MemberExpression &expression)
{
    const QString text = expression.Text();
    // The prefix "x => x." already holds one dot: "x => x.Name" passes with one, "x =>
    // x.Customer.Name" fails with two.
    if (text.count(u'.') > 1)
        throw core::ArgumentError(
            QStringLiteral("expression"),
            QStringLiteral("Your expression '") + text
                + QStringLiteral("' cant be used. Nested accessors like 'o => o.NestedObject.Foo' at a parent level are "
                                 "not allowed. You should create a dedicated faker for NestedObject like new "
                                 "Faker<NestedObject>().RuleFor(o => o.Foo, ...) with its own rules that define how "
                                 "'Foo' is generated. ")
                + IssueTrackerSentence());
    // An expression with no members, or whose only member is unregistered, has just one dot, so it
    // gets past the nesting test and is caught here.
    if (expression.Names().size() != 1 || !expression.AllNamed())
        throw core::ArgumentError(QStringLiteral("expression"),
                                  QStringLiteral("Expression was not of the form 'x => x.Property or x => x.Field'."));
    return expression.Names().front();
}

} // namespace vintrell::fakedata
