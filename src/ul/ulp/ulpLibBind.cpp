// Host-variable binding: how each host type reaches the driver as a parameter or a
// result column, the array and structure settings derived from the host variables, the
// statement attributes that carry them, SQLDA elements, procedure-array buffers, and the
// kept copies that let a reused statement skip binding the same variables again.
#include <cstdlib>
#include <cstring>

#include "ul/ulp/ulp.h"
#include "ul/ulp/ulpBindTable.h"

namespace {

// Connects a statement's host variables to an ODBC statement handle and sets the array attributes
// that go with them. ulpBindParam and ulpBindCol drive the work: a lone SQLDA is bound element by
// element, and other records are compared with the copies in the statement node and rebound when
// they differ. A per-type row names the rules that the small helpers turn into C types, sizes and
// buffer lengths. The node carries the shared state: copies, procedure-array buffers, array
// settings and mStmtState. Binding comes before the attributes, because it moves the state back
// and then to ULP_NODE_BINDING.
bool nCharMode() { return gUlpLibOption[ULP_LIB_OPTION_NCHAR_WIDE].load(std::memory_order_acquire) == 1; }

bool notNullPad(ulpSqlStatement *aStmt) { return ulpGetStmtOption(aStmt, ULP_OPT_NOT_NULL_PAD) != 0; }

// A length of 0 needs its own treatment: mLen is unsigned, so taking 1 off for a terminator would
// wrap to 4294967295. Pointer variables are left out, as their mLen does not describe an array in
// the program.
bool zeroLengthNoPointer(const ulpHostVar *aVar) { return aVar->mLen == 0 && aVar->mIsDynAlloc == 0; }

// The integer application type of a host integer of aSize bytes.
int16_t integerCType(const ulpHostVar *aVar)
{
    const bool sUnsigned = aVar->mUnsign == 1;
    // The ODBC long types are 32 bits wide, so size 4 maps to them on every platform, whatever the
    // host's own long is.
    switch (aVar->mSizeof) {
    case 2: return sUnsigned ? SQL_C_USHORT : SQL_C_SSHORT;
    case 4: return sUnsigned ? SQL_C_ULONG : SQL_C_SLONG;
    case 8: return sUnsigned ? SQL_C_UBIGINT : SQL_C_SBIGINT;
    default: return 0;
    }
}

// Resolves a type row's rule to the C type given to the driver. Some rules depend on the variable
// or on a statement option, so one host type can be bound differently in two statements.
int16_t applicationType(ulpBindCType aRule, int16_t aFixed, const ulpHostVar *aVar, ulpSqlStatement *aStmt)
{
    switch (aRule) {
    case ulpBindCType::Fixed: return aFixed;
    case ulpBindCType::IntegerBySize: return integerCType(aVar);
    case ulpBindCType::CharOrBinary:
        // As a parameter, a zero-length variable stays character data even under the not-null-pad
        // option; the column rule below decides the opposite way.
        return notNullPad(aStmt) && !zeroLengthNoPointer(aVar) ? SQL_C_BINARY : SQL_C_CHAR;
    case ulpBindCType::WideOrChar: return nCharMode() ? SQL_C_WCHAR : SQL_C_CHAR;
    case ulpBindCType::ColumnCharOrBinary:
        // A zero-length column is taken as binary. Where its buffer counts as one byte, a
        // character binding would have room for the terminator alone, while binary delivers the
        // byte.
        return notNullPad(aStmt) || zeroLengthNoPointer(aVar) ? SQL_C_BINARY : SQL_C_CHAR;
    case ulpBindCType::ColumnWideOrChar:
        // The zero-length test comes first, so such a column is binary in either NCHAR mode.
        return zeroLengthNoPointer(aVar) ? SQL_C_BINARY : nCharMode() ? SQL_C_WCHAR : SQL_C_CHAR;
    // File names have their own bind calls. The three callers here test for this rule first, so
    // the 0 does not reach the driver from them.
    case ulpBindCType::File: return 0;
    }
    return 0;
}

uint32_t wideColumnSize(const ulpHostVar *aVar)
{
    // Integer divisions of the unsigned length, as generated code expects.
    const uint32_t sLength = nCharMode() ? aVar->mLen : aVar->mLen - 1;
    // A length of 20 in NCHAR mode gives 20 / 4 = 5 for a pointer and 20 / 2 = 10 for an array.
    // Outside that mode 19 is divided instead, giving 4 and 9.
    if (aVar->mIsDynAlloc != 0) {
        return sLength / 4;
    }
    return aVar->mLen == 0 ? 1 : sLength / 2;
}

// Works out the column size argument of SQLBindParameter. The unit depends on the rule:
// characters, bits, nibbles or plain bytes.
uint32_t parameterColumnSize(ulpParamSize aRule, const ulpHostVar *aVar, ulpSqlStatement *aStmt)
{
    switch (aRule) {
    case ulpParamSize::Zero: return 0;
    // Leaves out the terminator: a 12-byte text buffer gives 11. A length of 0 gives 1 instead of
    // wrapping.
    case ulpParamSize::NumericText: return aVar->mLen == 0 ? 1 : aVar->mLen - 1;
    case ulpParamSize::CharLike:
        if (zeroLengthNoPointer(aVar)) {
            return 1;
        }
        // A char[21] is declared as 20 characters, since the last byte is for the NUL. Under
        // not-null-pad all 21 are data.
        return notNullPad(aStmt) ? aVar->mLen : aVar->mLen - 1;
    case ulpParamSize::LobMax: return ULP_LOB_MAX_LENGTH;
    // Counts bits after the first four bytes: a length of 12 gives (12 - 4) * 8 = 64. Lengths up
    // to 4 give 0, which also keeps the subtraction from wrapping.
    case ulpParamSize::Varbit: return aVar->mLen > 4 ? (aVar->mLen - 4) * 8 : 0;
    case ulpParamSize::Declared: return aVar->mLen;
    // Counts two nibbles for each byte after the first, so a length of 6 gives 10.
    case ulpParamSize::Nibble: return aVar->mLen > 1 ? (aVar->mLen - 1) * 2 : 0;
    case ulpParamSize::Wide: return wideColumnSize(aVar);
    case ulpParamSize::DeclaredOrOne: return zeroLengthNoPointer(aVar) ? 1 : aVar->mLen;
    }
    return 0;
}

// Gives the number of bytes the driver may write per row of a column. ulpColumnElementBytes uses
// the same function, so both see one value.
int32_t columnBufferLength(ulpColumnLength aRule, const ulpHostVar *aVar)
{
    switch (aRule) {
    case ulpColumnLength::Declared: return (int32_t)aVar->mLen;
    case ulpColumnLength::LobPointer:
        // A variable that is not a pointer has its real capacity in mLen. For a pointer the
        // indicator is read at bind time as an input: 5000 means 5000 bytes, while a null pointer,
        // 0 or a negative value means the LOB maximum.
        if (aVar->mIsDynAlloc == 0) {
            return (int32_t)aVar->mLen;
        }
        // A pointer target takes what its indicator says it holds, or all there may be.
        return aVar->mHostInd != nullptr && *aVar->mHostInd > 0 ? *aVar->mHostInd : ULP_LOB_MAX_LENGTH;
    case ulpColumnLength::DeclaredOrOne: return zeroLengthNoPointer(aVar) ? 1 : (int32_t)aVar->mLen;
    }
    return (int32_t)aVar->mLen;
}

// ---- LOB file names ----

// A LOB file-name variable: the names, one per row, each in a slot of the buffer length;
// the file options beside them.
int32_t bindFileParam(ulpConnNode *aConn, void *aHstmt, ulpSqlStatement *aStmt, ulpHostVar *aVar, uint16_t aParamNo,
                      int16_t aSqlType)
{
    // The slot width is mMaxlen here, and mLen in the column version below.
    SQLRETURN sRc = SQLBindFileToParam(aHstmt, aParamNo, aSqlType, static_cast<SQLCHAR *>(aVar->mHostVar), nullptr,
                                       static_cast<SQLUINTEGER *>(aVar->mFileopt), (SQLLEN)aVar->mMaxlen,
                                       aVar->mHostInd);
    return SQL_SUCCEEDED(sRc) ? 0 : ulpReportCLIFailure(aStmt, aConn, aHstmt, sRc);
}

int32_t bindFileCol(ulpConnNode *aConn, void *aHstmt, ulpSqlStatement *aStmt, ulpHostVar *aVar, uint16_t aColNo)
{
    SQLRETURN sRc = SQLBindFileToCol(aHstmt, (SQLSMALLINT)aColNo, static_cast<SQLCHAR *>(aVar->mHostVar), nullptr,
                                     static_cast<SQLUINTEGER *>(aVar->mFileopt), (SQLLEN)aVar->mLen, aVar->mHostInd);
    return SQL_SUCCEEDED(sRc) ? 0 : ulpReportCLIFailure(aStmt, aConn, aHstmt, sRc);
}

// ---- Procedure-array buffers ----

// An array argument of a procedure with array parameters: one BINARY parameter holding
// the header and every element. A buffer whose binding fails stays in the node's list
// unbound, and goes with the list before the next binding.
int32_t bindPSMArray(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt, ulpHostVar *aVar,
                     uint16_t aParamNo, int16_t aInOut)
{
    // The buffer belongs to the node, not to this call, because the driver reads or writes it at
    // execution time.
    ulpPSMArrInfo *sEntry = ulpPSMArrayMetaAdd(aNode, aVar);
    if (sEntry == nullptr) {
        ulpReportOwnError(aStmt, true, ULP_ERR_MEMORY_ALLOC_AT, "ulpBindParamCore");
        return -1;
    }
    // Column size and buffer length are both the whole buffer, as the driver sees one binary value
    // and not the separate elements.
    SQLRETURN sRc = SQLBindParameter(aHstmt, aParamNo, aInOut, SQL_C_BINARY, SQL_BINARY, (SQLULEN)sEntry->mBufferSize,
                                     0, sEntry->mBuffer, (SQLLEN)sEntry->mBufferSize, nullptr);
    return SQL_SUCCEEDED(sRc) ? 0 : ulpReportCLIFailure(aStmt, aConn, aHstmt, sRc);
}

// ---- Kept copies ----

ulpHostVarPtr copyOf(const ulpHostVar &aVar)
{
    // Records addresses, type and sizes but no values, so new contents in the same variables need
    // no rebinding. The array size is forced to 0 for a scalar, so a leftover size cannot make two
    // equal bindings look different.
    return {.mHostVar = aVar.mHostVar, .mHostType = (int16_t)aVar.mType, .mHostInd = aVar.mHostInd,
            .mSizeof = aVar.mSizeof, .mLen = aVar.mLen, .mMaxlen = aVar.mMaxlen,
            .mIsArr = aVar.mIsArr == 1 ? 1u : 0u, .mArrSize = aVar.mIsArr == 1 ? aVar.mArrSize : 0u};
}

bool sameAsCopy(const ulpHostVar &aVar, const ulpHostVarPtr &aCopy)
{
    // Passing the variable through copyOf first gives both sides the same normal form.
    const ulpHostVarPtr sNow = copyOf(aVar);
    return sNow.mHostVar == aCopy.mHostVar && sNow.mHostType == aCopy.mHostType && sNow.mHostInd == aCopy.mHostInd &&
           sNow.mSizeof == aCopy.mSizeof && sNow.mLen == aCopy.mLen && sNow.mMaxlen == aCopy.mMaxlen &&
           sNow.mIsArr == aCopy.mIsArr && sNow.mArrSize == aCopy.mArrSize;
}

// The memory is uninitialised; keepCopies fills every slot it asked for. A count of 0 gives null,
// which is not read because the matching count in the node is 0 too.
ulpHostVarPtr *newCopies(uint32_t aCount)
{
    if (aCount == 0) {
        return nullptr;
    }
    ulpHostVarPtr *sCopies = static_cast<ulpHostVarPtr *>(malloc(sizeof(ulpHostVarPtr) * aCount));
    if (sCopies == nullptr) {
        ULP_FATAL(ULP_ERR_MEMORY_ALLOC);
    }
    return sCopies;
}

// Replaces the node's copies by those of the record's host variables, by direction.
void keepCopies(ulpStmtNode *aNode, const ulpSqlStatement *aStmt)
{
    // One counter per direction, indexed by mInOut. ulpBindHostVarCore has asserted that range
    // before it calls this.
    uint16_t sCounts[4] = {0, 0, 0, 0};
    for (uint16_t i = 0; i < aStmt->mNumofhostvar; i++) {
        sCounts[aStmt->mHostvar[i].mInOut]++;
    }
    // Has to come before the copying: it frees the old arrays and zeroes the node's counts, which
    // serve below as the next free position in each array.
    ulpForgetHostVarCopies(aNode);
    aNode->mInHostVarPtr = newCopies(sCounts[ULP_HV_IN]);
    aNode->mOutHostVarPtr = newCopies(sCounts[ULP_HV_OUT]);
    // In/out and output parameters share one array, in the order they have in the record.
    // ulpCheckNeedReBindAllCore walks it in that same order.
    aNode->mExtraHostVarPtr = newCopies(sCounts[ULP_HV_INOUT] + sCounts[ULP_HV_OUTPARAM]);
    for (uint16_t i = 0; i < aStmt->mNumofhostvar; i++) {
        const ulpHostVar &sVar = aStmt->mHostvar[i];
        switch (sVar.mInOut) {
        case ULP_HV_IN: aNode->mInHostVarPtr[aNode->mNumInHostVar++] = copyOf(sVar); break;
        case ULP_HV_OUT: aNode->mOutHostVarPtr[aNode->mNumColumn++] = copyOf(sVar); break;
        default: aNode->mExtraHostVarPtr[aNode->mNumOutHostVar++] = copyOf(sVar); break;
        }
    }
    // Marks the copies as valid for comparison; the rebinding tests ignore copies while the node
    // is in an earlier state.
    aNode->mStmtState = ULP_NODE_BINDING;
}

// 1 when the record's host variables differ from aCopies (aCount of them), in order.
int32_t differsFrom(const ulpStmtNode *aNode, const ulpSqlStatement *aStmt, const ulpHostVarPtr *aCopies,
                    uint16_t aCount)
{
    // The whole record is counted against the copies of one direction, so a record that mixes
    // directions is bound again each time. Two inputs and one in/out parameter are 3 variables
    // against 2 kept inputs. Equal counts also keep the index below within aCopies.
    if (aStmt->mNumofhostvar != aCount || !ulpIsBoundOrExecuted(aNode)) {
        return 1;
    }
    for (uint16_t i = 0; i < aCount; i++) {
        if (!sameAsCopy(aStmt->mHostvar[i], aCopies[i])) {
            return 1;
        }
    }
    return 0;
}

// A procedure call binds its arrays per execution unless the procedure takes arrays:
// every host variable must then be an array of the first one's size, or none an array.
bool procedureArraysAgree(const ulpSqlStatement *aStmt, uint32_t *aSize)
{
    // Needs at least one host variable, which the caller checks before calling. The first
    // variable's size is handed back for the error message, or 0 if it is a scalar.
    const ulpHostVar &sFirst = aStmt->mHostvar[0];
    *aSize = sFirst.mIsArr == 1 ? sFirst.mArrSize : 0;
    for (uint16_t i = 1; i < aStmt->mNumofhostvar; i++) {
        const ulpHostVar &sVar = aStmt->mHostvar[i];
        // Sizes must be equal, not just large enough: arrays of 10 and 20 are refused, and so is
        // an array next to a scalar.
        const bool sAgrees = sFirst.mIsArr == 1 ? sVar.mIsArr == 1 && sVar.mArrSize == sFirst.mArrSize : sVar.mIsArr != 1;
        if (!sAgrees) {
            return false;
        }
    }
    return true;
}

SQLRETURN setAttr(void *aHstmt, SQLINTEGER aAttr, uintptr_t aValue)
{
    // ODBC passes integer attributes inside the pointer argument, so the value is cast and not
    // pointed to.
    return SQLSetStmtAttr(aHstmt, aAttr, reinterpret_cast<SQLPOINTER>(aValue), 0);
}

// Sets each (attribute, value) in turn; the first failure is reported.
int32_t setAttrs(ulpConnNode *aConn, void *aHstmt, ulpSqlStatement *aStmt,
                 std::initializer_list<std::pair<SQLINTEGER, uintptr_t>> aAttrs)
{
    for (const auto &[sAttr, sValue] : aAttrs) {
        SQLRETURN sRc = setAttr(aHstmt, sAttr, sValue);
        if (!SQL_SUCCEEDED(sRc)) {
            // Attributes set earlier in the list stay set on the handle. The callers return before
            // they record the new settings in the node.
            return ulpReportCLIFailure(aStmt, aConn, aHstmt, sRc);
        }
    }
    return 0;
}

} // namespace

// Drops the copies and zeroes their counts, so it can be called again without freeing twice. The
// node's state is left to the caller.
void ulpForgetHostVarCopies(ulpStmtNode *aNode)
{
    free(aNode->mInHostVarPtr);
    free(aNode->mOutHostVarPtr);
    free(aNode->mExtraHostVarPtr);
    aNode->mInHostVarPtr = nullptr;
    aNode->mOutHostVarPtr = nullptr;
    aNode->mExtraHostVarPtr = nullptr;
    aNode->mNumInHostVar = 0;
    aNode->mNumColumn = 0;
    aNode->mNumOutHostVar = 0;
}

// True once the variables have been bound, whether or not attributes or an execution followed.
// Just in these states do the node's copies describe what the handle holds.
bool ulpIsBoundOrExecuted(const ulpStmtNode *aNode)
{
    return aNode->mStmtState == ULP_NODE_BINDING || aNode->mStmtState == ULP_NODE_SETSTMTATTR ||
           aNode->mStmtState == ULP_NODE_EXECUTE;
}

// ---- Array and structure settings ----

void ulpSetColRowSizeCore(ulpSqlStatement *aStmt)
{
    // Starts from nothing, since the record may still carry the values of an earlier execution.
    aStmt->mIsarr = 0;
    aStmt->mArrsize = 0;
    aStmt->mIsstruct = 0;
    aStmt->mStructsize = 0;
    for (uint16_t i = 0; i < aStmt->mNumofhostvar; i++) {
        const ulpHostVar &sVar = aStmt->mHostvar[i];
        if (sVar.mIsArr == 1) {
            // The smallest array wins, so no variable is read or written past its end: sizes 10, 5
            // and 20 give 5. A size of 0 counts as not yet known and is replaced by the next
            // array's.
            if (aStmt->mIsarr == 0 || aStmt->mArrsize == 0 || sVar.mArrSize < aStmt->mArrsize) {
                aStmt->mArrsize = sVar.mArrSize;
            }
            aStmt->mIsarr = 1;
        }
        // The first structure decides the row width; sizes of later ones are not looked at.
        if (sVar.mIsStruct == 1 && aStmt->mIsstruct == 0) {
            aStmt->mIsstruct = 1;
            aStmt->mStructsize = sVar.mStructSize;
        }
    }
}

// Applies the FOR count to the array settings, so it belongs after ulpSetColRowSizeCore, which
// resets the same fields.
int32_t ulpAdjustArraySize(ulpSqlStatement *aStmt)
{
    if (aStmt->mIters != 0) {
        // The smaller of the two wins: an array of 10 with a count of 3 runs 3 rows, and with a
        // count of 20 it runs 10. Without an array the count itself becomes the size. mIsarr is
        // read here, so it must not be set to 1 before this line.
        aStmt->mArrsize = aStmt->mIsarr == 1 && aStmt->mArrsize < aStmt->mIters ? aStmt->mArrsize : aStmt->mIters;
        aStmt->mIsarr = 1;
    } else if (aStmt->mIsAtomic == 1) {
        ulpReportOwnError(aStmt, true, ULP_ERR_FOR_ZERO);
        return -1;
    }
    return 0;
}

// ---- Binding ----

int32_t ulpBindParamCore(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt,
                         ulpHostVar *aVar, uint16_t aParamNo, int16_t aInOut)
{
    const ulpHostTypeBind &sRow = ulpHostTypeBindOf(aVar->mType);
    // Tested before any driver call, so a missing indicator leaves this parameter's binding
    // untouched.
    if (sRow.mParamSize == ulpParamSize::Wide && nCharMode() && aVar->mHostInd == nullptr) {
        ulpReportError(aStmt, ULP_OUTCOME_ERROR, false, ULP_ERR_NCHAR_NEEDS_INDICATOR);
        return -1;
    }
    // Only an array argument of a direct call to a procedure with array parameters takes this way.
    // Scalars of the same call are bound normally below.
    if (aStmt->mStmttype == S_DirectPSM && aNode != nullptr && aNode->mHasPSMArray == 1 && aVar->mIsArr == 1) {
        return bindPSMArray(aConn, aNode, aHstmt, aStmt, aVar, aParamNo, aInOut);
    }
    SQLRETURN sRc;
    if (sRow.mParamCType == ulpBindCType::File) {
        return bindFileParam(aConn, aHstmt, aStmt, aVar, aParamNo, sRow.mSqlType);
    }
    const int16_t sCType = applicationType(sRow.mParamCType, sRow.mParamFixedCType, aVar, aStmt);
    // Signedness changes the SQL type as well as the C type, so a large unsigned value is not
    // declared to the server as a signed one.
    const int16_t sSqlType = aVar->mUnsign == 1 ? sRow.mSqlTypeUnsigned : sRow.mSqlType;
    sRc = SQLBindParameter(aHstmt, aParamNo, aInOut, sCType, sSqlType,
                           (SQLULEN)parameterColumnSize(sRow.mParamSize, aVar, aStmt), 0, aVar->mHostVar,
                           (SQLLEN)aVar->mMaxlen, aVar->mHostInd);
    if (!SQL_SUCCEEDED(sRc)) {
        return ulpReportCLIFailure(aStmt, aConn, aHstmt, sRc);
    }
    if (sRow.mParamSize == ulpParamSize::CharLike && sCType == SQL_C_BINARY) {
        // Bytes bound as text must keep every byte: no end at a NUL.
        return setAttrs(aConn, aHstmt, aStmt, {{SQL_ATTR_INPUT_NTS, 0}});
    }
    return 0;
}

// Uses the column half of the type row, which can differ from the parameter half for the same host
// type.
int32_t ulpBindColCore(ulpConnNode *aConn, void *aHstmt, ulpSqlStatement *aStmt, ulpHostVar *aVar, uint16_t aColNo)
{
    const ulpHostTypeBind &sRow = ulpHostTypeBindOf(aVar->mType);
    if (sRow.mColumnCType == ulpBindCType::File) {
        return bindFileCol(aConn, aHstmt, aStmt, aVar, aColNo);
    }
    SQLRETURN sRc = SQLBindCol(aHstmt, aColNo, applicationType(sRow.mColumnCType, sRow.mColumnFixedCType, aVar, aStmt),
                               aVar->mHostVar, columnBufferLength(sRow.mColumnLength, aVar), aVar->mHostInd);
    return SQL_SUCCEEDED(sRc) ? 0 : ulpReportCLIFailure(aStmt, aConn, aHstmt, sRc);
}

// Tells how many bytes one row of this column can take up in the program's memory.
uint32_t ulpColumnElementBytes(const ulpHostVar *aVar, ulpSqlStatement *aStmt)
{
    const ulpHostTypeBind &sRow = ulpHostTypeBindOf(aVar->mType);
    if (sRow.mColumnCType == ulpBindCType::File) {
        return aVar->mSizeof;
    }
    const int16_t sCType = applicationType(sRow.mColumnCType, sRow.mColumnFixedCType, aVar, aStmt);
    // Types of fixed size are written at their own width, so the element size is already right.
    if (sCType != SQL_C_CHAR && sCType != SQL_C_WCHAR && sCType != SQL_C_BINARY) {
        return aVar->mSizeof;
    }
    // The driver writes up to the buffer length it was given, whatever the element size says.
    const int32_t sBuffer = columnBufferLength(sRow.mColumnLength, aVar);
    // Takes the larger of the two: an element size of 10 with a buffer length of 21 gives 21. The
    // test for a positive length keeps a negative one from turning into a huge unsigned number.
    return sBuffer > 0 && (uint32_t)sBuffer > aVar->mSizeof ? (uint32_t)sBuffer : aVar->mSizeof;
}

// Binds every variable of the record, columns and parameters alike, and keeps copies for the next
// comparison once all have succeeded. On failure the error is already in the result areas and -1
// is returned.
int32_t ulpBindHostVarCore(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt)
{
    if (aNode != nullptr) {
        // The buffers go now, and a binding that fails half way leaves parameters bound
        // to them: until this binding completes the node counts as not bound at all, so
        // the next execution binds everything again instead of running on freed buffers.
        ulpPSMArrayMetaFree(aNode);
        // A node that was never prepared stays so; any other state falls back to prepared, which
        // the rebinding tests read as not bound.
        aNode->mStmtState = aNode->mStmtState == ULP_NODE_INITIAL ? ULP_NODE_INITIAL : ULP_NODE_PREPARE;
    }
    uint32_t sSize = 0;
    // Without array parameters the call is run once per array element, so its arrays must match.
    // The count test protects the read of the first variable.
    if (aStmt->mStmttype == S_DirectPSM && (aNode == nullptr || aNode->mHasPSMArray == 0) &&
        aStmt->mNumofhostvar > 0 && !procedureArraysAgree(aStmt, &sSize)) {
        ulpReportError(aStmt, ULP_OUTCOME_ERROR, false, ULP_ERR_ARRAY_SIZE, (int32_t)sSize);
        return -1;
    }
    // Output columns have 0 here as a filler, because they go to ulpBindColCore and do not use the
    // table.
    static const int16_t kParamDirection[] = {
        [ULP_HV_IN] = SQL_PARAM_INPUT, [ULP_HV_OUT] = 0, [ULP_HV_INOUT] = SQL_PARAM_INPUT_OUTPUT,
        [ULP_HV_OUTPARAM] = SQL_PARAM_OUTPUT};
    // Columns and parameters are numbered separately, each from 1: the order input, column, input
    // gives parameters 1 and 2 and column 1.
    uint16_t sColumn = 0;
    uint16_t sParam = 0;
    for (uint16_t i = 0; i < aStmt->mNumofhostvar; i++) {
        ulpHostVar *sVar = &aStmt->mHostvar[i];
        // The direction indexes kParamDirection here and the counters in keepCopies, so it must be
        // one of the four known values.
        VQE_ASSERT(sVar->mInOut >= ULP_HV_IN && sVar->mInOut <= ULP_HV_OUTPARAM);
        const int32_t sRc = sVar->mInOut == ULP_HV_OUT
                                ? ulpBindColCore(aConn, aHstmt, aStmt, sVar, ++sColumn)
                                : ulpBindParamCore(aConn, aNode, aHstmt, aStmt, sVar, ++sParam,
                                                   kParamDirection[sVar->mInOut]);
        if (sRc != 0) {
            return -1;
        }
    }
    if (aNode != nullptr) {
        // Reached only when every variable is bound, so the copies do not describe a half-finished
        // binding.
        keepCopies(aNode, aStmt);
    }
    return 0;
}

int32_t ulpDynamicBindParameter(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt,
                                SQLDA *aSqlda)
{
    for (int32_t j = 0; j < aSqlda->N; j++) {
        // May be a local, because the driver is given the addresses stored in it, which point to
        // the SQLDA's data and the node's indicators, and not the address of sVar.
        ulpHostVar sVar;
        if (ulpSqldaHostVar(aStmt, aNode, aSqlda, j, ULP_HV_IN, &sVar) != 0) {
            return -1;
        }
        // SQLDA elements count from 0 and parameters from 1. The element's cleared mIsArr also
        // keeps it off the procedure-array path.
        if (ulpBindParamCore(aConn, aNode, aHstmt, aStmt, &sVar, (uint16_t)(j + 1), SQL_PARAM_INPUT) != 0) {
            return -1;
        }
    }
    return 0;
}

// The column counterpart of ulpDynamicBindParameter. Indicators arrive in the node's 32-bit array
// and reach the program through ulpSqldaIndicatorsOut.
int32_t ulpDynamicBindCol(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt, SQLDA *aSqlda)
{
    for (int32_t j = 0; j < aSqlda->N; j++) {
        ulpHostVar sVar;
        if (ulpSqldaHostVar(aStmt, aNode, aSqlda, j, ULP_HV_OUT, &sVar) != 0) {
            return -1;
        }
        if (ulpBindColCore(aConn, aHstmt, aStmt, &sVar, (uint16_t)(j + 1)) != 0) {
            return -1;
        }
    }
    return 0;
}

// Returns the descriptor when it is the record's sole host variable, otherwise null, which sends
// the record down the ordinary path.
SQLDA *ulpSingleSqlda(const ulpSqlStatement *aStmt)
{
    if (aStmt->mNumofhostvar == 1 && aStmt->mHostvar[0].mType == H_SQLDA) {
        return static_cast<SQLDA *>(aStmt->mHostvar[0].mHostVar);
    }
    return nullptr;
}

// Binds parameters and sets their attributes, skipping either step when aCheck is set and the node
// shows it is still in force.
int32_t ulpBindParam(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt, bool aCheck)
{
    // Descriptors are bound again on each call without a comparison, as no copies are kept of
    // their elements.
    if (SQLDA *sSqlda = ulpSingleSqlda(aStmt); sSqlda != nullptr) {
        if (ulpDynamicBindParameter(aConn, aNode, aHstmt, aStmt, sSqlda) != 0) {
            return -1;
        }
        return ulpSetStmtAttrDynamicParamCore(aConn, aNode, aHstmt, aStmt);
    }
    // Without a node there is nothing to compare with, so everything is done, just as when the
    // caller asks for no check.
    const bool sCheck = aCheck && aNode != nullptr;
    if (!sCheck || ulpCheckNeedReBindParamCore(aNode, aStmt) == 1) {
        if (ulpBindHostVarCore(aConn, aNode, aHstmt, aStmt) != 0) {
            return -1;
        }
    }
    // Tested apart from the binding: the same variables can come back with another FOR count,
    // which needs new attributes but no new binding.
    if (!sCheck || ulpCheckNeedReSetStmtAttrCore(aNode, aStmt) == 1) {
        return ulpSetStmtAttrParamCore(aConn, aNode, aHstmt, aStmt);
    }
    return 0;
}

int32_t ulpBindCol(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt, bool aCheck)
{
    if (SQLDA *sSqlda = ulpSingleSqlda(aStmt); sSqlda != nullptr) {
        if (ulpDynamicBindCol(aConn, aNode, aHstmt, aStmt, sSqlda) != 0) {
            return -1;
        }
        return ulpSetStmtAttrDynamicRowCore(aConn, aNode, aHstmt, aStmt);
    }
    const bool sCheck = aCheck && aNode != nullptr;
    // A binding that is still current skips the call and goes on to the row attributes.
    if ((!sCheck || ulpCheckNeedReBindColCore(aNode, aStmt) == 1) &&
        ulpBindHostVarCore(aConn, aNode, aHstmt, aStmt) != 0) {
        return -1;
    }
    // The row attributes follow the record even when the columns stay bound: the same
    // addresses fetched as scalars after an array fetch take one row, not the rowset.
    if (!sCheck || ulpCheckNeedReSetStmtAttrCore(aNode, aStmt) == 1) {
        return ulpSetStmtAttrRowCore(aConn, aNode, aHstmt, aStmt);
    }
    return 0;
}

// ---- Rebinding tests ----

int32_t ulpCheckNeedReBindAllCore(const ulpStmtNode *aNode, const ulpSqlStatement *aStmt)
{
    // Compares the total first and then each direction, so unlike the two tests below it can
    // recognise a record that mixes inputs, columns and output parameters.
    if (aStmt->mNumofhostvar != aNode->mNumInHostVar + aNode->mNumColumn + aNode->mNumOutHostVar ||
        !ulpIsBoundOrExecuted(aNode)) {
        return 1;
    }
    // Each direction has its own read position, since the copies were sorted into three arrays
    // while the record is in one sequence.
    uint16_t sNext[3] = {0, 0, 0};  // inputs, columns, output parameters
    for (uint16_t i = 0; i < aStmt->mNumofhostvar; i++) {
        const ulpHostVar    &sVar = aStmt->mHostvar[i];
        const ulpHostVarPtr *sCopy = nullptr;
        switch (sVar.mInOut) {
        case ULP_HV_IN:
            sCopy = sNext[0] < aNode->mNumInHostVar ? &aNode->mInHostVarPtr[sNext[0]++] : nullptr;
            break;
        case ULP_HV_OUT:
            // Equal totals can hide a different mix. With two inputs and one column kept, a record
            // of one input and two columns finds no copy for its second column and is bound again.
            sCopy = sNext[1] < aNode->mNumColumn ? &aNode->mOutHostVarPtr[sNext[1]++] : nullptr;
            break;
        default:
            sCopy = sNext[2] < aNode->mNumOutHostVar ? &aNode->mExtraHostVarPtr[sNext[2]++] : nullptr;
            break;
        }
        if (sCopy == nullptr || !sameAsCopy(sVar, *sCopy)) {
            return 1;
        }
    }
    return 0;
}

int32_t ulpCheckNeedReBindParamCore(const ulpStmtNode *aNode, const ulpSqlStatement *aStmt)
{
    // Suits records made up of inputs alone; with any other direction present the counts differ
    // and the answer is 1.
    return differsFrom(aNode, aStmt, aNode->mInHostVarPtr, aNode->mNumInHostVar);
}

int32_t ulpCheckNeedReBindColCore(const ulpStmtNode *aNode, const ulpSqlStatement *aStmt)
{
    return differsFrom(aNode, aStmt, aNode->mOutHostVarPtr, aNode->mNumColumn);
}

// Compares the record with the settings last kept in the node. The node stores 0 as the size of a
// scalar, and ulpSetColRowSizeCore leaves the same 0 in the record, so scalars compare equal.
int32_t ulpCheckNeedReSetStmtAttrCore(const ulpStmtNode *aNode, const ulpSqlStatement *aStmt)
{
    return aStmt->mIsarr != (int32_t)aNode->mBindInfoIsArray || aStmt->mIsstruct != aNode->mBindInfoIsStruct ||
                   aStmt->mArrsize != aNode->mBindInfoArraySize || aStmt->mStructsize != aNode->mBindInfoStructSize
               ? 1
               : 0;
}

// ---- Statement attributes ----

namespace {

// The array settings the attributes were set for, which the next execution compares to
// know whether to set them again.
void keepArraySettings(ulpStmtNode *aNode, const ulpSqlStatement *aStmt)
{
    // Parameters and rows share these fields, so they describe whichever set of attributes was
    // made last.
    const bool sArray = aStmt->mIsarr == 1;
    aNode->mBindInfoIsArray = sArray ? 1 : 0;
    aNode->mBindInfoArraySize = sArray ? aStmt->mArrsize : 0;
    aNode->mBindInfoIsStruct = aStmt->mIsstruct;
    aNode->mBindInfoStructSize = aStmt->mIsstruct == 1 ? aStmt->mStructsize : 0;
}

} // namespace

int32_t ulpSetStmtAttrParamCore(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt)
{
    const bool sArray = aStmt->mIsarr == 1;
    // Row-wise binding matters with arrays only. A single structure is bound member by member, as
    // its members already have their own addresses.
    const bool sStruct = sArray && aStmt->mIsstruct == 1;
    // A procedure taking arrays gets each array as one buffer: one execution.
    const bool sOnePSMCall = aStmt->mStmttype == S_DirectPSM && aNode != nullptr && aNode->mHasPSMArray == 1;
    // An array of 100 runs 100 parameter sets, a procedure taking arrays runs once, and a scalar
    // runs once.
    const uintptr_t sSetSize = !sArray ? 1 : sOnePSMCall ? 1 : aStmt->mArrsize;
    // In row-wise binding the bind type is the structure's size, the step between rows: at 48
    // bytes, the third row's member lies 96 bytes after the first row's.
    if (setAttrs(aConn, aHstmt, aStmt,
                 {{SQL_ATTR_PARAM_BIND_TYPE, sStruct ? (uintptr_t)aStmt->mStructsize : SQL_PARAM_BIND_BY_COLUMN},
                  {SQL_ATTR_PARAMSET_SIZE, sSetSize},
                  {SQL_ATTR_ATOMIC_ARRAY, aStmt->mIsAtomic == 1 ? 1u : 0u}}) != 0) {
        return -1;
    }
    // Recorded after all three attributes were accepted, so a failure leaves the old settings in
    // the node and does not move its state on.
    if (aNode != nullptr) {
        keepArraySettings(aNode, aStmt);
        aNode->mBindInfoIsAtomic = (int32_t)aStmt->mIsAtomic;
        aNode->mStmtState = ULP_NODE_SETSTMTATTR;
    }
    return 0;
}

int32_t ulpSetStmtAttrRowCore(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt)
{
    const bool sArray = aStmt->mIsarr == 1;
    const bool sStruct = sArray && aStmt->mIsstruct == 1;
    // The status pointer is cleared so that the driver does not write row states to an address set
    // earlier on this handle.
    if (setAttrs(aConn, aHstmt, aStmt,
                 {{SQL_ATTR_ROW_BIND_TYPE, sStruct ? (uintptr_t)aStmt->mStructsize : SQL_BIND_BY_COLUMN},
                  {SQL_ATTR_ROW_ARRAY_SIZE, sArray ? aStmt->mArrsize : 1},
                  {SQL_ATTR_ROW_STATUS_PTR, 0}}) != 0) {
        return -1;
    }
    if (aNode != nullptr) {
        // Unlike the parameter version this leaves mStmtState alone; the node stays as the binding
        // left it.
        keepArraySettings(aNode, aStmt);
    }
    return 0;
}

int32_t ulpSetStmtAttrDynamicParamCore(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt)
{
    if (setAttrs(aConn, aHstmt, aStmt, {{SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN}}) != 0) {
        return -1;
    }
    if (aNode != nullptr) {
        aNode->mBindInfoIsStruct = 0;
        aNode->mStmtState = ULP_NODE_SETSTMTATTR;
    }
    return 0;
}

int32_t ulpSetStmtAttrDynamicRowCore(ulpConnNode *aConn, ulpStmtNode *aNode, void *aHstmt, ulpSqlStatement *aStmt)
{
    if (setAttrs(aConn, aHstmt, aStmt,
                 {{SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN}, {SQL_ATTR_ROW_ARRAY_SIZE, 1},
                  {SQL_ATTR_ROW_STATUS_PTR, 0}}) != 0) {
        return -1;
    }
    // The scalar settings are noted so that a later array fetch on this node compares as different
    // and sets its attributes again.
    if (aNode != nullptr) {
        aNode->mBindInfoIsArray = 0;
        aNode->mBindInfoArraySize = 0;
        aNode->mBindInfoIsStruct = 0;
    }
    return 0;
}

// ---- SQLDA elements ----

namespace {

// The node's 32-bit indicators, one per SQLDA element; null when memory runs out.
int32_t *sqldaIndicators(ulpStmtNode *aNode, int32_t aCount)
{
    // The array grows and is not shrunk, so smaller descriptors reuse it. Growing may move it and
    // invalidate indicator addresses bound before, which fits the SQLDA path because that binds
    // every element again.
    if (aNode->mSqldaIndCount < aCount) {
        int32_t *sGrown = static_cast<int32_t *>(realloc(aNode->mSqldaInd, sizeof(int32_t) * (size_t)aCount));
        // The old block stays with the node when realloc fails, so it is neither lost nor freed
        // here.
        if (sGrown == nullptr) {
            return nullptr;
        }
        aNode->mSqldaInd = sGrown;
        aNode->mSqldaIndCount = aCount;
    }
    return aNode->mSqldaInd;
}

} // namespace

// Builds a host variable from one SQLDA element, so that descriptors go through the same binding
// functions as ordinary variables.
int32_t ulpSqldaHostVar(ulpSqlStatement *aStmt, ulpStmtNode *aNode, SQLDA *aSqlda, int32_t aIndex, int16_t aInOut,
                        ulpHostVar *aVar)
{
    const int16_t       sT = aSqlda->T[aIndex];
    const ulpSqldaType *sType = nullptr;
    // The search stops at the first match, as the loop condition also requires that nothing has
    // been found yet.
    for (uint32_t i = 0; i < gUlpSqldaTypeCount && sType == nullptr; i++) {
        sType = gUlpSqldaTypes[i].mT == sT ? &gUlpSqldaTypes[i] : nullptr;
    }
    if (sType == nullptr) {
        ulpReportError(aStmt, ULP_OUTCOME_ERROR, false, ULP_ERR_UNKNOWN_TYPE, (int32_t)sT);
        return -1;
    }
    // Clears the array, structure, pointer and indicator fields, so the element counts as one
    // scalar without an indicator unless set below.
    memset(aVar, 0, sizeof(*aVar));
    aVar->mHostVar = aSqlda->V[aIndex];
    aVar->mSizeof = (uint32_t)aSqlda->L[aIndex];
    aVar->mLen = aVar->mSizeof;
    aVar->mMaxlen = aVar->mSizeof;
    aVar->mType = sType->mHostType;
    aVar->mUnsign = sType->mUnsigned;
    aVar->mInOut = aInOut;
    int16_t *sIndicator = aSqlda->I != nullptr ? aSqlda->I[aIndex] : nullptr;
    // Without an indicator in the descriptor, or without a node to hold the wide copy, mHostInd
    // stays null.
    if (sIndicator != nullptr && aNode != nullptr) {
        // Sized by N and not by aIndex, so any growth happens at the first indicator and the
        // addresses handed out for later elements do not move.
        int32_t *sWide = sqldaIndicators(aNode, aSqlda->N);
        if (sWide == nullptr) {
            ulpReportOwnError(aStmt, true, ULP_ERR_MEMORY_ALLOC_AT, "ulpSqldaHostVar");
            return -1;
        }
        // Sign extension keeps a 16-bit -1 as -1, the ODBC mark for a null value.
        sWide[aIndex] = *sIndicator;
        aVar->mHostInd = &sWide[aIndex];
    }
    return 0;
}

// Brings the driver's 32-bit indicators back to the program's 16-bit ones, so it has to run after
// the fetch that filled them.
void ulpSqldaIndicatorsOut(ulpStmtNode *aNode, SQLDA *aSqlda)
{
    if (aNode == nullptr || aSqlda->I == nullptr) {
        return;
    }
    // The second bound matters when no element had an indicator at binding time: the node's array
    // can then be shorter than N, or not exist.
    for (int32_t j = 0; j < aSqlda->N && j < aNode->mSqldaIndCount; j++) {
        // Elements without an indicator are skipped. For the others a length of 40000 is stored as
        // 32767, while -1 passes unchanged.
        if (aSqlda->I[j] != nullptr) {
            // A length too large for 16 bits still tells the program the value was cut.
            const int32_t sValue = aNode->mSqldaInd[j];
            *aSqlda->I[j] = (int16_t)(sValue > INT16_MAX ? INT16_MAX : sValue);
        }
    }
}
