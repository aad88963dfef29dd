/*
 * Checks the static table of driver column types, indexed by type number, and the functions that
 * translate its entries between server ids, SQL types, C types and sizes. Table rows are first
 * tested against the lookup functions for agreement and then against literal values, since a
 * consistent table can still hold a wrong number. The size functions read their input from a
 * metadata record, so those tests initialise one and then set just the fields that matter.
 * Expected process aborts and the message on standard error are tested as part of the behaviour.
 */
#include "ul/uln/ulnTypes.h"

#include "mt/mtcl/mtl.h"
#include "ul/uln/ulnDbc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ulnTypeTable, RowsAreInMTYPEOrderAndMapBack)
{
    // The index doubles as the type number, so a row inserted or moved out of enumeration order
    // fails on the mMTYPE check below.
    for (ulnMTYPE sType = 0; sType < ULN_MTYPE_MAX; sType++) {
        const ulnTypeInfo &sRow = ulnTypeTableMTYPEs[sType];
        // Adds the row number to every failure in this pass, as the checks themselves don't name
        // the row.
        SCOPED_TRACE(sType);
        EXPECT_EQ(sRow.mMTYPE, sType);
        // ASSERT rather than EXPECT, because strlen at the end of the pass would dereference a
        // null text; a failure here leaves the whole test.
        ASSERT_NE(sRow.mLiteralPrefix, nullptr);
        ASSERT_NE(sRow.mLiteralSuffix, nullptr);
        ASSERT_NE(sRow.mTypeName, nullptr);
        // The first row with a server id wins; the shared ids resolve to the earlier row.
        ulnMTYPE sBack = ulnTypeMap_MTD_MTYPE(sRow.mMtdTypeId);
        // Equality would be too strict: a locator row shares its server id's result with the plain
        // LOB, as ids 30 and 31 both give BLOB.
        EXPECT_LE(sBack, sType);
        EXPECT_EQ(ulnTypeTableMTYPEs[sBack].mMtdTypeId, sRow.mMtdTypeId);
        // Only the SQL types shared by several rows do not come back to their own row.
        ulnMTYPE sFromSql = ulnTypeMap_SQL_MTYPE(static_cast<int16_t>(sRow.mSQLType));
        // These rows have no SQL type of their own to come back from, so either no match or
        // NUMERIC is accepted.
        if (sType == ULN_MTYPE_NULL || sType == ULN_MTYPE_NUMBER || sType == ULN_MTYPE_GEOMETRY) {
            EXPECT_TRUE(sFromSql == ULN_MTYPE_MAX || sFromSql == ULN_MTYPE_NUMERIC);
        } else if (sType == ULN_MTYPE_DATE || sType == ULN_MTYPE_TIME) {
            EXPECT_EQ(sFromSql, ULN_MTYPE_TIMESTAMP);
        } else if (sType == ULN_MTYPE_BLOB_LOCATOR || sType == ULN_MTYPE_CLOB_LOCATOR) {
            // Relies on each locator standing two places after its LOB in the enumeration; a type
            // inserted between them breaks this arithmetic.
            EXPECT_EQ(sFromSql, sType - 2);
        } else {
            EXPECT_EQ(sFromSql, sType);
        }
        // The literal texts come in pairs.
        EXPECT_EQ(std::strlen(sRow.mLiteralPrefix) == 0, std::strlen(sRow.mLiteralSuffix) == 0);
    }
}

// Pins chosen cells to literal numbers and texts. The loop above would accept a wrong id as long
// as it maps back consistently.
TEST(ulnTypeTable, SpotRowsAgainstTranscriptionSlips)
{
    const ulnTypeInfo &sNumeric = ulnTypeTableMTYPEs[ULN_MTYPE_NUMERIC];
    EXPECT_EQ(sNumeric.mMtdTypeId, 2);
    EXPECT_EQ(sNumeric.mColumnSizeRule, ULN_TYPE_RULE_PRECISION);
    EXPECT_EQ(sNumeric.mDecimalDigitsRule, ULN_TYPE_RULE_SCALE);
    EXPECT_EQ(ulnTypeTableMTYPEs[ULN_MTYPE_NUMBER].mMtdTypeId, 10002);
    // The cast narrows the stored code to signed 16 bits, so that negative codes compare as
    // negative numbers.
    EXPECT_EQ(static_cast<int16_t>(ulnTypeTableMTYPEs[ULN_MTYPE_BIGINT].mDefaultSQLC), -25);
    EXPECT_EQ(static_cast<int16_t>(ulnTypeTableMTYPEs[ULN_MTYPE_VARBIT].mSQLType), -100);
    EXPECT_STREQ(ulnTypeGetInfoName(ULN_MTYPE_TIME), "DATE");
    EXPECT_STREQ(ulnTypeGetInfoLiteralPrefix(ULN_MTYPE_TIMESTAMP), "{ts'");
    EXPECT_STREQ(ulnTypeGetInfoLiteralSuffix(ULN_MTYPE_DATE), "'}");
    EXPECT_EQ(ulnTypeGetInfoSearchable(ULN_MTYPE_CLOB), 0);
    EXPECT_EQ(ulnTypeGetInfoSearchable(ULN_MTYPE_NVARCHAR), 3);
    EXPECT_EQ(ulnTypeMap_MTYPE_SQL(ULN_MTYPE_INTERVAL), 110);
    EXPECT_EQ(ulnTypeMap_MTYPE_MTD(ULN_MTYPE_CLOB_LOCATOR), 41);
    EXPECT_EQ(ulnTypeGetDefault_SQL_C_TYPE(ULN_MTYPE_INTERVAL), 9);
    EXPECT_EQ(ulnTypeGetDefault_SQL_C_TYPE(ULN_MTYPE_TIMESTAMP), 11);
}

// One row of the lookup test. The 64-bit fields let enumeration constants, flags and negative
// results such as -4 share one comparison.
struct ulnTypeLookupCase {
    const char *mWhat;
    int64_t     mGot;
    int64_t     mExpected;
};

TEST(ulnTypeMaps, LookupTable)
{
    ulnMeta sMeta;
    ulnMetaInitialize(&sMeta);
    // The four values differ so that a result shows its source: the column size of NUMERIC gives
    // the precision 12, that of CHAR the length 10, and the digits of TIMESTAMP the scale 3. The
    // display size of BINARY is 20, two characters for each of 10 bytes.
    sMeta.mLength = 10;
    sMeta.mOctetLength = 30;
    sMeta.mPrecision = 12;
    sMeta.mScale = 3;

    // Every lookup runs while this array is built, before the first comparison, so sMeta must be
    // filled by now. Codes without a mapping are included to fix their fallback, which varies:
    // ULN_MTYPE_MAX for SQL types, ULN_CTYPE_MAX for C types and 0 for the reverse C mapping.
    const ulnTypeLookupCase sCases[] = {
        {"mtd 9", ulnTypeMap_MTD_MTYPE(9), ULN_MTYPE_TIMESTAMP},
        {"mtd 30", ulnTypeMap_MTD_MTYPE(30), ULN_MTYPE_BLOB},
        {"mtd 31", ulnTypeMap_MTD_MTYPE(31), ULN_MTYPE_BLOB},
        {"mtd 40", ulnTypeMap_MTD_MTYPE(40), ULN_MTYPE_CLOB},
        {"mtd 41", ulnTypeMap_MTD_MTYPE(41), ULN_MTYPE_CLOB},
        {"mtd 0", ulnTypeMap_MTD_MTYPE(0), ULN_MTYPE_NULL},
        {"sql 10", ulnTypeMap_SQL_MTYPE(10), ULN_MTYPE_INTERVAL},
        {"sql -6", ulnTypeMap_SQL_MTYPE(-6), ULN_MTYPE_SMALLINT},
        {"sql -10", ulnTypeMap_SQL_MTYPE(-10), ULN_MTYPE_MAX},
        {"sql 0", ulnTypeMap_SQL_MTYPE(0), ULN_MTYPE_MAX},
        {"sql 113", ulnTypeMap_SQL_MTYPE(113), ULN_MTYPE_INTERVAL},
        {"sql -1", ulnTypeMap_SQL_MTYPE(-1), ULN_MTYPE_CLOB},
        {"sqlc 9", ulnTypeMap_SQLC_CTYPE(9), ULN_CTYPE_MAX},
        {"sqlc 10", ulnTypeMap_SQLC_CTYPE(10), ULN_CTYPE_MAX},
        {"sqlc 11", ulnTypeMap_SQLC_CTYPE(11), ULN_CTYPE_MAX},
        {"sqlc -6", ulnTypeMap_SQLC_CTYPE(-6), ULN_CTYPE_STINYINT},
        {"sqlc 4", ulnTypeMap_SQLC_CTYPE(4), ULN_CTYPE_SLONG},
        {"sqlc 99", ulnTypeMap_SQLC_CTYPE(99), ULN_CTYPE_DEFAULT},
        {"sqlc 101", ulnTypeMap_SQLC_CTYPE(101), ULN_CTYPE_INTERVAL},
        {"sqlc 114", ulnTypeMap_SQLC_CTYPE(114), ULN_CTYPE_MAX},
        {"sqlc -29", ulnTypeMap_SQLC_CTYPE(-29), ULN_CTYPE_MAX},
        {"ctype DATE", ulnTypeMap_CTYPE_SQLC(ULN_CTYPE_DATE), 93},
        {"ctype TIME", ulnTypeMap_CTYPE_SQLC(ULN_CTYPE_TIME), 93},
        {"ctype 24", ulnTypeMap_CTYPE_SQLC(24), 0},
        {"lob 30 compat", ulnTypeMap_LOB_SQLTYPE(30, 1), -4},
        {"lob 40 compat", ulnTypeMap_LOB_SQLTYPE(40, 1), -1},
        {"lob 40 plain", ulnTypeMap_LOB_SQLTYPE(40, 0), 40},
        {"verbose 92", ulnTypeGetOdbcVerboseType(92), 9},
        {"verbose 105", ulnTypeGetOdbcVerboseType(105), 10},
        {"subcode 93", ulnTypeGetOdbcDatetimeIntCode(93), 3},
        {"subcode 113", ulnTypeGetOdbcDatetimeIntCode(113), 13},
        {"subcode 4", ulnTypeGetOdbcDatetimeIntCode(4), 0},
        {"colsize NUMERIC", ulnTypeGetColumnSizeOfType(ULN_MTYPE_NUMERIC, &sMeta), 12},
        {"colsize CHAR", ulnTypeGetColumnSizeOfType(ULN_MTYPE_CHAR, &sMeta), 10},
        {"colsize BLOB", ulnTypeGetColumnSizeOfType(ULN_MTYPE_BLOB, &sMeta), -4},
        {"colsize BIGINT", ulnTypeGetColumnSizeOfType(ULN_MTYPE_BIGINT, &sMeta), 19},
        {"digits TIMESTAMP", ulnTypeGetDecimalDigitsOfType(ULN_MTYPE_TIMESTAMP, &sMeta), 3},
        {"digits CHAR", ulnTypeGetDecimalDigitsOfType(ULN_MTYPE_CHAR, &sMeta), 0},
        {"digits BLOB", ulnTypeGetDecimalDigitsOfType(ULN_MTYPE_BLOB, &sMeta), 0},
        {"display FLOAT", ulnTypeGetDisplaySize(ULN_MTYPE_FLOAT, &sMeta), 123},
        {"display NUMERIC", ulnTypeGetDisplaySize(ULN_MTYPE_NUMERIC, &sMeta), 169},
        {"display BINARY", ulnTypeGetDisplaySize(ULN_MTYPE_BINARY, &sMeta), 20},
        {"display NCHAR", ulnTypeGetDisplaySize(ULN_MTYPE_NCHAR, &sMeta), 30},
        {"display GEOMETRY", ulnTypeGetDisplaySize(ULN_MTYPE_GEOMETRY, &sMeta), -4},
        {"display 28", ulnTypeGetDisplaySize(ULN_MTYPE_MAX, &sMeta), -4},
        {"fixed size NUMERIC", ulnTypeGetSizeOfFixedType(ULN_MTYPE_NUMERIC), 22},
        {"fixed size INTERVAL", ulnTypeGetSizeOfFixedType(ULN_MTYPE_INTERVAL), 16},
        {"fixed CHAR", ulnTypeIsFixedMType(ULN_MTYPE_CHAR), 0},
        {"fixed CLOB_LOCATOR", ulnTypeIsFixedMType(ULN_MTYPE_CLOB_LOCATOR), 1},
        {"variable CHAR", ulnTypeIsVariableLength(ULN_CTYPE_CHAR), 1},
        {"variable WCHAR", ulnTypeIsVariableLength(ULN_CTYPE_WCHAR), 0},
    };
    for (const ulnTypeLookupCase &sCase : sCases) {
        EXPECT_EQ(sCase.mGot, sCase.mExpected) << sCase.mWhat;
    }
}

TEST(ulnTypeMaps, UnknownServerIdIsReportedOnStandardError)
{
    // Capture must start before the call and ends when the text is fetched; the comparison is
    // exact, including the newline.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ulnTypeMap_MTD_MTYPE(99), ULN_MTYPE_MAX);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ulnTypeMap_MTD_MTYPE : unhandled mtd type. mtd type id = 99\n");
}

// Stands in for a language module's maxPrecision, with three bytes per character: length 10
// becomes 30.
static uint32_t ulnTestThreeBytes(uint32_t aLength)
{
    return aLength * 3;
}

TEST(ulnTypeSizes, WireSizeFollowsTheConnectionsModules)
{
    ulnMeta sMeta;
    ulnMetaInitialize(&sMeta);
    sMeta.mLength = 10;

    // A copy, so that replacing the function pointer leaves the shared mtclUTF8 module unchanged
    // for other tests.
    mtlModule sWide = mtclUTF8;
    sWide.maxPrecision = ulnTestThreeBytes;
    ulnDbc sDbc;
    std::memset(static_cast<void *>(&sDbc), 0, sizeof(sDbc));
    sDbc.mDatabaseLangModule = &sWide;
    sDbc.mClientLangModule = &sWide;

    sMeta.mMType = ULN_MTYPE_VARCHAR;
    // Without a connection nothing is widened: 10 bytes plus 2 make 12. The next check gets the
    // same result because client and database use the same module, even though that module would
    // triple the length.
    EXPECT_EQ(ulnTypeGetMaxMtSize(nullptr, &sMeta), 12u);
    EXPECT_EQ(ulnTypeGetMaxMtSize(&sDbc, &sMeta), 12u);
    sDbc.mClientLangModule = &mtclUTF8;
    // Now the two modules differ, so the length is widened for conversion: 10 * 3 + 2 = 32.
    EXPECT_EQ(ulnTypeGetMaxMtSize(&sDbc, &sMeta), 32u);
    sMeta.mMType = ULN_MTYPE_NVARCHAR;
    EXPECT_EQ(ulnTypeGetMaxMtSize(&sDbc, &sMeta), 32u);
    // National text is 32 with or without a connection, unlike VARCHAR above.
    EXPECT_EQ(ulnTypeGetMaxMtSize(nullptr, &sMeta), 32u);

    // Lengths are picked to show rounding and the prefix: 9 bits need 2 bytes plus 4, giving 6,
    // while 8 bits fit in 1 byte and give 5. Five nibbles round up to 3 bytes plus 1, BINARY adds
    // 8 and BYTE adds 2. Types with length 0 here have a fixed size.
    const struct {
        ulnMTYPE mType;
        uint32_t mLength;
        uint32_t mSize;
    } sCases[] = {
        {ULN_MTYPE_NUMERIC, 0, 21},  {ULN_MTYPE_BIT, 9, 6},      {ULN_MTYPE_VARBIT, 8, 5},
        {ULN_MTYPE_BINARY, 10, 18},  {ULN_MTYPE_NIBBLE, 5, 4},   {ULN_MTYPE_BYTE, 4, 6},
        {ULN_MTYPE_INTERVAL, 0, 16}, {ULN_MTYPE_CLOB, 0, 8},     {ULN_MTYPE_SMALLINT, 0, 2},
    };
    for (const auto &sCase : sCases) {
        sMeta.mMType = sCase.mType;
        sMeta.mLength = sCase.mLength;
        EXPECT_EQ(ulnTypeGetMaxMtSize(nullptr, &sMeta), sCase.mSize) << sCase.mType;
    }
}

TEST(ulnTypeSizes, UncoveredTypesStopTheProcess)
{
    ulnMeta sMeta;
    ulnMetaInitialize(&sMeta);
    // The statement runs in a child process, so the abort doesn't end the test run; the second
    // argument is a pattern matched against the child's standard error.
    EXPECT_DEATH(ulnTypeGetInfoName(ULN_MTYPE_MAX), "aMTYPE < ULN_MTYPE_MAX");
    EXPECT_DEATH(ulnTypeGetSizeOfFixedType(ULN_MTYPE_CHAR), "Assertion failed: 0");
    EXPECT_DEATH(ulnTypeIsFixedMType(ULN_MTYPE_MAX), "Assertion failed: 0");
    // GEOMETRY has a table row, and its display size is answered with -4, but asking for its wire
    // size aborts.
    sMeta.mMType = ULN_MTYPE_GEOMETRY;
    EXPECT_DEATH(ulnTypeGetMaxMtSize(nullptr, &sMeta), "Assertion failed: 0");
}

TEST(ulnTypeSizes, DecimalDigitsAreZeroExtendedAndColumnSizesSignExtended)
{
    ulnMeta sMeta;
    ulnMetaInitialize(&sMeta);
    sMeta.mScale = -2;
    sMeta.mPrecision = -5;
    // The scale passes through an unsigned 16-bit value: -2 becomes 65534. A caller that wants the
    // sign back has to narrow the result to 16 bits, whereas the column size below keeps -5.
    EXPECT_EQ(ulnTypeGetDecimalDigitsOfType(ULN_MTYPE_NUMERIC, &sMeta), 0xFFFE);
    EXPECT_EQ(ulnTypeGetColumnSizeOfType(ULN_MTYPE_NUMERIC, &sMeta), -5);
}

TEST(ulnMeta, InitializeSetsTheUnsetValues)
{
    ulnMeta sMeta;
    // Filling the record with a nonzero pattern first exposes a checked field that the initialiser
    // forgets, which zeroed memory could hide.
    std::memset(&sMeta, 0x5A, sizeof(sMeta));
    ulnMetaInitialize(&sMeta);
    EXPECT_EQ(sMeta.mCType, ULN_CTYPE_MAX);
    EXPECT_EQ(sMeta.mMType, ULN_MTYPE_MAX);
    // Nullable and updatable start at 2, not 0, so code must not take a fresh record's flags as
    // plain true or false.
    EXPECT_EQ(sMeta.mNullable, 2);
    EXPECT_EQ(sMeta.mUpdatable, 2);
    EXPECT_EQ(sMeta.mLength, 0u);
    EXPECT_EQ(sMeta.mPrecision, 0);
    EXPECT_EQ(sMeta.mFixedPrecScale, 0);
}
