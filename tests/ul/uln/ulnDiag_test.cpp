// Diagnostics: the error tables, raising errors as records, the return-code rule, the
// communication-layer mapping, the ErrorResult reply and SQLGetDiagRec/SQLGetDiagField.

#include "cm/cme/cme.h"
#include "ul/uln/uln.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cm/cmi/cmi_fake_link.h"
#include "cm/cmp/cmp.h"
#include "ul/uln/ulnCallback.h"
#include "support/zeph_error_table.h"
#include "uln_test_handles.h"

namespace {

using zeph::test::DriverHandles;

// GoogleTest runs SetUp once before the first test and TearDown once after the last, so the
// communication layer is started a single time for the whole program. GoogleTest also takes
// ownership of the registered object, which is why the plain new has no matching delete.
class LayerEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(cmiInitialize(-1), 0); }
    void TearDown() override { ASSERT_EQ(cmiFinalize(), 0); }
};
::testing::Environment *const gLayer = ::testing::AddGlobalTestEnvironment(new LayerEnvironment);

// Builds the function context a driver call would have for the handle. A null object is allowed
// and gets type 0, because the conditional keeps mType from being read through the null pointer.
ulnFnContext contextOn(ulnObject *aObject, uint32_t aFuncID = ULN_FID_NONE)
{
    ulnFnContext sContext;
    ulnInitFnContext(&sContext, aFuncID, aObject, aObject != nullptr ? aObject->mType : 0);
    return sContext;
}

// A copy of one diagnostic record. The texts are std::string, so a Record stays valid after the
// handle's own records are cleared, moved or destroyed.
struct Record {
    std::string mState;
    int32_t mNative;
    std::string mMessage;
    int32_t mRow;
    int32_t mColumn;
};

// Reads the records by number, starting at 1, and stops at the first number that
// ulnGetDiagRecFromObject refuses. Element 0 of the result is therefore record 1, and a handle
// without records gives an empty vector. The vector is a snapshot: tests call this again after
// raising more errors.
std::vector<Record> recordsOf(ulnObject *aObject)
{
    std::vector<Record> sOut;
    for (int32_t i = 1;; i++) {
        ulnDiagRec *sRecord = nullptr;
        if (ulnGetDiagRecFromObject(aObject, &sRecord, i) != 0) {
            return sOut;
        }
        sOut.push_back({sRecord->mSQLSTATE, sRecord->mNativeErrorCode, sRecord->mMessageText, sRecord->mRowNumber,
                        sRecord->mColumnNumber});
    }
}

/* ---- the tables ---- */

TEST(UlnErrorTable, RowsAreInOrderWithCodesOfTheirRow)
{
    for (uint32_t i = 0; i < ULN_ERROR_ROW_COUNT; i++) {
        const ulnErrorRow &sRow = gUlnErrorRows[i];
        EXPECT_EQ(sRow.mRow, i);
        // Rows without a code have nothing to decode and are skipped. For the others the top hex
        // digit is the section and the low three digits are the row: 0x5108D04D gives section 5
        // and row 0x04D, which is 77. A row inserted in the middle without renumbering fails here.
        if (sRow.mCode != 0) {
            EXPECT_EQ(VQI_E_SECTION(sRow.mCode), 5u) << "row " << i;
            EXPECT_EQ(VQI_E_INDEX(sRow.mCode), i) << "row " << i;
        }
        size_t sLength = std::strlen(sRow.mSQLSTATE);
        EXPECT_EQ(sLength, i == 2 ? 2u : 5u) << "row " << i << " " << sRow.mSQLSTATE;
        // The factory table must mirror the rows entry by entry, since messages are expanded
        // through one and looked up through the other; a change to a state or a message has to
        // show in both.
        EXPECT_STREQ(gUlnErrorFactory[i].mErrorState, sRow.mSQLSTATE);
        EXPECT_STREQ(gUlnErrorFactory[i].mErrorMsg, sRow.mMessage);
    }
    EXPECT_STREQ(gUlnErrorRows[2].mSQLSTATE, "IH");
    // Section 5 of the client tables must point at this very array. The pointers are compared, not
    // the contents, so an equal copy would fail.
    EXPECT_EQ(gClientFactory[5], gUlnErrorFactory);
}

TEST(UlnErrorTable, EveryRowExpandsWithItsArguments)
{
    // The invalid-handle row's "IH" is the table's one short SQLSTATE (checked above).
    std::vector<vqiClientErrorFactory> sRows(gUlnErrorFactory, gUlnErrorFactory + ULN_ERROR_ROW_COUNT);
    sRows[2].mErrorState = "IH---";
    // The entries go by position: entry n is row n, with its whole code and the conversions its
    // message takes, in argument order. Row 77 is "%d%c", so raising it needs an int and then a
    // character. A new row has to be added here at the same index. Entries written with VQI_E_MAKE
    // have 0 as their number, so only their section, action and row tell them apart.
    EXPECT_TRUE(zeph::test::checkClientErrorTable(sRows.data(), sRows.size(), {
        {0x52000000u, ""},  // 0
        {0x51001001u, ""},  // 1
        {0x51002002u, ""},  // 2
        {0x5000C003u, "%s"},  // 3
        {0x5100F004u, "%s"},  // 4
        {0x51010005u, ""},  // 5
        {0x52011006u, "%s"},  // 6
        {0x51012007u, ""},  // 7
        {0x51013008u, ""},  // 8
        {0x51014009u, ""},  // 9
        {0x5101500Au, ""},  // 10
        {0x5101600Bu, "%d"},  // 11
        {0x5101800Cu, "%d"},  // 12
        {0x5101900Du, "%d"},  // 13
        {0x5101A00Eu, "%d"},  // 14
        {0x5101B00Fu, "%d%d"},  // 15
        {0x5101C010u, ""},  // 16
        {0x5101D011u, "%d"},  // 17
        {0x51020012u, ""},  // 18
        {0x51026013u, "%d"},  // 19
        {0x52027014u, ""},  // 20
        {0x5102E015u, ""},  // 21
        {0x50032016u, "%s"},  // 22
        {0x51034017u, "%d"},  // 23
        {0x51035018u, ""},  // 24
        {0x51036019u, ""},  // 25
        {0x5103A01Au, ""},  // 26
        {0x5104001Bu, ""},  // 27
        {0x5104101Cu, ""},  // 28
        {0x5104301Du, "%s"},  // 29
        {0x5104401Eu, "%s"},  // 30
        {0x5204601Fu, ""},  // 31
        {0x50047020u, "%s"},  // 32
        {0x5104B021u, ""},  // 33
        {0x5104C022u, ""},  // 34
        {0x5104D023u, ""},  // 35
        {0x5104E024u, ""},  // 36
        {0x5104F025u, "%s"},  // 37
        {0x51051026u, ""},  // 38
        {0x51052027u, "%d"},  // 39
        {0x51056028u, ""},  // 40
        {0x51057029u, ""},  // 41
        {0x5105902Au, ""},  // 42
        {0x5105E02Bu, ""},  // 43
        {0x5105F02Cu, ""},  // 44
        {0x5106202Du, "%d"},  // 45
        {0x5206302Eu, "%s%s"},  // 46
        {0x5106702Fu, ""},  // 47
        {0x51068030u, ""},  // 48
        {0x5106C031u, "%d"},  // 49
        {0x5106D032u, "%d"},  // 50
        {0x5106E033u, "%s"},  // 51
        {0x5206F034u, ""},  // 52
        {0x51070035u, "%s%d%d"},  // 53
        {0x51071036u, ""},  // 54
        {0x51072037u, ""},  // 55
        {0x51073038u, "%d"},  // 56
        {0x51075039u, ""},  // 57
        {0x5107603Au, ""},  // 58
        {0x5107703Bu, ""},  // 59
        {0x5120903Cu, ""},  // 60
        {0x5107803Du, ""},  // 61
        {0x5107A03Eu, ""},  // 62
        {0x5107B03Fu, ""},  // 63
        {0x5107C040u, ""},  // 64
        {0x5107D041u, ""},  // 65
        {0x51081042u, ""},  // 66
        {0x51083043u, ""},  // 67
        {0x51084044u, ""},  // 68
        {VQI_E_MAKE(5, 1, 0, 69), ""},  // 69
        {VQI_E_MAKE(5, 1, 0, 70), ""},  // 70
        {VQI_E_MAKE(5, 1, 0, 71), ""},  // 71
        {0x51088048u, ""},  // 72
        {0x51089049u, "%d%d%d%d"},  // 73
        {0x5108A04Au, ""},  // 74
        {0x5108B04Bu, "%s"},  // 75
        {0x5208C04Cu, "%d"},  // 76
        {0x5108D04Du, "%d%c"},  // 77
        {0x5109704Eu, "%s%s"},  // 78
        {0x5109804Fu, "%.*s"},  // 79
        {0x5111C050u, ""},  // 80
        {0x5111D051u, ""},  // 81
        {0x5111F052u, ""},  // 82
        {0x5112C053u, ""},  // 83
        {0x5112D054u, ""},  // 84
        {0x5112E055u, ""},  // 85
        {0x5112F056u, "%s"},  // 86
        {0x51130057u, "%s"},  // 87
        {0x51131058u, "%s"},  // 88
        {0x51132059u, "%s"},  // 89
        {0x5113305Au, "%d"},  // 90
        {0x5013705Bu, "%s"},  // 91
        {0x5113805Cu, "%d"},  // 92
        {0x5013905Du, "%s"},  // 93
        {0x5113A05Eu, "%s"},  // 94
        {0x5113C05Fu, "%d"},  // 95
        {0x5113E060u, ""},  // 96
        {0x5113F061u, ""},  // 97
        {0x51140062u, ""},  // 98
        {0x51190063u, "%x%s%s"},  // 99
        {0x51191064u, "%s"},  // 100
        {0x51192065u, ""},  // 101
        {0x51193066u, ""},  // 102
        {0x51194067u, "%s"},  // 103
        {0x51195068u, "%s"},  // 104
        {0x51196069u, ""},  // 105
        {VQI_E_MAKE(5, 1, 0, 106), "%d%d"},  // 106
        {VQI_E_MAKE(5, 1, 0, 107), ""},  // 107
        {0x511F706Cu, ""},  // 108
        {0x511F806Du, ""},  // 109
        {VQI_E_MAKE(5, 1, 0, 110), ""},  // 110
        {VQI_E_MAKE(5, 1, 0, 111), ""},  // 111
        {VQI_E_MAKE(5, 1, 0, 112), ""},  // 112
        {VQI_E_MAKE(5, 1, 0, 113), ""},  // 113
        {VQI_E_MAKE(5, 1, 0, 114), ""},  // 114
        {VQI_E_MAKE(5, 1, 0, 115), "%d"},  // 115
        {VQI_E_MAKE(5, 1, 0, 116), "%d"},  // 116
        {0x51200075u, ""},  // 117
        {VQI_E_MAKE(5, 1, 0, 118), ""},  // 118
        {VQI_E_MAKE(5, 1, 0, 119), ""},  // 119
        {0x51201078u, ""},  // 120
        {VQI_E_MAKE(5, 1, 0, 121), ""},  // 121
        {0x5220307Au, ""},  // 122
        {0x5120407Bu, ""},  // 123
        {0x5120507Cu, ""},  // 124
        {0x5220607Du, ""},  // 125
        {0x5120707Eu, ""},  // 126
        {0x5120807Fu, ""},  // 127
        {0x5120C080u, "%s"},  // 128
        {0x5120D081u, "%s"},  // 129
        {0x5120E082u, "%s"},  // 130
        {0x5220F083u, ""},  // 131
        {0x5121D084u, "%s"},  // 132
        {0x5121E085u, ""},  // 133
        {0x51210086u, "%d"},  // 134
        {0x51211087u, ""},  // 135
        {0x51212088u, "%d"},  // 136
        {0x51213089u, "%d"},  // 137
        {0x5121408Au, "%s%s"},  // 138
        {VQI_E_MAKE(5, 1, 0, 139), "%s%s"},  // 139
        {VQI_E_MAKE(5, 1, 0, 140), ""},  // 140
        {VQI_E_MAKE(5, 1, 0, 141), "%s%s%d%s%s%d"},  // 141
        {VQI_E_MAKE(5, 1, 0, 142), ""},  // 142
        {VQI_E_MAKE(5, 1, 0, 143), "%s"},  // 143
        {VQI_E_MAKE(5, 1, 0, 144), ""},  // 144
        {VQI_E_MAKE(5, 1, 0, 145), "%s"},  // 145
        {VQI_E_MAKE(5, 1, 0, 146), "%s"},  // 146
        {VQI_E_MAKE(5, 1, 0, 147), ""},  // 147
        {0x5121A094u, "%s"},  // 148
        {0x5121B095u, ""},  // 149
        {0x5121C096u, ""},  // 150
        {0x51222097u, "%d"},  // 151
        {0x51223098u, ""},  // 152
        {0x51224099u, ""},  // 153
        {0x5122509Au, ""},  // 154
        {0x5122609Bu, ""},  // 155
        {0x5122709Cu, "%s"},  // 156
        {0x5222809Du, "%s%s"},  // 157
        {0x5222909Eu, "%s%s"},  // 158
        {0x5222A09Fu, "%d"},  // 159
        {0x5122B0A0u, ""},  // 160
        {0x5222C0A1u, ""},  // 161
        {0x5122D0A2u, ""},  // 162
    }));
}

TEST(UlnErrorTable, RowsWrittenByHandFromTheirUses)
{
    // The texts keep the raw placeholders: the digit after the opening bracket is the argument's
    // position and the rest is its conversion. "<0%x> [<1%s>] <2%s>" thus takes a hexadecimal
    // number and two strings, in that order.
    struct Expected {
        uint32_t mRow;
        const char *mState;
        const char *mMessage;
    } const sCases[] = {
        {0, "00000", "Success"},
        {9, "HY010", "Function sequence error."},
        {21, "24000", "Invalid cursor state."},
        {24, "08002", "Connection name in use."},
        {25, "08003", "Connection does not exist."},
        {32, "HY013", "Memory management error <0%s>"},
        {41, "07005", "The prepared statement is not a cursor specification."},
        {42, "25000", "Invalid transaction state."},
        {43, "HY011", "Attribute cannot be set now."},
        {55, "22003", "Numeric value out of range."},
        {93, "HY013", "Memory management error. The LOB function should not be called in this state. Possible memory corruption in <0%s>."},
        {99, "HY000", "Failover success (ERR-<0%x> [<1%s>] <2%s>)"},
        {106, "00000", "Insufficient buffer size ( <0%d> ). Recommended size is more than ( <1%d> )."},
        {113, "00000", "Error parsing well-known-binary"},
        {150, "HY024", "Invalid rconnect() argument."},
    };
    for (const Expected &sCase : sCases) {
        EXPECT_STREQ(gUlnErrorRows[sCase.mRow].mSQLSTATE, sCase.mState) << sCase.mRow;
        EXPECT_STREQ(gUlnErrorRows[sCase.mRow].mMessage, sCase.mMessage) << sCase.mRow;
    }
    // The table itself holds class 00 for these rows, errors included. The return-code test below
    // raises one of them, row 108, once as ignorable and once as a failure.
    for (uint32_t sRow = 106; sRow <= 113; sRow++) {
        EXPECT_STREQ(gUlnErrorRows[sRow].mSQLSTATE, "00000") << sRow;
    }
    // The named codes are their rows' codes.
    const uint32_t sNamed[] = {ULN_EI_NONE, ULN_EI_INVALID_HANDLE, ULN_EI_HY001_MEMORY, ULN_EI_HY010_SEQUENCE,
                               ULN_EI_HY092_OPTION, ULN_EI_24000_CURSOR, ULN_EI_08001_CONNECT,
                               ULN_EI_08002_NAME_IN_USE, ULN_EI_08003_NO_CONNECTION, ULN_EI_08S01_LINK,
                               ULN_EI_HY013_MEMORY, ULN_EI_HYT01_TIMEOUT, ULN_EI_HY013_NO_CALLBACK,
                               ULN_EI_08S01_LINK_PAREN, ULN_EI_07005_NOT_CURSOR, ULN_EI_25000_TRANSACTION,
                               ULN_EI_HY011_NOT_NOW, ULN_EI_08001_SYSDBA, ULN_EI_FAILOVER_SUCCESS,
                               ULN_EI_HY024_GETADDRINFO, ULN_EI_HY024_CONNECT_ARG, ULN_EI_HY000_SSL,
                               ULN_EI_HY000_SSL_LOAD, ULN_EI_08S01_SSL_LINK, ULN_EI_HY024_RCONNECT_ARG,
                               ULN_EI_HY000_IB_LOAD};
    // The low three hex digits of a constant pick the row, and the row's code must then equal the
    // whole constant. A constant with the right row but another action or number fails.
    for (uint32_t sCode : sNamed) {
        EXPECT_EQ(gUlnErrorRows[VQI_E_INDEX(sCode)].mCode, sCode) << std::hex << sCode;
    }
}

TEST(UlnErrorTable, PlaceholdersOfCharacterAndCutTextExpand)
{
    // The same error object is filled three times without a reset in between, so each call has to
    // overwrite both the message and the state left by the one before.
    ulnErrorMgr sError;
    ulnErrorMgrSetUlError(&sError, 0x5108D04Du, 12, 'Q');
    EXPECT_STREQ(sError.mErrorMessage, "Invalid connection string format: 12 : [Q]");
    EXPECT_STREQ(sError.mErrorState, "HY090");
    // The conversion "%.*s" takes a precision and then the text, so 3 and "12345" print only
    // "123".
    ulnErrorMgrSetUlError(&sError, 0x5109804Fu, 3, "12345");
    EXPECT_STREQ(sError.mErrorMessage, "Invalid string for number: [123]");
    EXPECT_STREQ(sError.mErrorState, "22018");
    // A row beyond the table is not read.
    ulnErrorMgrSetUlError(&sError, 0x51000FFFu);
    EXPECT_STREQ(sError.mErrorMessage, VQI_MSG_NOT_LOADED);
    EXPECT_STREQ(sError.mErrorState, "HY000");
}

TEST(UlnServerErrorMap, HoldsTwoHundredFiftySixDistinctNumbersAndEnds)
{
    // Collects the numbers without repeats, while the map beside it counts how many rows share
    // each state.
    std::set<uint32_t> sNumbers;
    std::map<std::string, int> sPerState;
    for (size_t i = 0; i < ULN_SERVER_ERROR_MAP_SIZE; i++) {
        const ulnServerErrorSQLSTATEMap &sRow = gUlnServerErrorSQLSTATEMap[i];
        // A zero code marks the end of the map, so a zero inside the counted part would cut off
        // the rows after it.
        ASSERT_NE(sRow.mServerErrorCode, 0u) << i;
        ASSERT_EQ(std::strlen(sRow.mSQLSTATE), 5u) << i;
        // The shift drops the low three hex digits, which the lookup ignores: 0x31206000 and
        // 0x31206ABC both become 0x31206. Two rows differing only in those digits would count as
        // one number and lower the total.
        sNumbers.insert(sRow.mServerErrorCode >> 12);
        sPerState[sRow.mSQLSTATE]++;
    }
    EXPECT_EQ(sNumbers.size(), 256u);
    // The array has one more row than its size constant says, and that row carries the zero code
    // that ends it.
    EXPECT_EQ(gUlnServerErrorSQLSTATEMap[ULN_SERVER_ERROR_MAP_SIZE].mServerErrorCode, 0u);
    // The number of states is checked before the single counts because operator[] on a std::map
    // inserts a missing key, which would change the size.
    EXPECT_EQ(sPerState.size(), 37u);
    EXPECT_EQ(sPerState["42000"], 146);
    EXPECT_EQ(sPerState["23000"], 18);
    EXPECT_EQ(sPerState["22008"], 8);
    EXPECT_EQ(sPerState["3F000"], 9);
}

TEST(UlnServerErrorMap, LookupComparesTheNumberAndDefaultsToHY000)
{
    // The first two codes differ only in their low three digits and must give the same state.
    // 0x12345000 has no row and falls back to HY000, and so does code zero, although zero is also
    // the value of the end row.
    struct Case {
        uint32_t mCode;
        const char *mState;
    } const sCases[] = {
        {0x31206000u, "01007"}, {0x31206ABCu, "01007"}, {0x2100B001u, "07001"}, {0x311C5000u, "23000"},
        {0x4103A000u, "42000"}, {0x31230000u, "42000"}, {0x11075000u, "HYT00"}, {0x0106A000u, "HY008"},
        {0x12345000u, "HY000"}, {0x00000000u, "HY000"},
    };
    for (const Case &sCase : sCases) {
        EXPECT_STREQ(ulnErrorMgrGetSQLSTATE_Server(sCase.mCode), sCase.mState) << std::hex << sCase.mCode;
    }
}

/* ---- raising ---- */

TEST(UlnError, ReturnCodeFollowsTheLatestRecordByClass)
{
    // The second hex digit is the action: 2 in this code, 1 in a failure such as 0x51014009. The
    // two codes for row 108 below differ in that digit alone, which shows that the class 00 state
    // by itself does not decide the return code.
    constexpr uint32_t k01004 = 0x52027014u;  // warning
    constexpr uint32_t k02502 = VQI_E_MAKE(5, 2, 0, 121);  // class 02
    constexpr uint32_t k00000 = 0x521F706Cu;  // row 108, class 00, a code that ignores
    constexpr uint32_t k00Fail = 0x511F706Cu;  // the same row as a failure: reported as HY000
    // The codes are raised in the order listed on one context, and mReturn is what the call must
    // return after the last of them. Order matters: a warning then an error gives SQL_ERROR, while
    // an error then a warning gives SQL_SUCCESS_WITH_INFO.
    struct Case {
        std::vector<uint32_t> mCodes;
        int16_t mReturn;
    } const sCases[] = {
        {{k01004}, SQL_SUCCESS_WITH_INFO},
        {{k02502}, SQL_SUCCESS_WITH_INFO},
        {{k01004, ULN_EI_HY010_SEQUENCE}, SQL_ERROR},
        {{ULN_EI_HY010_SEQUENCE, k01004}, SQL_SUCCESS_WITH_INFO},  // a warning after an error
        {{ULN_EI_HY010_SEQUENCE, k00000}, SQL_ERROR},              // class 00 never lowers it
        {{k01004, k00000}, SQL_SUCCESS_WITH_INFO},
        {{k00000}, SQL_SUCCESS},
        {{k00Fail}, SQL_ERROR},
        {{k01004, k00Fail}, SQL_ERROR},
        {{ULN_EI_NONE}, SQL_SUCCESS},
    };
    for (const Case &sCase : sCases) {
        // New handles for each case, so that neither records nor a return code carry over from the
        // case before.
        DriverHandles sHandles;
        ulnFnContext sContext = contextOn(&sHandles.mStmt->mObj);
        for (uint32_t sCode : sCase.mCodes) {
            ulnError(&sContext, sCode);
        }
        EXPECT_EQ(sContext.mSqlReturn, sCase.mReturn) << "after " << sCase.mCodes.size() << " codes, first 0x"
                                                      << std::hex << sCase.mCodes[0];
        EXPECT_EQ(sHandles.mStmt->mObj.mDiagHeader.mReturnCode, sCase.mReturn);
        // ULN_EI_NONE leaves no record, while each other code leaves one, class 00 included.
        // Looking at the first code is enough because the ULN_EI_NONE case holds no other code.
        size_t sExpected = sCase.mCodes[0] == ULN_EI_NONE ? 0 : sCase.mCodes.size();
        EXPECT_EQ(recordsOf(&sHandles.mStmt->mObj).size(), sExpected);
    }
}

TEST(UlnError, ResultAndRecordOfEachKindOfCode)
{
    DriverHandles sHandles;
    ulnFnContext sContext = contextOn(&sHandles.mDbc->mObj);
    // The result tells whether the code was a failure, not whether a record was made: no error and
    // a warning both give 0, yet only the warning adds a record.
    EXPECT_EQ(ulnError(&sContext, ULN_EI_NONE), 0);
    EXPECT_EQ(ulnError(&sContext, 0x52027014u), 0);
    EXPECT_EQ(ulnError(&sContext, ULN_EI_HY010_SEQUENCE), -1);
    std::vector<Record> sRecords = recordsOf(&sHandles.mDbc->mObj);
    ASSERT_EQ(sRecords.size(), 2u);
    EXPECT_EQ(sRecords[1].mState, "HY010");
    // The native code is the raised code without its row digits: 0x51014009 shifted right by 12
    // bits is 0x51014.
    EXPECT_EQ(sRecords[1].mNative, 0x51014);
    EXPECT_EQ(sRecords[1].mMessage, "Function sequence error.");
    // ulnError takes no position, so row and column are both -1. Errors with a position go through
    // ulnErrorExtended, as below.
    EXPECT_EQ(sRecords[1].mRow, -1);
    EXPECT_EQ(sRecords[1].mColumn, -1);

    // The invalid-handle code makes no record.
    EXPECT_EQ(ulnError(&sContext, ULN_EI_INVALID_HANDLE), -1);
    // Context and header both take the new return code although the record count stays at 2, so
    // the return code cannot be worked out from the records alone.
    EXPECT_EQ(sContext.mSqlReturn, SQL_INVALID_HANDLE);
    EXPECT_EQ(sHandles.mDbc->mObj.mDiagHeader.mReturnCode, SQL_INVALID_HANDLE);
    EXPECT_EQ(recordsOf(&sHandles.mDbc->mObj).size(), 2u);

    // Row 7 and column 3 come before the code, and the last 3 is the message argument for "%d".
    // That the column and the argument are equal is a coincidence of the values chosen here.
    ulnErrorExtended(&sContext, 7, 3, 0x5101900Du, 3);
    sRecords = recordsOf(&sHandles.mDbc->mObj);
    EXPECT_EQ(sRecords.back().mMessage, "Invalid descriptor index : 3.");
    EXPECT_EQ(sRecords.back().mRow, 7);
    EXPECT_EQ(sRecords.back().mColumn, 3);

    EXPECT_EQ(sContext.mIsFailoverSuccess, 0);
    // The three arguments fill the hexadecimal number, the state and the text of the message in
    // that order; 0x7101A is printed in lower case as 7101a. This code also sets the context's
    // failover flag, which no earlier error in this test did.
    ulnError(&sContext, ULN_EI_FAILOVER_SUCCESS, 0x7101Au, "08S01", "Communication link failure.");
    EXPECT_EQ(sContext.mIsFailoverSuccess, 1);
    EXPECT_EQ(recordsOf(&sHandles.mDbc->mObj).back().mMessage,
              "Failover success (ERR-7101a [08S01] Communication link failure.)");

    // Without a handle only the call's flags change.
    ulnFnContext sBare = contextOn(nullptr);
    EXPECT_EQ(ulnError(&sBare, ULN_EI_HY010_SEQUENCE), 0);
    EXPECT_EQ(sBare.mSqlReturn, SQL_SUCCESS);
}

TEST(UlnError, MemoryErrorsGoFirst)
{
    DriverHandles sHandles;
    ulnFnContext sContext = contextOn(&sHandles.mStmt->mObj);
    ulnError(&sContext, ULN_EI_HY010_SEQUENCE);
    ulnError(&sContext, 0x52027014u);
    // Each memory error goes in front of what is already there, so the later HY013 ends up before
    // HY001. The other records keep the order in which they were raised, giving HY013, HY001,
    // HY010, 01004.
    ulnError(&sContext, ULN_EI_HY001_MEMORY, "here");
    ulnError(&sContext, ULN_EI_HY013_MEMORY, "there");
    std::vector<Record> sRecords = recordsOf(&sHandles.mStmt->mObj);
    ASSERT_EQ(sRecords.size(), 4u);
    EXPECT_EQ(sRecords[0].mState, "HY013");
    EXPECT_EQ(sRecords[1].mState, "HY001");
    EXPECT_EQ(sRecords[1].mMessage, "Memory allocation error. here.");
    EXPECT_EQ(sRecords[2].mState, "HY010");
    EXPECT_EQ(sRecords[3].mState, "01004");
    // The return code follows the order of raising and not the order in the list: the last code
    // raised was a memory error, although the last record listed is a warning.
    EXPECT_EQ(sContext.mSqlReturn, SQL_ERROR);
}

// Takes the place of the mMalloc operation and reports failure for each request, with the output
// pointer set to null so that no stale address can be used.
int32_t failingAlloc(uluMemory *, void **aPtr, uint32_t)
{
    *aPtr = nullptr;
    return -1;
}

TEST(UlnDiag, FallbackRecordStandsInWhenNoRecordCanBeAllocated)
{
    DriverHandles sHandles;
    ulnObject *sObject = &sHandles.mDbc->mObj;
    uluMemory *sMemory = sObject->mDiagHeader.mMemory;
    // Copies the whole operation set and replaces only mMalloc, so the other operations go on
    // working and the shared set, which other memory objects may use, is not altered.
    uluMemoryOpSet sFailing = *sMemory->mOp;
    sFailing.mMalloc = failingAlloc;
    const uluMemoryOpSet *sSaved = sMemory->mOp;
    ulnFnContext sContext = contextOn(sObject);
    ulnError(&sContext, 0x52027014u);  // allocated normally
    // From here each allocation from this handle's diagnostic memory fails. The record raised just
    // before was allocated normally, so the list must hold both kinds together.
    sMemory->mOp = &sFailing;
    ulnError(&sContext, ULN_EI_HY010_SEQUENCE);
    // Longer than the fallback record can hold: the expanded message has to be cut to 511
    // characters.
    std::string sLong(900, 'x');
    ulnError(&sContext, ULN_EI_08001_CONNECT, sLong.c_str());  // reuses the fallback in place
    // The original operations go back before anything else uses this memory. sFailing is a local
    // variable, and the handles must not be left pointing at it when they are cleaned up.
    sMemory->mOp = sSaved;
    std::vector<Record> sRecords = recordsOf(sObject);
    ASSERT_EQ(sRecords.size(), 2u);
    EXPECT_EQ(sRecords[0].mState, "01004");
    // The second failed allocation overwrote the fallback, so HY010 is gone and 08001 is in its
    // place. There is one fallback, and of several errors raised without memory the latest
    // survives.
    EXPECT_EQ(sRecords[1].mState, "08001");
    EXPECT_EQ(sRecords[1].mMessage.size(), 511u);
    // The header counts the fallback like an allocated record, but once only, however often it was
    // reused: three errors were raised and the number is 2.
    EXPECT_EQ(sObject->mDiagHeader.mNumber, 2);
    EXPECT_EQ(sContext.mSqlReturn, SQL_ERROR);
    // Clearing must also take the fallback off the list, though it did not come from the
    // diagnostic memory.
    EXPECT_EQ(ulnClearDiagnosticInfoFromObject(sObject), 0);
    EXPECT_TRUE(recordsOf(sObject).empty());
}

TEST(UlnDiag, ClearingEmptiesTheAreaAndRewindsItsMemory)
{
    DriverHandles sHandles;
    ulnObject *sObject = &sHandles.mStmt->mObj;
    ulnFnContext sContext = contextOn(sObject);
    for (int i = 0; i < 50; i++) {
        ulnError(&sContext, ULN_EI_HY010_SEQUENCE);
    }
    // These two fields are set to values that raising an error does not leave behind, so the
    // checks after the clearing show that it really reset them.
    sObject->mDiagHeader.mRowCount = 12;
    sObject->mSqlErrorRecordNumber = 5;
    EXPECT_EQ(ulnClearDiagnosticInfoFromObject(sObject), 0);
    EXPECT_EQ(sObject->mDiagHeader.mNumber, 0);
    EXPECT_EQ(sObject->mDiagHeader.mAllocedDiagRecCount, 0u);
    EXPECT_EQ(sObject->mDiagHeader.mRowCount, 0);
    EXPECT_EQ(sObject->mDiagHeader.mReturnCode, SQL_SUCCESS);
    // Goes back to 1 and not to 0, because records are numbered from 1.
    EXPECT_EQ(sObject->mSqlErrorRecordNumber, 1);
    uint32_t sChunks = 0;
    uluMemory *sMemory = sObject->mDiagHeader.mMemory;
    // The chunk list is circular and mChunkList is its head, not a chunk. The walk therefore
    // starts after the head and ends on reaching it again, and an empty list would count 0.
    for (vqlListNode *n = sMemory->mChunkList.mNext; n != &sMemory->mChunkList; n = n->mNext) {
        sChunks++;
    }
    // One chunk stays for the next errors, whatever number the fifty records needed. Clearing
    // gives back the rest but does not empty the memory object.
    EXPECT_EQ(sChunks, 1u);
}

TEST(UlnDiag, MoveAllCopiesRecordsInTheSameOrder)
{
    DriverHandles sHandles;
    ulnFnContext sContext = contextOn(&sHandles.mStmt->mObj);
    // The row and column given here have to travel with the record; they are checked on the
    // connection after the move.
    ulnErrorExtended(&sContext, 4, 2, ULN_EI_HY010_SEQUENCE);
    ulnError(&sContext, ULN_EI_HY001_MEMORY, "m");
    // The destination comes first and the source second. The source must be empty afterwards, so
    // records are moved and not duplicated, and the memory error that stood first still stands
    // first.
    ulnDiagRecMoveAll(&sHandles.mDbc->mObj, &sHandles.mStmt->mObj);
    EXPECT_TRUE(recordsOf(&sHandles.mStmt->mObj).empty());
    std::vector<Record> sMoved = recordsOf(&sHandles.mDbc->mObj);
    ASSERT_EQ(sMoved.size(), 2u);
    EXPECT_EQ(sMoved[0].mState, "HY001");
    EXPECT_EQ(sMoved[1].mState, "HY010");
    EXPECT_EQ(sMoved[1].mRow, 4);
    EXPECT_EQ(sMoved[1].mColumn, 2);
}

/* ---- SQLGetDiagRec and SQLGetDiagField ---- */

TEST(UlnGetDiagRec, EdgeCases)
{
    DriverHandles sHandles;
    ulnFnContext sContext = contextOn(&sHandles.mStmt->mObj);
    ulnError(&sContext, ULN_EI_HY010_SEQUENCE);
    // The outputs start with recognisable leftovers, so the test can tell a value that was reset
    // from one that was never written.
    char sState[6] = "zzzzz";
    int32_t sNative = 77;
    char sMessage[64] = "junk";
    int16_t sLength = 9;

    // Record numbers start at 1, so 0 is an error and not an empty result. The outputs are still
    // reset, and a caller that ignores the return code reads empty texts and zeros.
    EXPECT_EQ(ulnGetDiagRec(SQL_HANDLE_STMT, sHandles.mStmt, 0, sState, &sNative, sMessage, 64, &sLength, VQP_FALSE),
              SQL_ERROR);
    EXPECT_STREQ(sState, "");
    EXPECT_STREQ(sMessage, "");
    EXPECT_EQ(sNative, 0);
    EXPECT_EQ(sLength, 0);
    // A negative buffer length is refused even though record 1 exists, whereas a number past the
    // last record, as in the next call, gives SQL_NO_DATA.
    EXPECT_EQ(ulnGetDiagRec(SQL_HANDLE_STMT, sHandles.mStmt, 1, sState, &sNative, sMessage, -1, &sLength, VQP_FALSE),
              SQL_ERROR);
    EXPECT_EQ(ulnGetDiagRec(SQL_HANDLE_STMT, sHandles.mStmt, 2, sState, &sNative, sMessage, 64, &sLength, VQP_FALSE),
              SQL_NO_DATA);

    // Five bytes hold four characters and the terminating null, hence "Func". The length still
    // reports the whole message, 24 characters, so the caller can size a second buffer. State and
    // native code are complete despite the cut.
    EXPECT_EQ(ulnGetDiagRec(SQL_HANDLE_STMT, sHandles.mStmt, 1, sState, &sNative, sMessage, 5, &sLength, VQP_FALSE),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(sMessage, "Func");
    EXPECT_EQ(sLength, (int16_t)std::strlen("Function sequence error."));
    EXPECT_STREQ(sState, "HY010");
    EXPECT_EQ(sNative, 0x51014);
    EXPECT_EQ(ulnGetDiagRec(SQL_HANDLE_STMT, sHandles.mStmt, 1, sState, &sNative, sMessage, 64, &sLength, VQP_FALSE),
              SQL_SUCCESS);
    EXPECT_STREQ(sMessage, "Function sequence error.");

    // Wrong type, a descriptor without a kind, a handle already freed.
    EXPECT_EQ(ulnGetDiagRec(SQL_HANDLE_DBC, sHandles.mStmt, 1, sState, &sNative, sMessage, 64, &sLength, VQP_FALSE),
              SQL_INVALID_HANDLE);
    EXPECT_EQ(ulnGetDiagRec(SQL_HANDLE_STMT, nullptr, 1, sState, &sNative, sMessage, 64, &sLength, VQP_FALSE),
              SQL_INVALID_HANDLE);
    // Changing the descriptor's kind is enough to make the handle invalid to the reader, even
    // though its handle type matches the call.
    sHandles.mDesc->mObj.mDescType = ULN_DESC_TYPE_NODESC;
    EXPECT_EQ(ulnGetDiagRec(SQL_HANDLE_DESC, sHandles.mDesc, 1, sState, &sNative, sMessage, 64, &sLength, VQP_FALSE),
              SQL_INVALID_HANDLE);

    // Remove takes the record out after reading it.
    EXPECT_EQ(ulnGetDiagRec(SQL_HANDLE_STMT, sHandles.mStmt, 1, sState, &sNative, sMessage, 64, &sLength, VQP_TRUE),
              SQL_SUCCESS);
    EXPECT_EQ(ulnGetDiagRec(SQL_HANDLE_STMT, sHandles.mStmt, 1, sState, &sNative, sMessage, 64, &sLength, VQP_FALSE),
              SQL_NO_DATA);

    // Once the statement is destroyed, the record reader and the field reader must both refuse its
    // pointer with SQL_INVALID_HANDLE.
    sHandles.destroy(&sHandles.mStmt->mObj);
    EXPECT_EQ(ulnGetDiagRec(SQL_HANDLE_STMT, sHandles.mStmt, 1, sState, &sNative, sMessage, 64, &sLength, VQP_FALSE),
              SQL_INVALID_HANDLE);
    int32_t sValue = 0;
    EXPECT_EQ(ulnGetDiagField(SQL_HANDLE_STMT, sHandles.mStmt, 0, SQL_DIAG_NUMBER, &sValue, 0, nullptr),
              SQL_INVALID_HANDLE);
}

TEST(UlnGetDiagField, HeaderAndRecordFieldsWithTheirRules)
{
    DriverHandles sHandles;
    ulnFnContext sContext = contextOn(&sHandles.mStmt->mObj);
    // Puts one record on the statement at row 3 and column 2, so record 1 exists and record 2 does
    // not; the cases below rely on that.
    ulnErrorExtended(&sContext, 3, 2, ULN_EI_24000_CURSOR);
    sHandles.mStmt->mObj.mDiagHeader.mRowCount = 42;
    int32_t sValue = -9;
    int16_t sShort = -9;
    int16_t sLength = -9;
    char sText[32];

    // One call and its expected return. Record 0 addresses the header, so asking it for the record
    // field SQL_DIAG_NATIVE is an error. Row count, cursor row count and dynamic function code are
    // refused on a connection. Text fields need room for the null: a state of five characters is
    // cut with a buffer of 5 and fits in 6, while a buffer of 0 is an error.
    struct Case {
        void *mHandle;
        int16_t mType;
        int16_t mRecord;
        int16_t mIdentifier;
        int16_t mBufferLength;
        int16_t mState;       // statement state for the call
        int16_t mReturn;
    } const sCases[] = {
        {sHandles.mDbc, SQL_HANDLE_DBC, 0, SQL_DIAG_ROW_COUNT, 0, ULN_S_S1, SQL_ERROR},
        {sHandles.mStmt, SQL_HANDLE_STMT, 0, SQL_DIAG_ROW_COUNT, 0, ULN_S_S1, SQL_ERROR},
        {sHandles.mStmt, SQL_HANDLE_STMT, 0, SQL_DIAG_ROW_COUNT, 0, ULN_S_S4, SQL_SUCCESS},
        {sHandles.mDbc, SQL_HANDLE_DBC, 0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, 0, ULN_S_S1, SQL_ERROR},
        {sHandles.mDbc, SQL_HANDLE_DBC, 0, SQL_DIAG_CURSOR_ROW_COUNT, 0, ULN_S_S1, SQL_ERROR},
        {sHandles.mStmt, SQL_HANDLE_STMT, 0, 999, 0, ULN_S_S1, SQL_ERROR},
        {sHandles.mStmt, SQL_HANDLE_STMT, 0, SQL_DIAG_NATIVE, 0, ULN_S_S1, SQL_ERROR},
        {sHandles.mStmt, SQL_HANDLE_STMT, 2, SQL_DIAG_NATIVE, 0, ULN_S_S1, SQL_NO_DATA},
        {sHandles.mStmt, SQL_HANDLE_STMT, 1, SQL_DIAG_SQLSTATE, 0, ULN_S_S1, SQL_ERROR},
        {sHandles.mStmt, SQL_HANDLE_STMT, 1, SQL_DIAG_SQLSTATE, 5, ULN_S_S1, SQL_SUCCESS_WITH_INFO},
        {sHandles.mStmt, SQL_HANDLE_STMT, 1, SQL_DIAG_SQLSTATE, 6, ULN_S_S1, SQL_SUCCESS},
        {sHandles.mStmt, SQL_HANDLE_STMT, 1, SQL_DIAG_MESSAGE_TEXT, 8, ULN_S_S1, SQL_SUCCESS_WITH_INFO},
        {sHandles.mStmt, SQL_HANDLE_STMT, 1, SQL_DIAG_CLASS_ORIGIN, 8, ULN_S_S1, SQL_SUCCESS},
    };
    for (const Case &sCase : sCases) {
        // The state decides whether the row count may be read: the same request fails in ULN_S_S1
        // and succeeds in ULN_S_S4. It is set anew for each case, so no case depends on the one
        // before.
        sHandles.mStmt->mObj.mState = sCase.mState;
        EXPECT_EQ(ulnGetDiagField(sCase.mType, sCase.mHandle, sCase.mRecord, sCase.mIdentifier, sText,
                                  sCase.mBufferLength, &sLength),
                  sCase.mReturn)
            << "identifier " << sCase.mIdentifier << " record " << sCase.mRecord;
    }
    // The last case left the statement in ULN_S_S1, where the row count would be refused.
    sHandles.mStmt->mObj.mState = ULN_S_S4;
    EXPECT_EQ(ulnGetDiagField(SQL_HANDLE_STMT, sHandles.mStmt, 0, SQL_DIAG_ROW_COUNT, &sValue, 0, &sLength), SQL_SUCCESS);
    EXPECT_EQ(sValue, 42);
    EXPECT_EQ(sLength, 4);
    // The return code is a 16-bit field, so it needs an int16_t and reports length 2, while the
    // row count above is 32 bits wide and reports 4.
    EXPECT_EQ(ulnGetDiagField(SQL_HANDLE_STMT, sHandles.mStmt, 0, SQL_DIAG_RETURNCODE, &sShort, 0, &sLength), SQL_SUCCESS);
    EXPECT_EQ(sShort, SQL_ERROR);
    EXPECT_EQ(sLength, 2);
    EXPECT_EQ(ulnGetDiagField(SQL_HANDLE_STMT, sHandles.mStmt, 0, SQL_DIAG_NUMBER, &sValue, 0, &sLength), SQL_SUCCESS);
    EXPECT_EQ(sValue, 1);
    EXPECT_EQ(ulnGetDiagField(SQL_HANDLE_STMT, sHandles.mStmt, 1, SQL_DIAG_ROW_NUMBER, &sValue, 0, &sLength), SQL_SUCCESS);
    EXPECT_EQ(sValue, 3);
    EXPECT_EQ(ulnGetDiagField(SQL_HANDLE_STMT, sHandles.mStmt, 1, SQL_DIAG_COLUMN_NUMBER, &sValue, 0, &sLength), SQL_SUCCESS);
    EXPECT_EQ(sValue, 2);
    EXPECT_EQ(ulnGetDiagField(SQL_HANDLE_STMT, sHandles.mStmt, 1, SQL_DIAG_SQLSTATE, sText, 32, &sLength), SQL_SUCCESS);
    EXPECT_STREQ(sText, "24000");
    EXPECT_EQ(sLength, 5);
    // Eight bytes leave room for seven characters, "Invalid", while the length reports all 21 of
    // the message.
    EXPECT_EQ(ulnGetDiagField(SQL_HANDLE_STMT, sHandles.mStmt, 1, SQL_DIAG_MESSAGE_TEXT, sText, 8, &sLength),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(sText, "Invalid");
    EXPECT_EQ(sLength, (int16_t)std::strlen("Invalid cursor state."));
    EXPECT_EQ(ulnGetDiagField(SQL_HANDLE_STMT, sHandles.mStmt, 0, SQL_DIAG_DYNAMIC_FUNCTION, sText, 32, &sLength),
              SQL_SUCCESS);
    EXPECT_STREQ(sText, "");
    // SQL_DIAG_NATIVE is a valid field of record 1, so the missing output address alone makes this
    // call fail.
    EXPECT_EQ(ulnGetDiagField(SQL_HANDLE_STMT, sHandles.mStmt, 1, SQL_DIAG_NATIVE, nullptr, 0, &sLength), SQL_ERROR);
    // The reader takes the handle's lock and gives it back.
    EXPECT_EQ(vqpThrMutexTryLock(sHandles.mDbcLock), 0);
    // Balances the successful try-lock, so the handles are destroyed with the mutex free.
    vqpThrMutexUnlock(sHandles.mDbcLock);
}

/* ---- communication-layer errors ---- */

TEST(UlnErrHandleCmError, EachCodeMapsToItsRowArgumentAndConnectedFlag)
{
    const char *sLayerText = "the layer's own words";
    // One layer error and the record it must become. mWithText tells whether the layer's text
    // appears in the message, and mGone whether the connection is marked as closed. 0x7108B03B is
    // listed twice because the privilege changes its row. The last code has no mapping of its own:
    // it gets the link-failure row with the text, but the connection stays marked as connected.
    struct Case {
        uint32_t mCmCode;
        uint32_t mPrivilege;
        const char *mState;
        int32_t mNative;
        bool mWithText;
        bool mGone;
    } const sCases[] = {
        {0x71013011u, 0, "HYT01", 0x5104D, false, true},
        {0x71015013u, 0, "08S01", 0x5104F, true, true},
        {0x71017015u, 0, "08001", 0x50032, true, true},
        {0x710B905Eu, 0, "08001", 0x50032, true, true},
        {0x7101A018u, 0, "08S01", 0x51043, true, true},
        {0x71024020u, 0, "HY013", 0x5104E, false, false},
        {0x7108B03Bu, 0, "08001", 0x50032, true, true},
        {0x7108B03Bu, 1, "08001", 0x5108A, false, true},
        {0x7109603Du, 0, "HY024", 0x51192, false, true},
        {0x71099040u, 0, "HY024", 0x51193, false, true},
        {0x710B805Du, 0, "HY024", 0x5121C, false, true},
        {0x710A0045u, 0, "HY000", 0x5120C, true, false},
        {0x710A1046u, 0, "HY000", 0x5120C, true, false},
        {0x710A2047u, 0, "HY000", 0x5120C, true, false},
        {0x710A704Cu, 0, "HY000", 0x5120C, true, false},
        {0x710AB050u, 0, "HY000", 0x5120C, true, false},
        {0x710A3048u, 0, "08S01", 0x5120E, true, true},
        {0x710A4049u, 0, "08S01", 0x5120E, true, true},
        {0x710A504Au, 0, "08S01", 0x5120E, true, true},
        {0x710A604Bu, 0, "08S01", 0x5120E, true, true},
        {0x710A904Eu, 0, "08S01", 0x5120E, true, true},
        {0x710AC051u, 0, "HY000", 0x5120D, true, true},
        {0x710AD052u, 0, "HY000", 0x5120D, true, true},
        {0x71077777u, 0, "08S01", 0x5104F, true, false},
    };
    for (const Case &sCase : sCases) {
        DriverHandles sHandles;
        // Starts out connected, so that a cleared flag afterwards can only come from the handler.
        // The error is raised on the statement, yet the flag belongs to its connection.
        sHandles.mDbc->mIsConnected = 1;
        sHandles.mDbc->mPrivilege = sCase.mPrivilege;
        // The handler takes no error code; it reads the layer's current error, so this has to be
        // set before each call.
        vqiSetErrorCodeAndMsg(sCase.mCmCode, sLayerText);
        ulnFnContext sContext = contextOn(&sHandles.mStmt->mObj);
        // Without a protocol context there are no waiting replies to read, which leaves just the
        // mapping and exactly one record.
        EXPECT_EQ(ulnErrHandleCmError(&sContext, nullptr), -1);
        std::vector<Record> sRecords = recordsOf(&sHandles.mStmt->mObj);
        ASSERT_EQ(sRecords.size(), 1u);
        EXPECT_EQ(sRecords[0].mState, sCase.mState) << std::hex << sCase.mCmCode;
        EXPECT_EQ(sRecords[0].mNative, sCase.mNative) << std::hex << sCase.mCmCode;
        EXPECT_EQ(sRecords[0].mMessage.find(sLayerText) != std::string::npos, sCase.mWithText)
            << std::hex << sCase.mCmCode << ": " << sRecords[0].mMessage;
        EXPECT_EQ(sHandles.mDbc->mIsConnected, sCase.mGone ? 0 : 1) << std::hex << sCase.mCmCode;
    }
    vqiSetErrorCodeAndMsg(CME_ERR_CONNECTION_CLOSED, sLayerText);
    DriverHandles sHandles;
    ulnFnContext sContext = contextOn(&sHandles.mStmt->mObj);
    ulnErrHandleCmError(&sContext, nullptr);
    EXPECT_EQ(recordsOf(&sHandles.mStmt->mObj)[0].mMessage, std::string("Communication link failure. ") + sLayerText);
    vqiSetErrorCodeAndMsg(CME_ERR_TIMED_OUT, sLayerText);
    // An environment has no connection to mark and no privilege to look at, so the handler records
    // a memory management error naming the wrong object type instead of mapping the timeout.
    ulnFnContext sOnEnv = contextOn(&sHandles.mEnv->mObj);
    EXPECT_EQ(ulnErrHandleCmError(&sOnEnv, nullptr), -1);
    EXPECT_EQ(recordsOf(&sHandles.mEnv->mObj)[0].mMessage,
              "Memory management error ulnErrHandleCmError : object type is neither DBC nor STMT.");
    // Drops the layer's current error, so that the tests that follow do not start with it.
    vqiClearError();
}

// A library that would not load is named by the record of the link that wanted it: the
// InfiniBand link's is librdmacm, every other link's OpenSSL (only the TLS link loads
// it); the layer's message, which names the library file, follows.
TEST(UlnErrHandleCmError, ALibraryLoadFailureNamesTheLinksLibrary)
{
    // The same text, which names the rdmacm library, is used for each link. The record's own
    // wording must therefore come from the connection's link kind and not from what the layer
    // says.
    const std::string sLayerText = "Failed to open the rdmacm library. Error: librdmacm.so: cannot open";
    const std::string sIb = "HY000 Failed to load the InfiniBand socket library - " + sLayerText;
    const std::string sSsl = "HY000 Failed to load the OpenSSL library - " + sLayerText;
    struct Case {
        uint32_t    mLinkImpl;
        uint32_t    mCmCode;
        int32_t     mNative;
        std::string mRecord;
    } const sCases[] = {
        {CMN_LINK_IMPL_IB, CME_ERR_LIBRARY_OPEN, 0x51227, sIb},
        {CMN_LINK_IMPL_IB, CME_ERR_LIBRARY_LOAD_FUNCTIONS, 0x51227, sIb},
        {CMN_LINK_IMPL_SSL, CME_ERR_LIBRARY_OPEN, 0x5120D, sSsl},
        {CMN_LINK_IMPL_SSL, CME_ERR_LIBRARY_LOAD_FUNCTIONS, 0x5120D, sSsl},
        {CMN_LINK_IMPL_TCP, CME_ERR_LIBRARY_OPEN, 0x5120D, sSsl},
        // The link's other errors keep their rows.
        {CMN_LINK_IMPL_IB, CME_ERR_IB_CONNECT, 0x50032, "08001 Client unable to establish connection. (" + sLayerText + ")"},
    };
    for (const Case &sCase : sCases) {
        SCOPED_TRACE(std::to_string(sCase.mLinkImpl) + " " + std::to_string(sCase.mCmCode));
        DriverHandles sHandles;
        // The link kind is read from the connection, so it has to be in place before the handler
        // runs. With the same layer code, the InfiniBand link gives native 0x51227 and the TCP
        // link 0x5120D.
        sHandles.mDbc->mCmiLinkImpl = sCase.mLinkImpl;
        vqiSetErrorCodeAndMsg(sCase.mCmCode, sLayerText.c_str());
        ulnFnContext sContext = contextOn(&sHandles.mDbc->mObj);
        EXPECT_EQ(ulnErrHandleCmError(&sContext, nullptr), -1);
        std::vector<Record> sRecords = recordsOf(&sHandles.mDbc->mObj);
        ASSERT_EQ(sRecords.size(), 1u);
        EXPECT_EQ(sRecords[0].mState + " " + sRecords[0].mMessage, sCase.mRecord);
        EXPECT_EQ(sRecords[0].mNative, sCase.mNative);
    }
    vqiClearError();
}

/* ---- the ErrorResult reply ---- */

// One ErrorResult operation as the server writes it behind the operation code.
std::vector<uint8_t> encodeErrorResult(uint8_t aOperation, uint32_t aIndex, uint32_t aCode, const std::string &aMessage)
{
    // Starts with zero bytes in place of the block header, so that the operation's fields begin
    // where the block's cursor will be set.
    std::vector<uint8_t> sOut(CMB_BLOCK_HEADER_SIZE, 0);
    // Appends the low aBytes bytes of a number with the most significant first: 0x0102 in two
    // bytes becomes 01, then 02. Higher bytes are dropped without notice.
    auto sPut = [&sOut](uint64_t aValue, int aBytes) {
        for (int i = aBytes - 1; i >= 0; i--) {
            sOut.push_back((uint8_t)(aValue >> (8 * i)));
        }
    };
    sPut(aOperation, 1);
    sPut(aIndex, 4);
    sPut(aCode, 4);
    // The message length has two bytes, so texts up to 65535 bytes can be described. The text
    // follows without a terminating null, which makes this length the only mark of its end.
    sPut(aMessage.size(), 2);
    sOut.insert(sOut.end(), aMessage.begin(), aMessage.end());
    return sOut;
}

// A read block holding one reply, and a protocol context reading it.
struct Reply {
    // The pointers set in the constructor lead into this object: the block to mBytes, the context
    // to mLink and mBlock. A copied or moved Reply would still point into the old one, so each
    // test builds its Reply in place.
    std::vector<uint8_t> mBytes;
    cmbBlock mBlock{};
    cmnLinkPeer mLink{};
    cmiProtocolContext mContext{};

    explicit Reply(std::vector<uint8_t> aBytes) : mBytes(std::move(aBytes))
    {
        mBlock.mData = mBytes.data();
        // The sizes are 16 bits wide, so a reply has to stay below 65536 bytes, header included.
        mBlock.mBlockSize = (uint16_t)mBytes.size();
        mBlock.mDataSize = (uint16_t)mBytes.size();
        // Reading starts after the header, at the byte that names the failed operation.
        mBlock.mCursor = CMB_BLOCK_HEADER_SIZE;
        mLink.mImpl = CMN_LINK_IMPL_TCP;
        mContext.mLink = &mLink;
        mContext.mReadBlock = &mBlock;
    }
    // Calls the callback directly, with no dispatch by operation code, which is why the encoded
    // reply does not contain that code.
    int run(ulnFnContext *aFnContext) { return ulnCallbackErrorResult(&mContext, &mContext.mProtocol, nullptr, aFnContext); }
};

// The action digit is the same as in 0x3104C002, which is a failure in the next test. What makes
// this one a warning is the state found for its number, class 01.
constexpr uint32_t kServerCode = 0x31206001u;  // 01007 in the map, action 1

TEST(UlnCallbackErrorResult, RecordsTheServerErrorWithItsSqlstate)
{
    DriverHandles sHandles;
    ulnFnContext sContext = contextOn(&sHandles.mDbc->mObj);
    Reply sReply(encodeErrorResult(CMP_OP_DB_Prepare, 0, 0x3104C002u, "table exists"));
    // The callback's result tells whether the reply could be read. It is 0 even though the call
    // itself has failed, which only the context's return code shows.
    EXPECT_EQ(sReply.run(&sContext), 0);
    std::vector<Record> sRecords = recordsOf(&sHandles.mDbc->mObj);
    ASSERT_EQ(sRecords.size(), 1u);
    EXPECT_EQ(sRecords[0].mState, "42S11");
    EXPECT_EQ(sRecords[0].mNative, 0x3104C);
    EXPECT_EQ(sRecords[0].mMessage, "table exists");
    // Index 0 means no particular row and becomes -1, while index 4 in the next reply is kept as
    // row 4. The column is -2, the ODBC value for an unknown column.
    EXPECT_EQ(sRecords[0].mRow, -1);
    EXPECT_EQ(sRecords[0].mColumn, -2);
    EXPECT_EQ(sContext.mSqlReturn, SQL_ERROR);

    // The number 0x31999 has no row in the map, so the state is HY000, and an empty message is
    // accepted as it is.
    Reply sUnknown(encodeErrorResult(CMP_OP_DB_Prepare, 4, 0x31999000u, ""));
    EXPECT_EQ(sUnknown.run(&sContext), 0);
    sRecords = recordsOf(&sHandles.mDbc->mObj);
    EXPECT_EQ(sRecords.back().mState, "HY000");
    EXPECT_EQ(sRecords.back().mRow, 4);
    EXPECT_EQ(sRecords.back().mMessage, "");

    // A warning adds its record and no more: the call that failed stays failed, and one
    // that succeeded succeeds with information.
    Reply sWarning(encodeErrorResult(CMP_OP_DB_Prepare, 0, kServerCode, "w"));
    EXPECT_EQ(sWarning.run(&sContext), 0);
    // Differs from ulnError, where a warning raised after an error turns the return code into
    // SQL_SUCCESS_WITH_INFO. A server warning must not hide the failure already recorded.
    EXPECT_EQ(sContext.mSqlReturn, SQL_ERROR);
    EXPECT_EQ(recordsOf(&sHandles.mDbc->mObj).back().mState, "01007");

    // A new context starts with SQL_SUCCESS although the connection still holds the earlier
    // records, so the outcome belongs to the call and not to the handle.
    ulnFnContext sSucceeding = contextOn(&sHandles.mDbc->mObj);
    Reply        sLoneWarning(encodeErrorResult(CMP_OP_DB_Prepare, 0, kServerCode, "w"));
    EXPECT_EQ(sLoneWarning.run(&sSucceeding), 0);
    EXPECT_EQ(sSucceeding.mSqlReturn, SQL_SUCCESS_WITH_INFO);
}

TEST(UlnCallbackErrorResult, IgnoresActionTwoAndCutsLongMessages)
{
    DriverHandles sHandles;
    ulnFnContext sContext = contextOn(&sHandles.mDbc->mObj);
    Reply sIgnored(encodeErrorResult(CMP_OP_DB_Prepare, 0, 0x42000123u, "ignore me"));
    EXPECT_EQ(sIgnored.run(&sContext), 0);
    EXPECT_TRUE(recordsOf(&sHandles.mDbc->mObj).empty());
    EXPECT_EQ(sContext.mSqlReturn, SQL_SUCCESS);
    // The ignored reply must still be read to its end, or the next operation in the block would be
    // read from the middle of this message.
    EXPECT_EQ(sIgnored.mBlock.mCursor, sIgnored.mBlock.mDataSize);

    std::string sLong(3000, 'm');
    // Index 2302 is the 2303rd character, the last one kept. Finding the E at the end shows that
    // the cut is neither one short nor one too long.
    sLong[2302] = 'E';
    Reply sCut(encodeErrorResult(CMP_OP_DB_Prepare, 0, 0x3104C000u, sLong));
    EXPECT_EQ(sCut.run(&sContext), 0);
    std::vector<Record> sRecords = recordsOf(&sHandles.mDbc->mObj);
    ASSERT_EQ(sRecords.size(), 1u);
    EXPECT_EQ(sRecords[0].mMessage.size(), 2303u);
    EXPECT_EQ(sRecords[0].mMessage.back(), 'E');
    EXPECT_EQ(sCut.mBlock.mCursor, sCut.mBlock.mDataSize) << "the rest of the message is consumed";

    // A reply whose fields are cut short is a protocol error, nothing recorded.
    std::vector<uint8_t> sShort = encodeErrorResult(CMP_OP_DB_Prepare, 0, 0x3104C000u, "");
    // Removes the two length bytes and the last byte of the error code, so the reply ends inside a
    // field.
    sShort.resize(sShort.size() - 3);
    Reply sTruncated(sShort);
    EXPECT_EQ(sTruncated.run(&sContext), -1);
    EXPECT_EQ(recordsOf(&sHandles.mDbc->mObj).size(), 1u);
}

TEST(UlnCallbackErrorResult, FetchErrorWaitsInTheRowCache)
{
    DriverHandles sHandles;
    ulnCache sCache{};
    sCache.mRowCount = 7;
    // The statement borrows a local cache, so the pointer has to be taken back before the cache
    // goes out of scope.
    sHandles.mStmt->mCache = &sCache;
    ulnFnContext sContext = contextOn(&sHandles.mStmt->mObj, ULN_FID_FETCH);
    Reply sReply(encodeErrorResult(CMP_OP_DB_Fetch, 0, 0x21010000u, "overflow in row"));
    EXPECT_EQ(sReply.run(&sContext), 0);
    EXPECT_TRUE(recordsOf(&sHandles.mStmt->mObj).empty());
    EXPECT_EQ(sContext.mSqlReturn, SQL_SUCCESS);
    // The error is parked in the cache instead of on the statement, and the fetch still returns
    // success. Code that changes this path has to keep both halves, or the error is reported early
    // or lost.
    ASSERT_NE(sCache.mPendingDiagRec, nullptr);
    EXPECT_STREQ(sCache.mPendingDiagRec->mSQLSTATE, "22003");
    EXPECT_EQ(sCache.mPendingDiagRec->mNativeErrorCode, 0x21010);
    // The reply's index is 0, so the row comes from the cache: 7 rows are held, and the error
    // belongs to the next one, 7 + 1 = 8.
    EXPECT_EQ(sCache.mPendingDiagRec->mRowNumber, 8);
    EXPECT_EQ(sCache.mPendingDiagRec->mColumnNumber, -2);
    EXPECT_STREQ(sCache.mPendingDiagRec->mMessageText, "overflow in row");

    // This server code bypasses the cache: the record goes to the statement at once, even though a
    // cache is present and the request is a fetch.
    Reply sNow(encodeErrorResult(CMP_OP_DB_Fetch, 0, ULN_SERVER_CODE_FETCH_NOW, "now"));
    EXPECT_EQ(sNow.run(&sContext), 0);
    EXPECT_EQ(recordsOf(&sHandles.mStmt->mObj).size(), 1u);

    // Sets up the case without a cache and also removes the pointer to the local variable.
    sHandles.mStmt->mCache = nullptr;
    Reply sNoCache(encodeErrorResult(CMP_OP_DB_Fetch, 0, 0x21010000u, "x"));
    EXPECT_EQ(sNoCache.run(&sContext), 0);
    // The memory error is placed before the record of the previous step, so it is found at the
    // front and not at the back.
    EXPECT_EQ(recordsOf(&sHandles.mStmt->mObj).front().mMessage,
              "Memory management error ulnCallbackErrorResult : while registering fetch error");
}

TEST(UlnCallbackErrorResult, ArrayRowStatusOnlyForIndexesInsideTheParameterSet)
{
    // The index counts parameter rows from 1, so index 2 marks element 1 of the status array.
    // Index 0 names no row, and 4 and 70000 lie past the three rows, so they must leave the array
    // alone.
    struct Case {
        uint32_t mFuncID;
        uint32_t mIndex;
        std::vector<uint16_t> mStatus;
    } const sCases[] = {
        {ULN_FID_EXECUTE, 2, {0, SQL_PARAM_ERROR, 0}},
        {ULN_FID_EXECUTE, 3, {0, 0, SQL_PARAM_ERROR}},
        {ULN_FID_EXECUTE, 4, {0, 0, 0}},
        {ULN_FID_EXECDIRECT, 70000, {0, 0, 0}},
        {ULN_FID_EXECUTE, 0, {0, 0, 0}},
    };
    for (const Case &sCase : sCases) {
        DriverHandles sHandles;
        // The array has exactly as many elements as the parameter set given below, so a status
        // written for index 4 would land outside it.
        uint16_t sStatus[3] = {0, 0, 0};
        sHandles.mStmt->mStatementType = ULN_STMT_TYPE_ARRAY_INSERT;
        ulnStmtSetAttrParamsetSize(sHandles.mStmt, 3);
        ulnStmtSetAttrParamStatusPtr(sHandles.mStmt, sStatus);
        ulnFnContext sContext = contextOn(&sHandles.mStmt->mObj, sCase.mFuncID);
        Reply sReply(encodeErrorResult(CMP_OP_DB_ExecuteV2, sCase.mIndex, 0x3102A000u, "dup"));
        EXPECT_EQ(sReply.run(&sContext), 0);
        EXPECT_EQ(std::vector<uint16_t>(sStatus, sStatus + 3), sCase.mStatus) << "index " << sCase.mIndex;
        // The record and the failure do not depend on the index: a row number outside the set only
        // keeps the status array unchanged.
        std::vector<Record> sRecords = recordsOf(&sHandles.mStmt->mObj);
        ASSERT_EQ(sRecords.size(), 1u) << "index " << sCase.mIndex;
        EXPECT_EQ(sRecords[0].mState, "23000");
        EXPECT_EQ(sContext.mSqlReturn, SQL_ERROR);
    }
}

TEST(UlnCallbackErrorResult, WithoutAConnectionRecordsWhy)
{
    DriverHandles sHandles;
    // An environment leads to no connection, so the server's text is not recorded. A memory
    // management error takes its place, and the reply still counts as read.
    ulnFnContext sContext = contextOn(&sHandles.mEnv->mObj);
    Reply sReply(encodeErrorResult(CMP_OP_DB_Prepare, 0, 0x3104C000u, "x"));
    EXPECT_EQ(sReply.run(&sContext), 0);
    std::vector<Record> sRecords = recordsOf(&sHandles.mEnv->mObj);
    ASSERT_EQ(sRecords.size(), 1u);
    EXPECT_EQ(sRecords[0].mMessage, "Memory management error CallbackErrorResult");
}

TEST(UlnCallbackErrorResult, ShardNodeErrorKeepsOrMarksTheOutcome)
{
    DriverHandles sHandles;
    ulnFnContext sContext = contextOn(&sHandles.mStmt->mObj, ULN_FID_EXECUTE);
    // The call is already waiting for data. The first reply must leave this outcome as it is, so
    // the value is set before the callback runs.
    sContext.mSqlReturn = SQL_NEED_DATA;
    Reply sKept(encodeErrorResult(CMP_OP_DB_ExecuteV2, 0, 0x410FA000u, "Disconnect=N ExecuteV2Result 1 2 0 -1 0 0"));
    EXPECT_EQ(sKept.run(&sContext), 0);
    EXPECT_EQ(sContext.mSqlReturn, SQL_NEED_DATA);
    // Besides keeping the return code, the callback notes on the statement which function is still
    // pending.
    EXPECT_EQ(sHandles.mStmt->mPendingFunctionID, (uint32_t)ULN_FID_EXECUTE);

    ulnFnContext sMarked = contextOn(&sHandles.mStmt->mObj, ULN_FID_EXECUTE);
    // The server code is the same as before but the text differs. Starting from SQL_SUCCESS, this
    // call is marked as successful with information, so for this code the message text takes part
    // in the decision.
    Reply sFailure(encodeErrorResult(CMP_OP_DB_ExecuteV2, 0, 0x410FA000u, "Data Node SMN=12 lost"));
    EXPECT_EQ(sFailure.run(&sMarked), 0);
    EXPECT_EQ(sMarked.mSqlReturn, SQL_SUCCESS_WITH_INFO);

    ulnFnContext sProperty = contextOn(&sHandles.mDbc->mObj);
    // The same server code in reply to a property set, on the connection's own context, is an
    // ordinary failure.
    Reply sSet(encodeErrorResult(CMP_OP_DB_PropertySet, 0, 0x410FA000u, ""));
    EXPECT_EQ(sSet.run(&sProperty), 0);
    EXPECT_EQ(sProperty.mSqlReturn, SQL_ERROR);
}

// A connection whose link reports "Connection closed": what the server sent before it
// closed is read and recorded first, then the link failure, and the link counts as gone.
// The server's reason names a request of its own choosing: whether the driver's own
// callbacks (which match every reply to a request) read it, and whatever is awaited, it
// is recorded.
TEST(UlnCallbackErrorResult, ServerErrorSentBeforeTheLinkClosedIsReadOverTheLink)
{
    struct Case {
        const char         *mName;
        cmpCallbackFunction mCallback;
        uint8_t             mAwaited;  // the request awaited; 0 none
    };
    const Case kCases[] = {
        {"the error callback alone", ulnCallbackErrorResult, 0},
        {"the driver's callbacks, another request awaited", ulnCallbackAwaited, CMP_OP_DB_FetchV2},
        {"the driver's callbacks, nothing awaited", ulnCallbackAwaited, 0},
    };
    for (const Case &sCase : kCases) {
        // The callback is registered for the whole process and not per connection, so it is set
        // for each case and taken out again at the end of the loop.
        ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_ErrorResult, sCase.mCallback), 0);
        DriverHandles sHandles;
        ulnDbc *sDbc = sHandles.mDbc;
        sDbc->mIsConnected = 1;
        cmbPool *sPool = nullptr;
        ASSERT_EQ(cmbPoolGetSharedPool(&sPool, CMB_POOL_IMPL_LOCAL), 0);
        zeph::test::FakeLink sLink;
        zeph::test::fakeLinkOpen(&sLink, sPool);
        cmiMakeCmBlockNull(&sDbc->mPtContext.mCmiPtContext);
        ASSERT_EQ(cmiAllocCmBlock(&sDbc->mPtContext.mCmiPtContext, CMP_MODULE_DB, &sLink, sDbc), 0);
        ulnFnContext sContext = contextOn(&sHandles.mStmt->mObj);
        if (sCase.mAwaited != 0) {
            // A request is first registered as awaited and then marked as sent, which leaves the
            // context expecting a fetch reply. The error that arrives names a prepare instead, and
            // must be recorded all the same.
            ASSERT_EQ(ulnPtContextAwait(&sContext, &sDbc->mPtContext, sCase.mAwaited, true), 0);
            ulnPtContextMessageSent(&sDbc->mPtContext);
        }

        // The server's message runs over into a second block.
        std::string sMessage(40000, 'k');
        std::vector<uint8_t> sOperation = encodeErrorResult(CMP_OP_DB_Prepare, 0, 0x11041000u, sMessage);
        // The zeros that stood for the block header are removed first and the operation code is
        // put in front afterwards. In the other order the erase would take the code away. The
        // result is 12 bytes of fields and 40000 of text.
        sOperation.erase(sOperation.begin(), sOperation.begin() + CMB_BLOCK_HEADER_SIZE);
        sOperation.insert(sOperation.begin(), CMP_OP_DB_ErrorResult);
        // The first packet takes what fits in a block beside the packet header, and the rest goes
        // into the second. Only the second carries the last-packet flag, with serial 1 after
        // serial 0.
        size_t sFirst = CMB_BLOCK_DEFAULT_SIZE - CMP_HEADER_SIZE;
        std::vector<uint8_t> sHead(sOperation.begin(), sOperation.begin() + (long)sFirst);
        std::vector<uint8_t> sTail(sOperation.begin() + (long)sFirst, sOperation.end());
        zeph::test::serverSend(&sLink, zeph::test::makePacket(0, sHead));
        zeph::test::serverSend(&sLink, zeph::test::makePacket(1 | CMP_HEADER_SERIAL_LAST, sTail));

        vqiSetErrorCodeAndMsg(CME_ERR_CONNECTION_CLOSED, "Connection closed");
        // Here the protocol context is passed, unlike in the mapping tests, so the handler can
        // read the packets already waiting on the link before it records the link failure. The
        // result is -1 even though the server's error was read well.
        EXPECT_EQ(ulnErrHandleCmError(&sContext, &sDbc->mPtContext), -1) << sCase.mName;
        std::vector<Record> sRecords = recordsOf(&sHandles.mStmt->mObj);
        ASSERT_EQ(sRecords.size(), 2u) << sCase.mName << ": " << sRecords[0].mMessage;
        EXPECT_EQ(sRecords[0].mState, "25S03") << sCase.mName;
        // The text spans both packets but is cut at 2303 characters, the same limit as for a reply
        // within one block.
        EXPECT_EQ(sRecords[0].mMessage, std::string(2303, 'k')) << sCase.mName;
        EXPECT_EQ(sRecords[1].mState, "08S01") << sCase.mName;
        EXPECT_EQ(sRecords[1].mMessage, "Communication link failure. Connection closed") << sCase.mName;
        EXPECT_EQ(sDbc->mIsConnected, 0) << sCase.mName;

        // The block goes back while the link is still open; the link is closed after it.
        EXPECT_EQ(cmiFreeCmBlock(&sDbc->mPtContext.mCmiPtContext), 0);
        zeph::test::fakeLinkClose(&sLink);
        ASSERT_EQ(cmiSetCallback(CMP_MODULE_DB, CMP_OP_DB_ErrorResult, nullptr), 0);
    }
}

// The refusal is written while the call that owns the handle adds and clears its own
// records: under ThreadSanitizer no access of either may race.
TEST(UlnDiagRefusal, ReplacesTheRecordsWithoutRacingTheCallThatOwnsThem)
{
    DriverHandles sHandles;
    sHandles.mDbc->mObj.mState = ULN_S_C4;
    sHandles.mDbc->mForceUnlock = 1;
    // Shortens the wait for the lock to 20000 microseconds, 20 ms, since each refused call below
    // has to sit it out. The setting is global and is put back at the end of the test.
    gUlnForceUnlockWaitUsec.store(20000);
    std::promise<void> sHeld;
    std::atomic<bool>  sStop{false};
    // Stands for the call that owns the connection. It keeps the lock during its whole loop, and
    // it captures locals by reference, which must therefore outlive the join below.
    std::thread sHolder([&] {
        vqpThrMutexLock(sHandles.mDbcLock);
        sHeld.set_value();
        ulnFnContext sOwner;
        ulnInitFnContext(&sOwner, ULN_FID_SETCONNECTATTR, sHandles.mDbc, ULN_OBJ_TYPE_DBC);
        while (!sStop.load()) {
            (void)ulnError(&sOwner, ULN_EI_HY092_OPTION);
            (void)ulnError(&sOwner, ULN_EI_HY092_OPTION);
            (void)ulnClearDiagnosticInfoFromObject(&sHandles.mDbc->mObj);
        }
        vqpThrMutexUnlock(sHandles.mDbcLock);
    });
    // Waits until the other thread really holds the lock. Without this, the first ulnEnter could
    // get the lock itself and would not be refused.
    sHeld.get_future().wait();
    for (int i = 0; i < 3; i++) {
        // Only the return is read: the records are the holder's again at once.
        ulnFnContext sContext;
        ulnInitFnContext(&sContext, ULN_FID_DISCONNECT, sHandles.mDbc, ULN_OBJ_TYPE_DBC);
        // EXPECT rather than ASSERT matters here: an ASSERT that fails returns at once, and
        // destroying a std::thread that was not joined ends the program.
        EXPECT_EQ(ulnEnter(&sContext, nullptr), -1);
        EXPECT_EQ(sContext.mSqlReturn, SQL_ERROR);
    }
    // The flag has to be set before the join, because the other thread leaves its loop and
    // releases the lock only after seeing it.
    sStop.store(true);
    sHolder.join();
    gUlnForceUnlockWaitUsec.store(ULN_FORCE_UNLOCK_WAIT_DEFAULT_USEC);
}

}  // namespace
