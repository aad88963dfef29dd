// Test support: embedded-SQL statement records built the way precompiled code builds
// them (a zeroed record, its kind, texts, host variables, FOR count, option block, and the
// pointers of the calling thread's result areas), run through ulpDoEmsql, and what the
// program would read afterwards.
#pragma once

#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "ul/include/ulpLibInterface.h"

namespace zeph::test {

// What a program reads after a statement: SQLCODE, SQLSTATE and the sqlca.
struct EsqlResult {
    int         mReturn = 0;       // ulpDoEmsql's own result
    int32_t     mSqlcode = 0;      // SQLCODE
    std::string mSqlstate;
    int32_t     mCaSqlcode = 0;    // sqlca.sqlcode
    std::string mMessage;
    int16_t     mMessageLength = 0;
    int32_t     mRowsProcessed = 0;
    int32_t     mRowsSucceeded = 0;  // sqlca.sqlerrd3
};

// One host variable as generated code fills it: the value (an array's first element), the
// element size (also the declared and buffer length), the direction, the host type and
// the indicator; arrays name their element count.
inline ulpHostVar esqlVar(void *aValue, uint16_t aType, int16_t aInOut, uint32_t aSizeof, int32_t *aInd = nullptr,
                          uint32_t aArrSize = 0)
{
    ulpHostVar sVar;
    memset(&sVar, 0, sizeof(sVar));
    sVar.mHostVar = aValue;
    sVar.mSizeof = aSizeof;
    sVar.mLen = aSizeof;
    sVar.mMaxlen = aSizeof;
    sVar.mInOut = aInOut;
    sVar.mType = aType;
    sVar.mHostInd = aInd;
    sVar.mIsArr = aArrSize > 0 ? 1 : 0;
    sVar.mArrSize = aArrSize;
    return sVar;
}

class EsqlStatement {
public:
    explicit EsqlStatement(uint32_t aKind)
    {
        memset(&mStmt, 0, sizeof(mStmt));
        mStmt.mStmttype = aKind;
        pointAtResultAreas();
    }
    EsqlStatement(const EsqlStatement &) = delete;
    EsqlStatement &operator=(const EsqlStatement &) = delete;

    EsqlStatement &text(const std::string &aText) { mStmt.mStmt = keep(aText); return *this; }
    EsqlStatement &stmtName(const std::string &aName) { mStmt.mStmtname = keep(aName); return *this; }
    EsqlStatement &curName(const std::string &aName) { mStmt.mCurname = keep(aName); return *this; }
    EsqlStatement &extra(const std::string &aText) { mStmt.mExtraStr = keep(aText); return *this; }
    EsqlStatement &option(int32_t aValue) { mStmt.mOption = aValue; return *this; }
    EsqlStatement &iters(uint32_t aCount) { mStmt.mIters = aCount; return *this; }
    EsqlStatement &multithread() { mStmt.mIsMT = 1; return *this; }
    // The source file's option block (20 bytes): aOptions[i] is option i.
    EsqlStatement &options(const std::vector<uint8_t> &aOptions)
    {
        mOptions.assign(ULP_ESQLOPTS_SIZE, '\0');
        for (size_t i = 0; i < aOptions.size() && ULP_OPT_BYTE(i) < mOptions.size(); i++) {
            mOptions[ULP_OPT_BYTE(i)] = (char)aOptions[i];
        }
        mStmt.mEsqlopts = mOptions.data();
        return *this;
    }
    // A character host variable (CHAR array, input), or an absent value when aNull.
    EsqlStatement &hostChar(const std::string &aValue, bool aNull = false)
    {
        ulpHostVar sVar;
        memset(&sVar, 0, sizeof(sVar));
        sVar.mHostVar = aNull ? nullptr : keep(aValue);
        sVar.mSizeof = (uint32_t)aValue.size() + 1;
        sVar.mLen = sVar.mSizeof;
        sVar.mMaxlen = sVar.mSizeof;
        sVar.mInOut = ULP_HV_IN;
        sVar.mType = H_CHAR;
        mVars.push_back(sVar);
        return *this;
    }
    EsqlStatement &host(const ulpHostVar &aVar)
    {
        mVars.push_back(aVar);
        return *this;
    }
    // The host variables given so far, for changes between runs.
    ulpHostVar &var(size_t aIndex) { return mVars[aIndex]; }
    EsqlStatement &hostPointer(void *aValue)
    {
        ulpHostVar sVar;
        memset(&sVar, 0, sizeof(sVar));
        sVar.mHostVar = aValue;
        mVars.push_back(sVar);
        return *this;
    }

    // Runs the record on the named connection (null: the default one) from the calling
    // thread.
    EsqlResult run(const char *aConnName = nullptr)
    {
        mStmt.mHostvar = mVars.empty() ? nullptr : mVars.data();
        mStmt.mNumofhostvar = (uint16_t)mVars.size();
        pointAtResultAreas();
        EsqlResult sResult;
        sResult.mReturn = ulpDoEmsql(const_cast<char *>(aConnName), &mStmt, nullptr);
        sResult.mSqlcode = *ulpGetSqlcode();
        sResult.mSqlstate = ulpGetSqlstate();
        sResult.mCaSqlcode = ulpGetSqlca()->sqlcode;
        sResult.mMessage = ulpGetSqlca()->sqlerrm.sqlerrmc;
        sResult.mMessageLength = ulpGetSqlca()->sqlerrm.sqlerrml;
        sResult.mRowsProcessed = ulpGetSqlca()->sqlerrd2;
        sResult.mRowsSucceeded = ulpGetSqlca()->sqlerrd3;
        return sResult;
    }

    ulpSqlStatement &record() { return mStmt; }

    // Points the record at the calling thread's sqlca, SQLCODE and SQLSTATE.
    void pointAtResultAreas()
    {
        mStmt.mSqlca = ulpGetSqlca();
        mStmt.mSqlcode = ulpGetSqlcode();
        mStmt.mSqlstate = ulpGetSqlstate();
    }

private:
    // Keeps a text alive as long as the statement: the runtime keeps pointers to some.
    char *keep(const std::string &aText)
    {
        mTexts.push_back(std::vector<char>(aText.begin(), aText.end()));
        mTexts.back().push_back('\0');
        return mTexts.back().data();
    }

    ulpSqlStatement                mStmt;
    std::vector<ulpHostVar>        mVars;
    std::vector<std::vector<char>> mTexts;
    std::string                    mOptions;
};

// The runtime keeps the texts of a CONNECT's host variables by pointer for as long as the
// connection lives: a CONNECT record built here stays alive for the test program.
inline EsqlResult esqlConnect(const char *aConnName, const std::string &aUser, const std::string &aPassword,
                              const char *aText, const char *aAlternate = nullptr, int32_t aOption = 0)
{
    static std::mutex                sMutex;
    static std::deque<EsqlStatement> sKept;
    EsqlStatement                   *sStmt = nullptr;
    {
        std::lock_guard<std::mutex> sLock(sMutex);
        sStmt = &sKept.emplace_back(S_Connect);
    }
    sStmt->hostChar(aUser).hostChar(aPassword);
    if (aText != nullptr || aAlternate != nullptr) {
        sStmt->hostChar(aText != nullptr ? aText : "", aText == nullptr);
    }
    if (aAlternate != nullptr) {
        sStmt->hostChar(aAlternate);
    }
    sStmt->option(aOption);
    return sStmt->run(aConnName);
}

inline EsqlResult esqlRun(uint32_t aKind, const char *aConnName = nullptr, int32_t aOption = 0)
{
    EsqlStatement sStmt(aKind);
    sStmt.option(aOption);
    return sStmt.run(aConnName);
}

} // namespace zeph::test
