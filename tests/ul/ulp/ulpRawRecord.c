/* A precompiled program's view of the statement record: a raw 216-byte buffer filled at
 * the interface's byte offsets, with no structure type, as compiled code that knows only
 * the offsets would do. */
#include <stdint.h>
#include <string.h>

int      ulpDoEmsql(char *aConnName, void *aStmt, void *aReserved);
void    *ulpGetSqlca(void);
int32_t *ulpGetSqlcode(void);
char    *ulpGetSqlstate(void);

enum { RECORD_SIZE = 216, HOSTVAR_SIZE = 144 };

static void putPointer(unsigned char *aAt, const void *aPointer) { memcpy(aAt, &aPointer, sizeof(aPointer)); }
static void putU32(unsigned char *aAt, uint32_t aValue) { memcpy(aAt, &aValue, sizeof(aValue)); }
static void putU16(unsigned char *aAt, uint16_t aValue) { memcpy(aAt, &aValue, sizeof(aValue)); }

static void fillChar(unsigned char *aVar, const char *aValue)
{
    memset(aVar, 0, HOSTVAR_SIZE);
    putPointer(aVar + 0, aValue);
    putU32(aVar + 8, (uint32_t)strlen(aValue) + 1);
    putU32(aVar + 12, (uint32_t)strlen(aValue) + 1);
    putU32(aVar + 16, (uint32_t)strlen(aValue) + 1);
    putU16(aVar + 24, 6); /* CHAR array */
}

/* One statement of kind aKind with aCount host variables; SQLCODE read through the
 * pointer the record carries, and the sqlca's sqlcode at its offset 12. */
static int32_t runRaw(uint32_t aKind, unsigned char *aVars, uint16_t aCount, int32_t *aCaSqlcode)
{
    unsigned char sRecord[RECORD_SIZE];
    int32_t      *sSqlcode = ulpGetSqlcode();
    memset(sRecord, 0, sizeof(sRecord));
    putU32(sRecord + 4, aKind);
    putPointer(sRecord + 40, ulpGetSqlca());
    putPointer(sRecord + 48, sSqlcode);
    putPointer(sRecord + 56, ulpGetSqlstate());
    putPointer(sRecord + 64, aCount > 0 ? aVars : NULL);
    putU16(sRecord + 92, aCount);
    (void)ulpDoEmsql(NULL, sRecord, NULL);
    memcpy(aCaSqlcode, (unsigned char *)ulpGetSqlca() + 12, sizeof(*aCaSqlcode));
    return *sSqlcode;
}

/* CONNECT (user, password, text) then DISCONNECT on the default connection; aCodes gets
 * {CONNECT SQLCODE, its sqlca sqlcode, DISCONNECT SQLCODE, its sqlca sqlcode}. */
void ulpRawConnectDisconnect(const char *aUser, const char *aPassword, const char *aText, int32_t aCodes[4])
{
    static unsigned char sVars[3 * HOSTVAR_SIZE];
    fillChar(sVars, aUser);
    fillChar(sVars + HOSTVAR_SIZE, aPassword);
    fillChar(sVars + 2 * HOSTVAR_SIZE, aText);
    aCodes[0] = runRaw(1, sVars, 3, &aCodes[1]);
    aCodes[2] = runRaw(2, NULL, 0, &aCodes[3]);
}
