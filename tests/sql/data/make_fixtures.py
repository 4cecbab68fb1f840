#!/usr/bin/env python3
"""Writes the catalog fixtures of tests/sql/data.

A fixture is what a server answers to the batches of one schema read, in the format the TDS
test server serves: {"dataSource": text, "queries": [query, ...]}, where a query is
{"name": text, "text": the batch text or its start, "match": "prefix", "results": [result set,
...], "error": {"number", "class", "state", "message", "afterResultSet": n}}. The error, when
present, is raised after the first n result sets. A result set is {"columns": [{"name": text,
"type": SQL type}, ...], "rows": [[value, ...], ...]}. Values: null is NULL; bit is true/false;
integer types are JSON numbers; text types are strings; datetime is
"yyyy-MM-ddTHH:mm:ss[.fffffff]". "dataSource" is the server name the connection reports.

Run it from this folder after changing the cases; the JSON files are committed.
"""
import copy
import json

NV = "nvarchar(128)"
# sysname is nvarchar(128) on the wire.
SN = NV
MAX = "nvarchar(max)"


def cols(*pairs):
    return [{"name": n, "type": t} for n, t in pairs]


SERVER_COLUMNS = [
    cols(("ServerName", "nvarchar(256)"), ("ProductVersion", NV), ("ProductLevel", NV),
         ("ProductUpdateLevel", NV), ("Edition", NV), ("EngineEdition", "int"), ("Collation", NV)),
    cols(("name", "nvarchar(35)"), ("value_in_use", "nvarchar(100)")),
]

OPTION_COLUMNS = [
    ("is_auto_close_on", "bit"), ("is_auto_shrink_on", "bit"), ("is_auto_create_stats_on", "bit"),
    ("is_auto_update_stats_on", "bit"), ("is_auto_update_stats_async_on", "bit"),
    ("is_read_committed_snapshot_on", "bit"), ("snapshot_isolation_state_desc", "nvarchar(60)"),
    ("page_verify_option_desc", "nvarchar(60)"), ("is_ansi_nulls_on", "bit"),
    ("is_ansi_padding_on", "bit"), ("is_ansi_warnings_on", "bit"), ("is_arithabort_on", "bit"),
    ("is_quoted_identifier_on", "bit"), ("is_concat_null_yields_null_on", "bit"),
    ("is_numeric_roundabort_on", "bit"), ("is_recursive_triggers_on", "bit"),
    ("is_parameterization_forced", "bit"), ("is_read_only", "bit"),
    ("user_access_desc", "nvarchar(60)"), ("containment_desc", "nvarchar(60)"),
    ("delayed_durability_desc", "nvarchar(60)"), ("is_query_store_on", "bit"),
    ("is_encrypted", "bit"), ("target_recovery_time_in_seconds", "int"),
    ("is_trustworthy_on", "bit"), ("is_db_chaining_on", "bit"), ("is_broker_enabled", "bit"),
]

CATALOG_COLUMNS = [
    # 1 database
    cols(("name", NV), ("collation_name", SN), ("compatibility_level", "tinyint"),
         ("recovery_model_desc", "nvarchar(60)"), ("create_date", "datetime"), ("Edition", NV),
         ("ServiceObjective", NV), *OPTION_COLUMNS),
    # 2 files
    cols(("name", SN), ("type_desc", "nvarchar(60)"), ("filegroup", SN), ("size", "bigint"),
         ("max_size", "bigint"), ("growth", "bigint"), ("is_percent_growth", "bit")),
    # 3 schemas
    cols(("schema_id", "int"), ("name", SN), ("owner", SN)),
    # 4 tables
    cols(("object_id", "int"), ("schema", NV), ("name", SN), ("create_date", "datetime"),
         ("modify_date", "datetime"), ("data_space", SN), ("is_memory_optimized", "bit"),
         ("temporal_type_desc", "nvarchar(60)"), ("history_table", "nvarchar(257)"),
         ("is_node", "bit"), ("is_edge", "bit"), ("is_external", "bit"), ("is_filetable", "bit"),
         ("data_source", SN), ("location", "nvarchar(4000)"), ("file_format", SN),
         ("remote_schema_name", NV), ("remote_object_name", NV)),
    # 5 table columns
    cols(("object_id", "int"), ("column_id", "int"), ("name", SN), ("type_name", SN),
         ("type_schema", NV), ("is_user_defined", "bit"), ("max_length", "smallint"),
         ("precision", "tinyint"), ("scale", "tinyint"), ("is_nullable", "bit"),
         ("is_identity", "bit"), ("seed_value", "nvarchar(40)"), ("increment_value", "nvarchar(40)"),
         ("computed", MAX), ("is_persisted", "bit"), ("default_name", SN), ("default", MAX),
         ("collation_name", SN), ("is_rowguidcol", "bit"), ("is_sparse", "bit"),
         ("masking_function", "nvarchar(4000)"), ("encryption_type_desc", "nvarchar(64)"),
         ("encryption_algorithm_name", SN), ("encryption_key", SN), ("alias_base", NV),
         ("generated_always", "nvarchar(60)")),
    # 6 indexes
    cols(("object_id", "int"), ("index_id", "int"), ("name", SN), ("type_desc", "nvarchar(60)"),
         ("is_unique", "bit"), ("is_primary_key", "bit"), ("is_unique_constraint", "bit"),
         ("is_disabled", "bit"), ("filter_definition", MAX)),
    # 7 index columns
    cols(("object_id", "int"), ("index_id", "int"), ("name", SN), ("is_descending_key", "bit"),
         ("is_included_column", "bit")),
    # 8 foreign keys
    cols(("object_id", "int"), ("parent_object_id", "int"), ("name", SN),
         ("referenced_schema", NV), ("referenced_table", NV), ("on_delete", "nvarchar(60)"),
         ("on_update", "nvarchar(60)"), ("is_disabled", "bit"), ("is_not_trusted", "bit")),
    # 9 foreign-key columns
    cols(("constraint_object_id", "int"), ("parent_column", SN), ("referenced_column", SN)),
    # 10 check constraints
    cols(("parent_object_id", "int"), ("name", SN), ("column", NV), ("definition", MAX),
         ("is_disabled", "bit")),
    # 11 edge constraints
    cols(("parent_object_id", "int"), ("object_id", "int"), ("name", SN),
         ("on_delete", "nvarchar(60)"), ("is_disabled", "bit"), ("from_schema", NV),
         ("from_table", NV), ("to_schema", NV), ("to_table", NV)),
    # 12 modules
    cols(("object_id", "int"), ("schema", NV), ("name", SN), ("type_desc", "nvarchar(60)"),
         ("create_date", "datetime"), ("modify_date", "datetime"), ("definition", MAX),
         ("is_schema_bound", "bit"), ("uses_ansi_nulls", "bit"), ("uses_quoted_identifier", "bit"),
         ("execute_as", NV)),
    # 13 module columns
    cols(("object_id", "int"), ("column_id", "int"), ("name", SN), ("type_name", SN),
         ("type_schema", NV), ("is_user_defined", "bit"), ("max_length", "smallint"),
         ("precision", "tinyint"), ("scale", "tinyint"), ("is_nullable", "bit"),
         ("is_identity", "bit"), ("collation_name", SN)),
    # 14 parameters
    cols(("object_id", "int"), ("parameter_id", "int"), ("name", SN), ("type_name", SN),
         ("type_schema", NV), ("is_user_defined", "bit"), ("max_length", "smallint"),
         ("precision", "tinyint"), ("scale", "tinyint"), ("is_output", "bit"),
         ("is_readonly", "bit")),
    # 15 triggers
    cols(("object_id", "int"), ("schema", NV), ("name", SN), ("parent", "nvarchar(257)"),
         ("is_instead_of_trigger", "bit"), ("is_disabled", "bit"), ("create_date", "datetime"),
         ("modify_date", "datetime"), ("definition", MAX), ("events", MAX)),
    # 16 user-defined types
    cols(("user_type_id", "int"), ("schema", NV), ("name", SN), ("is_table_type", "bit"),
         ("base_type", NV), ("max_length", "smallint"), ("precision", "tinyint"),
         ("scale", "tinyint"), ("is_nullable", "bit"), ("type_table_object_id", "int")),
    # 17 sequences
    cols(("object_id", "int"), ("schema", NV), ("name", SN), ("type", NV),
         ("start_value", "nvarchar(40)"), ("increment", "nvarchar(40)"),
         ("minimum_value", "nvarchar(40)"), ("maximum_value", "nvarchar(40)"),
         ("is_cycling", "bit"), ("is_cached", "bit"), ("cache_size", "int")),
    # 18 synonyms
    cols(("object_id", "int"), ("schema", NV), ("name", SN), ("base_object_name", "nvarchar(1035)")),
    # 19 principals
    cols(("principal_id", "int"), ("name", SN), ("type_desc", "nvarchar(60)"),
         ("default_schema_name", SN), ("authentication_type_desc", "nvarchar(60)"),
         ("create_date", "datetime"), ("login", NV)),
    # 20 role memberships
    cols(("role", SN), ("member", SN)),
    # 21 permissions
    cols(("grantee", SN), ("permission_name", NV), ("state_desc", "nvarchar(60)"),
         ("class_desc", "nvarchar(60)"), ("target", "nvarchar(257)"), ("column", NV)),
    # 22 dependencies
    cols(("referencing", "nvarchar(257)"), ("referenced_server_name", SN),
         ("referenced_database_name", SN), ("referenced_schema_name", NV),
         ("referenced_entity_name", SN), ("referenced_type", "nvarchar(60)")),
    # 23 extended properties
    cols(("class", "tinyint"), ("major_id", "int"), ("minor_id", "int"), ("name", SN),
         ("value", "nvarchar(4000)")),
    # 24 table space
    cols(("object_id", "int"), ("rows", "bigint"), ("total_pages", "bigint"),
         ("used_pages", "bigint"), ("data_pages", "bigint")),
]

T0 = "2024-01-15T09:30:00"
T1 = "2024-03-02T14:05:06.123"


def rs(columns, rows):
    for row in rows:
        assert len(row) == len(columns), (columns, row)
    return {"columns": columns, "rows": rows}


def table(oid, schema, name, kind="", external=None, memory=False, temporal="NON_TEMPORAL_TABLE",
          history=None, space="PRIMARY"):
    ext = external or [None] * 5
    return [oid, schema, name, T0, T1, space, memory, temporal, history, kind == "node",
            kind == "edge", kind == "external", kind == "filetable", *ext]


def column(oid, cid, name, tname, *, tschema="sys", udt=False, length=4, precision=10, scale=0,
           nullable=False, identity=None, computed=None, persisted=False, default=None,
           collation=None, rowguid=False, sparse=False, mask=None, encryption=None, alias_base=None,
           generated=None):
    seed, inc = identity or (None, None)
    dname, ddef = default or (None, None)
    etype, ealg, ekey = encryption or (None, None, None)
    return [oid, cid, name, tname, tschema, udt, length, precision, scale, nullable,
            identity is not None, seed, inc, computed, persisted, dname, ddef, collation, rowguid,
            sparse, mask, etype, ealg, ekey, alias_base, generated]


CI = "SQL_Latin1_General_CP1_CI_AS"

# Object ids: tables 1xx-3xx, modules 4xx, table-type table 501, triggers 6xx, sequences 7xx,
# synonyms 8xx, constraints 9xx; schemas dbo 1, Sales 5, Graph 6; principals by id.
ON_PREMISES_CATALOG = [
    [["Shop", CI, 160, "FULL", "2023-11-20T08:00:00", None, None,
      False, False, True, True, False, True, "OFF", "CHECKSUM", False, False, False, False, False,
      False, False, False, False, False, "MULTI_USER", "NONE", "DISABLED", None, False, 60, False,
      False, True]],
    [["Shop", "ROWS", "PRIMARY", 1000, -1, 8192, False],
     ["Shop_log", "LOG", None, 1024, 268435456, 10, True]],
    [[1, "dbo", "dbo"], [6, "Graph", "dbo"], [5, "Sales", "alice"]],
    [table(101, "dbo", "Customers"),
     table(102, "dbo", "Employees", temporal="SYSTEM_VERSIONED_TEMPORAL_TABLE",
           history="dbo.EmployeesHistory"),
     table(103, "dbo", "EmployeesHistory", temporal="HISTORY_TABLE"),
     table(104, "dbo", "Events", memory=True, space=None),
     table(301, "Graph", "City", "node"),
     table(302, "Graph", "Knows", "edge"),
     table(303, "Graph", "Person", "node"),
     table(202, "Sales", "OrderLines"),
     table(201, "Sales", "Orders"),
     table(204, "Sales", "RemoteOrders", "external",
           ["ArchiveSource", "/orders/", "ParquetFormat", "dbo", "Orders"], space=None)],
    [column(101, 1, "Id", "int", identity=("1", "1")),
     column(101, 2, "Name", "nvarchar", length=200, precision=0, collation=CI),
     column(101, 3, "Email", "nvarchar", length=400, precision=0, nullable=True, collation=CI,
            mask="email()"),
     column(101, 4, "Phone", "Phone", tschema="dbo", udt=True, length=40, precision=0,
            nullable=True, collation=CI, alias_base="nvarchar"),
     column(101, 5, "Status", "char", length=1, precision=0, default=("DF_Customers_Status", "('A')"),
            collation=CI),
     column(101, 6, "CreatedAt", "datetime2", length=8, precision=27, scale=7,
            default=("DF_Customers_CreatedAt", "(sysutcdatetime())")),
     column(101, 7, "Ssn", "nvarchar", length=22, precision=0, nullable=True,
            collation="Latin1_General_BIN2",
            encryption=("DETERMINISTIC", "AEAD_AES_256_CBC_HMAC_SHA_256", "CEK_Auto1")),
     column(101, 8, "Label", "nvarchar", length=402, precision=0, nullable=True,
            computed="([Name]+N' <'+[Email]+N'>')", persisted=True, collation=CI),
     column(101, 9, "Location", "geography", tschema="sys", length=-1, precision=0, nullable=True),
     column(102, 1, "Id", "int"),
     column(102, 2, "ManagerId", "int", nullable=True),
     column(102, 3, "RowId", "uniqueidentifier", length=16, precision=0,
            default=("DF_Employees_RowId", "(newid())"), rowguid=True),
     column(102, 4, "Salary", "decimal", length=9, precision=18, scale=2, mask="default()"),
     column(102, 5, "Notes", "nvarchar", length=-1, precision=0, nullable=True, sparse=True,
            collation=CI),
     column(102, 6, "ValidFrom", "datetime2", length=8, precision=27, scale=7,
            generated="AS_ROW_START"),
     column(102, 7, "ValidTo", "datetime2", length=8, precision=27, scale=7,
            generated="AS_ROW_END"),
     column(103, 1, "Id", "int"),
     column(103, 2, "ValidFrom", "datetime2", length=8, precision=27, scale=7),
     column(104, 1, "Id", "bigint", length=8, precision=19, identity=("1", "1")),
     column(104, 2, "Payload", "varbinary", length=-1, precision=0),
     column(201, 1, "Id", "bigint", length=8, precision=19, identity=("1000", "10")),
     column(201, 2, "CustomerId", "int"),
     column(201, 3, "OrderDate", "date", length=3, precision=10),
     column(201, 4, "Total", "money", length=8, precision=19, scale=4),
     column(201, 5, "Status", "varchar", length=20, precision=0, collation=CI),
     column(201, 6, "SecretRef", "int", nullable=True),
     column(202, 1, "OrderId", "bigint", length=8, precision=19),
     column(202, 2, "LineNo", "smallint", length=2, precision=5),
     column(202, 3, "Price", "numeric", length=9, precision=10, scale=2),
     column(204, 1, "Id", "bigint", length=8, precision=19),
     column(301, 1, "Name", "nvarchar", length=100, precision=0, collation=CI),
     column(302, 1, "Since", "date", length=3, precision=10, nullable=True),
     column(303, 1, "Name", "nvarchar", length=100, precision=0, collation=CI),
     column(303, 2, "Born", "datetimeoffset", length=10, precision=34, scale=3, nullable=True)],
    [[101, 1, "PK_Customers", "CLUSTERED", True, True, False, False, None],
     [101, 2, "UQ_Customers_Email", "NONCLUSTERED", True, False, True, False, None],
     [102, 1, "PK_Employees", "CLUSTERED", True, True, False, False, None],
     [201, 1, "PK_Orders", "CLUSTERED", True, True, False, False, None],
     [201, 3, "IX_Orders_Customer", "NONCLUSTERED", False, False, False, False, None],
     [201, 4, "IX_Orders_Open", "NONCLUSTERED", False, False, False, True, "([Status]='Open')"],
     [202, 1, "PK_OrderLines", "NONCLUSTERED", True, True, False, False, None],
     [202, 2, "CCI_OrderLines", "CLUSTERED COLUMNSTORE", False, False, False, False, None],
     [303, 2, "IX_Person_Node", "NONCLUSTERED", False, False, False, False, None]],
    [[101, 1, "Id", False, False],
     [101, 2, "Email", False, False],
     [102, 1, "Id", False, False],
     [201, 1, "Id", False, False],
     [201, 3, "CustomerId", True, False],
     [201, 3, "OrderDate", False, False],
     [201, 3, "Total", False, True],
     [201, 4, "Status", False, False],
     [202, 1, "OrderId", False, False],
     [202, 1, "LineNo", False, False],
     [202, 2, "OrderId", False, False],
     [202, 2, "LineNo", False, False],
     [202, 2, "Price", False, False],
     [303, 2, "$node_id", False, False]],
    [[901, 102, "FK_Employees_Manager", "dbo", "Employees", "NO_ACTION", "NO_ACTION", False, False],
     [903, 201, "FK_Orders_Customers", "dbo", "Customers", "CASCADE", "NO_ACTION", False, True],
     [904, 201, "FK_Orders_Secret", None, None, "NO_ACTION", "NO_ACTION", False, False],
     [902, 202, "FK_OrderLines_Orders", "Sales", "Orders", "CASCADE", "CASCADE", True, False]],
    [[901, "ManagerId", "Id"], [902, "OrderId", "Id"], [903, "CustomerId", "Id"],
     [904, "SecretRef", "Id"]],
    [[101, "CK_Customers_Status", "Status", "([Status]='B' OR [Status]='A')", False],
     [102, "CK_Employees_Salary", None, "([Salary]>=(0))", True]],
    [[302, 911, "EC_Knows", "NO_ACTION", False, "Graph", "Person", "Graph", "Person"],
     [302, 911, "EC_Knows", "NO_ACTION", False, "Graph", "Person", "Graph", "City"]],
    [[401, "dbo", "CustomerNames", "VIEW", T0, T1,
      "\r\n\r\nCREATE VIEW dbo.CustomerNames AS SELECT Id, Name FROM dbo.Customers;\r\n",
      True, True, True, None],
     [402, "dbo", "GetCustomer", "SQL_STORED_PROCEDURE", T0, T1,
      "CREATE PROCEDURE dbo.GetCustomer @Id int, @Name nvarchar(100) OUTPUT WITH EXECUTE AS OWNER "
      "AS SELECT @Name = Name FROM Archive.dbo.OldCustomers WHERE Id = @Id;",
      False, True, True, "OWNER"],
     [406, "dbo", "Median", "AGGREGATE_FUNCTION", T0, T0, None, False, False, False, None],
     [403, "dbo", "OrderTotal", "SQL_SCALAR_FUNCTION", T0, T1,
      "  CREATE FUNCTION dbo.OrderTotal(@OrderId bigint) RETURNS decimal(18,2) AS BEGIN RETURN 0 END\n",
      True, True, True, None],
     [404, "dbo", "SecretView", "VIEW", T0, T0, None, False, False, False, None],
     [407, "dbo", "Sync", "CLR_STORED_PROCEDURE", T0, T0, None, False, False, False, None],
     [405, "Sales", "OrdersOf", "SQL_INLINE_TABLE_VALUED_FUNCTION", T0, T1,
      "CREATE FUNCTION Sales.OrdersOf(@CustomerId int) RETURNS TABLE AS RETURN "
      "SELECT Id, Total FROM Sales.Orders WHERE CustomerId = @CustomerId",
      False, True, True, "reporting"]],
    [[401, 1, "Id", "int", "sys", False, 4, 10, 0, False, False, None],
     [401, 2, "Name", "nvarchar", "sys", False, 200, 0, 0, False, False, CI],
     [404, 1, "Secret", "varchar", "sys", False, -1, 0, 0, True, False, CI],
     [405, 1, "Id", "bigint", "sys", False, 8, 19, 0, False, True, None],
     [405, 2, "Total", "money", "sys", False, 8, 19, 4, False, False, None],
     [501, 1, "LineNo", "smallint", "sys", False, 2, 5, 0, False, False, None],
     [501, 2, "Phone", "Phone", "dbo", True, 40, 0, 0, True, False, CI]],
    [[402, 1, "@Id", "int", "sys", False, 4, 10, 0, False, False],
     [402, 2, "@Name", "nvarchar", "sys", False, 200, 0, 0, True, False],
     [403, 0, "", "decimal", "sys", False, 9, 18, 2, True, False],
     [403, 1, "@OrderId", "bigint", "sys", False, 8, 19, 0, False, False],
     [405, 1, "@CustomerId", "int", "sys", False, 4, 10, 0, False, False],
     [407, 1, "@Lines", "OrderLineList", "dbo", True, -1, 0, 0, False, True]],
    [[601, None, "ddl_audit", None, False, False, T0, T0,
      "CREATE TRIGGER ddl_audit ON DATABASE FOR CREATE_TABLE, DROP_TABLE AS PRINT 1;",
      "CREATE_TABLE,DROP_TABLE"],
     [603, "dbo", "trg_CustomerNames_Insert", "dbo.CustomerNames", True, False, T0, T0,
      "CREATE TRIGGER dbo.trg_CustomerNames_Insert ON dbo.CustomerNames INSTEAD OF INSERT AS RETURN;",
      "INSERT"],
     [602, "dbo", "trg_Customers_Audit", "dbo.Customers", False, True, T0, T1,
      "\n\tCREATE TRIGGER dbo.trg_Customers_Audit ON dbo.Customers AFTER INSERT, UPDATE AS RETURN;\n\n",
      "INSERT,UPDATE"],
     [604, "dbo", "trg_Orphan", "dbo.Employees", False, False, T0, T0, None, None]],
    [[258, "dbo", "OrderLineList", True, "table type", -1, 0, 0, False, 501],
     [257, "dbo", "Phone", False, "nvarchar", 40, 0, 0, True, None]],
    [[701, "dbo", "OrderNumbers", "bigint", "1000", "1", "-9223372036854775808",
      "9223372036854775807", False, True, None],
     [702, "Sales", "InvoiceNumbers", "int", "1", "1", "1", "2147483647", True, False, None],
     [703, "Sales", "TicketNumbers", "decimal", "1", "5", "1", "99999", False, True, 50]],
    [[801, "dbo", "Clients", "[dbo].[Customers]"]],
    [[6, "alice", "SQL_USER", "Sales", "INSTANCE", "2024-02-01T10:00:00", "alice"],
     [5, "app_reader", "DATABASE_ROLE", None, "NONE", "2024-02-01T10:00:00", None],
     [7, "CONTOSO\\bob", "WINDOWS_USER", "dbo", "WINDOWS", "2024-02-01T10:00:00", "CONTOSO\\bob"],
     [1, "dbo", "SQL_USER", "dbo", "INSTANCE", "2023-11-20T08:00:00", "sa"],
     [8, "reporting", "DATABASE_ROLE", None, "NONE", "2024-02-01T10:00:00", None]],
    [["app_reader", "alice"], ["app_reader", "CONTOSO\\bob"], ["db_datareader", "alice"],
     ["db_owner", "dbo"], ["reporting", "alice"]],
    [["alice", "SELECT", "GRANT", "OBJECT_OR_COLUMN", "dbo.Customers", "Email"],
     ["app_reader", "SELECT", "GRANT", "SCHEMA", "Sales", None],
     ["CONTOSO\\bob", "EXECUTE", "DENY", "OBJECT_OR_COLUMN", "dbo.GetCustomer", None],
     ["reporting", "VIEW DEFINITION", "GRANT_WITH_GRANT_OPTION", "DATABASE", None, None]],
    [["dbo.CK_Customers_Status", None, None, "dbo", "Customers", "USER_TABLE"],
     ["dbo.CustomerNames", None, None, "dbo", "Customers", "USER_TABLE"],
     ["dbo.Customers", None, None, "dbo", "Phone", "TYPE"],
     ["dbo.GetCustomer", None, "Archive", "dbo", "OldCustomers", None],
     ["dbo.OrderTotal", None, None, "Sales", "Orders", "USER_TABLE"],
     ["dbo.trg_Customers_Audit", "LINKED1", "Audit", "", "Log", None],
     ["Sales.OrderNumbersDefault", None, None, "dbo", "OrderNumbers", "SEQUENCE_OBJECT"]],
    [[0, 0, 0, "MS_Description", "The shop's orders and customers."],
     [0, 0, 0, "Owner", "Data team"],
     [1, 101, 0, "MS_Description", "People who buy."],
     [1, 101, 0, "Retention", "7 years"],
     [1, 101, 2, "MS_Description", "Display name."],
     [1, 101, 2, "Sensitivity", None],
     [1, 401, 0, "MS_Description", "Customer names only."],
     [1, 401, 1, "Caption", "Number"],
     [1, 501, 1, "MS_Description", "Line number."],
     [1, 602, 0, "MS_Description", "Audits changes."],
     [1, 702, 0, "MS_Description", "Invoice numbers."],
     [1, 801, 0, "MS_Description", "Old name of Customers."],
     [1, 999, 0, "microsoft_database_tools_support", "1"],
     [2, 402, 1, "MS_Description", "Customer id."],
     [3, 5, 0, "MS_Description", "Sales objects."],
     [3, 5, 0, "Steward", "Sales operations"],
     [4, 6, 0, "MS_Description", "Alice the analyst."],
     [6, 257, 0, "MS_Description", "A phone number."]],
    [[101, 1200, 40, 34, 30], [102, 15, 9, 9, 2], [201, 50000, 1000, 900, 700],
     [202, None, 16, 8, 8]],
]

ON_PREMISES_SERVER = [
    [["SQLHOST01", "16.0.4135.4", "RTM", "CU14", "Developer Edition (64-bit)", 3, CI]],
    [["Ad Hoc Distributed Queries", "0"], ["backup compression default", "0"],
     ["clr enabled", "1"], ["max server memory (MB)", "2147483647"], ["xp_cmdshell", None]],
]

AZURE_SERVER = [
    [["shop-sql", "12.0.2000.8", "RTM", None, "SQL Azure", 5, CI]],
    [],
]

AZURE_CATALOG = [[] for _ in range(24)]
AZURE_CATALOG[0] = [["shopdb", CI, 160, "FULL", "2024-05-01T12:00:00", "GeneralPurpose",
                     "GP_S_Gen5_1", False, False, True, True, False, True, "OFF", "CHECKSUM",
                     False, False, False, False, False, False, False, False, False, False,
                     "MULTI_USER", "NONE", "DISABLED", True, True, 60, False, False, False]]
AZURE_CATALOG[1] = [["data_0", "ROWS", "PRIMARY", 4096, 4194304, 8192, False],
                    ["log", "LOG", None, 1024, 268435456, 8192, False]]
AZURE_CATALOG[2] = [[1, "dbo", "dbo"]]
AZURE_CATALOG[3] = [table(1001, "dbo", "Notes")]
AZURE_CATALOG[4] = [column(1001, 1, "Id", "int", identity=("1", "1")),
                    column(1001, 2, "Body", "nvarchar", length=-1, precision=0, nullable=True,
                           collation=CI)]
AZURE_CATALOG[5] = [[1001, 1, "PK_Notes", "CLUSTERED", True, True, False, False, None]]
AZURE_CATALOG[6] = [[1001, 1, "Id", False, False]]
AZURE_CATALOG[18] = [[1, "dbo", "SQL_USER", "dbo", "INSTANCE", "2024-05-01T12:00:00", None],
                     [5, "writer@contoso.com", "EXTERNAL_USER", "dbo", "EXTERNAL",
                      "2024-05-02T12:00:00", None]]
AZURE_CATALOG[19] = [["db_datawriter", "writer@contoso.com"]]
AZURE_CATALOG[23] = [[1001, 3, 2, 2, 2]]


SERVER_PREFIX = "SELECT CAST(SERVERPROPERTY('ServerName') AS nvarchar(256))"
CATALOG_PREFIX = "SELECT DB_NAME(), d.collation_name"


def server_batch(sets):
    return {"name": "server properties", "text": SERVER_PREFIX, "match": "prefix",
            "results": [rs(c, rows) for c, rows in zip(SERVER_COLUMNS, sets)]}


def catalog_batch(sets):
    return {"name": "catalog", "text": CATALOG_PREFIX, "match": "prefix",
            "results": [rs(c, rows) for c, rows in zip(CATALOG_COLUMNS, sets)]}


def fixture(data_source, server, catalog):
    return {"dataSource": data_source, "queries": [server, catalog]}


def fail_after(query, count, number, message):
    del query["results"][count:]
    query["error"] = {"number": number, "class": 16, "state": 1, "message": message,
                      "afterResultSet": count}


def write(name, value):
    # One line per column and per row keeps the files readable and their diffs small.
    def one(v):
        return json.dumps(v, ensure_ascii=False)

    def result(r, pad):
        columns = (",\n").join(pad + "    " + one(c) for c in r["columns"])
        rows = (",\n").join(pad + "    " + one(row) for row in r["rows"])
        return (pad + '{\n' + pad + '  "columns": [\n' + columns + "\n" + pad + "  ],\n"
                + pad + '  "rows": [' + ("\n" + rows + "\n" + pad + "  " if rows else "")
                + "]\n" + pad + "}")

    queries = []
    for q in value["queries"]:
        head = ",\n".join('      "%s": %s' % (k, one(q[k])) for k in ("name", "text", "match"))
        results = ",\n".join(result(r, "        ") for r in q["results"])
        body = head + ',\n      "results": [' + ("\n" + results + "\n      " if results else "") + "]"
        if "error" in q:
            body += ',\n      "error": ' + one(q["error"])
        queries.append("    {\n" + body + "\n    }")
    text = ('{\n  "dataSource": ' + one(value["dataSource"]) + ',\n  "queries": [\n'
            + ",\n".join(queries) + "\n  ]\n}\n")
    assert json.loads(text) == value
    with open(name, "w", encoding="utf-8") as f:
        f.write(text)


on_prem = fixture("sqlhost01.contoso.local", server_batch(ON_PREMISES_SERVER),
                  catalog_batch(ON_PREMISES_CATALOG))
write("catalog-onprem.json", on_prem)
write("catalog-azure.json", fixture("shop-sql.database.example", server_batch(AZURE_SERVER),
                                    catalog_batch(AZURE_CATALOG)))

fewer = copy.deepcopy(on_prem)
del fewer["queries"][1]["results"][20:]
write("catalog-fewer-sets.json", fewer)

mid_error = copy.deepcopy(on_prem)
fail_after(mid_error["queries"][1], 9, 229, "The SELECT permission was denied on the object 'check_constraints', database 'mssqlsystemresource', schema 'sys'.")
write("catalog-server-error.json", mid_error)

null_name = copy.deepcopy(on_prem)
null_name["queries"][1]["results"][4]["rows"][1][2] = None
write("catalog-null-column-name.json", null_name)

server_fails = copy.deepcopy(on_prem)
fail_after(server_fails["queries"][0], 0, 297, "The user does not have permission to perform this action.")
write("catalog-server-batch-fails.json", server_fails)

server_second_fails = copy.deepcopy(on_prem)
fail_after(server_second_fails["queries"][0], 1, 229, "The SELECT permission was denied on the object 'configurations'.")
write("catalog-server-settings-fail.json", server_second_fails)

no_database = copy.deepcopy(on_prem)
no_database["queries"][1]["results"][0]["rows"] = []
write("catalog-no-database.json", no_database)

wrong_type = copy.deepcopy(on_prem)
wrong_type["queries"][1]["results"][3]["columns"][0]["type"] = "bigint"
write("catalog-wrong-type.json", wrong_type)
