// The data-type registry: every record against the identity table, the lookups and
// their error texts before and after the stop, the null-value and index-type helpers,
// the character-set binding of the text modules, and a walk of the slot matrix over
// all 27 records, every own slot present and no filler. The shared fillers' own behaviour is checked here too.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/vqi/vqi.h"
#include "mt/mtcc/mtc.h"
#include "mt/mtcd/mtdSlotMatrix.h"
#include "mt/mtcl/mtl.h"
#include "support/zeph_test_text.h"

namespace {

using zeph::test::hexOf;

// Expected contents of one registry record. Rows are matched to records by position, not by name.
struct IdentityRow {
    const char              *mName;
    const mtdModule         *mModule;
    // In the order of the record's name chain, since the two lists are compared as sequences.
    std::vector<std::string> mNames;
    int32_t                  mId;
    // The low six bits of the id: -5 gives 59, and 10001 gives 17 because 10001 - 156 * 64 = 17.
    // Distinct ids can share a slot, so a lookup also has to compare the whole id.
    uint32_t                 mIdSlot;
    uint32_t                 mAlign;
    uint32_t                 mFlag;
    int32_t                  mMaxPrecision;
    int32_t                  mMinScale;
    int32_t                  mMaxScale;
    const char              *mNullBytes;  // empty: the type has no NULL constant
};

// Row i describes mtdInternalModule[i], and i must also equal the record's own number. A new type
// therefore goes in at the same position here, in the module list and in the slot matrix.
const IdentityRow kIdentity[] = {
    {"BIGINT", &mtcdBigint, {"BIGINT"}, -5, 59, 8, 0x00A81542, 19, 0, 0, "00 00 00 00 00 00 00 80"},
    {"BIT", &mtcdBit, {"BIT"}, -7, 57, 4, 0x0F310161, 128000, 0, 0, "00 00 00 00 00 00 00 00"},
    {"VARBIT", &mtcdVarbit, {"VARBIT"}, -100, 28, 4, 0x0F310051, 128000, 0, 0, "00 00 00 00 00 00 00 00"},
    {"BLOB", &mtcdBlob, {"BLOB"}, 30, 30, 4, 0x07000250, 2147483647, 0, 0, "00 00 00 00 00 00 00 00"},
    {"BOOLEAN", &mtcdBoolean, {"BOOLEAN"}, 16, 16, 1, 0x00A80100, 1, 0, 0, "02"},
    {"CHAR", &mtcdChar, {"CHAR"}, 1, 1, 2, 0x07350561, 32000, 0, 0, "00 00 00 00"},
    {"DATE", &mtcdDate, {"DATE"}, 9, 9, 4, 0x01600543, 19, 0, 0, "00 80 00 00 00 00 00 00"},
    {"DOUBLE", &mtcdDouble, {"DOUBLE"}, 8, 8, 8, 0x00A82542, 15, 0, 0, "FF FF FF FF FF FF FF 7F"},
    {"FLOAT", &mtcdFloat, {"FLOAT"}, 6, 6, 1, 0x02A93562, 38, 0, 0, "00 00 00"},
    {"INTEGER", &mtcdInteger, {"INTEGER", "INT"}, 4, 4, 4, 0x00A81542, 10, 0, 0, "00 00 00 80"},
    {"INTERVAL", &mtcdInterval, {"INTERVAL"}, 10, 10, 8, 0x00000104, 0, 0, 0, "00 00 00 00 00 00 00 80 00 00 00 00 00 00 00 80"},
    {"LIST", &mtcdList, {"LIST"}, 10001, 17, 8, 0x00000100, 0, 0, 0, ""},
    {"NULL", &mtcdNull, {"NULL"}, 0, 0, 1, 0x00000100, 0, 0, 0, "00"},
    {"NUMBER", &mtcdNumber, {"NUMBER"}, 10002, 18, 0, 0x02AA0040, 38, -84, 128, ""},
    {"NUMERIC", &mtcdNumeric, {"NUMERIC", "DECIMAL"}, 2, 2, 1, 0x02AA3562, 38, -84, 128, "00 00 00"},
    {"REAL", &mtcdReal, {"REAL"}, 7, 7, 4, 0x00A82542, 7, 0, 0, "FF FF FF 7F"},
    {"SMALLINT", &mtcdSmallint, {"SMALLINT"}, 5, 5, 2, 0x00A81542, 5, 0, 0, "00 80"},
    {"VARCHAR", &mtcdVarchar, {"VARCHAR", "VARCHAR2"}, 12, 12, 2, 0x07350451, 32000, 0, 0, "00 00 00 00"},
    {"BYTE", &mtcdByte, {"BYTE"}, 20001, 33, 2, 0x07310160, 32000, 0, 0, "00 00 00 00"},
    {"NIBBLE", &mtcdNibble, {"NIBBLE"}, 20002, 34, 1, 0x0B310050, 254, 0, 0, "FF 00"},
    {"CLOB", &mtcdClob, {"CLOB"}, 40, 40, 4, 0x07140250, 2147483647, 0, 0, "00 00 00 00 00 00 00 00"},
    {"BINARY", &mtcdBinary, {"BINARY"}, -2, 62, 8, 0x01010110, 2147483647, 0, 0, "00 00 00 00 00 00 00 00 00 00 00 00"},
    {"NCHAR", &mtcdNchar, {"NCHAR"}, -8, 56, 2, 0x07350161, 32000, 0, 0, "00 00 00 00"},
    {"NVARCHAR", &mtcdNvarchar, {"NVARCHAR"}, -9, 55, 2, 0x07350051, 32000, 0, 0, "00 00 00 00"},
    {"ECHAR", &mtcdEchar, {"ECHAR"}, 60, 60, 2, 0x1F350161, 10000, 0, 0, "00 00 00 00 00 00"},
    {"EVARCHAR", &mtcdEvarchar, {"EVARCHAR"}, 61, 61, 2, 0x1F350061, 10000, 0, 0, "00 00 00 00 00 00"},
    {"VARBYTE", &mtcdVarbyte, {"VARBYTE", "RAW"}, 20003, 35, 2, 0x07310050, 32000, 0, 0, "00 00 00 00"},
};

// Section 2 carries no message table; a test table that prints its one argument
// shows the lookup's detail text.
const char *const kDetailTable[9] = {"<0%s>", "<0%s>", "<0%s>", "<0%s>", "<0%s>",
                                     "<0%s>", "<0%s>", "<0%s>", "<0%s>"};

// Runs each test between a client start with UTF8 and a stop, because the lookups by id and by
// name work only while the library is started.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The entries are bare placeholders, so a formatted message is just the argument, such as
        // (type=81), and can be compared whole.
        ASSERT_EQ(vqiRegistErrorFromBuffer(VQI_E_SECTION_MT, vqiVersionID, 9, kDetailTable), 0);
        ASSERT_EQ(mtcInitializeForClient("UTF8"), 0);
    }
    // The stop must succeed, so a test that stops the library itself has to start it again before
    // it ends.
    void TearDown() override { EXPECT_EQ(mtcFinalizeForClient(), 0); }

    // Formats the message for the not-found code whatever the last error was, so call it right
    // after a lookup that failed, before another one replaces the argument.
    static std::string detail() { return vqiGetErrorMsg(MTD_ERR_MODULE_NOT_FOUND); }
};

TEST_F(Registry, EveryRecordMatchesTheIdentityTable)
{
    // Asserted rather than expected: the loop below indexes the module list and the identity table
    // up to this count.
    ASSERT_EQ(mtdGetNumberOfModules(), (uint32_t)MTD_BUILTIN_MODULE_COUNT);
    uint32_t sNames = 0;
    for (uint32_t i = 0; i < MTD_BUILTIN_MODULE_COUNT; i++) {
        const IdentityRow &r = kIdentity[i];
        const mtdModule   *m = mtdInternalModule[i];
        SCOPED_TRACE(r.mName);
        ASSERT_EQ(m, r.mModule);
        EXPECT_STREQ(mtdSlotMatrix[i].mName, r.mName);
        EXPECT_EQ(m->no, i);
        EXPECT_EQ(m->id, r.mId);
        EXPECT_EQ((uint32_t)(m->id & 0x3F), r.mIdSlot);
        EXPECT_EQ(m->align, r.mAlign);
        EXPECT_EQ(m->flag, r.mFlag);
        EXPECT_EQ(m->maxPrecision, r.mMaxPrecision);
        EXPECT_EQ(m->minScale, r.mMinScale);
        EXPECT_EQ(m->maxScale, r.mMaxScale);
        // NUMBER is the one record without a default column; code that goes through m->column has
        // to allow for that.
        EXPECT_EQ(m->column == nullptr, r.mModule == &mtcdNumber);
        for (uint8_t sType : m->indexTypes) {
            EXPECT_EQ(sType, 0);
        }
        std::vector<std::string> sGot;
        // Each name carries its own length, and the string is built from pointer and length
        // without relying on a NUL.
        for (const mtcName *n = m->names; n != nullptr; n = n->mNext) {
            sGot.emplace_back(n->mString, n->mLength);
        }
        EXPECT_EQ(sGot, r.mNames);
        sNames += (uint32_t)sGot.size();
        // Holds for LIST and NUMBER, whose records must have a null pointer here.
        if (r.mNullBytes[0] == '\0') {
            EXPECT_EQ(m->nullValue, nullptr);
        } else {
            ASSERT_NE(m->nullValue, nullptr);
            // Each byte takes two digits and a space, except that the last has no space: "00 80"
            // has 5 characters, and (5 + 1) / 3 = 2 bytes.
            uint32_t sSize = (uint32_t)(strlen(r.mNullBytes) + 1) / 3;
            EXPECT_EQ(hexOf((const uint8_t *)m->nullValue, sSize), r.mNullBytes);
        }

        // Number, id and every alias have to lead back to the same record, not merely to one with
        // equal contents.
        const mtdModule *sFound = nullptr;
        EXPECT_EQ(mtdModuleByNo(&sFound, i), 0);
        EXPECT_EQ(sFound, m);
        EXPECT_EQ(mtdModuleById(&sFound, r.mId), 0);
        EXPECT_EQ(sFound, m);
        for (const std::string &sName : r.mNames) {
            EXPECT_EQ(mtdModuleByName(&sFound, sName.data(), (uint32_t)sName.size()), 0) << sName;
            EXPECT_EQ(sFound, m);
        }
    }
    // 27 records with one name each, plus the second names INT, DECIMAL, VARCHAR2 and RAW.
    EXPECT_EQ(sNames, 31u);
    // The list ends with a null entry right after the built-in records, so it can be walked
    // without a count.
    EXPECT_EQ(mtdAllModule[MTD_BUILTIN_MODULE_COUNT], nullptr);
}

TEST_F(Registry, LookupsAndTheirErrorTexts)
{
    struct NameCase {
        std::string      mName;
        const mtdModule *mExpect;  // null: not found
    };
    // Longer than the 255 characters of a name that the error text keeps.
    const std::string sLong(300, 'N');
    // The misses cover a name one letter short of INTEGER, one letter too long, in lower case,
    // empty, and sorting before and after all the real names. A match has to be exact in length
    // and case.
    const NameCase    sNames[] = {
        {"INT", &mtcdInteger},  {"INTEGER", &mtcdInteger}, {"DECIMAL", &mtcdNumeric}, {"VARCHAR2", &mtcdVarchar},
        {"RAW", &mtcdVarbyte},  {"INTEGE", nullptr},       {"integer", nullptr},      {"INTEGERS", nullptr},
        {"", nullptr},          {"A", nullptr},            {"ZZZ", nullptr},          {sLong, nullptr},
    };
    for (const NameCase &sCase : sNames) {
        const mtdModule *sFound = nullptr;
        vqiClearError();
        int32_t sRc = mtdModuleByName(&sFound, sCase.mName.data(), (uint32_t)sCase.mName.size());
        if (sCase.mExpect != nullptr) {
            EXPECT_EQ(sRc, 0) << sCase.mName;
            EXPECT_EQ(sFound, sCase.mExpect) << sCase.mName;
        } else {
            EXPECT_EQ(sRc, -1) << sCase.mName;
            EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_MODULE_NOT_FOUND);
            // substr leaves short names whole and cuts the 300-character one to 255, as the error
            // text does.
            EXPECT_EQ(detail(), "(Name=\"" + sCase.mName.substr(0, 255) + "\")");
        }
    }

    const mtdModule *sFound = nullptr;
    EXPECT_EQ(mtdModuleById(&sFound, 10001), 0);
    EXPECT_EQ(sFound, &mtcdList);
    EXPECT_EQ(mtdModuleById(&sFound, -5), 0);
    EXPECT_EQ(sFound, &mtcdBigint);
    EXPECT_EQ(mtdModuleById(&sFound, 81), -1);  // LIST's slot, another id
    EXPECT_EQ(detail(), "(type=81)");
    // The id is printed as unsigned: -6 comes out as 2^32 - 6 = 4294967290.
    EXPECT_EQ(mtdModuleById(&sFound, -6), -1);
    EXPECT_EQ(detail(), "(type=4294967290)");
    EXPECT_EQ(mtdModuleByNo(&sFound, 0), 0);
    EXPECT_EQ(sFound, &mtcdBigint);
    EXPECT_EQ(mtdModuleByNo(&sFound, 26), 0);
    EXPECT_EQ(sFound, &mtcdVarbyte);
    // Numbers run from 0 to 26, so 27 is the first one past the end.
    EXPECT_EQ(mtdModuleByNo(&sFound, 27), -1);
    EXPECT_EQ(detail(), "(no=27)");
}

TEST_F(Registry, LookupsAfterTheStop)
{
    // Stops the library in mid-test. From here on even the known ids 9 and 10001 and the name INT
    // are not found.
    ASSERT_EQ(mtcFinalizeForClient(), 0);
    const mtdModule *sFound = nullptr;
    EXPECT_EQ(mtdModuleById(&sFound, 9), -1);
    EXPECT_EQ(detail(), "(type=9)");
    EXPECT_EQ(mtdModuleByName(&sFound, "INT", 3), -1);
    EXPECT_EQ(detail(), "(Name=\"INT\")");
    EXPECT_EQ(mtdModuleById(&sFound, 10001), -1);
    // The numbered list stays in place.
    EXPECT_EQ(mtdModuleByNo(&sFound, 6), 0);
    EXPECT_EQ(sFound, &mtcdDate);
    // Starting again brings the name lookup back and gives TearDown a started library to stop.
    ASSERT_EQ(mtcInitializeForClient("UTF8"), 0);
    EXPECT_EQ(mtdModuleByName(&sFound, "INT", 3), 0);
}

TEST_F(Registry, NullValuesAndIndexTypes)
{
    const void *sValue = nullptr;
    uint32_t    sSize  = 0;
    EXPECT_EQ(mtdAssignNullValueById(9, &sValue, &sSize), 0);
    // The caller gets the address of the shared constant, not a copy, so the value must not be
    // written through or freed.
    EXPECT_EQ(sValue, &mtcdDateNull);
    EXPECT_EQ(sSize, 8u);
    // 81 falls into LIST's slot without being LIST's id, and must fail here just as in the plain
    // lookup.
    EXPECT_EQ(mtdAssignNullValueById(81, &sValue, &sSize), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_MODULE_NOT_FOUND);

    bool         sIsNull = false;
    mtdDateValue sDate   = mtcdDateNull;
    EXPECT_EQ(mtdCheckNullValueById(9, &sDate, &sIsNull), 0);
    EXPECT_TRUE(sIsNull);
    // Changing one field of the null constant is enough to make it an ordinary date.
    sDate.mYear = 1;
    EXPECT_EQ(mtdCheckNullValueById(9, &sDate, &sIsNull), 0);
    EXPECT_FALSE(sIsNull);
    EXPECT_EQ(mtdCheckNullValueById(-6, &sDate, &sIsNull), -1);

    for (uint32_t i = 0; i < MTD_BUILTIN_MODULE_COUNT; i++) {
        // All index type entries in the records are zero, so 0 is both the default and the only
        // one of the probed types that is usable.
        EXPECT_EQ(mtdGetDefaultIndexTypeID(mtdInternalModule[i]), 0);
        EXPECT_TRUE(mtdIsUsableIndexType(mtdInternalModule[i], 0));
        EXPECT_FALSE(mtdIsUsableIndexType(mtdInternalModule[i], 1));
        EXPECT_FALSE(mtdIsUsableIndexType(mtdInternalModule[i], 255));
    }
}

// The hooks take no arguments, so the names they return sit in these variables. A test can then
// change the answer without installing another hook.
const char *sDBName       = nullptr;
const char *sNationalName = nullptr;
const char *dbHook()
{
    return sDBName;
}
const char *nationalHook()
{
    return sNationalName;
}

// Binds two different sets first, so that a module wired to the wrong one shows up, then checks
// that failed calls leave the columns alone, and last binds both to UTF8.
TEST_F(Registry, CharacterSetsBindTheTextModulesDefaultColumns)
{
    getDBCharSet       = dbHook;
    getNationalCharSet = nationalHook;
    sDBName            = "MS949";
    sNationalName      = "UTF16";
    ASSERT_EQ(mtdModifyNls4MtdModule(), 0);
    EXPECT_EQ(mtlDBCharSet, &mtclMS949);
    EXPECT_EQ(mtlNationalCharSet, &mtclUTF16);
    for (const mtdModule *m : {&mtcdChar, &mtcdVarchar, &mtcdClob}) {
        EXPECT_EQ(m->column->language, &mtclMS949);
        EXPECT_EQ(m->column->languageId, 31000u);
    }
    // ECHAR and EVARCHAR follow the national set together with NCHAR and NVARCHAR, not the
    // database set that CHAR uses.
    for (const mtdModule *m : {&mtcdNchar, &mtcdNvarchar, &mtcdEchar, &mtcdEvarchar}) {
        EXPECT_EQ(m->column->language, &mtclUTF16);
        EXPECT_EQ(m->column->languageId, 11000u);
    }

    // An unknown name (or an unset hook) changes no column.
    sDBName = "UTF8";
    // The database name is valid here and only the national one is unknown. CHAR still keeps
    // MS949, so both names must be resolved before the first column is changed.
    sNationalName = "KLINGON";
    EXPECT_EQ(mtdModifyNls4MtdModule(), -1);
    EXPECT_EQ(vqiGetErrorCode(), 0x21007007u);
    EXPECT_EQ(mtcdChar.column->language, &mtclMS949);
    // Now the hook itself is missing while the database name stays valid; the result is the same
    // failure with no column touched.
    getNationalCharSet = nullptr;
    EXPECT_EQ(mtdModifyNls4MtdModule(), -1);
    EXPECT_EQ(mtcdChar.column->language, &mtclMS949);

    getNationalCharSet = nationalHook;
    sNationalName      = "UTF8";
    ASSERT_EQ(mtdModifyNls4MtdModule(), 0);
    EXPECT_EQ(mtcdChar.column->language, &mtclUTF8);
    EXPECT_EQ(mtcdNchar.column->language, &mtclUTF8);
    // The hooks are globals that outlive the test, so they are cleared to keep later tests from
    // calling into these names.
    getDBCharSet       = nullptr;
    getNationalCharSet = nullptr;
}

// The filler each slot kind stands for, as a plain address to compare.
const void *fillerOf(uint32_t aSlot, mtdSlotKind aKind)
{
    // NA and D need the slot number because each slot has a function of its own signature; DC and
    // DN each mean one encode function whatever the slot. A null result says the kind has no
    // filler there.
    switch (aKind) {
    case mtdSlotKind::NA:
        switch (aSlot) {
        case 4: return (const void *)mtdGetPrecisionNA;
        case 8: return (const void *)mtdIsTrueNA;
        case 19: return (const void *)mtdSelectivityNA;
        case 20: return (const void *)mtdEncodeNA;
        case 25: return (const void *)mtdStoredValue2MtdValueNA;
        case 26: return (const void *)mtdNullValueSizeNA;
        case 27: return (const void *)mtdHeaderSizeNA;
        }
        break;
    case mtdSlotKind::D:
        switch (aSlot) {
        case 7: return (const void *)mtdIsNullDefault;
        case 16: return (const void *)mtdCanonizeDefault;
        case 19: return (const void *)mtdSelectivityDefault;
        case 21: return (const void *)mtdDecodeDefault;
        case 22: return (const void *)mtdCompileFmtDefault;
        case 23: return (const void *)mtdValueFromOtherVendorDefault;
        case 24: return (const void *)mtdMakeColumnInfoDefault;
        case 27: return (const void *)mtdHeaderSizeDefault;
        }
        break;
    case mtdSlotKind::DC:
        return (const void *)mtdEncodeCharDefault;
    case mtdSlotKind::DN:
        return (const void *)mtdEncodeNumericDefault;
    default:
        break;
    }
    return nullptr;
}

// The 28 slots of a record as plain addresses, in slot order.
std::vector<const void *> slotsOf(const mtdModule *m)
{
    // The position in this list is the slot number used by the matrix columns and by fillerOf:
    // getPrecision is 4, encode is 20, headerSize is 27. Moving an entry makes the walk compare
    // the wrong functions.
    return {(const void *)m->initialize,     (const void *)m->estimate,         (const void *)m->value,
            (const void *)m->actualSize,     (const void *)m->getPrecision,     (const void *)m->null,
            (const void *)m->hash,           (const void *)m->isNull,           (const void *)m->isTrue,
            (const void *)m->logicalComp,    (const void *)m->keyMtdMtdAsc,     (const void *)m->keyMtdMtdDesc,
            (const void *)m->keyStoredMtdAsc, (const void *)m->keyStoredMtdDesc, (const void *)m->keyStoredStoredAsc,
            (const void *)m->keyStoredStoredDesc, (const void *)m->canonize,    (const void *)m->endian,
            (const void *)m->validate,       (const void *)m->selectivity,      (const void *)m->encode,
            (const void *)m->decode,         (const void *)m->compileFmt,       (const void *)m->valueFromOtherVendor,
            (const void *)m->makeColumnInfo, (const void *)m->storedValue2MtdValue, (const void *)m->nullValueSize,
            (const void *)m->headerSize};
}

// Tries every slot with every filler kind, so a filler placed in the wrong slot is recognised too.
// Combinations without a filler yield null, which means a null argument counts as a filler; check
// for null before calling.
bool isAnyFiller(const void *aSlot)
{
    for (uint32_t i = 0; i < MTD_SLOT_COUNT; i++) {
        for (mtdSlotKind k : {mtdSlotKind::NA, mtdSlotKind::D, mtdSlotKind::DC, mtdSlotKind::DN}) {
            if (fillerOf(i, k) == aSlot) {
                return true;
            }
        }
    }
    return false;
}

// Needs no library start: it only compares the function addresses held in the records with what
// the matrix says for each slot.
TEST(SlotMatrix, EveryRecordFillsItsSlotsAsTheMatrixSays)
{
    for (uint32_t i = 0; i < MTD_BUILTIN_MODULE_COUNT; i++) {
        const mtdSlotRow         &sRow   = mtdSlotMatrix[i];
        std::vector<const void *> sSlots = slotsOf(mtdInternalModule[i]);
        // The inner loop indexes the list up to MTD_SLOT_COUNT, so a slot added to the record but
        // not to slotsOf has to stop the test here.
        ASSERT_EQ(sSlots.size(), (size_t)MTD_SLOT_COUNT);
        for (uint32_t s = 0; s < MTD_SLOT_COUNT; s++) {
            SCOPED_TRACE(std::string(sRow.mName) + " slot " + std::to_string(s));
            const void *sSlot = sSlots[s];
            switch (sRow.mSlot[s]) {
            case mtdSlotKind::E:
                EXPECT_EQ(sSlot, nullptr);
                break;
            // For a type's own function the test can only tell that it is set and is not one of
            // the shared fillers; which function it is stays unchecked.
            case mtdSlotKind::O:
            case mtdSlotKind::F:
                ASSERT_NE(sSlot, nullptr);
                EXPECT_FALSE(isAnyFiller(sSlot));
                break;
            default:
                // Without this check, a matrix entry that names a filler where none exists would
                // compare null with null and pass for an empty slot.
                ASSERT_NE(fillerOf(s, sRow.mSlot[s]), nullptr);
                EXPECT_EQ(sSlot, fillerOf(s, sRow.mSlot[s]));
                break;
            }
        }
    }
}

TEST(SharedFillers, RefusalsAndDefaults)
{
    int32_t sPrecision = 0;
    int32_t sScale     = 0;
    vqiClearError();
    EXPECT_EQ(mtdGetPrecisionNA(nullptr, nullptr, 1, &sPrecision, &sScale), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_NOT_APPLICABLE);
    bool sTrue = false;
    EXPECT_EQ(mtdIsTrueNA(&sTrue, nullptr, nullptr, 1), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_NO_TRUTH_VALUE);
    EXPECT_EQ(mtdValueFromOtherVendorDefault(nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr), -1);
    EXPECT_EQ(vqiGetErrorCode(), MTD_ERR_NOT_APPLICABLE);

    int   sValue     = 7;
    void *sCanonized = nullptr;
    EXPECT_EQ(mtdCanonizeDefault(nullptr, &sCanonized, nullptr, nullptr, &sValue, nullptr, nullptr), 0);
    // The default canonize converts nothing and hands back the input pointer, so the result shares
    // the input's storage and lifetime.
    EXPECT_EQ(sCanonized, &sValue);
    EXPECT_EQ(mtdSelectivityNA(nullptr, nullptr, nullptr, nullptr), 1.0);
    EXPECT_EQ(mtdSelectivityDefault(nullptr, nullptr, nullptr, nullptr), 1.0 / 3.0);
    EXPECT_EQ(mtdMakeColumnInfoDefault(nullptr, nullptr, 0), 0);
    EXPECT_EQ(mtdHeaderSizeDefault(), 0u);
    EXPECT_FALSE(mtdIsNullDefault(nullptr, &sValue, 1));

    uint8_t  sText[4] = {'a', 'b', 'c', 'd'};
    uint32_t sLength  = 4;
    int32_t  sRet     = 0;
    // The call itself returns 0; the refusal is reported through sRet, with the text emptied and
    // its length set to 0. Callers have to look at both results.
    EXPECT_EQ(mtdEncodeNA(nullptr, &sValue, 4, nullptr, 0, sText, &sLength, &sRet), 0);
    EXPECT_EQ(sText[0], 0);
    EXPECT_EQ(sLength, 0u);
    EXPECT_EQ(sRet, -1);
    uint32_t sCompiled = 9;
    sRet               = 9;
    EXPECT_EQ(mtdCompileFmtDefault(nullptr, nullptr, &sCompiled, nullptr, 0, &sRet), 0);
    EXPECT_EQ(sRet, 0);

    // With MTD_OFFSET_USELESS the value pointer is returned as it came, and neither the column nor
    // the null constant is needed.
    const void *sSame = mtdValueForModule(nullptr, &sValue, MTD_OFFSET_USELESS, nullptr);
    EXPECT_EQ(sSame, &sValue);
    // EXPECT_DEATH runs the call in a child process and matches the text against its stderr, so
    // the abort does not end the test run.
    EXPECT_DEATH(mtdValueForModule(nullptr, &sValue, 0, nullptr), "Assertion failed: 0");
    EXPECT_DEATH(mtdStoredValue2MtdValueNA(4, &sValue, 0, 4, &sValue), "Assertion failed: 0");
    EXPECT_DEATH(mtdHeaderSizeNA(), "Assertion failed: 0");
}

TEST(SharedFillers, TextOfCharValuesIsCutToTheCapacity)
{
    struct Case {
        uint32_t    mCapacity;
        std::string mText;
        int32_t     mRet;
    };
    // A CHAR value is a 2-byte length in native byte order followed by the characters without a
    // NUL. The alignment lets the length be read as a uint16_t.
    alignas(2) uint8_t sValue[2 + 5];
    uint16_t           sLength = 5;
    memcpy(sValue, &sLength, 2);
    memcpy(sValue + 2, "hello", 5);
    // The capacity includes the NUL: 3 leaves room for "he", 5 for "hell", and 6 is the first that
    // holds all of "hello". A cut text gives -1 in mRet.
    const Case sCases[] = {{3, "he", -1}, {5, "hell", -1}, {6, "hello", 0}, {64, "hello", 0}, {1, "", -1}};
    for (const Case &sCase : sCases) {
        uint8_t sText[80];
        memset(sText, 0x7E, sizeof(sText));
        uint32_t sTextLen = sCase.mCapacity;
        int32_t  sRet     = 9;
        // The return value is 0 even when the text is cut, unlike the numeric encoder, which
        // returns -1 when the text does not fit.
        EXPECT_EQ(mtdEncodeCharDefault(nullptr, sValue, 7, nullptr, 0, sText, &sTextLen, &sRet), 0);
        EXPECT_EQ(std::string((const char *)sText), sCase.mText) << sCase.mCapacity;
        EXPECT_EQ(sTextLen, sCase.mText.size());
        EXPECT_EQ(sRet, sCase.mRet) << sCase.mCapacity;
        // The largest capacity is 64 and sText has 80 bytes, so this guard byte is inside the
        // array for every case.
        EXPECT_EQ(sText[sCase.mCapacity], 0x7E) << "written past the capacity";
    }
    alignas(2) uint8_t sNull[4] = {0, 0, 0, 0};
    uint8_t            sText[8];
    uint32_t           sTextLen = sizeof(sText);
    int32_t            sRet     = 9;
    vqiClearError();
    // A value of length 0 gives empty text and sRet 0, which sets it apart from the capacity-1
    // case above, where the text is also empty but sRet is -1.
    EXPECT_EQ(mtdEncodeCharDefault(nullptr, sNull, 2, nullptr, 0, sText, &sTextLen, &sRet), 0);
    EXPECT_EQ(sTextLen, 0u);
    EXPECT_EQ(sText[0], 0);
    EXPECT_EQ(sRet, 0);
}

}  // namespace
