// Type descriptions of bound records and the addressing of bound buffers.
#include "ul/uln/ulnBind.h"

#include "core/vqe/vqe.h"
#include "mt/mtcl/mtl.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnDesc.h"
#include "ul/uln/ulnStmt.h"

// For national text this is a budget in bytes, so the character count shrinks as the character set
// gets wider.
#define ULN_BIND_DEFAULT_COLUMN_SIZE 32000u  // a text or binary parameter declared without a size
// Column sizes are capped here before they are narrowed to 16 bits; a size of 70000 would
// otherwise wrap to 4464.
#define ULN_BIND_NUMERIC_MAX_PRECISION 38
// With precision 38 this leaves 18 digits before the decimal point.
#define ULN_BIND_NUMERIC_DEFAULT_SCALE 20
#define ULN_BIND_LOB_OCTET_LENGTH 2147483647u

/* ==== Bound buffers ==== */

int32_t ulnBindGetUserIndLenValue(const ulnIndLenPtrPair *aPair)
{
    // Equal addresses mean one variable serves as both indicator and length, so a single read
    // settles it; two null addresses are equal as well and give -3, which in ODBC means
    // null-terminated data.
    if (aPair->mIndicatorPtr == aPair->mLengthPtr || aPair->mIndicatorPtr == nullptr) {
        return aPair->mLengthPtr == nullptr ? -3 : *aPair->mLengthPtr;
    }
    // Only -1, ODBC's NULL marker, counts in a separate indicator. With indicator -1 and length 10
    // the value is NULL; with indicator 0 and length 10 the result is 10.
    if (*aPair->mIndicatorPtr == -1) {
        return -1;
    }
    // The length address may be unset beside a set indicator; nothing to read then.
    return aPair->mLengthPtr == nullptr ? -3 : *aPair->mLengthPtr;
}

// Shared address step for data and indicators: base, plus the bind offset, plus row times stride.
// Rows count from 0, so a caller holding a 1-based row number must subtract one first.
static uint8_t *ulnBindCalcAddr(void *aPtr, const uint32_t *aBindOffsetPtr, uint32_t aStride, uint32_t aRow)
{
    // An unbound buffer has to stay null even when an offset or a row is given, because callers
    // test the result for null to see whether anything is bound.
    if (aPtr == nullptr) {
        return nullptr;
    }
    // The offset is read through its pointer on every call, so a value the application changes
    // between calls takes effect without a new binding.
    uintptr_t sOffset = aBindOffsetPtr == nullptr ? 0 : *aBindOffsetPtr;
    // The row is widened before the multiplication; 70000 rows of 70000 bytes would overflow a
    // 32-bit product.
    return static_cast<uint8_t *>(aPtr) + sOffset + static_cast<uintptr_t>(aRow) * aStride;
}

// A non-zero bind type is the size of the application's row structure and becomes the stride; zero
// means column-wise arrays, stepped by the element size. For row 2 without an offset, bind type 64
// gives base + 128, while column-wise elements of 20 bytes give base + 40.
void *ulnBindCalcUserDataAddr(void *aDataPtr, const uint32_t *aBindOffsetPtr, uint32_t aBindType,
                              uint32_t aOctetLength, uint32_t aRow)
{
    return ulnBindCalcAddr(aDataPtr, aBindOffsetPtr, aBindType != 0 ? aBindType : aOctetLength, aRow);
}

// Column-wise indicators form a packed array of 4-byte integers, so row 3 lies 12 bytes past the
// base. Row-wise they step by the same structure size as the data.
int32_t *ulnBindCalcUserIndLenAddr(int32_t *aIndLenPtr, const uint32_t *aBindOffsetPtr, uint32_t aBindType,
                                   uint32_t aRow)
{
    return reinterpret_cast<int32_t *>(ulnBindCalcAddr(aIndLenPtr, aBindOffsetPtr,
                                                       aBindType != 0 ? aBindType : sizeof(int32_t), aRow));
}

// Both addresses move by the same amount, so a pair that was equal stays equal and a null stays
// null. ulnBindGetUserIndLenValue depends on both properties.
ulnIndLenPtrPair ulnBindCalcUserIndLenPair(const ulnIndLenPtrPair *aBound, const uint32_t *aBindOffsetPtr,
                                           uint32_t aBindType, uint32_t aRow)
{
    return ulnIndLenPtrPair{
        .mIndicatorPtr = ulnBindCalcUserIndLenAddr(aBound->mIndicatorPtr, aBindOffsetPtr, aBindType, aRow),
        .mLengthPtr = ulnBindCalcUserIndLenAddr(aBound->mLengthPtr, aBindOffsetPtr, aBindType, aRow),
    };
}

// Translates ODBC's direction codes, whose numbering differs from the driver's: ODBC 2 (input and
// output) becomes 3, and ODBC 4 (output) becomes 2. Any other code gives ULN_PARAM_INOUT_TYPE_MAX,
// which is not a direction, so a caller must check for it before storing the result.
uint32_t ulnBindMapInOutType(int16_t aInputOutputType)
{
    switch (aInputOutputType) {
    case 1: return ULN_PARAM_INOUT_TYPE_INPUT;
    case 2: return ULN_PARAM_INOUT_TYPE_IN_OUT;
    case 4: return ULN_PARAM_INOUT_TYPE_OUTPUT;
    default: return ULN_PARAM_INOUT_TYPE_MAX;
    }
}

// Gives 0 only for CHAR and BINARY application values going to a server type that is not a LOB;
// every other pair gives 1.
uint32_t ulnBindIsFixedLengthType(ulnCTYPE aApdCTYPE, ulnMTYPE aIpdMTYPE)
{
    // The LOB test comes first because it overrides the C type: CHAR bound to a CLOB counts as
    // fixed, although CHAR bound to a VARCHAR does not.
    if (ulnTypeIsLob(aIpdMTYPE) && aApdCTYPE != ULN_CTYPE_BLOB_LOCATOR &&
        aApdCTYPE != ULN_CTYPE_CLOB_LOCATOR) {
        return 1;
    }
    // SQL_C_BIT is one byte whatever length the application passes (often 0), as every
    // fixed-size C type: gathered as a piece of that length it would send a byte never put.
    return (aApdCTYPE == ULN_CTYPE_CHAR || aApdCTYPE == ULN_CTYPE_BINARY) ? 0 : 1;
}

uint32_t ulnBindIsFixedLengthColumn(const ulnDescRec *aDescRecApd, const ulnDescRec *aDescRecIpd)
{
    return ulnBindIsFixedLengthType(aDescRecApd->mMeta.mCType, aDescRecIpd->mMeta.mMType);
}

/* ==== Type descriptions ==== */

// The concise code and what derives from it, with every size cleared.
static void ulnMetaSetTypeCodes(ulnMeta *aMeta, int16_t aConciseType)
{
    aMeta->mConciseType = aConciseType;
    aMeta->mVerboseType = ulnTypeGetOdbcVerboseType(aConciseType);
    aMeta->mDatetimeIntCode = ulnTypeGetOdbcDatetimeIntCode(aConciseType);
    // Clearing keeps sizes of an earlier type from surviving, as the builders fill in only the
    // fields their type uses. Anything still needed from the old description must be read before
    // this call.
    aMeta->mLength = 0;
    aMeta->mOctetLength = 0;
    aMeta->mPrecision = 0;
    aMeta->mScale = 0;
    aMeta->mFixedPrecScale = 0;
}

static void ulnMetaSetLengths(ulnMeta *aMeta, uint32_t aLength, uint32_t aOctetLength)
{
    aMeta->mLength = aLength;
    aMeta->mOctetLength = aOctetLength;
}

// Bytes an application value of a fixed-size type occupies; the buffer length otherwise.
static uint32_t ulnMetaAppOctetLength(ulnCTYPE aCTYPE, int32_t aBufferLength)
{
    // Fixed-size types ignore the buffer length. The result also serves as the column-wise stride
    // between rows, so it must match the C structure exactly: NUMERIC is 3 single bytes plus 16
    // value bytes, TIMESTAMP is six 2-byte fields plus a 4-byte fraction.
    switch (aCTYPE) {
    case ULN_CTYPE_DEFAULT: case ULN_CTYPE_CHAR: case ULN_CTYPE_BINARY: case ULN_CTYPE_FILE: case ULN_CTYPE_WCHAR:
        return static_cast<uint32_t>(aBufferLength);
    case ULN_CTYPE_NUMERIC: return 19;
    case ULN_CTYPE_BIT: case ULN_CTYPE_STINYINT: case ULN_CTYPE_UTINYINT: return 1;
    case ULN_CTYPE_SSHORT: case ULN_CTYPE_USHORT: return 2;
    case ULN_CTYPE_SLONG: case ULN_CTYPE_ULONG: case ULN_CTYPE_FLOAT: return 4;
    case ULN_CTYPE_SBIGINT: case ULN_CTYPE_UBIGINT: case ULN_CTYPE_DOUBLE: case ULN_CTYPE_BLOB_LOCATOR:
    case ULN_CTYPE_CLOB_LOCATOR:
        return 8;
    case ULN_CTYPE_DATE: case ULN_CTYPE_TIME: return 6;
    case ULN_CTYPE_TIMESTAMP: return 16;
    case ULN_CTYPE_INTERVAL: return 28;
    case ULN_CTYPE_MAX: vqeAssert("0", __FILE__, __LINE__);
    default: return 0;
    }
}

void ulnMetaBuild4ArdApd(ulnMeta *aMeta, ulnCTYPE aCTYPE, int16_t aSQLCType, int32_t aBufferLength)
{
    aMeta->mCType = aCTYPE;
    // Codes of 30000 and above name a server-format value; the concise code is the CTYPE's.
    ulnMetaSetTypeCodes(aMeta, aSQLCType > 29999 ? ulnTypeMap_CTYPE_SQLC(aCTYPE) : aSQLCType);
    // This replaces the verbose type just set. For codes below 30000 the value is the same; above
    // that, the verbose type follows the caller's own code while the concise one follows the
    // CTYPE.
    aMeta->mVerboseType = ulnTypeGetOdbcVerboseType(aSQLCType);
    // 2 is ODBC's "nullability unknown".
    aMeta->mNullable = 2;
    // Must follow ulnMetaSetTypeCodes, which zeroes the octet length.
    aMeta->mOctetLength = ulnMetaAppOctetLength(aCTYPE, aBufferLength);
}

// Describes a parameter from its server type and the size and digits the application declared. A
// column size of 0 is taken literally here; ulnMetaAdjustIpdByMeta puts the defaults in
// afterwards.
void ulnMetaBuild4IpdByMeta(ulnMeta *aMeta, ulnMTYPE aMTYPE, int16_t aSQLType, uint32_t aColumnSize,
                            int16_t aDecimalDigits)
{
    aMeta->mMType = aMTYPE;
    int16_t sSQLType = aSQLType > 29999 ? static_cast<int16_t>(ulnTypeMap_MTYPE_SQL(aMTYPE)) : aSQLType;
    ulnMetaSetTypeCodes(aMeta, sSQLType);
    aMeta->mNullable = 2;

    switch (aMTYPE) {
    case ULN_MTYPE_NULL: case ULN_MTYPE_BLOB: case ULN_MTYPE_CLOB:
        break;
    case ULN_MTYPE_NUMBER: case ULN_MTYPE_NUMERIC: {
        // Scale and precision are stored before the size lookup because the lookup is handed this
        // record.
        aMeta->mScale = aDecimalDigits;
        aMeta->mPrecision = static_cast<int16_t>(
            aColumnSize > ULN_BIND_NUMERIC_MAX_PRECISION ? ULN_BIND_NUMERIC_MAX_PRECISION : aColumnSize);
        uint32_t sSize = static_cast<uint32_t>(ulnTypeGetColumnSizeOfType(aMTYPE, aMeta));
        ulnMetaSetLengths(aMeta, sSize, sSize);
        aMeta->mFixedPrecScale = aMeta->mScale != 0 ? 1 : 0;
        break;
    }
    case ULN_MTYPE_SMALLINT: case ULN_MTYPE_INTEGER: case ULN_MTYPE_BIGINT: {
        // The declared column size and digits play no part for integers.
        uint32_t sSize = static_cast<uint32_t>(ulnTypeGetColumnSizeOfType(aMTYPE, aMeta));
        ulnMetaSetLengths(aMeta, sSize, sSize);
        break;
    }
    case ULN_MTYPE_REAL: case ULN_MTYPE_FLOAT: case ULN_MTYPE_DOUBLE: {
        aMeta->mPrecision = static_cast<int16_t>(aColumnSize);
        uint32_t sSize = ulnTypeTableMTYPEs[aMTYPE].mColumnSizeRule;  // 7, 38, 15
        ulnMetaSetLengths(aMeta, sSize, sSize);
        break;
    }
    case ULN_MTYPE_TIMESTAMP: case ULN_MTYPE_DATE: case ULN_MTYPE_TIME: case ULN_MTYPE_INTERVAL: {
        // For date and time types the decimal digits are stored as precision, and the scale stays
        // 0.
        aMeta->mPrecision = aDecimalDigits;
        uint32_t sSize = ulnTypeTableMTYPEs[aMTYPE].mColumnSizeRule;  // 30, 10
        ulnMetaSetLengths(aMeta, sSize, sSize);
        break;
    }
    case ULN_MTYPE_BYTE: case ULN_MTYPE_VARBYTE:
        ulnMetaSetLengths(aMeta, aColumnSize, 2 * aColumnSize);
        break;
    case ULN_MTYPE_NCHAR: case ULN_MTYPE_NVARCHAR:
        // This function has no connection to ask for the national character set, so it takes a
        // fixed 3 bytes per character: 10 characters give 30 bytes. ulnMetaBuild4Ird asks the
        // module instead.
        ulnMetaSetLengths(aMeta, aColumnSize, 3 * aColumnSize);
        break;
    case ULN_MTYPE_CHAR: case ULN_MTYPE_VARCHAR: case ULN_MTYPE_BIT: case ULN_MTYPE_BINARY: case ULN_MTYPE_VARBIT:
    case ULN_MTYPE_NIBBLE: case ULN_MTYPE_GEOMETRY:
        ulnMetaSetLengths(aMeta, aColumnSize, aColumnSize);
        break;
    default:
        // The LOB locator types end here, which is why ulnMetaBuild4IpdByStmt filters them out
        // beforehand.
        vqeAssert("0", __FILE__, __LINE__);
    }
}

// Most bytes one character of the module takes; 1 while the module is not known yet.
static uint32_t ulnMetaMaxCharWidth(const mtlModule *aModule)
{
    uint32_t sWidth = aModule == nullptr ? 1 : aModule->maxPrecision(1);
    // The width is used as a divisor, so it must never be 0.
    return sWidth == 0 ? 1 : sWidth;
}

void ulnMetaAdjustIpdByMeta(const ulnDbc *aDbc, ulnMeta *aMeta, uint32_t aColumnSize, ulnMTYPE aMTYPE)
{
    // A declared size stands as ulnMetaBuild4IpdByMeta stored it. Run this after that function,
    // since building again would clear the defaults set below.
    if (aColumnSize != 0) {
        return;
    }
    switch (aMTYPE) {
    case ULN_MTYPE_CHAR: case ULN_MTYPE_VARCHAR: case ULN_MTYPE_BIT: case ULN_MTYPE_BINARY: case ULN_MTYPE_VARBIT:
    case ULN_MTYPE_BYTE: case ULN_MTYPE_VARBYTE: case ULN_MTYPE_GEOMETRY:
        ulnMetaSetLengths(aMeta, ULN_BIND_DEFAULT_COLUMN_SIZE, ULN_BIND_DEFAULT_COLUMN_SIZE);
        break;
    case ULN_MTYPE_NUMBER: case ULN_MTYPE_NUMERIC: {
        // A NUMERIC without a size loses its declared scale too: size 0 with 2 digits becomes
        // precision 38, scale 20.
        aMeta->mPrecision = ULN_BIND_NUMERIC_MAX_PRECISION;
        aMeta->mScale = ULN_BIND_NUMERIC_DEFAULT_SCALE;
        uint32_t sSize = static_cast<uint32_t>(ulnTypeGetColumnSizeOfType(aMTYPE, aMeta));
        ulnMetaSetLengths(aMeta, sSize, sSize);
        break;
    }
    case ULN_MTYPE_NIBBLE:
        ulnMetaSetLengths(aMeta, 254, 254);
        break;
    case ULN_MTYPE_NCHAR: case ULN_MTYPE_NVARCHAR: {
        uint32_t sWidth = ulnMetaMaxCharWidth(aDbc == nullptr ? nullptr : aDbc->mNationalLangModule);
        // The byte length is fixed and the character count follows from it: a width of 3 gives
        // 10666 characters, a width of 1 gives 32000.
        ulnMetaSetLengths(aMeta, ULN_BIND_DEFAULT_COLUMN_SIZE / sWidth, ULN_BIND_DEFAULT_COLUMN_SIZE);
        break;
    }
    default:
        break;
    }
}

// Describes a result column from what the server reports. The SQL code is derived from the server
// type alone, as there is no application code to preserve.
void ulnMetaBuild4Ird(const ulnDbc *aDbc, ulnMeta *aMeta, ulnMTYPE aMTYPE, uint32_t aPrecision, uint32_t aScale,
                      uint8_t aFlags)
{
    aMeta->mMType = aMTYPE;
    ulnMetaSetTypeCodes(aMeta, static_cast<int16_t>(ulnTypeMap_MTYPE_SQL(aMTYPE)));
    // Bit 0 of the flags is nullable and bit 1 updatable, so 3 sets both and 2 means updatable but
    // not nullable.
    aMeta->mNullable = static_cast<int16_t>(aFlags & 1);
    aMeta->mUpdatable = static_cast<int16_t>((aFlags >> 1) & 1);

    switch (aMTYPE) {
    case ULN_MTYPE_NULL:
        break;
    case ULN_MTYPE_NUMBER: case ULN_MTYPE_NUMERIC: case ULN_MTYPE_FLOAT:
        ulnMetaSetLengths(aMeta, 22, 22);
        aMeta->mPrecision = static_cast<int16_t>(aPrecision);
        aMeta->mScale = static_cast<int16_t>(aScale);
        // FLOAT shares the lengths, precision and scale of the numeric types but keeps the
        // fixed-scale flag at 0.
        if (aMTYPE != ULN_MTYPE_FLOAT) {
            aMeta->mFixedPrecScale = aScale != 0 ? 1 : 0;
        }
        break;
    case ULN_MTYPE_BIT: case ULN_MTYPE_VARBIT:
        // Bits are rounded up to whole bytes and 4 more are added: 10 bits take 2 + 4 = 6 bytes.
        ulnMetaSetLengths(aMeta, aPrecision, (aPrecision + 7) / 8 + 4);
        aMeta->mPrecision = static_cast<int16_t>(aPrecision);
        aMeta->mScale = static_cast<int16_t>(aScale);
        break;
    case ULN_MTYPE_SMALLINT:
        ulnMetaSetLengths(aMeta, 2, 2);
        break;
    case ULN_MTYPE_INTEGER: case ULN_MTYPE_REAL:
        ulnMetaSetLengths(aMeta, 4, 4);
        break;
    case ULN_MTYPE_BIGINT: case ULN_MTYPE_DOUBLE:
        ulnMetaSetLengths(aMeta, 8, 8);
        break;
    case ULN_MTYPE_TIMESTAMP: case ULN_MTYPE_DATE: case ULN_MTYPE_TIME: case ULN_MTYPE_INTERVAL:
        ulnMetaSetLengths(aMeta, 16, 16);
        break;
    case ULN_MTYPE_NIBBLE:
        // Two nibbles share a byte, an odd one takes a whole byte, and one more is added: 5
        // nibbles take 3 + 1 = 4 bytes.
        ulnMetaSetLengths(aMeta, aPrecision, (aPrecision + 1) / 2 + 1);
        break;
    case ULN_MTYPE_BLOB: case ULN_MTYPE_CLOB:
        // The reported precision is ignored for LOBs; both lengths take the largest signed 32-bit
        // value.
        ulnMetaSetLengths(aMeta, ULN_BIND_LOB_OCTET_LENGTH, ULN_BIND_LOB_OCTET_LENGTH);
        break;
    case ULN_MTYPE_NCHAR: case ULN_MTYPE_NVARCHAR: {
        const mtlModule *sNational = aDbc == nullptr ? nullptr : aDbc->mNationalLangModule;
        // The length stays in characters while the octet length comes from the module. Without a
        // module the two are equal.
        ulnMetaSetLengths(aMeta, aPrecision, sNational == nullptr ? aPrecision : sNational->maxPrecision(aPrecision));
        break;
    }
    case ULN_MTYPE_CHAR: case ULN_MTYPE_VARCHAR: case ULN_MTYPE_BINARY: case ULN_MTYPE_BYTE: case ULN_MTYPE_VARBYTE:
    case ULN_MTYPE_GEOMETRY:
        ulnMetaSetLengths(aMeta, aPrecision, aPrecision);
        break;
    default:
        vqeAssert("0", __FILE__, __LINE__);
    }
}

/* ==== Descriptions changed through SQLSetDescField ==== */

// The IPD record a field setter changed; both must exist by then.
static ulnDescRec *ulnMetaGetIpdRec(ulnStmt *aStmt, uint16_t aRecNumber)
{
    if (aStmt == nullptr) {
        vqeAssert("aStmt != NULL", __FILE__, __LINE__);
    }
    ulnDescRec *sDescRecIpd = ulnDescGetDescRec(ulnStmtGetIpd(aStmt), aRecNumber);
    if (sDescRecIpd == nullptr) {
        vqeAssert("sDescRecIpd != NULL", __FILE__, __LINE__);
    }
    return sDescRecIpd;
}

// Server types a parameter description can be built for.
static bool ulnMetaIsDescribableIpdType(ulnMTYPE aMTYPE)
{
    // ULN_MTYPE_MAX and the locators have no case in ulnMetaBuild4IpdByMeta and would run into its
    // assertion.
    return aMTYPE < ULN_MTYPE_MAX && aMTYPE != ULN_MTYPE_BLOB_LOCATOR && aMTYPE != ULN_MTYPE_CLOB_LOCATOR;
}

// Rebuilds the whole description after one field was set: the changed field comes from aValue, the
// others are read back from the record. Setting the scale of a NUMERIC to 2, for example, keeps
// its stored type and column size and replaces only the digits.
int32_t ulnMetaBuild4IpdByStmt(ulnStmt *aStmt, uint16_t aRecNumber, int16_t aFieldId, int32_t aValue)
{
    ulnDescRec *sRec = ulnMetaGetIpdRec(aStmt, aRecNumber);
    ulnMeta *sMeta = &sRec->mMeta;
    int16_t  sSQLType = aFieldId == SQL_DESC_TYPE ? static_cast<int16_t>(aValue) : sMeta->mConciseType;
    // A new type maps afresh; otherwise the record keeps the server type it has, which a
    // server-format binding cannot recover from its SQL type.
    ulnMTYPE sMTYPE = aFieldId == SQL_DESC_TYPE ? ulnTypeMap_SQL_MTYPE(sSQLType) : sMeta->mMType;
    if (!ulnMetaIsDescribableIpdType(sMTYPE)) {
        // A precision or scale set before any type: nothing to describe yet, the type's
        // own setting builds the description later.
        return 0;
    }
    // Size and digits are taken from the record before the rebuild below, which clears them.
    uint32_t sColumnSize = aFieldId == SQL_DESC_PRECISION ? static_cast<uint32_t>(aValue)
                                            : static_cast<uint32_t>(ulnTypeGetColumnSizeOfType(sMTYPE, sMeta));
    int16_t  sDecimalDigits = aFieldId == SQL_DESC_SCALE ? static_cast<int16_t>(aValue)
                                               : static_cast<int16_t>(ulnTypeGetDecimalDigitsOfType(sMTYPE, sMeta));
    ulnMetaBuild4IpdByMeta(sMeta, sMTYPE, sSQLType, sColumnSize, sDecimalDigits);
    return 0;
}

int32_t ulnMetaAdjustIpdByStmt(ulnDbc *aDbc, ulnStmt *aStmt, uint16_t aRecNumber, uint32_t aColumnSize)
{
    ulnDescRec *sRec = ulnMetaGetIpdRec(aStmt, aRecNumber);
    // The defaults follow the server type already in the record, so the type has to be set before
    // this call.
    ulnMetaAdjustIpdByMeta(aDbc, &sRec->mMeta, aColumnSize, sRec->mMeta.mMType);
    return 0;
}
