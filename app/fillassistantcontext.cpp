/*
 * Builds the context records that tell the assistant what is on screen. Without a fill, just the
 * tool and the sign-in are filled in; with one, the target, the platform derived from its server
 * text and the editor's lines are added. Both turn a null sign-in into an absent value in the same
 * way.
 */
#include "app/fillassistantcontext.h"

#include "core/textutil.h"
#include "sql/sqlerrors.h"

namespace vintrell::app {

namespace {

const QString kTool = QStringLiteral("Vintrell SQL Plentor");

// Only a null string becomes an absent value; an empty one stays a present, empty text.
FillAssistantContext::Text orNone(const QString &text)
{
    return text.isNull() ? FillAssistantContext::Text() : FillAssistantContext::Text(text);
}

} // namespace

QString FillAssistantContext::Platform(const QString &server)
{
    const QStringView suffix(sql::AzureSqlServerSuffix);
    // The length test must come first, because QStringView::right may not be asked for more
    // characters than the view holds.
    const bool azure = server.size() >= suffix.size()
        && core::EqualsOrdinalIgnoreCase(QStringView(server).right(suffix.size()), suffix);
    return azure ? QStringLiteral("Azure SQL") : QStringLiteral("SQL Server");
}

assistant::AssistantContext FillAssistantContext::Without(const QString &signedInAs)
{
    return assistant::AssistantContext(kTool, {}, {}, orNone(signedInAs));
}

assistant::AssistantContext FillAssistantContext::With(const sql::SqlTarget &target, const QString &signedInAs,
                                                       EditorLines lines)
{
    const QString described = QStringLiteral("database ") + target.Database() + QStringLiteral(" on ")
        + target.Server() + QStringLiteral(", which the fill adds rows to");
    // The arguments are matched by position, so the empty braces hold the places of fields left
    // unset.
    return assistant::AssistantContext(kTool, Platform(target.Server()), QStringLiteral("T-SQL"), orNone(signedInAs),
                                       target.Server(), target.Database(), described, std::move(lines.Selection),
                                       std::move(lines.Objects), {}, std::move(lines.Statistics),
                                       std::move(lines.Rules), {});
}

} // namespace vintrell::app
