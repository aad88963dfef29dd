// Procedure calls with array arguments: finding from the call text and the server's
// dictionary whether the procedure takes an array, refusing names that cannot be one,
// and the buffers that carry a whole host array through a call and back, against
// procedures the SQL test server runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "cm/cmp/cmp.h"
#include "ulp_test_server.h"

namespace {

using zeph::test::EsqlStatement;
using zeph::test::esqlConnect;
using zeph::test::esqlVar;
using zeph::test::SqlProcArg;
using zeph::test::SqlProcedure;
using zeph::test::SqlServerConfig;

// The type number a parameter or return value carries in the procedure table when it is an array,
// held as int32_t because it fills the mDataType and mReturnType fields below. The scalar
// parameters there carry 4 instead.
constexpr int32_t kArray = ULP_PSM_ARRAY_DATA_TYPE;

// What the procedures saw, shared with the server's sessions.
struct Calls {
    // Counts runs of a procedure body, not statements: an ordinary array of 100 bound to
    // PROC_SCALAR adds 100, while an array argument to PROC1 adds 1. Nothing sets it back within a
    // test, so later checks in the same test expect the running total or take a difference.
    std::atomic<int>      mCount{0};
    // Size of the first argument as it arrived, header included: 100 ints make 40 + 100 * 4 = 440
    // bytes. PROC1 and the counting procedures set it; PARR and FADD leave it as it was.
    std::atomic<size_t>   mWireBytes{0};
    std::atomic<uint32_t> mElements{0};  // the size the last input array came with
};

// How the array procedure answers: its header fields, changed for the tests of bad
// results.
struct Answer {
    // The version PROC1 puts in the array it returns. The default is the one the runtime writes,
    // so a test that leaves it alone gets a result that can be read back.
    uint32_t mVersion = ULP_PSM_ARRAY_VERSION;
    int32_t  mElementType = 0;  // 0: the type the array came with
    bool     mHasNull = false;
};

// Registers the procedures with the test server and holds what their bodies record and how PROC1
// answers. The bodies keep plain pointers to mCalls and mAnswer, so both must live as long as the
// server can run a body. A test sets mAnswer before it makes a call, never during one, because its
// fields are not atomic.
class EsqlProcedures : public zeph::test::EsqlConnectedTest {
protected:
    void configure(SqlServerConfig &aConfig) const override
    {
        // Pointers rather than copies, because the bodies run long after this function has
        // returned: a test that assigns mAnswer changes what the next call answers, and counts
        // written by a body are seen by the test.
        Calls  *sCalls = &mCalls;
        Answer *sAnswer = &mAnswer;
        // Doubles every element of its input-output array.
        auto sDouble = [sCalls, sAnswer](std::vector<SqlProcArg> &aArgs, std::string *) {
            sCalls->mCount++;
            SqlProcArg &sArray = aArgs[0];
            sCalls->mWireBytes = sArray.mWireBytes;
            // Both vectors are walked, so the same body serves integer and floating arrays without
            // asking for the element type; a vector that is empty is simply skipped. An input of
            // -50 goes back as -100.
            for (int64_t &sValue : sArray.mInts) {
                sValue *= 2;
            }
            for (double &sValue : sArray.mReals) {
                sValue *= 2;
            }
            sArray.mVersion = sAnswer->mVersion;
            // An override changes the type field alone and leaves the doubled values in place.
            // With SQL_REAL set for a call that sent doubles, the answer names a type that the
            // host array does not have, which the read has to refuse.
            sArray.mElementType = sAnswer->mElementType != 0 ? sAnswer->mElementType : sArray.mElementType;
            sArray.mHasNull = sAnswer->mHasNull;
            return true;
        };
        auto sCount = [sCalls](std::vector<SqlProcArg> &aArgs, std::string *) {
            sCalls->mCount++;
            // The size is taken only if there is a first argument, so the body can also stand
            // behind a procedure called without any.
            sCalls->mWireBytes = aArgs.empty() ? 0 : aArgs[0].mWireBytes;
            return true;
        };
        // PARR(A IN array, B OUT array): B gets each element of A times 3.
        auto sTriple = [sCalls](std::vector<SqlProcArg> &aArgs, std::string *) {
            sCalls->mCount++;
            sCalls->mElements = aArgs[0].mCount;
            // B is an output, so the body itself has to make it an array and give it the element
            // type of A. The vector is cleared first because the loop appends. Only mInts is
            // filled, so PARR suits integer arrays: A = 1, 2, 3 gives B = 3, 6, 9.
            aArgs[1].mKind = SqlProcArg::Kind::Array;
            aArgs[1].mElementType = aArgs[0].mElementType;
            aArgs[1].mInts.clear();
            for (int64_t sValue : aArgs[0].mInts) {
                aArgs[1].mInts.push_back(sValue * 3);
            }
            return true;
        };
        // mInOut follows the ODBC parameter kinds: 1 is input, 2 input-output, 4 output. PROC2
        // exists twice, in package PKG2 and under user PKG1, to tell the two lookups apart.
        // Entries without a body are there for the dictionary checks and are not executed by these
        // tests. The procedure with the over-long name is real, so a refusal of that name cannot
        // come from the server not knowing it.
        aConfig.mProcedures = {
            {.mName = "PARR",
             .mParams = {{.mName = "A", .mInOut = 1, .mDataType = kArray}, {.mName = "B", .mInOut = 4, .mDataType = kArray}},
             .mBody = sTriple},
            {.mName = "PROC1", .mParams = {{.mName = "A", .mInOut = 2, .mDataType = kArray}}, .mBody = sDouble},
            {.mName = "PROC_SCALAR", .mParams = {{.mName = "A", .mInOut = 1, .mDataType = 4}}, .mBody = sCount},
            {.mName = "FARR", .mParams = {{.mName = "N", .mInOut = 1, .mDataType = 4}}, .mReturnType = kArray},
            {.mPackage = "PKG2", .mName = "PROC2", .mParams = {{.mName = "A", .mInOut = 1, .mDataType = kArray}}},
            {.mUser = "PKG1", .mName = "PROC2", .mParams = {{.mName = "A", .mInOut = 1, .mDataType = kArray}},
             .mBody = sCount},
            {.mName = std::string(ULP_MAX_NAME_LEN + 1, 'L'),
             .mParams = {{.mName = "A", .mInOut = 1, .mDataType = kArray}}, .mBody = sCount},
            {.mUser = "OTHER", .mName = "PROC3", .mParams = {{.mName = "A", .mInOut = 1, .mDataType = 4}}},
            // ? := FADD(a, b): b gets a + 1, the result a * 10.
            {.mName = "FADD",
             .mParams = {{.mName = "A", .mInOut = 1, .mDataType = 4}, {.mName = "B", .mInOut = 4, .mDataType = 4}},
             .mReturnType = 4,
             .mBody = [sCalls](std::vector<SqlProcArg> &aArgs, std::string *aError) {
                 sCalls->mCount++;
                 // With a return type declared, aArgs[0] is the result and the parameters start at
                 // 1, so A is aArgs[1] and B is aArgs[2]. An argument of another kind ends the
                 // call with an error text and false, before either output is set.
                 if (aArgs[1].mKind != SqlProcArg::Kind::Integer) {
                     *aError = "FADD takes an integer";
                     return false;
                 }
                 // Both outputs need their kind set as well as their value. For A = 2 the result
                 // is 20 and B is 3.
                 aArgs[0].mKind = aArgs[2].mKind = SqlProcArg::Kind::Integer;
                 aArgs[0].mInt = aArgs[1].mInt * 10;
                 aArgs[2].mInt = aArgs[1].mInt + 1;
                 return true;
             }},
        };
    }

    // Mutable because configure() is const and still has to hand out pointers through which the
    // bodies write.
    mutable Calls  mCalls;
    mutable Answer mAnswer;
};

TEST_F(EsqlProcedures, CheckFindsArrayParametersByTheCallsName)
{
    // mFlag is the expected mHasPSMArray and mQueries the number of prepares the check may cost. A
    // name of two parts costs a second one when no package matches; a name of three parts fixes
    // user and package, so SYS.PKG1.PROC2 is not tried again and ends with 0. A procedure that is
    // found nowhere is no error for the check: NOPE.PROC2 returns 0 with the flag 0.
    struct Case {
        const char *mText;
        uint8_t     mFlag;
        uint32_t    mQueries;
    } sCases[] = {
        {"EXECUTE PROC1(?)", 1, 1},
        {"execute\tproc1 ( ? )", 1, 1},
        {"EXECUTE PROC_SCALAR(?)", 0, 1},
        {"EXECUTE ? := FARR(?)", 1, 1},       // a function's return type counts
        {"EXECUTE PKG2.PROC2(?)", 1, 1},      // the user's package
        {"EXECUTE PKG1.PROC2(?)", 1, 2},      // no package PKG1: then user PKG1's procedure
        {"EXECUTE OTHER.PROC3(?)", 0, 2},
        {"EXECUTE NOPE.PROC2(?)", 0, 2},
        {"EXECUTE SYS.PKG2.PROC2(?)", 1, 1},  // user, package, object
        {"EXECUTE SYS.PKG1.PROC2(?)", 0, 1},
        {"EXECUTE PROC1", 1, 1},              // no argument list: the name runs to the end
    };
    for (const Case &sCase : sCases) {
        EsqlStatement sStmt(S_DirectPSM);
        sStmt.text(sCase.mText);
        ulpStmtNode sNode{};
        // Neither 0 nor 1, so the comparison below fails if the check returns without writing the
        // flag, also in the cases that expect 0.
        sNode.mHasPSMArray = 7;
        uint32_t sBefore = prepares();
        EXPECT_EQ(ulpCheckPSMArray(mConn, &sStmt.record(), &sNode), 0) << sCase.mText << ": " << ulpGetSqlca()->sqlerrm.sqlerrmc;
        EXPECT_EQ(sNode.mHasPSMArray, sCase.mFlag) << sCase.mText;
        EXPECT_EQ(prepares() - sBefore, sCase.mQueries) << sCase.mText;
    }
}

TEST_F(EsqlProcedures, NamesThatCannotBeOneAreRefusedWithoutCutting)
{
    const std::string sLong(ULP_MAX_NAME_LEN + 1, 'P');
    // The longest name that is accepted. No such procedure is registered, yet the check succeeds,
    // which separates a name that is too long from one that is merely unknown.
    const std::string sFifty(ULP_MAX_NAME_LEN, 'P');
    struct Case {
        std::string mText;
        bool        mRefused;
        // An over-long part is shown as its first ULP_MAX_NAME_LEN characters and three dots. For
        // the other refusals the message quotes the call text from its start: up to the
        // parenthesis for EXECUTE PKG2.(?), and up to the third dot for A.B.C.D, where a fourth
        // part would begin.
        std::string mShown;  // in the message, when refused
    } sCases[] = {
        {"EXECUTE " + sFifty + "(?)", false, ""},
        {"EXECUTE " + sLong + "(?)", true, sFifty + "..."},
        {"EXECUTE " + sLong + ".PROC1(?)", true, sFifty + "..."},
        {"EXECUTE SYS." + sLong + "(?)", true, sFifty + "..."},
        {"EXECUTE SYS.PKG2." + sLong + "(?)", true, sFifty + "..."},
        {"EXEC P(?)", true, "EXEC P"},               // shorter than the keyword
        {"EXECUTE (?)", true, "EXECUTE "},           // the keyword alone
        {"EXECUTE A.B.C.D(?)", true, "EXECUTE A.B.C."},
        {"EXECUTE .PROC1(?)", true, "EXECUTE .PROC1"},
        {"EXECUTE PKG2.(?)", true, "EXECUTE PKG2."},
    };
    for (const Case &sCase : sCases) {
        EsqlStatement sStmt(S_DirectPSM);
        sStmt.text(sCase.mText);
        ulpStmtNode sNode{};
        uint32_t    sBefore = prepares();
        int32_t     sRc = ulpCheckPSMArray(mConn, &sStmt.record(), &sNode);
        // An accepted name has no message to compare, so the case ends after its return code. It
        // may also have asked the server, which the refused names below must not.
        if (!sCase.mRefused) {
            EXPECT_EQ(sRc, 0) << sCase.mText;
            continue;
        }
        EXPECT_EQ(sRc, -1) << sCase.mText;
        // The SQLCODE is the error constant without its low 12 bits, negated. The same rule gives
        // the expected codes wherever a test builds one from a constant.
        EXPECT_EQ(*ulpGetSqlcode(), -(int32_t)(ULP_ERR_PSM_NAME >> 12)) << sCase.mText;
        EXPECT_STREQ(ulpGetSqlstate(), "07006") << sCase.mText;
        EXPECT_EQ(std::string(ulpGetSqlca()->sqlerrm.sqlerrmc),
                  "The name of PSM does not exist. (" + sCase.mShown + ")")
            << sCase.mText;
        EXPECT_EQ(prepares(), sBefore) << sCase.mText << ": nothing is asked of the server";
        EXPECT_EQ(sNode.mHasPSMArray, 0) << sCase.mText;
    }
}

// The bytes a buffer holds: the header's five words, then the elements.
std::vector<uint32_t> headerOf(const uint8_t *aBuffer)
{
    std::vector<uint32_t> sWords;
    // Takes ten words, 40 bytes, so the buffer has to be at least that long, and none of the
    // elements. Each word is put together from single bytes, which makes the result independent of
    // the byte order of the machine: 03 00 00 00 is 3.
    for (int i = 0; i < 10; i++) {
        sWords.push_back((uint32_t)aBuffer[4 * i] | (uint32_t)aBuffer[4 * i + 1] << 8 |
                         (uint32_t)aBuffer[4 * i + 2] << 16 | (uint32_t)aBuffer[4 * i + 3] << 24);
    }
    return sWords;
}

TEST(PSMArrayBuffers, WriteLaysOutTheLittleEndianHeaderAndTheElements)
{
    struct Case {
        uint16_t mHostType;
        uint32_t mSize;
        int32_t  mSqlType;
    } sCases[] = {
        {H_INT, 4, SQL_INTEGER}, {H_LONG, 8, SQL_BIGINT}, {H_LONGLONG, 8, SQL_BIGINT},
        {H_SHORT, 2, SQL_SMALLINT}, {H_FLOAT, 4, SQL_REAL}, {H_DOUBLE, 8, SQL_DOUBLE},
    };
    for (const Case &sCase : sCases) {
        // Room for three elements of the widest type, filled with the bytes 1 to 24. As no two
        // bytes are equal, a wrong element size or a shifted copy shows in the comparison; for
        // H_SHORT the first 6 bytes count.
        uint8_t sValues[3 * 8];
        for (size_t i = 0; i < sizeof(sValues); i++) {
            sValues[i] = (uint8_t)(i + 1);
        }
        ulpHostVar  sVar = esqlVar(sValues, sCase.mHostType, ULP_HV_IN, sCase.mSize, nullptr, 3);
        ulpStmtNode sNode{};
        ulpPSMArrInfo *sEntry = ulpPSMArrayMetaAdd(&sNode, &sVar);
        ASSERT_NE(sEntry, nullptr);
        EXPECT_EQ(sEntry->mBufferSize, ULP_PSM_ARRAY_HEADER_SIZE + 3 * sCase.mSize);
        // Filled with a value that is not zero, so the zero words expected in the header must have
        // been written by ulpPSMArrayWrite and cannot be left over from the allocation.
        memset(sEntry->mBuffer, 0xEE, sEntry->mBufferSize);
        EsqlStatement sStmt(S_DirectPSM);
        ASSERT_EQ(ulpPSMArrayWrite(&sStmt.record(), &sEntry->mHostVar, sEntry->mBuffer), 0);
        // Version, SQL type and element count come first, then seven zero words. Three H_INT
        // values give a count of 3 and a buffer of 40 + 12 = 52 bytes.
        EXPECT_EQ(headerOf(sEntry->mBuffer),
                  (std::vector<uint32_t>{ULP_PSM_ARRAY_VERSION, (uint32_t)sCase.mSqlType, 3, 0, 0, 0, 0, 0, 0, 0}))
            << sCase.mHostType;
        // The elements are compared as raw bytes with the host array: they are copied as they
        // stand, without conversion.
        EXPECT_EQ(memcmp(sEntry->mBuffer + ULP_PSM_ARRAY_HEADER_SIZE, sValues, 3 * sCase.mSize), 0);
        ulpPSMArrayMetaFree(&sNode);
        EXPECT_EQ(sNode.mPSMArrInfo, nullptr);
    }
}

TEST(PSMArrayBuffers, OutputOnlyIsNotWrittenAndOtherHostTypesAreRefused)
{
    int32_t     sValues[2] = {5, 6};
    ulpStmtNode sNode{};
    ulpHostVar  sOut = esqlVar(sValues, H_INT, ULP_HV_OUTPARAM, 4, nullptr, 2);
    ulpPSMArrInfo *sEntry = ulpPSMArrayMetaAdd(&sNode, &sOut);
    ASSERT_NE(sEntry, nullptr);
    EsqlStatement sStmt(S_DirectPSM);
    EXPECT_EQ(ulpPSMArrayWrite(&sStmt.record(), &sEntry->mHostVar, sEntry->mBuffer), 0);
    // The write succeeds but touches nothing for an output-only variable. The ten zeros therefore
    // also show that ulpPSMArrayMetaAdd hands out a zeroed buffer, as nothing here fills it first.
    EXPECT_EQ(headerOf(sEntry->mBuffer), std::vector<uint32_t>(10, 0));

    char       sText[8] = "abc";
    ulpHostVar sChar = esqlVar(sText, H_CHAR, ULP_HV_IN, 4, nullptr, 2);
    // The host type is judged by the write, not when the entry is made: a char array gets its
    // buffer here and is refused in the next step.
    ulpPSMArrInfo *sCharEntry = ulpPSMArrayMetaAdd(&sNode, &sChar);
    ASSERT_NE(sCharEntry, nullptr);
    EXPECT_EQ(ulpPSMArrayWrite(&sStmt.record(), &sCharEntry->mHostVar, sCharEntry->mBuffer), -1);
    EXPECT_EQ(*ulpGetSqlcode(), -331897);
    EXPECT_STREQ(ulpGetSqlca()->sqlerrm.sqlerrmc, "Currently not supported host variable type.");

    // A size that a BINARY parameter cannot carry gets no buffer.
    ulpHostVar sHuge = esqlVar(sValues, H_DOUBLE, ULP_HV_IN, 8, nullptr, 0x10000000);
    // 0x10000000 elements of 8 bytes are 2147483648, one more than a signed 32-bit length can
    // hold, before the header is added. sValues is only 8 bytes long, so the refusal must come
    // before anything reads the array by that count.
    EXPECT_EQ(ulpPSMArrayMetaAdd(&sNode, &sHuge), nullptr);
    ulpPSMArrayMetaFree(&sNode);  // both entries, under ASan
}

// Calls PROC1 with an input-output array through ODBC the way the runtime binds it: one
// BINARY parameter of the whole buffer, then reads the buffer back.
class EsqlProcedureBuffers : public EsqlProcedures {
protected:
    // The return codes of the steps are kept apart so that a test can say which one failed.
    // mNullCheck stays 0 when the read fails, because the check is then not made.
    struct Outcome {
        int32_t     mWrite = 0, mExecute = 0, mRead = 0, mNullCheck = 0;
        int32_t     mSqlcode = 0;
        std::string mSqlstate, mMessage;
    };

    Outcome call(ulpHostVar aVar)
    {
        Outcome       sOutcome;
        EsqlStatement sStmt(S_DirectPSM);
        sStmt.text("EXECUTE PROC1(?)");
        ulpStmtNode    sNode{};
        ulpPSMArrInfo *sEntry = ulpPSMArrayMetaAdd(&sNode, &aVar);
        EXPECT_NE(sEntry, nullptr);
        SQLHSTMT sHstmt = nullptr;
        EXPECT_EQ(SQLAllocStmt(mConn->mHdbc, &sHstmt), SQL_SUCCESS);
        EXPECT_EQ(SQLPrepare(sHstmt, (SQLCHAR *)"EXECUTE PROC1(?)", SQL_NTS), SQL_SUCCESS);
        // ODBC keeps the address and looks at the contents at SQLExecute, so binding may come
        // before the buffer is written. Input and output share the buffer: after the execution it
        // holds the procedure's answer, which the read then takes from the same place.
        EXPECT_EQ(SQLBindParameter(sHstmt, 1, SQL_PARAM_INPUT_OUTPUT, SQL_C_BINARY, SQL_BINARY, sEntry->mBufferSize,
                                   0, sEntry->mBuffer, (SQLLEN)sEntry->mBufferSize, nullptr),
                  SQL_SUCCESS);
        sOutcome.mWrite = ulpPSMArrayWrite(&sStmt.record(), &sEntry->mHostVar, sEntry->mBuffer);
        sOutcome.mExecute = SQLExecute(sHstmt);
        sOutcome.mRead = ulpPSMArrayRead(&sStmt.record(), &sEntry->mHostVar, sEntry->mBuffer);
        // The search for NULL elements relies on the header, so it is made only once the read has
        // accepted the version and the element type.
        if (sOutcome.mRead == 0) {
            sOutcome.mNullCheck = ulpPSMArrayHasNullCheck(&sStmt.record(), sEntry->mBuffer, sEntry);
        }
        // The codes and the message are copied out because the runtime keeps them in one shared
        // place that the next call overwrites.
        sOutcome.mSqlcode = *ulpGetSqlcode();
        sOutcome.mSqlstate = ulpGetSqlstate();
        sOutcome.mMessage = ulpGetSqlca()->sqlerrm.sqlerrmc;
        (void)SQLFreeStmt(sHstmt, SQL_DROP);
        // Freed after the statement handle, whose parameter binding still points into this buffer
        // until the handle is dropped.
        ulpPSMArrayMetaFree(&sNode);
        return sOutcome;
    }
};

TEST_F(EsqlProcedureBuffers, AHundredIntsGoInOneBufferAndComeBack)
{
    int32_t sValues[100];
    for (int i = 0; i < 100; i++) {
        sValues[i] = i - 50;
    }
    // A start value no element count can equal, so the 100 expected below must have been stored by
    // the read. The indicator receives the number of elements, not a length in bytes.
    int32_t sInd = -7;
    Outcome sOutcome = call(esqlVar(sValues, H_INT, ULP_HV_INOUT, 4, &sInd, 100));
    EXPECT_EQ(sOutcome.mWrite, 0);
    EXPECT_EQ(sOutcome.mExecute, SQL_SUCCESS);
    EXPECT_EQ(sOutcome.mRead, 0) << sOutcome.mMessage;
    EXPECT_EQ(sOutcome.mNullCheck, 0);
    EXPECT_EQ(mCalls.mCount, 1);
    EXPECT_EQ(mCalls.mWireBytes, 440u);
    EXPECT_EQ(sInd, 100);
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(sValues[i], 2 * (i - 50)) << i;
    }
}

TEST_F(EsqlProcedureBuffers, ABadResultFailsTheRead)
{
    struct Case {
        const char *mWhat;
        Answer      mAnswer;
        uint16_t    mHostType;
        int32_t     mSqlcode;
        const char *mSqlstate;
        const char *mMessage;
    } sCases[] = {
        {"another version", {.mVersion = 0x302EDAAA}, H_DOUBLE, -331899, "HY000", "Invalid psm array meta version."},
        {"floats for a double array", {.mElementType = SQL_REAL}, H_DOUBLE, -331900, "07006",
         "The qirn type and psm array type do not match."},
        {"a NULL element", {.mHasNull = true}, H_DOUBLE, -331898, "HY000",
         "The fetched result contains a NULL value. or Fetch column value is NULL."},
    };
    for (const Case &sCase : sCases) {
        // Assigns the whole struct: fields that a case does not name go back to their defaults, so
        // nothing of the case before it remains and each answer is wrong in one respect.
        mAnswer = sCase.mAnswer;
        double  sValues[4] = {1, 2, 3, 4};
        Outcome sOutcome = call(esqlVar(sValues, sCase.mHostType, ULP_HV_INOUT, 8, nullptr, 4));
        EXPECT_EQ(sOutcome.mExecute, SQL_SUCCESS) << sCase.mWhat;
        // Either step may report the failure. The execution itself succeeds in all three cases,
        // because the server sees nothing wrong with the answer it sends.
        EXPECT_EQ(sOutcome.mRead != 0 || sOutcome.mNullCheck != 0, true) << sCase.mWhat;
        EXPECT_EQ(sOutcome.mSqlcode, sCase.mSqlcode) << sCase.mWhat;
        EXPECT_EQ(sOutcome.mSqlstate, sCase.mSqlstate) << sCase.mWhat;
        EXPECT_EQ(sOutcome.mMessage, sCase.mMessage) << sCase.mWhat;
    }
}

// Scalar outputs come back row by row; an array bound to a procedure without array
// parameters runs the procedure once per element.
TEST_F(EsqlProcedures, OutputsReturnPerRowAndAnOrdinaryArrayRunsOncePerElement)
{
    SQLHSTMT sHstmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(mConn->mHdbc, &sHstmt), SQL_SUCCESS);
    SQLINTEGER sResult[3] = {}, sIn[3] = {1, 2, 3}, sOut[3] = {};
    SQLLEN     sResultInd[3] = {}, sOutInd[3] = {};
    ASSERT_EQ(SQLPrepare(sHstmt, (SQLCHAR *)"EXECUTE ? := FADD(?, ?)", SQL_NTS), SQL_SUCCESS);
    // Three parameter sets in one execution, each parameter stepping through its own array. The
    // inputs 1, 2, 3 give three runs with the results 10, 20, 30 and the outputs 2, 3, 4.
    ASSERT_EQ(SQLSetStmtAttr(sHstmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)3, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(sHstmt, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sResult, 0, sResultInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(sHstmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sIn, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(sHstmt, 3, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sOut, 0, sOutInd),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(sHstmt), SQL_SUCCESS);
    EXPECT_EQ(mCalls.mCount, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(sResult[i], sIn[i] * 10) << i;
        EXPECT_EQ(sOut[i], sIn[i] + 1) << i;
    }
    (void)SQLFreeStmt(sHstmt, SQL_DROP);

    ASSERT_EQ(SQLAllocStmt(mConn->mHdbc, &sHstmt), SQL_SUCCESS);
    SQLINTEGER sKeys[100] = {};
    ASSERT_EQ(SQLPrepare(sHstmt, (SQLCHAR *)"EXECUTE PROC_SCALAR(?)", SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(sHstmt, SQL_ATTR_PARAMSET_SIZE, (SQLPOINTER)100, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(sHstmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, sKeys, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(sHstmt), SQL_SUCCESS);
    // The count runs on from the first half of the test: 3 runs of FADD and 100 of PROC_SCALAR.
    EXPECT_EQ(mCalls.mCount, 103);
    (void)SQLFreeStmt(sHstmt, SQL_DROP);

    // A name the server does not know fails at the prepare.
    ASSERT_EQ(SQLAllocStmt(mConn->mHdbc, &sHstmt), SQL_SUCCESS);
    EXPECT_EQ(SQLPrepare(sHstmt, (SQLCHAR *)"EXECUTE NO_SUCH_PROC(?)", SQL_NTS), SQL_ERROR);
    (void)SQLFreeStmt(sHstmt, SQL_DROP);
}

// The registered procedures as the catalog functions list them from the dictionary.
TEST_F(EsqlProcedures, TheCatalogListsTheRegisteredProcedures)
{
    SQLHSTMT sHstmt = nullptr;
    ASSERT_EQ(SQLAllocStmt(mConn->mHdbc, &sHstmt), SQL_SUCCESS);
    // Null for the other names means no restriction, so the rows are all the columns of FADD. Its
    // function result is listed as a row of its own, ahead of the parameters in their declared
    // order.
    ASSERT_EQ(SQLProcedureColumns(sHstmt, nullptr, 0, nullptr, 0, (SQLCHAR *)"FADD", SQL_NTS, nullptr, 0), SQL_SUCCESS);
    std::vector<std::pair<std::string, int16_t>> sColumns;
    while (SQLFetch(sHstmt) == SQL_SUCCESS) {
        char        sName[64] = "";
        SQLSMALLINT sType = 0;
        // Columns 4 and 5 of the ODBC result set are the column name and the column kind, that is
        // result, input or output.
        ASSERT_EQ(SQLGetData(sHstmt, 4, SQL_C_CHAR, sName, sizeof(sName), nullptr), SQL_SUCCESS);
        ASSERT_EQ(SQLGetData(sHstmt, 5, SQL_C_SSHORT, &sType, 0, nullptr), SQL_SUCCESS);
        sColumns.emplace_back(sName, sType);
    }
    (void)SQLFreeStmt(sHstmt, SQL_DROP);
    EXPECT_EQ(sColumns, (std::vector<std::pair<std::string, int16_t>>{
                            {"RETURN_VALUE", SQL_RETURN_VALUE}, {"A", SQL_PARAM_INPUT}, {"B", SQL_PARAM_OUTPUT}}));
}

// The procedure-call statement end to end: the check after its preparation, the buffers
// its binding makes, written before and read back after each execution.
class EsqlProcedureCalls : public EsqlProcedures {
protected:
    // The third option turns the statement cache on. Tests that compare the prepares of a first
    // and a second run depend on it.
    zeph::test::EsqlResult call(EsqlStatement &aStmt, const std::string &aText)
    {
        return aStmt.text(aText).options({0, 0, 1}).run();
    }
};

TEST_F(EsqlProcedureCalls, AnArrayArgumentIsOneBufferAndOneCall)
{
    int32_t sValues[100];
    std::iota(sValues, sValues + 100, -50);
    int32_t       sInd = -7;
    EsqlStatement sStmt(S_DirectPSM);
    sStmt.host(esqlVar(sValues, H_INT, ULP_HV_INOUT, 4, &sInd, 100));
    zeph::test::EsqlResult sResult = call(sStmt, "EXECUTE PROC1(?)");
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(mCalls.mCount, 1);
    EXPECT_EQ(mCalls.mWireBytes, 440u);
    EXPECT_EQ(sInd, 100);
    for (int i = 0; i < 100; i++) {
        ASSERT_EQ(sValues[i], 2 * (i - 50)) << i;
    }
    // Again from the cache: nothing is asked of the dictionary, the buffer is written anew.
    uint32_t sPrepares = prepares();
    sResult = sStmt.run();
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(prepares(), sPrepares);
    EXPECT_EQ(mCalls.mCount, 2);
    // The last element went from 49 to 98 in the first run and to 196 in this one: the second call
    // starts from what the first returned to the host array.
    EXPECT_EQ(sValues[99], 4 * 49);
}

// PARR(?, ?) with an int array in and one out, each of aSize elements at the same
// addresses whatever the size: the output array has guard values past aSize.
class EsqlArrayCallSizes : public EsqlProcedureCalls {
protected:
    // Cannot be a result of PARR here: the inputs are 1 to 100, so the outputs lie between 3 and
    // 300.
    static constexpr int32_t kGuard = 0x5A5A5A5A;
    // Length of both arrays and the upper limit for aSize; with a larger size the call would run
    // past the members.
    static constexpr uint32_t kRoom = 100;

    zeph::test::EsqlResult callParr(const std::string &aText, uint32_t aSize, bool aCache)
    {
        for (uint32_t i = 0; i < kRoom; i++) {
            mIn[i] = (int32_t)i + 1;
            mOut[i] = kGuard;
        }
        mOutInd = -7;
        // A new statement object for every call, while mIn and mOut stay where they are. A second
        // call with the same text can then meet the first one only through the connection's cache.
        EsqlStatement sStmt(S_DirectPSM);
        sStmt.host(esqlVar(mIn, H_INT, ULP_HV_IN, 4, nullptr, aSize))
            .host(esqlVar(mOut, H_INT, ULP_HV_OUTPARAM, 4, &mOutInd, aSize));
        return sStmt.text(aText).options({0, 0, (uint8_t)(aCache ? 1 : 0)}).run();
    }

    // The output holds 3 x the input over aSize elements and the guard after them.
    void expectOutput(uint32_t aSize, const char *aWhat)
    {
        EXPECT_EQ(mCalls.mElements, aSize) << aWhat << ": the size the server got";
        EXPECT_EQ(mOutInd, (int32_t)aSize) << aWhat;
        for (uint32_t i = 0; i < kRoom; i++) {
            // With a size of 10, elements 0 to 9 must be 3 to 30 and the other 90 still the guard.
            // A failed ASSERT leaves this helper alone; the calling test goes on.
            ASSERT_EQ(mOut[i], i < aSize ? 3 * ((int32_t)i + 1) : kGuard) << aWhat << ", element " << i;
        }
    }

    int32_t mIn[kRoom] = {};
    int32_t mOut[kRoom] = {};
    int32_t mOutInd = 0;
};

// The cached call at the same addresses with another array size sends and returns the
// new size, in both directions.
TEST_F(EsqlArrayCallSizes, ACachedCallFollowsItsArraySize)
{
    // Both directions are needed. After 100 then 10, a size kept from the first call would write
    // over the guard; after 10 then 100, it would leave the guard in elements that should hold
    // results. The blank in the second text makes it another cache entry, so that case starts
    // unprepared.
    struct Case {
        const char *mText;  // one cache entry per case
        uint32_t    mFirst;
        uint32_t    mSecond;
    } sCases[] = {
        {"EXECUTE PARR(?, ?)", 100, 10},
        {"EXECUTE PARR (?, ?)", 10, 100},
    };
    for (const Case &sCase : sCases) {
        const std::string sWhat = std::to_string(sCase.mFirst) + " then " + std::to_string(sCase.mSecond);
        zeph::test::EsqlResult sResult = callParr(sCase.mText, sCase.mFirst, true);
        ASSERT_EQ(sResult.mSqlcode, 0) << sWhat << ": " << sResult.mMessage;
        expectOutput(sCase.mFirst, sWhat.c_str());
        uint32_t sPrepares = prepares();
        sResult = callParr(sCase.mText, sCase.mSecond, true);
        ASSERT_EQ(sResult.mSqlcode, 0) << sWhat << ": " << sResult.mMessage;
        expectOutput(sCase.mSecond, sWhat.c_str());
        EXPECT_EQ(prepares(), sPrepares) << sWhat << ": rebound, not prepared again";
    }
}

// With the statement cache off the call still finds the procedure's array parameters:
// one call with one buffer per array, and the single indicator gets the count. (Bound as
// a parameter array instead, the driver wrote a hundred indicators into the one.)
TEST_F(EsqlArrayCallSizes, AnUncachedCallPassesItsArraysAsBuffers)
{
    for (uint32_t sSize : {100u, 10u}) {
        const std::string      sWhat = "uncached " + std::to_string(sSize);
        // Taken anew in each round because the counter runs on through the whole test.
        const int              sCalls = mCalls.mCount;
        zeph::test::EsqlResult sResult = callParr("EXECUTE PARR(?, ?)", sSize, false);
        ASSERT_EQ(sResult.mSqlcode, 0) << sWhat << ": " << sResult.mMessage;
        EXPECT_EQ(mCalls.mCount, sCalls + 1) << sWhat;
        expectOutput(sSize, sWhat.c_str());
    }
    // A procedure without array parameters still runs once per element.
    int32_t       sKeys[5] = {};
    EsqlStatement sStmt(S_DirectPSM);
    sStmt.host(esqlVar(sKeys, H_INT, ULP_HV_IN, 4, nullptr, 5));
    const int              sCalls = mCalls.mCount;
    zeph::test::EsqlResult sResult = sStmt.text("EXECUTE PROC_SCALAR(?)").options({0, 0, 0}).run();
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(mCalls.mCount, sCalls + 5);
}

TEST_F(EsqlProcedureCalls, WithoutArrayParametersTheArrayRunsOncePerElement)
{
    int32_t sKeys[100] = {};
    EsqlStatement sStmt(S_DirectPSM);
    sStmt.host(esqlVar(sKeys, H_INT, ULP_HV_IN, 4, nullptr, 100));
    zeph::test::EsqlResult sResult = call(sStmt, "EXECUTE PROC_SCALAR(?)");
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    // The same number of elements that PROC1 takes in a single call costs 100 runs here, since the
    // dictionary shows no array parameter for this procedure.
    EXPECT_EQ(mCalls.mCount, 100);
}

TEST_F(EsqlProcedureCalls, APackageNameThatIsNoPackageIsTriedAsAUser)
{
    int32_t       sValues[10] = {};
    EsqlStatement sStmt(S_DirectPSM);
    sStmt.host(esqlVar(sValues, H_INT, ULP_HV_IN, 4, nullptr, 10));
    uint32_t               sPrepares = prepares();
    zeph::test::EsqlResult sResult = call(sStmt, "EXECUTE PKG1.PROC2(?)");
    ASSERT_EQ(sResult.mSqlcode, 0) << sResult.mMessage;
    EXPECT_EQ(prepares() - sPrepares, 3u) << "the call, the package, then the user";
    EXPECT_EQ(mCalls.mCount, 1);
    // The 40 byte header and 10 ints of 4 bytes, in one buffer: the lookup under the user found
    // the array parameter, or the procedure would have run ten times with single values.
    EXPECT_EQ(mCalls.mWireBytes, 80u);
}

TEST_F(EsqlProcedureCalls, ABadResultFailsTheStatementAndItsFirstRunIsNotKept)
{
    struct Case {
        const char *mWhat;
        Answer      mAnswer;
        int32_t     mSqlcode;
        const char *mSqlstate;
    } sCases[] = {
        {"another version", {.mVersion = 1}, -331899, "HY000"},
        {"floats for a double array", {.mElementType = SQL_REAL}, -331900, "07006"},
        {"a NULL element", {.mHasNull = true}, -331898, "HY000"},
    };
    for (const Case &sCase : sCases) {
        mAnswer = sCase.mAnswer;
        double        sValues[4] = {1, 2, 3, 4};
        EsqlStatement sStmt(S_DirectPSM);
        sStmt.host(esqlVar(sValues, H_DOUBLE, ULP_HV_INOUT, 8, nullptr, 4));
        zeph::test::EsqlResult sResult = call(sStmt, "EXECUTE PROC1(?)");
        EXPECT_EQ(sResult.mReturn, -1) << sCase.mWhat;
        EXPECT_EQ(sResult.mSqlcode, sCase.mSqlcode) << sCase.mWhat;
        EXPECT_EQ(sResult.mSqlstate, sCase.mSqlstate) << sCase.mWhat;
        // The answer is still the bad one, so the next run fails too and its result is ignored.
        // What counts is that it has to prepare again; a kept entry would leave the number
        // unchanged.
        uint32_t sPrepares = prepares();
        (void)sStmt.run();
        EXPECT_GT(prepares(), sPrepares) << sCase.mWhat << ": the failed first run left nothing in the cache";
    }
}

TEST_F(EsqlProcedureCalls, AnOverLongNamePartIsRefused)
{
    int32_t       sValues[3] = {};
    EsqlStatement sStmt(S_DirectPSM);
    sStmt.host(esqlVar(sValues, H_INT, ULP_HV_IN, 4, nullptr, 3));
    // The server has a procedure of this name, so the preparation that precedes the check can
    // succeed, and the expected error is that of the check. The count of 0 shows that the
    // procedure was not run.
    zeph::test::EsqlResult sResult = call(sStmt, "EXECUTE " + std::string(ULP_MAX_NAME_LEN + 1, 'L') + "(?)");
    EXPECT_EQ(sResult.mReturn, -1);
    EXPECT_EQ(sResult.mSqlcode, -(int32_t)(ULP_ERR_PSM_NAME >> 12));
    EXPECT_EQ(sResult.mSqlstate, "07006");
    EXPECT_EQ(mCalls.mCount, 0);
}

// A dictionary query the server refuses is reported, for the procedure check as for the
// package check.
class EsqlProcedureCheckFails : public EsqlProcedures {
protected:
    void configure(SqlServerConfig &aConfig) const override
    {
        // The base fills in the procedures, which must be there for the check to have something to
        // ask about; the faults come on top.
        EsqlProcedures::configure(aConfig);
        // Covers both operations through which a statement can be prepared, so it does not matter
        // which one the dictionary query uses. Two occurrences of each are set because the test
        // makes two failing checks one after the other, giving four faults in all.
        for (uint8_t sOp : {CMP_OP_DB_Prepare, CMP_OP_DB_PrepareByCID}) {
            for (uint32_t sOccurrence : {1u, 2u}) {
                aConfig.mFaults.push_back({.mOp = sOp, .mOccurrence = sOccurrence,
                                           .mFault = zeph::test::SqlFault::ErrorResult, .mCode = 0x31FFE000,
                                           .mMessage = "dictionary unavailable"});
            }
        }
    }
};

TEST_F(EsqlProcedureCheckFails, AFailingDictionaryQueryIsReported)
{
    for (const char *sText : {"EXECUTE PROC1(?)", "EXECUTE PKG2.PROC2(?)"}) {
        EsqlStatement sStmt(S_DirectPSM);
        sStmt.text(sText);
        ulpStmtNode sNode{};
        *ulpGetSqlcode() = 0;
        EXPECT_EQ(ulpCheckPSMArray(mConn, &sStmt.record(), &sNode), -1) << sText;
        // The server's code goes through the same shift as the runtime's own: 0x31FFE000 becomes
        // 0x31FFE, which is 204798, so the SQLCODE is -204798.
        EXPECT_EQ(*ulpGetSqlcode(), -(int32_t)(0x31FFE000u >> 12)) << sText;
        // Looks for the server's text inside the message, so other words may stand around it.
        EXPECT_NE(std::string(ulpGetSqlca()->sqlerrm.sqlerrmc).find("dictionary unavailable"), std::string::npos)
            << sText << ": " << ulpGetSqlca()->sqlerrm.sqlerrmc;
    }
}

} // namespace
