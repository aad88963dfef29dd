// Procedure calls with array arguments: which procedure a call text names and whether it
// takes an array (asked of the server's dictionary on a statement of its own), and the
// buffers that carry whole host arrays to and from the server.
//
// The buffers are peer input after an execution: every read stays inside the buffer the
// entry owns, whatever its header claims.
#include <cstdlib>
#include <cstring>
#include <new>

#include "ul/ulp/ulp.h"

namespace {

// The element types of the host arrays a buffer can carry, each with the SQL type its
// header names.
struct PSMElementType {
    uint16_t mHostType;
    int32_t  mSqlType;
};
constexpr PSMElementType kPSMElementTypes[] = {
    {.mHostType = H_INT, .mSqlType = SQL_INTEGER},
    {.mHostType = H_LONG, .mSqlType = SQL_BIGINT},
    {.mHostType = H_LONGLONG, .mSqlType = SQL_BIGINT},
    {.mHostType = H_SHORT, .mSqlType = SQL_SMALLINT},
    {.mHostType = H_FLOAT, .mSqlType = SQL_REAL},
    {.mHostType = H_DOUBLE, .mSqlType = SQL_DOUBLE},
};

// The dictionary's answers: the data types of a packaged object's parameters, and those
// of a procedure's parameters followed by a function's return type.
const char kPackageParamTypesSql[] =
    "SELECT PACKAGE_PARAS.DATA_TYPE FROM SYSTEM_.SYS_USERS_ USERS, SYSTEM_.SYS_PACKAGE_PARAS_ PACKAGE_PARAS "
    "WHERE USERS.USER_NAME = ? AND USERS.USER_ID = PACKAGE_PARAS.USER_ID AND PACKAGE_PARAS.PACKAGE_NAME = ? "
    "AND PACKAGE_PARAS.OBJECT_NAME = ?";
const char kProcParamTypesSql[] =
    "SELECT PROC_PARAS.DATA_TYPE FROM SYSTEM_.SYS_USERS_ SYS_USERS, SYSTEM_.SYS_PROCEDURES_ PROCEDURES, "
    "SYSTEM_.SYS_PROC_PARAS_ PROC_PARAS WHERE SYS_USERS.USER_NAME=? AND SYS_USERS.USER_ID = PROCEDURES.USER_ID "
    "AND PROCEDURES.PROC_NAME = ? AND PROCEDURES.PROC_OID = PROC_PARAS.PROC_OID UNION ALL SELECT "
    "PROCEDURES.RETURN_DATA_TYPE FROM SYSTEM_.SYS_USERS_ SYS_USERS, SYSTEM_.SYS_PROCEDURES_ PROCEDURES WHERE "
    "SYS_USERS.USER_NAME=? AND SYS_USERS.USER_ID = PROCEDURES.USER_ID AND PROCEDURES.PROC_NAME = ?";

// The buffer length each name is bound with.
constexpr SQLLEN kNameBufferLength = 50;

// At most three name parts: [user.][package.]name.
constexpr int kMaxNameParts = 3;

struct PSMName {
    char   mParts[kMaxNameParts][ULP_MAX_NAME_LEN + 1] = {};
    size_t mLengths[kMaxNameParts] = {};
    int    mCount = 1;
};

void reportName(ulpSqlStatement *aStmt, const char *aName)
{
    ulpReportOwnError(aStmt, true, ULP_ERR_PSM_NAME, aName);
}

// Reports the first aLength characters of aText, at most a name's worth of them, and an
// ellipsis when there were more.
void reportShown(ulpSqlStatement *aStmt, const char *aText, size_t aLength)
{
    char   sShown[ULP_MAX_NAME_LEN + 4];
    size_t sCopied = aLength < ULP_MAX_NAME_LEN ? aLength : ULP_MAX_NAME_LEN;
    memcpy(sShown, aText, sCopied);
    memcpy(sShown + sCopied, aLength > sCopied ? "..." : "", aLength > sCopied ? 4 : 1);
    reportName(aStmt, sShown);
}

char upperAscii(char aChar) { return (aChar >= 'a' && aChar <= 'z') ? (char)(aChar - 'a' + 'A') : aChar; }

// Splits the call's name into its parts: the scan of the first 1024 characters up to the
// first '(' (blanks, tabs, ':', '=' and '?' skipped, '.' between parts, upper case), less
// the keyword the first part begins with. A part that would not fit, a missing keyword,
// an empty part or a fourth part is refused with a report; nothing is cut.
bool scanName(ulpSqlStatement *aStmt, const char *aText, PSMName *aName)
{
    // The first part holds the keyword too.
    char   sFirst[ULP_PSM_CALL_KEYWORD_LEN + ULP_MAX_NAME_LEN + 1] = {};
    char  *sPart = sFirst;
    size_t sRoom = sizeof(sFirst) - 1;
    size_t sLength = 0;
    int    sIndex = 0;
    size_t i = 0;
    for (; i < ULP_PSM_NAME_SCAN_LIMIT && aText[i] != '\0' && aText[i] != '('; i++) {
        char c = aText[i];
        if (c == ' ' || c == '\t' || c == ':' || c == '=' || c == '?') {
            continue;
        }
        if (c == '.') {
            if (sIndex + 1 == kMaxNameParts) {
                reportShown(aStmt, aText, i + 1);
                return false;
            }
            aName->mLengths[sIndex++] = sLength;
            sPart = aName->mParts[sIndex];
            sRoom = ULP_MAX_NAME_LEN;
            sLength = 0;
            continue;
        }
        if (sLength == sRoom) {
            if (sIndex == 0) {
                reportShown(aStmt, sFirst + ULP_PSM_CALL_KEYWORD_LEN, sLength + 1 - ULP_PSM_CALL_KEYWORD_LEN);
            } else {
                reportShown(aStmt, sPart, sLength + 1);
            }
            return false;
        }
        sPart[sLength++] = upperAscii(c);
    }
    aName->mLengths[sIndex] = sLength;
    aName->mCount = sIndex + 1;
    bool sEmptyPart = aName->mLengths[0] <= ULP_PSM_CALL_KEYWORD_LEN;
    for (int k = 1; k < aName->mCount; k++) {
        sEmptyPart = sEmptyPart || aName->mLengths[k] == 0;
    }
    if (sEmptyPart) {
        reportShown(aStmt, aText, i);
        return false;
    }
    aName->mLengths[0] -= ULP_PSM_CALL_KEYWORD_LEN;
    memcpy(aName->mParts[0], sFirst + ULP_PSM_CALL_KEYWORD_LEN, aName->mLengths[0]);
    return true;
}

// The connection's user, upper-cased, as the dictionary keeps it.
bool connectionUser(ulpSqlStatement *aStmt, const ulpConnNode *aConn, char *aUser, size_t *aLength)
{
    size_t sLength = aConn->mUser == nullptr ? 0 : vqpCStrLen(aConn->mUser, ULP_MAX_NAME_LEN + 1);
    if (sLength > ULP_MAX_NAME_LEN) {
        reportShown(aStmt, aConn->mUser, sLength);
        return false;
    }
    for (size_t i = 0; i < sLength; i++) {
        aUser[i] = upperAscii(aConn->mUser[i]);
    }
    aUser[sLength] = '\0';
    *aLength = sLength;
    return true;
}

// One name the query binds: a terminated copy, since the driver reads it as a
// null-terminated string.
struct BoundName {
    char   mText[ULP_MAX_NAME_LEN + 1] = {};
    size_t mLength = 0;
};

bool boundName(ulpSqlStatement *aStmt, const char *aText, size_t aLength, BoundName *aName)
{
    if (aLength > ULP_MAX_NAME_LEN) {
        reportShown(aStmt, aText, aLength);
        return false;
    }
    memcpy(aName->mText, aText, aLength);
    aName->mText[aLength] = '\0';
    aName->mLength = aLength;
    return true;
}

// Runs one of the dictionary queries on a statement of its own with the names bound in
// order and sets the flag when a row names the array type. A failure is reported from
// the driver; the statement is dropped either way.
int32_t queryArrayParam(ulpConnNode *aConn, ulpSqlStatement *aStmt, const char *aSql, BoundName *aNames,
                        int aCount, uint8_t *aHasPSMArray)
{
    SQLHSTMT  sHstmt = nullptr;
    SQLRETURN sRc = SQLAllocStmt(aConn->mHdbc, &sHstmt);
    if (!SQL_SUCCEEDED(sRc)) {
        return ulpReportCLIFailure(aStmt, aConn, nullptr, sRc, ULP_ERR_HANDLE_ALLOC);
    }
    SQLINTEGER sType = 0;
    SQLLEN     sInd = 0;
    for (int i = 0; i < aCount && SQL_SUCCEEDED(sRc); i++) {
        sRc = SQLBindParameter(sHstmt, (SQLUSMALLINT)(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                               (SQLULEN)aNames[i].mLength, 0, aNames[i].mText, kNameBufferLength, nullptr);
    }
    if (SQL_SUCCEEDED(sRc)) {
        sRc = SQLExecDirect(sHstmt, (SQLCHAR *)aSql, SQL_NTS);
    }
    if (SQL_SUCCEEDED(sRc)) {
        sRc = SQLBindCol(sHstmt, 1, SQL_C_SLONG, &sType, 0, &sInd);
    }
    while (SQL_SUCCEEDED(sRc)) {
        sRc = SQLFetch(sHstmt);
        if (SQL_SUCCEEDED(sRc) && sInd != SQL_NULL_DATA && sType == ULP_PSM_ARRAY_DATA_TYPE) {
            *aHasPSMArray = 1;
            break;
        }
    }
    int32_t sResult = 0;
    if (sRc != SQL_NO_DATA && !SQL_SUCCEEDED(sRc)) {
        (void)ulpReportCLI(aStmt, aConn, sHstmt, sRc, ULP_ERR_HANDLE_ALLOC);
        sResult = -1;
    }
    (void)SQLFreeStmt(sHstmt, SQL_DROP);
    return sResult;
}

uint32_t getLE32(const uint8_t *aBytes)
{
    return (uint32_t)aBytes[0] | ((uint32_t)aBytes[1] << 8) | ((uint32_t)aBytes[2] << 16) |
           ((uint32_t)aBytes[3] << 24);
}

void putLE32(uint8_t *aBytes, uint32_t aValue)
{
    for (int i = 0; i < 4; i++) {
        aBytes[i] = (uint8_t)(aValue >> (8 * i));
    }
}

// The element bytes of a host array: what its buffer was made to hold after the header.
size_t elementBytes(const ulpHostVar *aVar) { return (size_t)aVar->mSizeof * aVar->mArrSize; }

} // namespace

int32_t ulpPSMArrayElementType(uint16_t aHostType)
{
    for (const PSMElementType &sRow : kPSMElementTypes) {
        if (sRow.mHostType == aHostType) {
            return sRow.mSqlType;
        }
    }
    return 0;
}

int32_t ulpCheckPackagePSMArray(ulpConnNode *aConn, ulpSqlStatement *aStmt, const char *aUser, size_t aUserLen,
                                const char *aPackage, size_t aPackageLen, const char *aObject, size_t aObjectLen,
                                uint8_t *aHasPSMArray)
{
    BoundName sNames[3];
    if (!boundName(aStmt, aUser, aUserLen, &sNames[0]) || !boundName(aStmt, aPackage, aPackageLen, &sNames[1]) ||
        !boundName(aStmt, aObject, aObjectLen, &sNames[2])) {
        return -1;
    }
    return queryArrayParam(aConn, aStmt, kPackageParamTypesSql, sNames, 3, aHasPSMArray);
}

int32_t ulpCheckUserPSMArray(ulpConnNode *aConn, ulpSqlStatement *aStmt, const char *aUser, size_t aUserLen,
                             const char *aProc, size_t aProcLen, uint8_t *aHasPSMArray)
{
    BoundName sNames[4];
    if (!boundName(aStmt, aUser, aUserLen, &sNames[0]) || !boundName(aStmt, aProc, aProcLen, &sNames[1])) {
        return -1;
    }
    sNames[2] = sNames[0];
    sNames[3] = sNames[1];
    return queryArrayParam(aConn, aStmt, kProcParamTypesSql, sNames, 4, aHasPSMArray);
}

int32_t ulpCheckPSMArray(ulpConnNode *aConn, ulpSqlStatement *aStmt, ulpStmtNode *aNode)
{
    aNode->mHasPSMArray = 0;
    PSMName sName;
    char    sUser[ULP_MAX_NAME_LEN + 1];
    size_t  sUserLen = 0;
    if (!scanName(aStmt, aStmt->mStmt, &sName) || !connectionUser(aStmt, aConn, sUser, &sUserLen)) {
        return -1;
    }
    const char(&sPart)[kMaxNameParts][ULP_MAX_NAME_LEN + 1] = sName.mParts;
    const size_t *sLen = sName.mLengths;
    switch (sName.mCount) {
    case 1:
        return ulpCheckUserPSMArray(aConn, aStmt, sUser, sUserLen, sPart[0], sLen[0], &aNode->mHasPSMArray);
    case 2:
        // A.B: package A of the connection's user first, then user A's procedure B.
        if (ulpCheckPackagePSMArray(aConn, aStmt, sUser, sUserLen, sPart[0], sLen[0], sPart[1], sLen[1],
                                    &aNode->mHasPSMArray) != 0) {
            return -1;
        }
        return aNode->mHasPSMArray == 1
                   ? 0
                   : ulpCheckUserPSMArray(aConn, aStmt, sPart[0], sLen[0], sPart[1], sLen[1], &aNode->mHasPSMArray);
    default:
        return ulpCheckPackagePSMArray(aConn, aStmt, sPart[0], sLen[0], sPart[1], sLen[1], sPart[2], sLen[2],
                                       &aNode->mHasPSMArray);
    }
}

ulpPSMArrInfo *ulpPSMArrayMetaAdd(ulpStmtNode *aNode, const ulpHostVar *aVar)
{
    // The buffer is bound as one BINARY value, whose length the driver keeps in 31 bits.
    uint64_t sSize = ULP_PSM_ARRAY_HEADER_SIZE + (uint64_t)aVar->mSizeof * aVar->mArrSize;
    if (sSize > INT32_MAX) {
        return nullptr;
    }
    ulpPSMArrInfo *sEntry = static_cast<ulpPSMArrInfo *>(calloc(1, sizeof(ulpPSMArrInfo)));
    uint8_t       *sBuffer = static_cast<uint8_t *>(calloc(1, (size_t)sSize));
    if (sEntry == nullptr || sBuffer == nullptr) {
        free(sEntry);
        free(sBuffer);
        return nullptr;
    }
    sEntry->mHostVar = *aVar;
    sEntry->mBuffer = sBuffer;
    sEntry->mBufferSize = (uint32_t)sSize;
    if (aNode->mPSMArrInfo == nullptr) {
        sEntry->mNext = sEntry;
    } else {
        sEntry->mNext = aNode->mPSMArrInfo->mNext;
        aNode->mPSMArrInfo->mNext = sEntry;
    }
    aNode->mPSMArrInfo = sEntry;
    return sEntry;
}

void ulpPSMArrayMetaFree(ulpStmtNode *aNode)
{
    ulpPSMArrInfo *sLast = aNode->mPSMArrInfo;
    if (sLast == nullptr) {
        return;
    }
    ulpPSMArrInfo *sEntry = sLast->mNext;
    sLast->mNext = nullptr;
    while (sEntry != nullptr) {
        ulpPSMArrInfo *sNext = sEntry->mNext;
        free(sEntry->mBuffer);
        free(sEntry);
        sEntry = sNext;
    }
    aNode->mPSMArrInfo = nullptr;
}

int32_t ulpPSMArrayWrite(ulpSqlStatement *aStmt, ulpHostVar *aVar, uint8_t *aBuffer)
{
    int32_t sElementType = ulpPSMArrayElementType(aVar->mType);
    if (sElementType == 0) {
        ulpReportOwnError(aStmt, true, ULP_ERR_UNSUPPORTED_HOST_TYPE);
        return -1;
    }
    if (aVar->mInOut != ULP_HV_IN && aVar->mInOut != ULP_HV_INOUT) {
        return 0;
    }
    memset(aBuffer, 0, ULP_PSM_ARRAY_HEADER_SIZE);
    putLE32(aBuffer + ULP_PSM_ARRAY_OFF_VERSION, ULP_PSM_ARRAY_VERSION);
    putLE32(aBuffer + ULP_PSM_ARRAY_OFF_TYPE, (uint32_t)sElementType);
    putLE32(aBuffer + ULP_PSM_ARRAY_OFF_COUNT, aVar->mArrSize);
    if (aVar->mHostVar != nullptr) {
        memcpy(aBuffer + ULP_PSM_ARRAY_HEADER_SIZE, aVar->mHostVar, elementBytes(aVar));
    }
    return 0;
}

int32_t ulpPSMArrayRead(ulpSqlStatement *aStmt, ulpHostVar *aVar, uint8_t *aBuffer)
{
    if (getLE32(aBuffer + ULP_PSM_ARRAY_OFF_VERSION) != ULP_PSM_ARRAY_VERSION) {
        ulpReportOwnError(aStmt, true, ULP_ERR_PSM_META_VERSION);
        return -1;
    }
    int32_t sElementType = ulpPSMArrayElementType(aVar->mType);
    if (sElementType == 0) {
        ulpReportOwnError(aStmt, true, ULP_ERR_UNSUPPORTED_HOST_TYPE);
        return -1;
    }
    if ((int32_t)getLE32(aBuffer + ULP_PSM_ARRAY_OFF_TYPE) != sElementType) {
        ulpReportOwnError(aStmt, true, ULP_ERR_PSM_TYPE_MISMATCH);
        return -1;
    }
    if (aVar->mHostInd != nullptr) {
        *aVar->mHostInd = (int32_t)getLE32(aBuffer + ULP_PSM_ARRAY_OFF_RETURNED);
    }
    if (aVar->mHostVar != nullptr) {
        memcpy(aVar->mHostVar, aBuffer + ULP_PSM_ARRAY_HEADER_SIZE, elementBytes(aVar));
    }
    return 0;
}

int32_t ulpPSMArrayHasNullCheck(ulpSqlStatement *aStmt, uint8_t *aBuffer, ulpPSMArrInfo *aEntry)
{
    (void)aEntry;  // the buffer is the entry's; the NULL flag is all that is read
    if (getLE32(aBuffer + ULP_PSM_ARRAY_OFF_NULL) == 1) {
        ulpReportOwnError(aStmt, true, ULP_ERR_NULL_FETCHED);
        return -1;
    }
    return 0;
}
