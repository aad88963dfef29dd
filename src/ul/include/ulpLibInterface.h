/* The embedded-SQL runtime's binary interface: the records precompiled programs fill and
 * read, and the entry points they call, in C or C++.
 *
 * Who includes it: precompiled code (halvex, dremot) and the runtime itself. Generated
 * code writes these records at fixed byte offsets (x86-64, little-endian, natural
 * alignment); the static assertions below hold the layout, so a change to a field is a
 * compile error in both languages rather than a silent break of compiled programs.
 *
 * For every statement generated code zeroes a ulpSqlStatement, fills it, points it at
 * the thread's result areas (ulpGetSqlca, ulpGetSqlcode, ulpGetSqlstate) and at the
 * source file's option block, and calls ulpDoEmsql; afterwards it reads SQLCODE, SQLSTATE
 * or the sqlca. Fields described as "not read" may hold anything. */
#ifndef ULP_LIB_INTERFACE_H
#define ULP_LIB_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Statement kinds (ulpSqlStatement::mStmttype) ---- */
enum ulpStmtType {
    S_SetOptThread      = 0,   /* option value -> multithread byte */
    S_Connect           = 1,
    S_Disconnect        = 2,
    S_DirectDML         = 3,   /* INSERT, UPDATE, DELETE: cacheable, rows processed */
    S_DirectSEL         = 4,   /* SELECT INTO: cacheable */
    S_DirectRB          = 5,   /* never cached; option value 3 disconnects afterwards */
    S_DirectPSM         = 6,   /* procedure call: cacheable, array arguments */
    S_DirectOTH         = 7,   /* never cached */
    S_ExecIm            = 8,   /* EXECUTE IMMEDIATE */
    S_Prepare           = 9,
    S_ExecDML           = 10,  /* EXECUTE, rows processed */
    S_Execute           = 11,
    S_DeclareCur        = 12,
    S_Open              = 13,
    S_Fetch             = 14,
    S_Close             = 15,
    S_CloseRel          = 16,
    S_DeclareStmt       = 17,
    S_AutoCommit        = 18,
    S_Commit            = 19,  /* option: 0 commit, 1 commit release, 2 rollback, 3 rollback release */
    S_Batch             = 20,
    S_Free              = 21,
    S_AlterSession      = 22,
    S_FreeLob           = 23,
    S_FailOver          = 24,
    S_BindVariables     = 25,
    S_SetArraySize      = 26,
    S_SelectList        = 27,
    S_DirectANY         = 28,  /* cacheable */
    ULP_STMT_TYPE_COUNT = 29
};

/* ---- Host type codes (ulpHostVar::mType) ---- */
enum ulpHostType {
    H_NUMERIC    = 0,  /* character buffer holding a number */
    H_INTEGER    = 1,  /* 32-bit integer whatever the size field says */
    H_INT        = 2,
    H_LONG       = 3,
    H_LONGLONG   = 4,
    H_SHORT      = 5,
    H_CHAR       = 6,
    H_VARCHAR    = 7,
    H_BINARY     = 8,
    H_BIT        = 9,
    H_BYTES      = 10,
    H_VARBYTE    = 11,
    H_NIBBLE     = 12,
    H_FLOAT      = 13,
    H_DOUBLE     = 14,
    H_USER_DEFINED = 15,
    H_DATE       = 16,
    H_TIME       = 17,
    H_TIMESTAMP  = 18,
    H_BLOB       = 19,
    H_CLOB       = 20,
    H_BLOBLOCATOR = 21,
    H_CLOBLOCATOR = 22,
    H_BLOB_FILE  = 23,
    H_CLOB_FILE  = 24,
    H_UNKNOWN    = 25,
    H_NCHAR      = 26,
    H_NVARCHAR   = 27,
    H_SQLDA      = 28,
    H_BINARY2    = 29,
    H_NUMERIC_STRUCT = 30
};

/* Host-variable directions (ulpHostVar::mInOut). */
#define ULP_HV_IN     0
#define ULP_HV_OUT    1  /* INTO or FETCH target */
#define ULP_HV_INOUT  2
#define ULP_HV_OUTPARAM 3

/* ---- The sqlca: one per thread (2116 bytes) ---- */
#define ULP_SQLCA_MSG_SIZE 2048
typedef struct ulpSqlca {
    char    mReserved1[12];               /* not written */
    int32_t sqlcode;                      /* the ODBC return code: 0, 1, 100, -1 or -2 */
    struct {
        int16_t sqlerrml;                 /* the message's full length */
        char    sqlerrmc[ULP_SQLCA_MSG_SIZE];
    } sqlerrm;
    char    mReserved2[18];               /* not written */
    int32_t sqlerrd2;                     /* rows processed by the last statement */
    int32_t sqlerrd3;                     /* rows that succeeded in the last array execution */
    char    mReserved3[24];               /* not written */
} ulpSqlca;

/* ---- One host variable (144 bytes) ---- */
typedef struct ulpHostVar {
    void     *mHostVar;       /* the value (an array's first element, an SQLDA, a size) */
    uint32_t  mSizeof;        /* one element's bytes */
    uint32_t  mLen;           /* declared length of character and byte arrays */
    uint32_t  mMaxlen;        /* buffer length passed to the driver */
    int16_t   mUnsign;        /* 1: unsigned integer */
    int16_t   mInOut;         /* ULP_HV_IN .. ULP_HV_OUTPARAM */
    uint16_t  mType;          /* enum ulpHostType */
    int16_t   mIsDynAlloc;    /* pointer flag */
    int32_t  *mHostInd;       /* indicator, or null */
    int32_t  *mVcInd;         /* VARCHAR or NVARCHAR length field, or null */
    char      mReserved1[4];  /* not read */
    int32_t   mIsStruct;      /* 1: element of an array of structures */
    int32_t   mStructSize;
    uint32_t  mIsArr;         /* 1: the variable is an array */
    uint32_t  mArrSize;       /* elements */
    void     *mFileopt;       /* file options of LOB file variables */
    char      mReserved2[64]; /* not read */
} ulpHostVar;

/* ---- The statement record (216 bytes) ---- */
typedef struct ulpSqlStatement {
    char        mReserved1[4];  /* not read */
    uint32_t    mStmttype;      /* enum ulpStmtType */
    char       *mStmt;          /* SQL text, '?' for each input host variable */
    char       *mStmtname;
    char       *mCurname;
    char       *mExtraStr;      /* ALTER SESSION value, still in its quotes */
    ulpSqlca   *mSqlca;
    int32_t    *mSqlcode;
    char       *mSqlstate;
    ulpHostVar *mHostvar;
    int32_t     mIsarr;         /* computed by the runtime */
    uint32_t    mArrsize;       /* computed by the runtime */
    int32_t     mIsstruct;      /* computed by the runtime */
    int32_t     mStructsize;    /* computed by the runtime */
    uint32_t    mIters;         /* FOR count; 0: no FOR clause value */
    uint16_t    mNumofhostvar;
    int32_t     mOption;        /* meaning by kind */
    uint16_t    mFetchOrient;   /* kind 14 */
    uint32_t    mIsScrollCur;   /* 1: scrollable */
    uint32_t    mCurSensitivity;/* 1 insensitive, 2 sensitive */
    uint32_t    mCurWithHold;   /* 1: keep open over commit */
    char        mReserved2[4];  /* not read */
    uint16_t   *mStatusptr;     /* parameter statuses of an array execution, or null */
    int32_t    *mErrCodeptr;    /* per-row error codes of an array execution, or null */
    uint32_t    mIsAtomic;      /* 1: FOR ATOMIC */
    uint8_t     mIsMT;          /* 1: switch the runtime to multithread mode */
    const char *mEsqlopts;      /* the source file's option block, or null */
    char        mReserved3[64]; /* not read */
} ulpSqlStatement;

/* ---- The option block generated code defines once per source file (20 bytes) ----
 * Option i is the byte ULP_OPT_BYTE(i); the bytes between are not read. */
#define ULP_ESQLOPTS_SIZE 20
#define ULP_OPT_BYTE(aOption)   (2 * (aOption))
#define ULP_OPT_NOT_NULL_PAD    0  /* CHAR and VARCHAR bound as BINARY */
#define ULP_OPT_NOT_NULL_CHECK  1  /* a NULL fetched without indicator is not an error */
#define ULP_OPT_STMT_CACHE      2  /* direct statements prepared once per connection */

/* ---- The descriptor area of dynamic host variables (48 bytes) ---- */
typedef struct SQLDA {
    int32_t  N;   /* capacity, set by the application */
    char   **V;   /* values */
    int32_t *L;   /* lengths */
    int16_t *T;   /* types */
    int16_t **I;  /* indicators */
    int32_t  F;   /* number found */
} SQLDA;

/* The numeric structure of host type 30 (the ODBC numeric structure). */
typedef struct ulpNumericStruct {
    uint8_t precision;
    int8_t  scale;
    uint8_t sign;     /* 1 positive */
    uint8_t val[16];  /* magnitude, little-endian */
} ulpNumericStruct;

#ifdef __cplusplus
#define ULP_LAYOUT_ASSERT(aCondition, aText) static_assert(aCondition, aText)
#else
#define ULP_LAYOUT_ASSERT(aCondition, aText) _Static_assert(aCondition, aText)
#endif

ULP_LAYOUT_ASSERT(sizeof(ulpSqlStatement) == 216, "statement record size");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mStmttype) == 4, "kind");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mStmt) == 8, "text");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mStmtname) == 16, "statement name");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mCurname) == 24, "cursor name");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mExtraStr) == 32, "value text");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mSqlca) == 40, "sqlca");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mSqlcode) == 48, "SQLCODE");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mSqlstate) == 56, "SQLSTATE");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mHostvar) == 64, "host variables");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mIsarr) == 72, "array flag");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mArrsize) == 76, "array size");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mIsstruct) == 80, "structure flag");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mStructsize) == 84, "structure size");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mIters) == 88, "FOR count");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mNumofhostvar) == 92, "host-variable count");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mOption) == 96, "option value");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mFetchOrient) == 100, "fetch orientation");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mIsScrollCur) == 104, "scrollable");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mCurSensitivity) == 108, "sensitivity");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mCurWithHold) == 112, "hold");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mStatusptr) == 120, "status array");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mErrCodeptr) == 128, "error-code array");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mIsAtomic) == 136, "atomic");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mIsMT) == 140, "multithread flag");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlStatement, mEsqlopts) == 144, "option block");
ULP_LAYOUT_ASSERT(sizeof(ulpHostVar) == 144, "host-variable size");
ULP_LAYOUT_ASSERT(offsetof(ulpHostVar, mSizeof) == 8, "element size");
ULP_LAYOUT_ASSERT(offsetof(ulpHostVar, mLen) == 12, "declared length");
ULP_LAYOUT_ASSERT(offsetof(ulpHostVar, mMaxlen) == 16, "buffer length");
ULP_LAYOUT_ASSERT(offsetof(ulpHostVar, mUnsign) == 20, "unsigned flag");
ULP_LAYOUT_ASSERT(offsetof(ulpHostVar, mInOut) == 22, "direction");
ULP_LAYOUT_ASSERT(offsetof(ulpHostVar, mType) == 24, "host type");
ULP_LAYOUT_ASSERT(offsetof(ulpHostVar, mIsDynAlloc) == 26, "pointer flag");
ULP_LAYOUT_ASSERT(offsetof(ulpHostVar, mHostInd) == 32, "indicator");
ULP_LAYOUT_ASSERT(offsetof(ulpHostVar, mVcInd) == 40, "length field");
ULP_LAYOUT_ASSERT(offsetof(ulpHostVar, mIsStruct) == 52, "structure member");
ULP_LAYOUT_ASSERT(offsetof(ulpHostVar, mStructSize) == 56, "structure size");
ULP_LAYOUT_ASSERT(offsetof(ulpHostVar, mIsArr) == 60, "array flag");
ULP_LAYOUT_ASSERT(offsetof(ulpHostVar, mArrSize) == 64, "array size");
ULP_LAYOUT_ASSERT(offsetof(ulpHostVar, mFileopt) == 72, "file options");
ULP_LAYOUT_ASSERT(sizeof(ulpSqlca) == 2116, "sqlca size");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlca, sqlcode) == 12, "sqlcode");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlca, sqlerrm.sqlerrml) == 16, "message length");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlca, sqlerrm.sqlerrmc) == 18, "message");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlca, sqlerrd2) == 2084, "rows processed");
ULP_LAYOUT_ASSERT(offsetof(ulpSqlca, sqlerrd3) == 2088, "rows succeeded");
ULP_LAYOUT_ASSERT(sizeof(SQLDA) == 48, "SQLDA size");
ULP_LAYOUT_ASSERT(offsetof(SQLDA, F) == 40, "SQLDA found count");

/* ---- Entry points ---- */

/* Runs one statement record on the named connection (null: the default one); the
 * handler's 0 or -1. aReserved is passed on and not used. */
int ulpDoEmsql(char *aConnName, ulpSqlStatement *aStmt, void *aReserved);

/* The calling thread's result areas. SQLCODE (*ulpGetSqlcode()) is, after a statement:
 *   0     success;
 *   1     success with a warning (SQLSTATE and the sqlca's message say which);
 *   100   no row: a SELECT INTO or FETCH that found none, an UPDATE or DELETE of no row;
 *   < 0   failure: the native error code of the failure's first diagnostic record,
 *         negated (-327730 for 08001, the server unreachable); -1 when that record has
 *         no native code; -2 when the connection does not exist (08003, also before the
 *         first CONNECT); -1 or the negated code of the runtime's own refusal (-589826:
 *         a connection of that name exists already).
 * The sqlca's sqlcode holds only the ODBC return code of the statement's outcome. */
ulpSqlca *ulpGetSqlca(void);
int32_t  *ulpGetSqlcode(void);
char     *ulpGetSqlstate(void);

/* The null sentinels of generated code. */
int ulpShortIsNull(short *aValue);
int ulpIntIsNull(int *aValue);
int ulpLongIsNull(int64_t *aValue);
int ulpFloatIsNull(float *aValue);
int ulpDoubleIsNull(double *aValue);

/* Numeric structures: the magnitude's first 8 bytes (precision, scale and sign not
 * applied), and the value as a double. */
int64_t ulpNumericToLong(ulpNumericStruct *aNumeric);
double  ulpNumericToDouble(ulpNumericStruct *aNumeric);

SQLDA *SQLSQLDAAlloc(int aCount);
void   SQLSQLDAFree(SQLDA *aSqlda);

/* Option aNumber of the record's option block; 0 without a block. */
int      ulpGetStmtOption(ulpSqlStatement *aStmt, int aNumber);
uint64_t ulpAlign(uint64_t aValue, uint32_t aAlign);

#ifdef __cplusplus
}
#endif

#endif /* ULP_LIB_INTERFACE_H */
