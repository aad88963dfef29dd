/* An application's own names beside the public header: zephcli.h declares nothing of the
 * embedded-SQL runtime, so a program may define names the runtime's header also uses
 * (statement and host-variable kinds such as S_Open and H_INT, its records and entry
 * points). Building it is the check; it is never run. */
#include "zephcli.h"

enum zephcliOwnKind { S_Open = 100, S_Close, S_Connect };

typedef struct H_INT {
    int mValue;
} H_INT;

struct ulpSqlStatement {
    SQLHSTMT mStmt;
};

typedef struct SQLDA {
    int mColumns;
} SQLDA;

int ulpDoEmsql(int aValue);

int ulpDoEmsql(int aValue)
{
    H_INT                  sInt = {aValue};
    struct ulpSqlStatement sStatement = {SQL_NULL_HSTMT};
    SQLDA                  sDa = {1};
    return sDa.mColumns + sInt.mValue + (int)S_Open + (int)S_Close + (int)S_Connect + (sStatement.mStmt == SQL_NULL_HSTMT);
}
