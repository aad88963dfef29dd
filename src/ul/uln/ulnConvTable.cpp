// The conversion table: one cell per pair of application type (row) and server type
// (field); an empty cell means the pair cannot be converted. Date-time values arrive as
// TIMESTAMP, so DATE and TIME have no cell in any row.

#include "ul/uln/ulnConvCells.h"

namespace {

// The cells of one application type, one field per server type in MTYPE order.
struct ulnConvRow {
    // Filled in every row listed below, always with ulncNULL, so a NULL server type converts
    // whatever the application type is. In the NULL and INTERVAL rows it is the only cell.
    ulnConvFilter mNULL;
    // CHAR and VARCHAR have separate cells in each row that converts them, such as ulncCHAR_SLONG
    // and ulncVARCHAR_SLONG, so a change to one conversion has to be considered for the other as
    // well. The locator and FILE rows leave both fields empty.
    ulnConvFilter mCHAR;
    ulnConvFilter mVARCHAR;
    // NUMBER and NUMERIC name the same cell in each row, one of the ulncNUMERIC_ family. Under
    // DEFAULT both are delivered as CHAR, not in a binary number form.
    ulnConvFilter mNUMBER;
    ulnConvFilter mNUMERIC;
    // The DATE, TIME and TIMESTAMP rows have no cell for BIT or for the number types; they take
    // character, TIMESTAMP and INTERVAL values only, besides NULL.
    ulnConvFilter mBIT;
    // Under DEFAULT the three integer types keep a signed integer form: SMALLINT goes to SSHORT,
    // INTEGER to SLONG and BIGINT to SBIGINT.
    ulnConvFilter mSMALLINT;
    ulnConvFilter mINTEGER;
    ulnConvFilter mBIGINT;
    // The server's REAL pairs with the application's FLOAT in the DEFAULT row. The server's FLOAT
    // does not: it goes to DOUBLE, so equal names on the two sides are no guide to the right cell.
    ulnConvFilter mREAL;
    // Shares the ulncNUMERIC_ cells with NUMBER and NUMERIC, so a change to one of those cells
    // reaches all three server types. Only the DEFAULT row tells them apart: FLOAT takes
    // ulncNUMERIC_DOUBLE there, the other two ulncNUMERIC_CHAR.
    ulnConvFilter mFLOAT;
    ulnConvFilter mDOUBLE;
    // Converts only for the DEFAULT, CHAR, BINARY and WCHAR rows; the number rows leave it empty.
    ulnConvFilter mBINARY;
    // Unlike BINARY, NIBBLE and BYTE, this type also has cells in the number and BIT rows. Under
    // DEFAULT it becomes CHAR, whereas BIT stays BIT.
    ulnConvFilter mVARBIT;
    // Under DEFAULT a NIBBLE is delivered as CHAR, while BYTE and VARBYTE in the same row are
    // delivered as BINARY.
    ulnConvFilter mNIBBLE;
    // BYTE and VARBYTE share one cell per row, from the ulncBYTE_ family; there is no separate
    // family for VARBYTE.
    ulnConvFilter mBYTE;
    ulnConvFilter mVARBYTE;
    // The cells here carry DATE, not TIMESTAMP, as their source name: ulncDATE_DATE, ulncDATE_TIME
    // and ulncDATE_TIMESTAMP all read a TIMESTAMP column.
    ulnConvFilter mTIMESTAMP;
    // Holds position 18, and mTIME position 19, although no row fills them. Dropping either from
    // the flattened list would move INTERVAL and all later types to a lower index, and lookups
    // would then find the cell of another type.
    ulnConvFilter mDATE;
    ulnConvFilter mTIME;
    // The DEFAULT and INTERVAL rows leave this field empty, so an INTERVAL value converts only
    // when the application asks for another type, such as CHAR, a number type or TIMESTAMP.
    ulnConvFilter mINTERVAL;
    // Both locator rows accept BLOB as well as CLOB columns, and the cell follows the column: a
    // BLOB read through the CLOB_LOCATOR row still uses ulncBLOB_LOCATOR. DEFAULT delivers a BLOB
    // as BINARY and a CLOB as CHAR.
    ulnConvFilter mBLOB;
    ulnConvFilter mCLOB;
    // A server value that is already a locator converts only to the matching application locator:
    // this field is filled in the BLOB_LOCATOR row alone, mCLOB_LOCATOR in the CLOB_LOCATOR row
    // alone.
    ulnConvFilter mBLOB_LOCATOR;
    ulnConvFilter mCLOB_LOCATOR;
    // Uses the same cell as mBINARY in each row that fills it, so a change to a ulncBINARY_ cell
    // also affects geometry columns.
    ulnConvFilter mGEOMETRY;
    // Under DEFAULT the national types become WCHAR, while CHAR and VARCHAR become CHAR.
    ulnConvFilter mNCHAR;
    ulnConvFilter mNVARCHAR;
};

// A row names only the pairs it converts; every other field stays empty.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr ulnConvRow kConvRows[ULN_CTYPE_MAX] = {
    /* NULL */ {
        .mNULL = ulncNULL
    },
    /* DEFAULT */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_CHAR, .mVARCHAR = ulncVARCHAR_CHAR, .mNUMBER = ulncNUMERIC_CHAR,
        .mNUMERIC = ulncNUMERIC_CHAR, .mBIT = ulncBIT_BIT, .mSMALLINT = ulncSMALLINT_SSHORT,
        .mINTEGER = ulncINTEGER_SLONG, .mBIGINT = ulncBIGINT_SBIGINT, .mREAL = ulncREAL_FLOAT,
        .mFLOAT = ulncNUMERIC_DOUBLE, .mDOUBLE = ulncDOUBLE_DOUBLE, .mBINARY = ulncBINARY_BINARY,
        .mVARBIT = ulncVARBIT_CHAR, .mNIBBLE = ulncNIBBLE_CHAR, .mBYTE = ulncBYTE_BINARY,
        .mVARBYTE = ulncBYTE_BINARY, .mTIMESTAMP = ulncDATE_TIMESTAMP, .mBLOB = ulncBLOB_BINARY,
        .mCLOB = ulncCLOB_CHAR, .mGEOMETRY = ulncBINARY_BINARY, .mNCHAR = ulncNCHAR_WCHAR,
        .mNVARCHAR = ulncNVARCHAR_WCHAR
    },
    /* CHAR */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_CHAR, .mVARCHAR = ulncVARCHAR_CHAR, .mNUMBER = ulncNUMERIC_CHAR,
        .mNUMERIC = ulncNUMERIC_CHAR, .mBIT = ulncBIT_CHAR, .mSMALLINT = ulncSMALLINT_CHAR,
        .mINTEGER = ulncINTEGER_CHAR, .mBIGINT = ulncBIGINT_CHAR, .mREAL = ulncREAL_CHAR,
        .mFLOAT = ulncNUMERIC_CHAR, .mDOUBLE = ulncDOUBLE_CHAR, .mBINARY = ulncBINARY_CHAR,
        .mVARBIT = ulncVARBIT_CHAR, .mNIBBLE = ulncNIBBLE_CHAR, .mBYTE = ulncBYTE_CHAR,
        .mVARBYTE = ulncBYTE_CHAR, .mTIMESTAMP = ulncDATE_CHAR, .mINTERVAL = ulncINTERVAL_CHAR,
        .mBLOB = ulncBLOB_CHAR, .mCLOB = ulncCLOB_CHAR, .mGEOMETRY = ulncBINARY_CHAR,
        .mNCHAR = ulncNCHAR_CHAR, .mNVARCHAR = ulncNVARCHAR_CHAR
    },
    /* NUMERIC */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_NUMERIC, .mVARCHAR = ulncVARCHAR_NUMERIC,
        .mNUMBER = ulncNUMERIC_NUMERIC, .mNUMERIC = ulncNUMERIC_NUMERIC, .mBIT = ulncBIT_NUMERIC,
        .mSMALLINT = ulncSMALLINT_NUMERIC, .mINTEGER = ulncINTEGER_NUMERIC, .mBIGINT = ulncBIGINT_NUMERIC,
        .mREAL = ulncREAL_NUMERIC, .mFLOAT = ulncNUMERIC_NUMERIC, .mDOUBLE = ulncDOUBLE_NUMERIC,
        .mVARBIT = ulncVARBIT_NUMERIC, .mINTERVAL = ulncINTERVAL_NUMERIC, .mNCHAR = ulncNCHAR_NUMERIC,
        .mNVARCHAR = ulncNVARCHAR_NUMERIC
    },
    /* BIT */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_BIT, .mVARCHAR = ulncVARCHAR_BIT, .mNUMBER = ulncNUMERIC_BIT,
        .mNUMERIC = ulncNUMERIC_BIT, .mBIT = ulncBIT_BIT, .mSMALLINT = ulncSMALLINT_BIT,
        .mINTEGER = ulncINTEGER_BIT, .mBIGINT = ulncBIGINT_BIT, .mREAL = ulncREAL_BIT,
        .mFLOAT = ulncNUMERIC_BIT, .mDOUBLE = ulncDOUBLE_BIT, .mVARBIT = ulncVARBIT_BIT,
        .mINTERVAL = ulncINTERVAL_BIT, .mNCHAR = ulncNCHAR_BIT, .mNVARCHAR = ulncNVARCHAR_BIT
    },
    /* STINYINT */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_STINYINT, .mVARCHAR = ulncVARCHAR_STINYINT,
        .mNUMBER = ulncNUMERIC_STINYINT, .mNUMERIC = ulncNUMERIC_STINYINT, .mBIT = ulncBIT_STINYINT,
        .mSMALLINT = ulncSMALLINT_STINYINT, .mINTEGER = ulncINTEGER_STINYINT, .mBIGINT = ulncBIGINT_STINYINT,
        .mREAL = ulncREAL_STINYINT, .mFLOAT = ulncNUMERIC_STINYINT, .mDOUBLE = ulncDOUBLE_STINYINT,
        .mVARBIT = ulncVARBIT_STINYINT, .mINTERVAL = ulncINTERVAL_STINYINT, .mNCHAR = ulncNCHAR_STINYINT,
        .mNVARCHAR = ulncNVARCHAR_STINYINT
    },
    /* UTINYINT */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_UTINYINT, .mVARCHAR = ulncVARCHAR_UTINYINT,
        .mNUMBER = ulncNUMERIC_UTINYINT, .mNUMERIC = ulncNUMERIC_UTINYINT, .mBIT = ulncBIT_UTINYINT,
        .mSMALLINT = ulncSMALLINT_UTINYINT, .mINTEGER = ulncINTEGER_UTINYINT, .mBIGINT = ulncBIGINT_UTINYINT,
        .mREAL = ulncREAL_UTINYINT, .mFLOAT = ulncNUMERIC_UTINYINT, .mDOUBLE = ulncDOUBLE_UTINYINT,
        .mVARBIT = ulncVARBIT_UTINYINT, .mINTERVAL = ulncINTERVAL_UTINYINT, .mNCHAR = ulncNCHAR_UTINYINT,
        .mNVARCHAR = ulncNVARCHAR_UTINYINT
    },
    /* SSHORT */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_SSHORT, .mVARCHAR = ulncVARCHAR_SSHORT,
        .mNUMBER = ulncNUMERIC_SSHORT, .mNUMERIC = ulncNUMERIC_SSHORT, .mBIT = ulncBIT_SSHORT,
        .mSMALLINT = ulncSMALLINT_SSHORT, .mINTEGER = ulncINTEGER_SSHORT, .mBIGINT = ulncBIGINT_SSHORT,
        .mREAL = ulncREAL_SSHORT, .mFLOAT = ulncNUMERIC_SSHORT, .mDOUBLE = ulncDOUBLE_SSHORT,
        .mVARBIT = ulncVARBIT_SSHORT, .mINTERVAL = ulncINTERVAL_SSHORT, .mNCHAR = ulncNCHAR_SSHORT,
        .mNVARCHAR = ulncNVARCHAR_SSHORT
    },
    /* USHORT */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_USHORT, .mVARCHAR = ulncVARCHAR_USHORT,
        .mNUMBER = ulncNUMERIC_USHORT, .mNUMERIC = ulncNUMERIC_USHORT, .mBIT = ulncBIT_USHORT,
        .mSMALLINT = ulncSMALLINT_USHORT, .mINTEGER = ulncINTEGER_USHORT, .mBIGINT = ulncBIGINT_USHORT,
        .mREAL = ulncREAL_USHORT, .mFLOAT = ulncNUMERIC_USHORT, .mDOUBLE = ulncDOUBLE_USHORT,
        .mVARBIT = ulncVARBIT_USHORT, .mINTERVAL = ulncINTERVAL_USHORT, .mNCHAR = ulncNCHAR_USHORT,
        .mNVARCHAR = ulncNVARCHAR_USHORT
    },
    /* SLONG */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_SLONG, .mVARCHAR = ulncVARCHAR_SLONG,
        .mNUMBER = ulncNUMERIC_SLONG, .mNUMERIC = ulncNUMERIC_SLONG, .mBIT = ulncBIT_SLONG,
        .mSMALLINT = ulncSMALLINT_SLONG, .mINTEGER = ulncINTEGER_SLONG, .mBIGINT = ulncBIGINT_SLONG,
        .mREAL = ulncREAL_SLONG, .mFLOAT = ulncNUMERIC_SLONG, .mDOUBLE = ulncDOUBLE_SLONG,
        .mVARBIT = ulncVARBIT_SLONG, .mINTERVAL = ulncINTERVAL_SLONG, .mNCHAR = ulncNCHAR_SLONG,
        .mNVARCHAR = ulncNVARCHAR_SLONG
    },
    /* ULONG */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_ULONG, .mVARCHAR = ulncVARCHAR_ULONG,
        .mNUMBER = ulncNUMERIC_ULONG, .mNUMERIC = ulncNUMERIC_ULONG, .mBIT = ulncBIT_ULONG,
        .mSMALLINT = ulncSMALLINT_ULONG, .mINTEGER = ulncINTEGER_ULONG, .mBIGINT = ulncBIGINT_ULONG,
        .mREAL = ulncREAL_ULONG, .mFLOAT = ulncNUMERIC_ULONG, .mDOUBLE = ulncDOUBLE_ULONG,
        .mVARBIT = ulncVARBIT_ULONG, .mINTERVAL = ulncINTERVAL_ULONG, .mNCHAR = ulncNCHAR_ULONG,
        .mNVARCHAR = ulncNVARCHAR_ULONG
    },
    /* SBIGINT */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_SBIGINT, .mVARCHAR = ulncVARCHAR_SBIGINT,
        .mNUMBER = ulncNUMERIC_SBIGINT, .mNUMERIC = ulncNUMERIC_SBIGINT, .mBIT = ulncBIT_SBIGINT,
        .mSMALLINT = ulncSMALLINT_SBIGINT, .mINTEGER = ulncINTEGER_SBIGINT, .mBIGINT = ulncBIGINT_SBIGINT,
        .mREAL = ulncREAL_SBIGINT, .mFLOAT = ulncNUMERIC_SBIGINT, .mDOUBLE = ulncDOUBLE_SBIGINT,
        .mVARBIT = ulncVARBIT_SBIGINT, .mINTERVAL = ulncINTERVAL_SBIGINT, .mNCHAR = ulncNCHAR_SBIGINT,
        .mNVARCHAR = ulncNVARCHAR_SBIGINT
    },
    /* UBIGINT */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_UBIGINT, .mVARCHAR = ulncVARCHAR_UBIGINT,
        .mNUMBER = ulncNUMERIC_UBIGINT, .mNUMERIC = ulncNUMERIC_UBIGINT, .mBIT = ulncBIT_UBIGINT,
        .mSMALLINT = ulncSMALLINT_UBIGINT, .mINTEGER = ulncINTEGER_UBIGINT, .mBIGINT = ulncBIGINT_UBIGINT,
        .mREAL = ulncREAL_UBIGINT, .mFLOAT = ulncNUMERIC_UBIGINT, .mDOUBLE = ulncDOUBLE_UBIGINT,
        .mVARBIT = ulncVARBIT_UBIGINT, .mINTERVAL = ulncINTERVAL_UBIGINT, .mNCHAR = ulncNCHAR_UBIGINT,
        .mNVARCHAR = ulncNVARCHAR_UBIGINT
    },
    /* FLOAT */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_FLOAT, .mVARCHAR = ulncVARCHAR_FLOAT,
        .mNUMBER = ulncNUMERIC_FLOAT, .mNUMERIC = ulncNUMERIC_FLOAT, .mBIT = ulncBIT_FLOAT,
        .mSMALLINT = ulncSMALLINT_FLOAT, .mINTEGER = ulncINTEGER_FLOAT, .mBIGINT = ulncBIGINT_FLOAT,
        .mREAL = ulncREAL_FLOAT, .mFLOAT = ulncNUMERIC_FLOAT, .mDOUBLE = ulncDOUBLE_FLOAT,
        .mVARBIT = ulncVARBIT_FLOAT, .mINTERVAL = ulncINTERVAL_FLOAT, .mNCHAR = ulncNCHAR_FLOAT,
        .mNVARCHAR = ulncNVARCHAR_FLOAT
    },
    /* DOUBLE */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_DOUBLE, .mVARCHAR = ulncVARCHAR_DOUBLE,
        .mNUMBER = ulncNUMERIC_DOUBLE, .mNUMERIC = ulncNUMERIC_DOUBLE, .mBIT = ulncBIT_DOUBLE,
        .mSMALLINT = ulncSMALLINT_DOUBLE, .mINTEGER = ulncINTEGER_DOUBLE, .mBIGINT = ulncBIGINT_DOUBLE,
        .mREAL = ulncREAL_DOUBLE, .mFLOAT = ulncNUMERIC_DOUBLE, .mDOUBLE = ulncDOUBLE_DOUBLE,
        .mVARBIT = ulncVARBIT_DOUBLE, .mINTERVAL = ulncINTERVAL_DOUBLE, .mNCHAR = ulncNCHAR_DOUBLE,
        .mNVARCHAR = ulncNVARCHAR_DOUBLE
    },
    /* BINARY */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_BINARY, .mVARCHAR = ulncVARCHAR_BINARY,
        .mNUMBER = ulncNUMERIC_BINARY, .mNUMERIC = ulncNUMERIC_BINARY, .mBIT = ulncBIT_BINARY,
        .mSMALLINT = ulncSMALLINT_BINARY, .mINTEGER = ulncINTEGER_BINARY, .mBIGINT = ulncBIGINT_BINARY,
        .mREAL = ulncREAL_BINARY, .mFLOAT = ulncNUMERIC_BINARY, .mDOUBLE = ulncDOUBLE_BINARY,
        .mBINARY = ulncBINARY_BINARY, .mVARBIT = ulncVARBIT_BINARY, .mNIBBLE = ulncNIBBLE_BINARY,
        .mBYTE = ulncBYTE_BINARY, .mVARBYTE = ulncBYTE_BINARY, .mTIMESTAMP = ulncDATE_BINARY,
        .mINTERVAL = ulncINTERVAL_BINARY, .mBLOB = ulncBLOB_BINARY, .mCLOB = ulncCLOB_BINARY,
        .mGEOMETRY = ulncBINARY_BINARY, .mNCHAR = ulncNCHAR_BINARY, .mNVARCHAR = ulncNVARCHAR_BINARY
    },
    /* DATE */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_DATE, .mVARCHAR = ulncVARCHAR_DATE, .mTIMESTAMP = ulncDATE_DATE,
        .mINTERVAL = ulncINTERVAL_DATE, .mNCHAR = ulncNCHAR_DATE, .mNVARCHAR = ulncNVARCHAR_DATE
    },
    /* TIME */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_TIME, .mVARCHAR = ulncVARCHAR_TIME, .mTIMESTAMP = ulncDATE_TIME,
        .mINTERVAL = ulncINTERVAL_TIME, .mNCHAR = ulncNCHAR_TIME, .mNVARCHAR = ulncNVARCHAR_TIME
    },
    /* TIMESTAMP */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_TIMESTAMP, .mVARCHAR = ulncVARCHAR_TIMESTAMP,
        .mTIMESTAMP = ulncDATE_TIMESTAMP, .mINTERVAL = ulncINTERVAL_TIMESTAMP, .mNCHAR = ulncNCHAR_TIMESTAMP,
        .mNVARCHAR = ulncNVARCHAR_TIMESTAMP
    },
    /* INTERVAL */ {
        .mNULL = ulncNULL
    },
    /* BLOB_LOCATOR */ {
        .mNULL = ulncNULL, .mBLOB = ulncBLOB_LOCATOR, .mCLOB = ulncCLOB_LOCATOR,
        .mBLOB_LOCATOR = ulncBLOB_LOCATOR
    },
    /* CLOB_LOCATOR */ {
        .mNULL = ulncNULL, .mBLOB = ulncBLOB_LOCATOR, .mCLOB = ulncCLOB_LOCATOR,
        .mCLOB_LOCATOR = ulncCLOB_LOCATOR
    },
    /* FILE */ {
        .mNULL = ulncNULL, .mBLOB = ulncBLOB_FILE, .mCLOB = ulncCLOB_FILE
    },
    /* WCHAR */ {
        .mNULL = ulncNULL, .mCHAR = ulncCHAR_WCHAR, .mVARCHAR = ulncVARCHAR_WCHAR,
        .mNUMBER = ulncNUMERIC_WCHAR, .mNUMERIC = ulncNUMERIC_WCHAR, .mBIT = ulncBIT_WCHAR,
        .mSMALLINT = ulncSMALLINT_WCHAR, .mINTEGER = ulncINTEGER_WCHAR, .mBIGINT = ulncBIGINT_WCHAR,
        .mREAL = ulncREAL_WCHAR, .mFLOAT = ulncNUMERIC_WCHAR, .mDOUBLE = ulncDOUBLE_WCHAR,
        .mBINARY = ulncBINARY_WCHAR, .mVARBIT = ulncVARBIT_WCHAR, .mNIBBLE = ulncNIBBLE_WCHAR,
        .mBYTE = ulncBYTE_WCHAR, .mVARBYTE = ulncBYTE_WCHAR, .mTIMESTAMP = ulncDATE_WCHAR,
        .mINTERVAL = ulncINTERVAL_WCHAR, .mBLOB = ulncBLOB_WCHAR, .mCLOB = ulncCLOB_WCHAR,
        .mGEOMETRY = ulncBINARY_WCHAR, .mNCHAR = ulncNCHAR_WCHAR, .mNVARCHAR = ulncNVARCHAR_WCHAR
    },
};
#pragma GCC diagnostic pop

// Turns the named fields of a row into an array that can be indexed by server type. The fields all
// have one type, so the compiler cannot notice two of them swapped here.
constexpr std::array<ulnConvFilter, ULN_MTYPE_MAX> ulnConvRowCells(const ulnConvRow &aRow)
{
    // The position in this list is the index: mNULL is 0, mFLOAT is 10, mINTERVAL is 20 and
    // mNVARCHAR is 27. A new server type needs its field and its entry here at the same position;
    // if the entry is left out, the later types shift down and the last element is silently empty.
    return {aRow.mNULL, aRow.mCHAR, aRow.mVARCHAR, aRow.mNUMBER, aRow.mNUMERIC, aRow.mBIT, aRow.mSMALLINT, aRow.mINTEGER, aRow.mBIGINT, aRow.mREAL, aRow.mFLOAT, aRow.mDOUBLE, aRow.mBINARY, aRow.mVARBIT, aRow.mNIBBLE, aRow.mBYTE, aRow.mVARBYTE, aRow.mTIMESTAMP, aRow.mDATE, aRow.mTIME, aRow.mINTERVAL, aRow.mBLOB, aRow.mCLOB, aRow.mBLOB_LOCATOR, aRow.mCLOB_LOCATOR, aRow.mGEOMETRY, aRow.mNCHAR, aRow.mNVARCHAR};
}

// Builds the table with the application type as first index and the server type as second. Row 2
// is CHAR, for example, so sTable[2][10] is ulncNUMERIC_CHAR, the cell for a FLOAT column fetched
// as CHAR. The row names in kConvRows are mere comments: only the order of the rows ties them to
// their application types.
constexpr ulnConvTable ulnConvBuildTable()
{
    ulnConvTable sTable{};
    // The bound is also the size of kConvRows, so each row is copied. If the bound grows without a
    // new row, the added row is all empty and even NULL does not convert for it.
    for (uint32_t i = 0; i < ULN_CTYPE_MAX; i++) {
        sTable[i] = ulnConvRowCells(kConvRows[i]);
    }
    return sTable;
}

}  // namespace

// Evaluated from constexpr data, so the table is filled before any dynamic initialisation runs and
// other static objects may use it. Despite the order in the name, the application type is the
// first index. Whoever looks up a cell must test it for empty before calling it, and must keep
// both indexes below their maximum, since plain indexing does not check them.
const ulnConvTable ulnConvTable_MTYPE_SQLC = ulnConvBuildTable();
