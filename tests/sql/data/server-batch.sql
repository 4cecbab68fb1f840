SELECT CAST(SERVERPROPERTY('ServerName') AS nvarchar(256)), CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)),
CAST(SERVERPROPERTY('ProductLevel') AS nvarchar(128)), CAST(SERVERPROPERTY('ProductUpdateLevel') AS nvarchar(128)),
CAST(SERVERPROPERTY('Edition') AS nvarchar(128)), CAST(SERVERPROPERTY('EngineEdition') AS int), CAST(SERVERPROPERTY('Collation') AS nvarchar(128));

IF CAST(SERVERPROPERTY('EngineEdition') AS int) = 5
SELECT CAST(NULL AS nvarchar(128)), CAST(NULL AS nvarchar(100)) WHERE 1 = 0;
ELSE
EXEC sys.sp_executesql N'SELECT name, CONVERT(nvarchar(100), value_in_use) FROM sys.configurations
WHERE name IN (N''max server memory (MB)'', N''min server memory (MB)'', N''max degree of parallelism'', N''cost threshold for parallelism'',
N''optimize for ad hoc workloads'', N''backup compression default'', N''clr enabled'', N''clr strict security'',
N''contained database authentication'', N''cross db ownership chaining'', N''remote admin connections'',
N''xp_cmdshell'', N''Database Mail XPs'', N''Ad Hoc Distributed Queries'')
ORDER BY name';