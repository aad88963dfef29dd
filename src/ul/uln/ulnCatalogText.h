// The texts the catalog functions send over the server's dictionary, character for
// character as the server expects them (their irregular spacing included): reviewed
// against the dictionary's documented queries, never generated at run time. Only the
// builders include this header (ulnCatalogBuild.cpp): the texts are constants there, so
// the compiler checks each text's conversions against the arguments its builder passes.
//
// One departure from the dictionary's queries: a column they give as a bare number or an
// uncast expression (ORDINAL_POSITION, TYPE, SCOPE, PSEUDO_COLUMN, UPDATE_RULE,
// DEFERRABILITY, NULLABLE) is cast to the SMALLINT or INTEGER that ODBC documents for it.
// The server types such a value BIGINT, and SQL_C_DEFAULT would then write eight bytes
// into the application's two- or four-byte variable. Columns read from the dictionary keep
// the server's own types.
#pragma once

#include "ul/uln/ulnCatalog.h"

// Supplies the constant SQL from which the catalog query builders assemble their statements. One
// object holds each function's query as fragments to be joined end to end, and one array holds a
// complete select for each kind of table, keyed by a bit. A fragment set starts with a long select
// that leaves its WHERE open, goes on with optional filters that begin or end with "and", and
// closes with the remaining joins or an ORDER BY. In the long selects, %s mostly stands for a
// column alias; in the filters it stands for a name inside quotes. The texts hold no state.
inline constexpr ulnCatalogTexts gUlnCatalogText = {
    .mTypeInfoBase =
        "SELECT   TYPE_NAME,  ODBC_DATA_TYPE AS DATA_TYPE,  COLUMN_SIZE,  LITERAL_PREFIX,  LITERAL_SUFFIX,  "
        "CREATE_PARAM AS CREATE_PARAMS,  NULLABLE,  CASE_SENSITIVE,  SEARCHABLE,  UNSIGNED_ATTRIBUTE,  "
        "FIXED_PREC_SCALE,  AUTO_UNIQUE_VALUE,  LOCAL_TYPE_NAME,  MINIMUM_SCALE,  MAXIMUM_SCALE,  "
        "ODBC_SQL_DATA_TYPE AS SQL_DATA_TYPE,  SQL_DATETIME_SUB,  NUM_PREC_RADIX,  INTERVAL_PRECISION FROM "
        "X$DATATYPE",
    .mTablesCatalogList =
        "SELECT (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS TABLE_CAT,NULL AS TABLE_SCHEM,NULL AS TABLE_NAME,"
        "NULL AS TABLE_TYPE,NULL AS REMARKS FROM DUAL",
    .mTablesSchemaList =
        "SELECT NULL AS TABLE_CAT,USER_NAME AS TABLE_SCHEM,NULL AS TABLE_NAME,NULL AS TABLE_TYPE,NULL AS "
        "REMARKS FROM SYSTEM_.SYS_USERS_ ORDER BY 2",
    .mTablesTypeList =
        "SELECT NULL AS TABLE_CAT,NULL AS TABLE_SCHEM,NULL AS TABLE_NAME,VARCHAR'SYSTEM TABLE' AS TABLE_TYPE,"
        "NULL AS REMARKS FROM DUAL UNION ALL SELECT NULL AS TABLE_CAT,NULL AS TABLE_SCHEM,NULL AS TABLE_NAME,"
        "VARCHAR'SYSTEM VIEW' AS TABLE_TYPE,NULL AS REMARKS FROM DUAL UNION ALL SELECT NULL AS TABLE_CAT,"
        "NULL AS TABLE_SCHEM,NULL AS TABLE_NAME,VARCHAR'TABLE' AS TABLE_TYPE,NULL AS REMARKS FROM DUAL UNION "
        "ALL SELECT NULL AS TABLE_CAT,NULL AS TABLE_SCHEM,NULL AS TABLE_NAME,VARCHAR'VIEW' AS TABLE_TYPE,"
        "NULL AS REMARKS FROM DUAL UNION ALL SELECT NULL AS TABLE_CAT,NULL AS TABLE_SCHEM,NULL AS TABLE_NAME,"
        "VARCHAR'QUEUE' AS TABLE_TYPE,NULL AS REMARKS FROM DUAL UNION ALL SELECT NULL AS TABLE_CAT,NULL AS "
        "TABLE_SCHEM,NULL AS TABLE_NAME,VARCHAR'SYNONYM' AS TABLE_TYPE,NULL AS REMARKS FROM DUAL UNION ALL "
        "SELECT NULL AS TABLE_CAT,NULL AS TABLE_SCHEM,NULL AS TABLE_NAME,VARCHAR'MATERIALIZED VIEW' AS "
        "TABLE_TYPE,NULL AS REMARKS FROM DUAL ORDER BY 4",
    .mColumnsFirst =
        "SELECT (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS %s,c.user_name as %s,b.table_name as TABLE_NAME,"
        "a.column_name as COLUMN_NAME,cast( nvl2(f.column_id,3010,t.ODBC_SQL_DATA_TYPE) as SMALLINT ) as "
        "DATA_TYPE,nvl2(f.column_id,'TIMESTAMP',decode(a.data_type, 60, VARCHAR'CHAR', 61, VARCHAR'VARCHAR', "
        "t.type_name)) as TYPE_NAME,cast( decode(a.precision,0,              decode(a.data_type,             "
        "        1, a.precision,                     12, a.precision,                     -8, a.precision,   "
        "                  -9, a.precision,                     60, a.precision,                     61, "
        "a.precision,                     t.column_size),              a.precision) as INTEGER ) as %s,cast( "
        "decode(a.data_type,              5, 2,              4, 4,              -5, 20*2,              7, 4, "
        "             8, 8,              2, a.precision+2,              6, a.precision+2,              -8, "
        "a.precision*3,              -9, a.precision*3,              30, t.column_size,              40, "
        "t.column_size,              20001, a.precision*2,              9, 16,              a.precision) as "
        "INTEGER ) as %s,cast( a.scale as SMALLINT ) as %s,cast( t.NUM_PREC_RADIX as SMALLINT ) as %s,cast( "
        "decode(a.IS_NULLABLE,'F',0,1) as SMALLINT ) as NULLABLE,VARCHAR'' as REMARKS,a.DEFAULT_VAL as "
        "COLUMN_DEF,t.SQL_DATA_TYPE as SQL_DATA_TYPE,t.SQL_DATETIME_SUB as SQL_DATETIME_SUB,cast( "
        "decode(a.data_type,              1, a.precision,              12, a.precision,              -8, "
        "a.precision*3,              -9, a.precision*3,              60, a.precision,              61, "
        "a.precision,              30, t.column_size,              40, t.column_size,              20001, "
        "a.precision*2,              20002, a.precision,              -7, a.precision,              -100, "
        "a.precision,              0) as INTEGER ) as CHAR_OCTET_LENGTH,cast( a.column_order+1 as INTEGER ) "
        "as ORDINAL_POSITION,decode(a.IS_NULLABLE,'F','NO','YES') as IS_NULLABLE,a.store_type as STORE_TYPE, "
        "cast( decode(a.data_type, 60, 1, 61, 1, 0) as SMALLINT ) as ENCRYPT FROM system_.sys_tables_  b,"
        "system_.sys_users_ c,X$DATATYPE t,system_.sys_columns_ a left outer join (select d.table_id "
        "table_id,d.column_id column_id from system_.SYS_CONSTRAINT_COLUMNS_ d,system_.SYS_CONSTRAINTS_ e,"
        "system_.sys_tables_ f where d.constraint_id=e.constraint_id and e.constraint_type=5 and "
        "e.table_id=f.table_id ",
    .mColumnsTimestampTable =
        "and f.table_name LIKE '%s'",
    .mColumnsJoin =
        ") f on f.column_id=a.column_id WHERE b.TABLE_TYPE in('T','V','Q','M','A','G','E','R') and "
        "a.table_id=b.table_id and a.data_type=t.data_type and a.IS_HIDDEN = 'F' ",
    .mColumnsOwner =
        "and c.user_name LIKE '%s' and b.user_id=c.user_id ",
    .mColumnsOwnerJoinOnly =
        "and b.user_id=c.user_id ",
    .mColumnsTable =
        "and b.table_name LIKE '%s' ",
    .mColumnsColumn =
        "and a.column_name LIKE '%s' ",
    .mColumnsOrder =
        "order by c.user_name, b.table_name, a.column_order",
    .mStatisticsFirst =
        "select (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS %s,e.user_name as %s,d.table_name as TABLE_NAME,"
        "cast( decode(b.IS_UNIQUE,'T',0,1) as SMALLINT) as NON_UNIQUE,VARCHAR'' as INDEX_QUALIFIER,"
        "b.INDEX_NAME as INDEX_NAME,cast( 3 as SMALLINT ) as TYPE,cast( a.INDEX_COL_ORDER+1 as SMALLINT ) as "
        "%s,decode( c.IS_HIDDEN, 'T', case2( octet_length( c.DEFAULT_VAL ) > %d,                             "
        "        VARCHAR'...', c.DEFAULT_VAL ),        c.COLUMN_NAME ) as COLUMN_NAME,a.SORT_ORDER as %s,"
        "INTEGER'' as CARDINALITY,INTEGER'' as PAGES,VARCHAR'' as FILTER_CONDITION,b.index_type as "
        "INDEX_TYPE,b.index_id from system_.SYS_INDEX_COLUMNS_ a,system_.SYS_INDICES_ b,system_.SYS_COLUMNS_ "
        "c,system_.SYS_TABLES_ d,system_.SYS_USERS_ e where a.INDEX_ID = b.INDEX_ID %s and a.COLUMN_ID = "
        "c.COLUMN_ID and b.table_id = d.table_id and d.user_id = e.user_id ",
    .mStatisticsUnique =
        "and b.IS_UNIQUE='T'",
    .mStatisticsOwner =
        "  and e.user_name LIKE '%s'",
    .mStatisticsTable =
        " and d.table_name='%s' ORDER BY 4,6,8",
    .mPrimaryKeysFirst =
        "SELECT (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS %s,e.user_name   as %s,d.table_name  as "
        "TABLE_NAME,c.column_name as COLUMN_NAME,cast( a.CONSTRAINT_COL_ORDER+1 as SMALLINT ) as KEY_SEQ,"
        "b.CONSTRAINT_NAME as PK_NAME,b.index_id FROM system_.SYS_CONSTRAINT_COLUMNS_ a,"
        "system_.SYS_CONSTRAINTS_        b,system_.SYS_COLUMNS_            c,system_.SYS_TABLES_             "
        "d,system_.SYS_USERS_              e WHERE a.CONSTRAINT_ID   = b.CONSTRAINT_ID   and "
        "b.constraint_type = 3   and a.COLUMN_ID       = c.COLUMN_ID   and b.table_id        = d.table_id   "
        "and d.user_id         = e.user_id ",
    .mPrimaryKeysOwner =
        " and e.user_name='%s' ",
    .mPrimaryKeysTable =
        " and d.table_name='%s' order by 2,3,5",
    .mProcedureColumnsFirst =
        "SELECT (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS %s,d.user_name as %s,b.proc_name as "
        "PROCEDURE_NAME,VARCHAR'RETURN_VALUE' as COLUMN_NAME,cast( 5 as SMALLINT ) as COLUMN_TYPE,cast( "
        "b.return_data_type as SMALLINT ) as  DATA_TYPE,t.type_name as  TYPE_NAME,cast( "
        "decode(b.return_precision,0,              decode(b.return_data_type,                     1 , 0,     "
        "                12, 0,                     -8, 0,                     -9, 0,                     60,"
        " 0,                     61, 0,                     t.COLUMN_SIZE),              b.return_precision) "
        "as INTEGER ) as %s,cast( decode(b.return_size,0,b.return_precision,b.return_size) as INTEGER ) as "
        "%s,cast( b.return_scale as SMALLINT ) as %s,cast( t.NUM_PREC_RADIX as SMALLINT ) as %s,cast( 2 as "
        "SMALLINT ) as NULLABLE,VARCHAR'RETURN_VALUE' as REMARKS,VARCHAR'' as COLUMN_DEF,t.SQL_DATA_TYPE as "
        "SQL_DATA_TYPE,t.SQL_DATETIME_SUB as SQL_DATETIME_SUB,cast( decode(b.return_size,0,"
        "b.return_precision, b.return_size) as INTEGER ) as CHAR_OCTET_LENGTH,cast( 0 as INTEGER ) as "
        "ORDINAL_POSITION,VARCHAR'' as IS_NULLABLE FROM  X$DATATYPE t,system_.sys_procedures_ b,"
        "system_.sys_users_ d WHERE b.object_type = 1 AND b.user_id=d.user_id AND "
        "t.data_type=b.return_data_type",
    .mProcedureColumnsSecond =
        "UNION SELECT (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS %s,d.user_name as %s,b.proc_name as "
        "PROCEDURE_NAME,a.para_name as COLUMN_NAME,cast( decode(a.data_type,1000004,3,decode(a.inout_type,0,"
        "1,2,2,1,4,0)) as SMALLINT ) as COLUMN_TYPE,cast( decode(a.data_type,1000004,-404,a.data_type) as "
        "SMALLINT ) as DATA_TYPE,NVL(t.TYPE_NAME,decode(a.data_type,1000004,'REF CURSOR','OTHER')) as "
        "TYPE_NAME,NVL2(t.TYPE_NAME,cast( decode(a.precision,0,decode(a.data_type,1, a.precision,12, "
        "a.precision,-8, a.precision,-9, a.precision,60, a.precision,61, a.precision,t.COLUMN_SIZE),"
        "a.precision) as INTEGER), NULL) as %s,NVL2(t.TYPE_NAME, cast(decode(a.size,0,a.precision,a.size) as "
        "INTEGER), NULL) as %s,NVL2(t.TYPE_NAME, cast(a.scale as SMALLINT), NULL) as %s,cast( "
        "t.NUM_PREC_RADIX as SMALLINT ) as %s,cast( 2 as SMALLINT ) as NULLABLE,VARCHAR'' as REMARKS,"
        "a.default_val as COLUMN_DEF,t.SQL_DATA_TYPE as SQL_DATA_TYPE,t.SQL_DATETIME_SUB as SQL_DATETIME_SUB,"
        "NVL2(t.TYPE_NAME, cast(decode(a.size,0,a.precision, a.size) as INTEGER), NULL) as CHAR_OCTET_LENGTH,"
        "a.para_order as ORDINAL_POSITION,VARCHAR'' as IS_NULLABLE FROM  system_.sys_proc_paras_ a LEFT JOIN "
        "X$DATATYPE t ON t.data_type=a.data_type,system_.sys_procedures_ b,system_.sys_users_ d WHERE "
        "a.proc_oid=b.proc_oid AND b.user_id=d.user_id",
    .mProcedureColumnsOwner =
        " AND d.user_name  LIKE '%s'",
    .mProcedureColumnsProcedure =
        " AND  b.proc_name LIKE '%s'",
    .mProcedureColumnsColumn =
        " AND a.para_name LIKE '%s'",
    .mProcedureColumnsOrder =
        " ORDER BY 2,3,18",
    .mProceduresFirst =
        "select (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS %s,d.user_name as %s,a.proc_name as "
        "PROCEDURE_NAME,(select count(*)  from system_.sys_proc_paras_ p where ( p.INOUT_TYPE = 0 or "
        "p.INOUT_TYPE = 2) AND p.proc_oid = a.proc_oid ) as NUM_INPUT_PARAMS,(select count(*)  from "
        "system_.sys_proc_paras_ p where ( p.INOUT_TYPE = 1 or p.INOUT_TYPE = 2) AND p.proc_oid = a.proc_oid "
        ") as NUM_OUTPUT_PARAMS,0  as NUM_RESULT_SETS,VARCHAR'' as REMARKS,cast( decode(a.object_type,0,1,1,"
        "2,0) as SMALLINT ) as PROCEDURE_TYPE from system_.sys_procedures_ a,system_.sys_users_ d where "
        "a.user_id=d.user_id ",
    .mProceduresOwner =
        " AND d.user_name  LIKE '%s'",
    .mProceduresProcedure =
        " AND  a.proc_name LIKE '%s'",
    .mProceduresOrder =
        " order by 2,3",
    .mSpecialColumnsFirst =
        "SELECT cast( 2 as SMALLINT ) as SCOPE,c.column_name as COLUMN_NAME,t.sql_data_type as DATA_TYPE,"
        "t.type_name as TYPE_NAME,cast( decode(c.precision, 0,              decode(c.data_type,              "
        "       1, c.precision,                     12, c.precision,                     -8, c.precision,    "
        "                 -9, c.precision,                     60, c.precision,                     61, "
        "c.precision,                     t.COLUMN_SIZE),              c.precision) as INTEGER ) as %s,"
        "c.precision as %s,cast( c.scale as SMALLINT) as %s,cast( 1 as SMALLINT ) as PSEUDO_COLUMN from "
        "system_.SYS_CONSTRAINT_COLUMNS_ a,system_.SYS_CONSTRAINTS_ b,system_.SYS_COLUMNS_ c,"
        "system_.SYS_TABLES_ d,system_.SYS_USERS_ e,X$DATATYPE t WHERE  1 = %d and "
        "a.CONSTRAINT_ID=b.CONSTRAINT_ID and b.constraint_type=3 and a.COLUMN_ID=c.COLUMN_ID and "
        "b.table_id=d.table_id and d.user_id=e.user_id",
    .mSpecialColumnsOwner =
        " AND e.user_name  LIKE '%s'",
    .mSpecialColumnsTable =
        " AND d.table_name  LIKE '%s' and c.data_type=t.data_type ORDER BY 4",
    .mSpecialColumnsTypeJoin =
        " and c.data_type=t.data_type ORDER BY 4",
    .mForeignKeysFirst =
        "SELECT (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS %s,P.PKTABLE_SCHEM  as %s,P.PKTABLE_NAME as "
        "PKTABLE_NAME,P.PK_COLUMN_NAME as PKCOLUMN_NAME,(SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS %s,"
        "F.FKTABLE_SCHEM  as %s,F.FKTABLE_NAME   as FKTABLE_NAME,F.FK_COLUMN_NAME as FKCOLUMN_NAME,cast( "
        "F.KEY_SEQ as SMALLINT ) as KEY_SEQ,cast( 3 as SMALLINT ) as UPDATE_RULE,cast( decode(F.DELETE_RULE, "
        "1, 0, 2, 2, 0, 3) as SMALLINT) as DELETE_RULE,F.FK_NAME as FK_NAME,P.PK_NAME as PK_NAME,cast( 6 as "
        "SMALLINT ) as DEFERRABILITY  FROM  (SELECT (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS PKTABLE_CAT,"
        "pe.user_name as PKTABLE_SCHEM,pd.table_name as PKTABLE_NAME,pc.column_name as PK_COLUMN_NAME,"
        "pa.index_name as PK_NAME,pb.index_col_order+1 as KEY_SEQ,pd.table_id as CID,pa.INDEX_ID as idxid "
        "FROM system_.sys_indices_  pa,system_.sys_index_columns_  pb,system_.sys_columns_ pc,"
        "system_.sys_tables_ pd,system_.sys_users_ pe  WHERE ",
    .mForeignKeysPkOwner =
        "pe.user_name='%s' and ",
    .mForeignKeysPkJoin =
        "pe.user_id = pd.user_id ",
    .mForeignKeysPkTable =
        "and pd.table_name='%s' ",
    .mForeignKeysMiddle =
        "and pe.user_id=pa.user_id and pa.table_id=pd.table_id and pa.is_unique='T' and "
        "pa.index_id=pb.index_id and pb.column_id=pc.column_id) AS P INNER JOIN (select (SELECT DB_NAME FROM "
        "V$DATABASE LIMIT 1) AS FKTABLE_CAT,fe.user_name as  FKTABLE_SCHEM,fd.table_name as  FKTABLE_NAME,"
        "fc.column_name as  FK_COLUMN_NAME,fa.constraint_name as  FK_NAME,fb.constraint_col_order+1  as  "
        "KEY_SEQ,fa.referenced_table_id as  CID,fa.REFERENCED_INDEX_ID as  idxid, fa.DELETE_RULE         as  "
        "DELETE_RULE  FROM system_.sys_constraints_ fa,system_.sys_constraint_columns_ fb,"
        "system_.sys_columns_ fc,system_.sys_tables_ fd,system_.sys_users_ fe  WHERE ",
    .mForeignKeysFkOwner =
        "fe.user_name='%s' and ",
    .mForeignKeysFkJoin =
        "fe.user_id=fd.user_id ",
    .mForeignKeysFkTable =
        "and fd.table_name='%s' ",
    .mForeignKeysClosing =
        "and fe.user_id = fa.user_id  and fa.table_id = fd.table_id and fa.constraint_type=0 and "
        "fa.constraint_id=fb.constraint_id and fb.column_id=fc.column_id) AS F ON (P.CID=F.CID and "
        "P.IDXID=F.IDXID and P.KEY_SEQ=F.KEY_SEQ) ",
    .mForeignKeysOrderByFk =
        "ORDER BY 1,2,3,12,9",
    .mForeignKeysOrderByPk =
        "ORDER BY 5,6,7,12,9",
    .mTablePrivilegesFirst =
        "select (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS %s,u_t.user_name %s,u_t.table_name TABLE_NAME,"
        "u.user_name GRANTOR,u2.user_name GRANTEE,priv.priv_name PRIVILEGE,decode(obj.with_grant_option,1,"
        "'YES',0,'NO') IS_GRANTABLE from (select t.table_id table_id, t.table_name table_name, u.user_name "
        "user_name  from system_.sys_users_ u, system_.sys_tables_ t where u.user_id = t.user_id and "
        "t.table_type in ( 'T', 'M' )",
    .mTablePrivilegesOwner =
        " and u.user_name LIKE '%s'",
    .mTablePrivilegesTable =
        " and t.table_name LIKE '%s'",
    .mTablePrivilegesClosing =
        ") U_T,system_.sys_users_ u,system_.sys_users_ u2,system_.sys_privileges_ priv,"
        "system_.sys_grant_object_ obj where obj.obj_id = u_t.table_id and u.user_id = obj.grantor_id and "
        "u2.user_id = obj.grantee_id and priv.priv_id = obj.priv_id order by 2,3,6,5",
};

// One row per kind of table, each with its own power of two, so that a set of kinds fits in one
// integer: 4 + 8 = 12 stands for TABLE and VIEW. The last row, with bit 0 and null texts, marks
// the end, and its pointers must not be used as strings. Each select returns the same ten columns
// in the same order, which lets the results be combined; the synonym row fills the columns it has
// no source for with 0 or NULL. A new kind needs an unused bit, a row before the end mark and a
// larger ULN_TABLES_QUERY_COUNT.
inline constexpr ulnTablesQuery gTablesQuery[ULN_TABLES_QUERY_COUNT + 1] = {
    {.mBit = 1,
     .mOwnerCondition = " and a.USER_NAME like '%s'",
     .mNameCondition = " and b.TABLE_NAME like '%s'",
     .mSelect =
         "select (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS TABLE_CAT,a.USER_NAME as TABLE_SCHEM,"
         "b.TABLE_NAME as TABLE_NAME,VARCHAR'SYSTEM TABLE' as TABLE_TYPE,b.TABLE_NAME as REMARKS,b.MAXROW as "
         "MAXROW,c.NAME as TABLESPACE_NAME,c.TYPE as TABLESPACE_TYPE,b.PCTFREE as PCTFREE,b.PCTUSED as "
         "PCTUSED from SYSTEM_.SYS_USERS_ a,SYSTEM_.SYS_TABLES_ b,X$TABLESPACES_HEADER c where a.USER_ID = "
         "b.USER_ID and a.USER_NAME = 'SYSTEM_' and b.TBS_ID = c.ID and b.TABLE_TYPE = 'T' and b.HIDDEN ='N'"},
    {.mBit = 2,
     .mOwnerCondition = " and a.USER_NAME like '%s'",
     .mNameCondition = " and b.TABLE_NAME like '%s'",
     .mSelect =
         "select (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS TABLE_CAT,a.USER_NAME as TABLE_SCHEM,"
         "b.TABLE_NAME as TABLE_NAME,VARCHAR'SYSTEM VIEW' as TABLE_TYPE,b.TABLE_NAME as REMARKS,b.MAXROW as "
         "MAXROW,c.NAME as TABLESPACE_NAME,c.TYPE as TABLESPACE_TYPE,b.PCTFREE as PCTFREE,b.PCTUSED as "
         "PCTUSED from SYSTEM_.SYS_USERS_ a,SYSTEM_.SYS_TABLES_ b,X$TABLESPACES_HEADER c where a.USER_ID = "
         "b.USER_ID and a.USER_NAME = 'SYSTEM_' and b.TBS_ID = c.ID and b.TABLE_TYPE = 'V' and b.HIDDEN = 'N'"},
    {.mBit = 4,
     .mOwnerCondition = " and a.USER_NAME like '%s'",
     .mNameCondition = " and b.TABLE_NAME like '%s'",
     .mSelect =
         "select (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS TABLE_CAT,a.USER_NAME as TABLE_SCHEM,"
         "b.TABLE_NAME as TABLE_NAME,VARCHAR'TABLE' as TABLE_TYPE,b.TABLE_NAME as REMARKS,b.MAXROW as MAXROW,"
         "c.NAME as TABLESPACE_NAME,c.TYPE as TABLESPACE_TYPE,b.PCTFREE as PCTFREE,b.PCTUSED as PCTUSED from "
         "SYSTEM_.SYS_USERS_ a,SYSTEM_.SYS_TABLES_ b,X$TABLESPACES_HEADER c where a.USER_ID = b.USER_ID and "
         "a.USER_NAME <> 'SYSTEM_' and b.TBS_ID = c.ID and b.TABLE_TYPE = 'T' and b.HIDDEN = 'N' and "
         "b.TEMPORARY = 'N'"},
    {.mBit = 8,
     .mOwnerCondition = " and a.USER_NAME like '%s'",
     .mNameCondition = " and b.TABLE_NAME like '%s'",
     .mSelect =
         "select (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS TABLE_CAT,a.USER_NAME as TABLE_SCHEM,"
         "b.TABLE_NAME as TABLE_NAME,VARCHAR'VIEW' as TABLE_TYPE,b.TABLE_NAME as REMARKS,b.MAXROW as MAXROW,"
         "c.NAME as TABLESPACE_NAME,c.TYPE as TABLESPACE_TYPE,b.PCTFREE as PCTFREE,b.PCTUSED as PCTUSED from "
         "SYSTEM_.SYS_USERS_ a,SYSTEM_.SYS_TABLES_ b,X$TABLESPACES_HEADER c where a.USER_ID = b.USER_ID and "
         "a.USER_NAME <> 'SYSTEM_' and b.TBS_ID = c.ID and b.TABLE_TYPE = 'V' and b.HIDDEN = 'N'"},
    {.mBit = 16,
     .mOwnerCondition = " and a.USER_NAME like '%s'",
     .mNameCondition = " and b.TABLE_NAME like '%s'",
     .mSelect =
         "select (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS TABLE_CAT,a.USER_NAME as TABLE_SCHEM,"
         "b.TABLE_NAME as TABLE_NAME,VARCHAR'QUEUE' as TABLE_TYPE,b.TABLE_NAME as REMARKS,b.MAXROW as MAXROW,"
         "c.NAME as TABLESPACE_NAME,c.TYPE as TABLESPACE_TYPE,b.PCTFREE as PCTFREE,b.PCTUSED as PCTUSED from "
         "SYSTEM_.SYS_USERS_ a,SYSTEM_.SYS_TABLES_ b,X$TABLESPACES_HEADER c where a.USER_ID = b.USER_ID and "
         "b.TBS_ID = c.ID and b.TABLE_TYPE = 'Q'"},
    {.mBit = 32,
     .mOwnerCondition = " and (a.USER_NAME like '%s' or b.SYNONYM_OWNER_ID IS NULL)",
     .mNameCondition = " and b.SYNONYM_NAME like '%s'",
     .mSelect =
         "select (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS TABLE_CAT,a.USER_NAME as TABLE_SCHEM,"
         "b.SYNONYM_NAME as TABLE_NAME,VARCHAR'SYNONYM' as TABLE_TYPE,b.OBJECT_NAME as REMARKS,0 as MAXROW,"
         "NULL as TABLESPACE_NAME,NULL as TABLESPACE_TYPE,0 as PCTFREE,0 as PCTUSED from "
         "SYSTEM_.SYS_SYNONYMS_ b left outer join SYSTEM_.SYS_USERS_ a on a.USER_ID = b.SYNONYM_OWNER_ID "
         "where b.SYNONYM_NAME is not null"},
    {.mBit = 64,
     .mOwnerCondition = " and a.USER_NAME like '%s'",
     .mNameCondition = " and b.TABLE_NAME like '%s'",
     .mSelect =
         "select (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS TABLE_CAT,a.USER_NAME as TABLE_SCHEM,"
         "b.TABLE_NAME as TABLE_NAME,VARCHAR'MATERIALIZED VIEW' as TABLE_TYPE,b.TABLE_NAME as REMARKS,"
         "b.MAXROW as MAXROW,c.NAME as TABLESPACE_NAME,c.TYPE as TABLESPACE_TYPE,b.PCTFREE as PCTFREE,"
         "b.PCTUSED as PCTUSED from SYSTEM_.SYS_USERS_ a,SYSTEM_.SYS_TABLES_ b,X$TABLESPACES_HEADER c where "
         "a.USER_ID = b.USER_ID and a.USER_NAME <> 'SYSTEM_' and b.TBS_ID = c.ID and b.TABLE_TYPE = 'M' and "
         "b.HIDDEN = 'N'"},
    {.mBit = 128,
     .mOwnerCondition = " and a.USER_NAME like '%s'",
     .mNameCondition = " and b.TABLE_NAME like '%s'",
     .mSelect =
         "select (SELECT DB_NAME FROM V$DATABASE LIMIT 1) AS TABLE_CAT,a.USER_NAME as TABLE_SCHEM,"
         "b.TABLE_NAME as TABLE_NAME,VARCHAR'GLOBAL TEMPORARY' as TABLE_TYPE,b.TABLE_NAME as REMARKS,b.MAXROW "
         "as MAXROW,c.NAME as TABLESPACE_NAME,c.TYPE as TABLESPACE_TYPE,b.PCTFREE as PCTFREE,b.PCTUSED as "
         "PCTUSED from SYSTEM_.SYS_USERS_ a,SYSTEM_.SYS_TABLES_ b,X$TABLESPACES_HEADER c where a.USER_ID = "
         "b.USER_ID and a.USER_NAME <> 'SYSTEM_' and b.TBS_ID = c.ID and b.TABLE_TYPE = 'T' and b.HIDDEN = "
         "'N' and b.TEMPORARY IN ('D', 'P')"},
    {.mBit = 0, .mOwnerCondition = nullptr, .mNameCondition = nullptr, .mSelect = nullptr},
};
