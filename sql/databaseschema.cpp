/*
 * Computes the derived members of the schema records: display names, yes-or-no properties and a
 * changed copy of the whole schema. Each method works from its own record's stored fields and
 * changes none of them. Most full names are left to joinFullName, while a dependency joins its own
 * optional parts.
 */
#include "sql/databaseschema.h"

namespace vintrell::sql {

QString ServerInfo::Product() const
{
    // The engine edition decides first; the version is looked at only for editions not listed
    // here.
    switch (EngineEdition()) {
    case 5:
        return QStringLiteral("Azure SQL Database");
    case 6:
    case 11:
        return QStringLiteral("Azure Synapse Analytics");
    case 8:
        return QStringLiteral("Azure SQL Managed Instance");
    case 9:
        return QStringLiteral("Azure SQL Edge");
    default:
        break;
    }
    // The major version is compared as text, exactly: "016" or "16 " match nothing.
    const qsizetype dot = ProductVersion().indexOf(u'.');
    // Without a dot the whole text is the major version. "16.0.1000.6" gives "16", hence SQL
    // Server 2022.
    const QString major = dot < 0 ? ProductVersion() : ProductVersion().left(dot);
    if (major == u"17")
        return QStringLiteral("SQL Server 2025");
    if (major == u"16")
        return QStringLiteral("SQL Server 2022");
    if (major == u"15")
        return QStringLiteral("SQL Server 2019");
    if (major == u"14")
        return QStringLiteral("SQL Server 2017");
    if (major == u"13")
        return QStringLiteral("SQL Server 2016");
    return QStringLiteral("SQL Server");
}

bool ServerInfo::IsAzureSqlDatabase() const
{
    return EngineEdition() == 5;
}

QString ViewInfo::FullName() const
{
    return joinFullName(Schema(), Name());
}

bool ViewInfo::IsEncrypted() const
{
    // An empty but present definition does not count as hidden.
    return !Definition().has_value();
}

QString RoutineInfo::FullName() const
{
    return joinFullName(Schema(), Name());
}

bool RoutineInfo::IsProcedure() const
{
    return Kind().contains(u"PROCEDURE", Qt::CaseSensitive);
}

QString TriggerInfo::FullName() const
{
    return Schema() ? joinFullName(*Schema(), Name()) : Name();
}

QString UserTypeInfo::FullName() const
{
    return joinFullName(Schema(), Name());
}

QString SequenceInfo::FullName() const
{
    return joinFullName(Schema(), Name());
}

QString SynonymInfo::FullName() const
{
    return joinFullName(Schema(), Name());
}

bool PrincipalInfo::IsRole() const
{
    return Type().endsWith(u"_ROLE", Qt::CaseSensitive);
}

QString DependencyInfo::ReferencedFullName() const
{
    QString text;
    // A flag rather than a test for empty text, because the first part may itself be empty: server
    // "" and name "T" give ".T". Database "Sales", schema "" and name "Orders" give
    // "Sales..Orders".
    bool first = true;
    const auto append = [&](const QString &part) {
        if (!first)
            text += u'.';
        text += part;
        first = false;
    };
    // A present but empty part still takes its place.
    for (const OptionalText *part : {&ReferencedServer(), &ReferencedDatabase(), &ReferencedSchema()})
        if (part->has_value())
            append(**part);
    append(ReferencedName());
    return text;
}

bool DependencyInfo::IsExternal() const
{
    // Tests presence, not content; a schema alone does not make a reference external.
    return ReferencedServer().has_value() || ReferencedDatabase().has_value();
}

DatabaseSchema DatabaseSchema::withServerInfo(std::optional<::vintrell::sql::ServerInfo> serverInfo) const
{
    // The record offers only const access to its fields, so the change is made on a copy and this
    // record stays as it was.
    Fields copy = fields();
    copy.ServerInfo = std::move(serverInfo);
    return DatabaseSchema(std::move(copy));
}

} // namespace vintrell::sql
