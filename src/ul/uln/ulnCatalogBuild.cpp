// The catalog texts built from the arguments: the name rules, the condition appender,
// the buffer rule and one builder per function. Pure: no handle, no server, no trace.
#include <cstdarg>
#include <cstring>
#include <type_traits>

#include "core/vqp/vqp.h"
#include "mt/mtcl/mtl.h"
#include "ul/uln/ulnCatalog.h"
#include "ul/uln/ulnCatalogText.h"
#include "ul/uln/ulnDiag.h"
#include "ul/uln/ulnStr.h"

namespace {

// The fixed texts by member: addText<&Texts::mColumnsFirst>.
using Texts = ulnCatalogTexts;

// The result columns whose names differ between ODBC 2 and ODBC 3, chosen by the
// connection's ODBC version.
enum Alias {
    // The value of each name is its index in kAliases, so a new column goes before kAliasCount,
    // which sizes that table.
    kTableCat, kTableSchem, kColumnSize, kBufferLength, kDecimalDigits, kNumPrecRadix, kOrdinalPosition,
    kAscOrDesc, kProcedureCat, kProcedureSchem, kPktableCat, kPktableSchem, kFktableCat, kFktableSchem,
    kAliasCount
};

// Both names belong to the same result column. Only the label changes with the ODBC version, not
// the data or the position.
struct AliasPair {
    const char *mOdbc2;
    const char *mOdbc3;
};

// Every Alias needs its entry here: an index left out would hold two null pointers, and alias()
// would hand one of them to a "%s".
constexpr AliasPair kAliases[kAliasCount] = {
    [kTableCat] = {.mOdbc2 = "TABLE_QUALIFIER", .mOdbc3 = "TABLE_CAT"},
    [kTableSchem] = {.mOdbc2 = "TABLE_OWNER", .mOdbc3 = "TABLE_SCHEM"},
    [kColumnSize] = {.mOdbc2 = "PRECISION", .mOdbc3 = "COLUMN_SIZE"},
    [kBufferLength] = {.mOdbc2 = "LENGTH", .mOdbc3 = "BUFFER_LENGTH"},
    [kDecimalDigits] = {.mOdbc2 = "SCALE", .mOdbc3 = "DECIMAL_DIGITS"},
    [kNumPrecRadix] = {.mOdbc2 = "RADIX", .mOdbc3 = "NUM_PREC_RADIX"},
    [kOrdinalPosition] = {.mOdbc2 = "SEQ_IN_INDEX", .mOdbc3 = "ORDINAL_POSITION"},
    [kAscOrDesc] = {.mOdbc2 = "COLLATION", .mOdbc3 = "ASC_OR_DESC"},
    [kProcedureCat] = {.mOdbc2 = "PROCEDURE_QUALIFIER", .mOdbc3 = "PROCEDURE_CAT"},
    [kProcedureSchem] = {.mOdbc2 = "PROCEDURE_OWNER", .mOdbc3 = "PROCEDURE_SCHEM"},
    [kPktableCat] = {.mOdbc2 = "PKTABLE_QUALIFIER", .mOdbc3 = "PKTABLE_CAT"},
    [kPktableSchem] = {.mOdbc2 = "PKTABLE_OWNER", .mOdbc3 = "PKTABLE_SCHEM"},
    [kFktableCat] = {.mOdbc2 = "FKTABLE_QUALIFIER", .mOdbc3 = "FKTABLE_CAT"},
    [kFktableSchem] = {.mOdbc2 = "FKTABLE_OWNER", .mOdbc3 = "FKTABLE_SCHEM"},
};

// Picks the label on every call from the connection's version, so one text serves both. For
// kTableCat, version 3 gives TABLE_CAT and version 2 gives TABLE_QUALIFIER. The result points to a
// string literal and needs no freeing.
const char *alias(const ulnCatalogText *aText, Alias aAlias)
{
    return aText->mConn->mOdbcVersion == SQL_OV_ODBC3 ? kAliases[aAlias].mOdbc3 : kAliases[aAlias].mOdbc2;
}

// Prints at the end of the text; the length the whole print needs in *aPrinted.
vqp_rc_t printAt(ulnCatalogText *aText, int64_t *aPrinted, const char *aFormat, ...)
{
    // Neither mLength nor mError changes here. ulnAppendFormatParameter uses this to work out a
    // would-be length and leaves it to its caller to accept or refuse the print.
    va_list sArgs;
    va_start(sArgs, aFormat);
    vqp_rc_t sRc = vqpVsnprintfSize(aText->mBuffer + aText->mLength, (size_t)(aText->mSize - aText->mLength),
                                    aPrinted, aFormat, sArgs);
    va_end(sArgs);
    return sRc;
}

// Keeps the first error only, so a later failure in the same build cannot hide the cause. It
// returns -1 in every case, which lets a caller report and leave in one statement.
int32_t fail(ulnCatalogText *aText, uint32_t aError, int32_t aArg)
{
    if (aText->mError == ULN_EI_NONE) {
        aText->mError = aError;
        aText->mErrorArg = aArg;
    }
    return -1;
}

// The buffer rule: a print that did not fit fails the build with the buffer error.
__attribute__((format(printf, 2, 3))) int32_t add(ulnCatalogText *aText, const char *aFormat, ...)
{
    // mLength stays at or below mSize - 1, so sLeft is at least 1 and there is room for the
    // terminating NUL.
    int32_t sLeft = aText->mSize - aText->mLength;
    int64_t sPrinted = 0;
    va_list sArgs;
    va_start(sArgs, aFormat);
    vqp_rc_t sRc = vqpVsnprintfSize(aText->mBuffer + aText->mLength, (size_t)sLeft, &sPrinted, aFormat, sArgs);
    va_end(sArgs);
    // One byte is kept for the NUL. With a size of 8192 and a length of 8190, sLeft is 2: one more
    // character fits and two fail the build.
    if (sRc != VQP_RC_SUCCESS || sPrinted > sLeft - 1) {
        // A cut print may have left part of its output, so the NUL goes back to the old end and
        // the text stays as it was before this call.
        aText->mBuffer[aText->mLength] = '\0';
        return fail(aText, ULN_EI_HY001_MEMORY, 0);
    }
    aText->mLength += (int32_t)sPrinted;
    return 0;
}

// A condition through ulnAppendFormatParameter, with the buffer rule: -1 names the
// name's length in HY090, a length past the buffer is the buffer error.
int32_t printCondition(ulnCatalogText *aText, const char *aFormat, ulnCatalogName aName)
{
    // The one returned number carries three outcomes: negative is a refused name, above mSize - 1
    // is a condition that did not fit, and the rest is the new length. An unchanged length means
    // that no condition was added.
    int32_t sLength = ulnAppendFormatParameter(aText, aFormat, aName.mText, aName.mLength);
    if (sLength < 0) {
        // The argument is the length as the caller passed it, coding included, not the decoded
        // one.
        return fail(aText, ULN_EI_HY090_BUFFER_LENGTH, aName.mLength);
    }
    if (sLength > aText->mSize - 1) {
        aText->mBuffer[aText->mLength] = '\0';
        return fail(aText, ULN_EI_HY001_MEMORY, 0);
    }
    // Only here does the condition become part of the text. Until then the bytes printed past
    // mLength do not count.
    aText->mLength = sLength;
    return 0;
}

// The conversions of a format, in order, by their letters: "... %s ... %d" is "sd". A
// '*' width or precision takes an argument of its own and is refused (mCount -1).
struct Conversions {
    // A format with more conversions than this gets mCount -1 and so fails the check in takes().
    static constexpr int kMax = 16;
    char mKinds[kMax] = {};
    int  mCount = 0;
};

// The '.' is in the set so that a precision is skipped together with the width: "%-10.3s" is read
// as 's'. Length modifiers are not in it, so "%ld" is recorded as 'l', which no argument kind
// matches.
constexpr bool isFlagOrWidth(char aChar)
{
    return aChar == '-' || aChar == '+' || aChar == ' ' || aChar == '#' || aChar == '.' ||
           (aChar >= '0' && aChar <= '9');
}

constexpr Conversions conversionsOf(const char *aFormat)
{
    Conversions sOut;
    for (const char *sAt = aFormat; *sAt != '\0'; sAt++) {
        if (*sAt != '%') {
            continue;
        }
        sAt++;
        // "%%" prints a percent sign and takes no argument, so it must not count. A LIKE pattern
        // in a text that is used as a format is written this way.
        if (*sAt == '%') {
            continue;
        }
        while (isFlagOrWidth(*sAt)) {
            sAt++;
        }
        // Returning here also covers a format that ends in a lone '%': going on would let the
        // loop's increment step over the terminating NUL.
        if (*sAt == '\0' || *sAt == '*' || sOut.mCount == Conversions::kMax) {
            sOut.mCount = -1;
            return sOut;
        }
        sOut.mKinds[sOut.mCount++] = *sAt;
    }
    return sOut;
}

// The conversion an argument of type T can feed: 's' for a string, 'd' for an int.
template <typename T>
constexpr char kindOf()
{
    // Character arrays reach this as char *, because addText takes its arguments by value, and so
    // count as strings.
    if constexpr (std::is_convertible_v<T, const char *>) {
        return 's';
    } else if constexpr (std::is_same_v<T, int>) {
        // The match is exactly int. A narrower or unsigned integer falls through to '?', so a
        // caller casts it first, as the SQLSpecialColumns builder does with its identifier type.
        return 'd';
    } else {
        return '?';
    }
}

// Whether a format's conversions take exactly arguments of the types tArgs, in order.
template <typename... tArgs>
constexpr bool takes(const char *aFormat)
{
    const Conversions sConversions = conversionsOf(aFormat);
    // The closing '\0' keeps the array from having no elements when tArgs is empty. It is never
    // compared, since the loop runs over mCount only.
    const char        sKinds[] = {kindOf<tArgs>()..., '\0'};
    // A refused format has mCount -1, which equals no argument count, so it fails here without a
    // test of its own.
    if (sConversions.mCount != (int)sizeof...(tArgs)) {
        return false;
    }
    for (int i = 0; i < sConversions.mCount; i++) {
        if (sConversions.mKinds[i] != sKinds[i]) {
            return false;
        }
    }
    return true;
}

// A fixed text printed as the format of the builder's arguments: the compiler checks that
// the text's conversions take them.
template <auto tText, typename... tArgs>
int32_t addText(ulnCatalogText *aText, tArgs... aArgs)
{
    // The check covers the number and kinds of the arguments, not their meaning. Two aliases in
    // the wrong order are both strings and still compile, so their order has to be checked by hand
    // against the text.
    static_assert(takes<tArgs...>(gUlnCatalogText.*tText), "the catalog text's conversions differ from its arguments");
    return add(aText, gUlnCatalogText.*tText, aArgs...);
}

// A fixed condition text, which takes the one name.
template <auto tText>
int32_t addCondition(ulnCatalogText *aText, ulnCatalogName aName)
{
    // The text has to be a compile-time constant for this. That is why the member is a template
    // argument and not a function parameter.
    static_assert(takes<const char *>(gUlnCatalogText.*tText), "a catalog condition takes one name");
    return printCondition(aText, gUlnCatalogText.*tText, aName);
}

// The SQLTables rows are chosen at run time: each of their conditions takes the one name.
constexpr bool tablesConditionsTakeOneName()
{
    for (const ulnTablesQuery &sRow : gTablesQuery) {
        // The closing row has bit 0 and is skipped, so its condition pointers are not read.
        if (sRow.mBit != 0 &&
            (!takes<const char *>(sRow.mOwnerCondition) || !takes<const char *>(sRow.mNameCondition))) {
            return false;
        }
    }
    return true;
}
// ulnCatalogBuildTables passes these conditions to add() as formats picked in a loop, where
// addText's own check cannot reach them.
static_assert(tablesConditionsTakeOneName(), "an SQLTables condition takes one name");

// The length a name's coding stands for: SQL_NTS measured up to aBound, the -100 coding
// decoded; -1 for any other negative length.
int32_t decodeLength(const char *aName, int32_t aLength, int32_t aBound)
{
    // Bytes past aBound are not read, and a longer text counts as aBound. With a bound of 40, a
    // name of 50 characters gives 40 and is cut, not refused.
    if (aLength == SQL_NTS) {
        return (int32_t)strnlen(aName, (size_t)aBound);
    }
    if (aLength < ULN_CATALOG_LENGTH_OFFSET) {
        // A length of -105 gives -100 + 105 = 5.
        return ULN_CATALOG_LENGTH_OFFSET - aLength;
    }
    return aLength < 0 ? -1 : aLength;
}

// Writes aName[0..aLength) into aOut with every single quote twice; aOut holds at least
// 2 × aLength + 1 bytes.
void doubleQuotes(char *aOut, const char *aName, int32_t aLength)
{
    // O'BRIEN, 7 bytes, becomes O''BRIEN, 8 bytes. A name made of quotes only doubles in length,
    // which sets the size asked of aOut.
    for (int32_t i = 0; i < aLength; i++) {
        *aOut++ = aName[i];
        if (aName[i] == '\'') {
            *aOut++ = '\'';
        }
    }
    *aOut = '\0';
}

// Tests the pointer only: an empty string is a name given.
bool given(ulnCatalogName aName) { return aName.mText != nullptr; }

// The name-length check of SQLTables and SQLColumns, on the names given.
int32_t checkLength(ulnCatalogText *aText, ulnCatalogName aName, int32_t aMax)
{
    // A null name passes whatever its length says, since its length has no meaning.
    if (given(aName) && ulnCheckStringLength(aName.mLength, aMax) != 0) {
        return fail(aText, ULN_EI_HY090_BUFFER_LENGTH, aName.mLength);
    }
    return 0;
}

// Takes a bool and not a name, so that a caller can ask for one of several names, as SQLColumns
// and SQLForeignKeys do.
int32_t requireName(ulnCatalogText *aText, bool aGiven)
{
    return aGiven ? 0 : fail(aText, ULN_EI_HY009_NULL_POINTER, 0);
}

/* ---- SQLTables ---- */

struct TableType {
    // typeBitOf tries the bare word first and then the quoted form, both against the normalised
    // item.
    const char *mWord;
    const char *mQuoted;
    // Matches mBit of the rows in gTablesQuery: a row is used when its bit is in the mask.
    uint8_t     mBit;
};

// Compared by prefix in this order; the first match decides. "%" selects every type.
constexpr TableType kTableTypes[] = {
    {.mWord = "%", .mQuoted = "%", .mBit = 0xFF},
    {.mWord = "SYSTEM TABLE", .mQuoted = "'SYSTEM TABLE'", .mBit = 1},
    {.mWord = "SYSTEM VIEW", .mQuoted = "'SYSTEM VIEW'", .mBit = 2},
    {.mWord = "TABLE", .mQuoted = "'TABLE'", .mBit = 4},
    {.mWord = "VIEW", .mQuoted = "'VIEW'", .mBit = 8},
    {.mWord = "QUEUE", .mQuoted = "'QUEUE'", .mBit = 16},
    {.mWord = "SYNONYM", .mQuoted = "'SYNONYM'", .mBit = 32},
    {.mWord = "MATERIALIZED VIEW", .mQuoted = "'MATERIALIZED VIEW'", .mBit = 64},
    {.mWord = "GLOBAL TEMPORARY", .mQuoted = "'GLOBAL TEMPORARY'", .mBit = 128},
};

// The cast matters where char is signed: a byte from 0x80 up would otherwise become a negative
// value.
bool isSpace(char aChar) { return (vqpCharClassOf((uint8_t)aChar) & VQP_CHAR_CLASS_SPACE) != 0; }

bool startsWith(const char *aText, int32_t aLength, const char *aPrefix)
{
    // The length is compared first so that memcmp stays inside the text. A prefix is enough for a
    // match: "TABLES" matches TABLE, while "TAB" does not.
    size_t sPrefix = strlen(aPrefix);
    return (size_t)aLength >= sPrefix && memcmp(aText, aPrefix, sPrefix) == 0;
}

// One item of the type list, trimmed, its own quotes dropped and upper-cased, to its bit.
uint8_t typeBitOf(const ulnCatalogConn *aConn, const char *aItem, int32_t aLength)
{
    // Trimming comes before the quote test, because in a list such as 'TABLE', 'VIEW' the blank
    // after the comma would hide the second item's opening quote.
    while (aLength > 0 && isSpace(*aItem)) {
        aItem++;
        aLength--;
    }
    while (aLength > 0 && isSpace(aItem[aLength - 1])) {
        aLength--;
    }
    char sItem[ULN_CATALOG_TYPE_LIST_MAX + 1];
    // Quotes go only as a pair of the same kind. The length test keeps a single quote character
    // from being taken for both ends.
    if (aLength >= 2 && (aItem[0] == '\'' || aItem[0] == '"') && aItem[aLength - 1] == aItem[0]) {
        aItem++;
        aLength -= 2;
    }
    (void)mtlMakeNameInSQL(aConn->mLanguage, sItem, aItem, aLength);
    for (const TableType &sType : kTableTypes) {
        if (startsWith(sItem, aLength, sType.mWord) || startsWith(sItem, aLength, sType.mQuoted)) {
            return sType.mBit;
        }
    }
    // An unknown word adds no bit, so it is ignored next to a known one.
    return 0;
}

// The union of the items' bits; an empty mask stands for every type.
uint8_t tableTypeMask(const ulnCatalogConn *aConn, const char *aList, int32_t aLength)
{
    uint8_t sMask = 0;
    int32_t sStart = 0;
    // The loop runs one step past the last byte to close the last item, which has no comma after
    // it. The end test comes first, so aList[aLength] is not read and the list needs no NUL.
    // "TABLE,VIEW" gives the items at 0 and 6 and the mask 4 | 8 = 12.
    for (int32_t i = 0; i <= aLength; i++) {
        if (i == aLength || aList[i] == ',') {
            sMask |= typeBitOf(aConn, aList + sStart, i - sStart);
            sStart = i + 1;
        }
    }
    // A list with no known type therefore gives the same rows as no list at all.
    return sMask == 0 ? 0xFF : sMask;
}

// The length test comes before the read, so a name passed with length 0 is not looked at.
bool startsWithPercent(ulnCatalogName aName) { return given(aName) && aName.mLength != 0 && aName.mText[0] == '%'; }

// A name SQLTables or SQLTablePrivileges places itself: converted with aBound, then its
// single quotes doubled into aOut (2 × aBound + 1 bytes).
int32_t convertForLiteral(ulnCatalogText *aText, ulnCatalogName aName, int32_t aBound, char *aConverted, char *aOut)
{
    // aConverted stays with the caller because it is also used to see whether the name came out
    // empty. A null name converts to "" and succeeds.
    if (ulnMakeNullTermNameInSQL(aText->mConn->mLanguage, aConverted, aBound, aName.mText, aName.mLength, nullptr) !=
        0) {
        return fail(aText, ULN_EI_HY090_BUFFER_LENGTH, aName.mLength);
    }
    doubleQuotes(aOut, aConverted, (int32_t)strlen(aConverted));
    return 0;
}

// The pattern marker of SQLTablePrivileges: "*" stands for "%".
void asteriskToPercent(char *aName)
{
    // Works in place and keeps the length, so it can run on the finished literal after the quotes
    // are doubled.
    for (; *aName != '\0'; aName++) {
        if (*aName == '*') {
            *aName = '%';
        }
    }
}

// The SQL data types SQLGetTypeInfo accepts.
bool isAcceptedType(int16_t aType)
{
    // The range from SQL_WVARCHAR to SQL_VARCHAR runs from negative to positive values and so
    // takes in SQL_ALL_TYPES, which is 0, and the older date, time and timestamp codes.
    return aType == SQL_VARBIT || (aType >= SQL_WVARCHAR && aType <= SQL_VARCHAR) || aType == SQL_BLOB ||
           aType == SQL_CLOB || (aType >= SQL_TYPE_DATE && aType <= SQL_TYPE_TIMESTAMP) ||
           (aType >= SQL_INTERVAL_YEAR && aType <= SQL_INTERVAL_MINUTE_TO_SECOND) || aType == SQL_GEOMETRY ||
           aType == SQL_BYTE || aType == SQL_NIBBLE;
}

// One SELECT of SQLProcedureColumns with its owner and procedure conditions.
template <auto tSelect>
int32_t addProcedureColumnsSelect(ulnCatalogText *aText, ulnCatalogName aSchema, ulnCatalogName aProcedure)
{
    // The argument order follows the conversions of both SELECTs, which share this list. A change
    // to one text's columns has to be made in the other as well.
    if (addText<tSelect>(aText, alias(aText, kProcedureCat), alias(aText, kProcedureSchem), alias(aText, kColumnSize),
                         alias(aText, kBufferLength), alias(aText, kDecimalDigits), alias(aText, kNumPrecRadix)) != 0 ||
        addCondition<&Texts::mProcedureColumnsOwner>(aText, aSchema) != 0 ||
        addCondition<&Texts::mProcedureColumnsProcedure>(aText, aProcedure) != 0) {
        return -1;
    }
    return 0;
}

}  // namespace

// Call this before each build: fail() keeps an old error, and SQLTables reads a length of 0 as "no
// SELECT yet". aSize must be at least 1. The connection facts and the buffer are only pointed to,
// so they must outlive the build.
void ulnCatalogTextInit(ulnCatalogText *aText, const ulnCatalogConn *aConn, char *aBuffer, int32_t aSize)
{
    aText->mConn = aConn;
    aText->mBuffer = aBuffer;
    aText->mSize = aSize;
    aText->mLength = 0;
    aText->mError = ULN_EI_NONE;
    aText->mErrorArg = 0;
    aBuffer[0] = '\0';
}

int32_t ulnMakeNullTermNameInSQL(const mtlModule *aLanguage, char *aTarget, int32_t aBound, const char *aName,
                                 int32_t aLength, const char *aFallback)
{
    // Done first so that each early return leaves a valid empty string.
    aTarget[0] = '\0';
    if (aName == nullptr) {
        if (aFallback != nullptr) {
            // The fallback is copied as it stands, without normalising, and is cut at aBound
            // characters.
            vqpSnprintf(aTarget, (size_t)aBound + 1, "%s", aFallback);
        }
        return 0;
    }
    int32_t sLength = decodeLength(aName, aLength, aBound);
    // A length past the bound would overrun the target: refused like a length the
    // coding does not allow.
    if (sLength < 0 || sLength > aBound) {
        return -1;
    }
    // The status of the conversion is passed on, so a caller tests for 0 and not for a length.
    return mtlMakeNameInSQL(aLanguage, aTarget, aName, sLength);
}

int32_t ulnAppendFormatParameter(ulnCatalogText *aText, const char *aFormat, const char *aName, int32_t aNameLength)
{
    if (aName == nullptr) {
        return aText->mLength;
    }
    int32_t sLeft = aText->mSize - aText->mLength;
    if (sLeft <= 0) {
        return -1;
    }
    // Tested before decoding, which would turn SQL_NULL_DATA into a refusal like other negative
    // lengths.
    if (aNameLength == SQL_NULL_DATA) {
        return aText->mLength;
    }
    int32_t sLength = decodeLength(aName, aNameLength, sLeft);
    if (sLength < 0) {
        return -1;
    }
    // Blanks are trimmed before the limit is tested and so do not count towards it: 120 characters
    // with 20 blanks after them pass, although the length given is 140.
    while (sLength > 0 && *aName == ' ') {
        aName++;
        sLength--;
    }
    while (sLength > 0 && aName[sLength - 1] == ' ') {
        sLength--;
    }
    // Returning the old length adds no condition, so a blank name does not restrict the result.
    if (sLength == 0) {
        return aText->mLength;
    }
    if (sLength > ULN_CATALOG_NAME_MAX) {
        return -1;
    }
    // The buffers follow from the limit just tested: 130 bytes and a NUL, then 2 × 130 + 1 = 261
    // for a name made of quotes. Raising ULN_CATALOG_NAME_MAX resizes both.
    char sName[ULN_CATALOG_NAME_MAX + 1];
    char sQuoted[2 * ULN_CATALOG_NAME_MAX + 1];
    (void)mtlMakeNameInSQL(aText->mConn->mLanguage, sName, aName, sLength);
    doubleQuotes(sQuoted, sName, (int32_t)strlen(sName));
    int64_t sPrinted = 0;
    (void)printAt(aText, &sPrinted, aFormat, sQuoted);
    if (sPrinted > sLeft - 1) {
        return aText->mSize;  // past the size less one: the caller's buffer error
    }
    return aText->mLength + (int32_t)sPrinted;
}

int32_t ulnCatalogBuildGetTypeInfo(ulnCatalogText *aText, int16_t aDataType, int16_t *aMappedType)
{
    *aMappedType = aDataType;
    // On this path *aMappedType still holds the type asked for.
    if (!isAcceptedType(aDataType)) {
        return fail(aText, ULN_EI_HY004_SQL_TYPE, aDataType);
    }
    int16_t sType = aDataType;
    // SQL_LONGVARCHAR is asked for as SQL_CLOB and SQL_LONGVARBINARY as SQL_BLOB. Without the
    // setting both keep their own codes in the WHERE condition.
    if (aText->mConn->mLongDataCompat == 1) {
        sType = sType == SQL_LONGVARBINARY ? SQL_BLOB : sType == SQL_LONGVARCHAR ? SQL_CLOB : sType;
    }
    // The server knows one date-time type.
    if (sType == SQL_DATE || sType == SQL_TIME || sType == SQL_TIMESTAMP || sType == SQL_TYPE_DATE ||
        sType == SQL_TYPE_TIME || sType == SQL_TYPE_TIMESTAMP) {
        // SQL_TYPE_TIMESTAMP, 93, is thus asked for as SQL_DATE, 9, and the text ends in WHERE
        // DATA_TYPE=9.
        sType = SQL_DATE;
    }
    *aMappedType = sType;
    if (add(aText, "%s", gUlnCatalogText.mTypeInfoBase) != 0) {
        return -1;
    }
    // SQL_ALL_TYPES selects without a condition and is the only case that needs an order. The cast
    // gives the variadic call the int its "%d" expects.
    return sType == SQL_ALL_TYPES ? add(aText, " ORDER BY ODBC_DATA_TYPE, TYPE_NAME")
                                  : add(aText, " WHERE DATA_TYPE=%d", (int)sType);
}

int32_t ulnCatalogBuildTables(ulnCatalogText *aText, ulnCatalogName aCatalog, ulnCatalogName aSchema,
                              ulnCatalogName aTable, ulnCatalogName aTypes)
{
    // The lengths are checked before any text is read, so a bad length is reported even when a "%"
    // would have chosen one of the fixed lists.
    if (checkLength(aText, aCatalog, ULN_CATALOG_TABLES_NAME_MAX) != 0 ||
        checkLength(aText, aSchema, ULN_CATALOG_TABLES_NAME_MAX) != 0 ||
        checkLength(aText, aTable, ULN_CATALOG_TABLES_NAME_MAX) != 0 ||
        checkLength(aText, aTypes, ULN_CATALOG_TYPE_LIST_MAX) != 0) {
        return -1;
    }
    // The three lists are tried in the order catalog, schema, types, and the first "%" decides.
    // Each is a complete statement, so the other arguments no longer matter and the build ends
    // here.
    if (startsWithPercent(aCatalog)) {
        return add(aText, "%s", gUlnCatalogText.mTablesCatalogList);
    }
    if (startsWithPercent(aSchema)) {
        return add(aText, "%s", gUlnCatalogText.mTablesSchemaList);
    }
    if (startsWithPercent(aTypes)) {
        return add(aText, "%s", gUlnCatalogText.mTablesTypeList);
    }
    char sSchema[ULN_CATALOG_TABLES_NAME_MAX + 1];
    char sTable[ULN_CATALOG_TABLES_NAME_MAX + 1];
    char sSchemaLiteral[2 * ULN_CATALOG_TABLES_NAME_MAX + 1];
    char sTableLiteral[2 * ULN_CATALOG_TABLES_NAME_MAX + 1];
    // Converted once, outside the loop, since every selected row uses the same two literals.
    if (convertForLiteral(aText, aSchema, ULN_CATALOG_TABLES_NAME_MAX, sSchema, sSchemaLiteral) != 0 ||
        convertForLiteral(aText, aTable, ULN_CATALOG_TABLES_NAME_MAX, sTable, sTableLiteral) != 0) {
        return -1;
    }
    // Without a type list every row of gTablesQuery takes part.
    uint8_t sMask = 0xFF;
    if (given(aTypes)) {
        int32_t sLength = decodeLength(aTypes.mText, aTypes.mLength, ULN_CATALOG_TYPE_LIST_MAX);
        if (sLength < 0 || sLength > ULN_CATALOG_TYPE_LIST_MAX) {
            return fail(aText, ULN_EI_HY090_BUFFER_LENGTH, aTypes.mLength);
        }
        sMask = tableTypeMask(aText->mConn, aTypes.mText, sLength);
    }
    for (const ulnTablesQuery *sRow = gTablesQuery; sRow->mBit != 0; sRow++) {
        if ((sRow->mBit & sMask) == 0) {
            continue;
        }
        // The joining words go in only when a SELECT is already there, so the first one has none
        // before it. The SELECT is printed through "%s" and its own percent signs are plain text,
        // while the conditions are formats and get the quoted literal as their argument.
        if ((aText->mLength != 0 && add(aText, " union all ") != 0) || add(aText, "%s", sRow->mSelect) != 0 ||
            (sSchema[0] != '\0' && add(aText, sRow->mOwnerCondition, sSchemaLiteral) != 0) ||
            (sTable[0] != '\0' && add(aText, sRow->mNameCondition, sTableLiteral) != 0)) {
            return -1;
        }
    }
    // Sorts by column position over the whole union, so the text does not depend on the column
    // labels.
    return add(aText, " order by 4,1,2,3");
}

int32_t ulnCatalogBuildColumns(ulnCatalogText *aText, ulnCatalogName aCatalog, ulnCatalogName aSchema,
                               ulnCatalogName aTable, ulnCatalogName aColumn)
{
    const ulnCatalogTexts &sT = gUlnCatalogText;
    // The catalog name has its length checked but takes no further part. One of the other three
    // names must be given, and an empty string is enough.
    if (checkLength(aText, aCatalog, ULN_CATALOG_TABLES_NAME_MAX) != 0 ||
        checkLength(aText, aSchema, ULN_CATALOG_TABLES_NAME_MAX) != 0 ||
        checkLength(aText, aTable, ULN_CATALOG_TABLES_NAME_MAX) != 0 ||
        checkLength(aText, aColumn, ULN_CATALOG_TABLES_NAME_MAX) != 0 ||
        requireName(aText, given(aSchema) || given(aTable) || given(aColumn)) != 0) {
        return -1;
    }
    // The table name is used twice: here, before mColumnsJoin, and again in the main conditions
    // below. A change to how it is matched has to cover both places.
    if (addText<&Texts::mColumnsFirst>(aText, alias(aText, kTableCat), alias(aText, kTableSchem),
                                       alias(aText, kColumnSize), alias(aText, kBufferLength),
                                       alias(aText, kDecimalDigits), alias(aText, kNumPrecRadix)) != 0 ||
        addCondition<&Texts::mColumnsTimestampTable>(aText, aTable) != 0 || add(aText, "%s", sT.mColumnsJoin) != 0) {
        return -1;
    }
    // Without an owner condition every column still joins its owner.
    int32_t sBefore = aText->mLength;
    // An unchanged length shows that the schema was null, SQL_NULL_DATA or blank. Testing the
    // length and not the pointer catches all three.
    if (addCondition<&Texts::mColumnsOwner>(aText, aSchema) != 0 ||
        (aText->mLength == sBefore && add(aText, "%s", sT.mColumnsOwnerJoinOnly) != 0)) {
        return -1;
    }
    if (addCondition<&Texts::mColumnsTable>(aText, aTable) != 0 ||
        addCondition<&Texts::mColumnsColumn>(aText, aColumn) != 0) {
        return -1;
    }
    return add(aText, "%s", sT.mColumnsOrder);
}

int32_t ulnCatalogBuildStatistics(ulnCatalogText *aText, ulnCatalogName aCatalog, ulnCatalogName aSchema,
                                  ulnCatalogName aTable, uint16_t aUnique)
{
    (void)aCatalog;
    const ulnCatalogTexts &sT = gUlnCatalogText;
    // Above this octet length a hidden index column's expression shows as "...".
    constexpr int kExpressionShown = 40;
    // The text has a "%s" for the uniqueness condition in every case, so a request other than
    // SQL_INDEX_UNIQUE passes "" and not a missing argument.
    if (requireName(aText, given(aTable)) != 0 ||
        addText<&Texts::mStatisticsFirst>(aText, alias(aText, kTableCat), alias(aText, kTableSchem),
                                          alias(aText, kOrdinalPosition), kExpressionShown, alias(aText, kAscOrDesc),
                                          aUnique == SQL_INDEX_UNIQUE ? sT.mStatisticsUnique : "") != 0) {
        return -1;
    }
    if (addCondition<&Texts::mStatisticsOwner>(aText, aSchema) != 0) {
        return -1;
    }
    return addCondition<&Texts::mStatisticsTable>(aText, aTable);
}

int32_t ulnCatalogBuildPrimaryKeys(ulnCatalogText *aText, ulnCatalogName aCatalog, ulnCatalogName aSchema,
                                   ulnCatalogName aTable)
{
    (void)aCatalog;
    // The name is required before anything is printed, so a missing table leaves the text empty.
    if (requireName(aText, given(aTable)) != 0 ||
        addText<&Texts::mPrimaryKeysFirst>(aText, alias(aText, kTableCat), alias(aText, kTableSchem)) != 0 ||
        addCondition<&Texts::mPrimaryKeysOwner>(aText, aSchema) != 0) {
        return -1;
    }
    return addCondition<&Texts::mPrimaryKeysTable>(aText, aTable);
}

int32_t ulnCatalogBuildProcedureColumns(ulnCatalogText *aText, ulnCatalogName aCatalog, ulnCatalogName aSchema,
                                        ulnCatalogName aProcedure, ulnCatalogName aColumn)
{
    (void)aCatalog;
    const ulnCatalogTexts &sT = gUlnCatalogText;
    // The stored functions' RETURN_VALUE rows, then the parameters; the column pattern
    // restricts only the parameters.
    // The second text starts with UNION right after the first one's conditions: without
    // any condition it would stick to the first text's last word, so a blank parts them.
    if (addProcedureColumnsSelect<&Texts::mProcedureColumnsFirst>(aText, aSchema, aProcedure) != 0 ||
        add(aText, " ") != 0 ||
        addProcedureColumnsSelect<&Texts::mProcedureColumnsSecond>(aText, aSchema, aProcedure) != 0) {
        return -1;
    }
    // A condition applies to the SELECT it follows. Added at this point it belongs to the second
    // one, so moving it before the second SELECT would filter the RETURN_VALUE rows instead.
    if (addCondition<&Texts::mProcedureColumnsColumn>(aText, aColumn) != 0) {
        return -1;
    }
    return add(aText, "%s", sT.mProcedureColumnsOrder);
}

int32_t ulnCatalogBuildProcedures(ulnCatalogText *aText, ulnCatalogName aCatalog, ulnCatalogName aSchema,
                                  ulnCatalogName aProcedure)
{
    (void)aCatalog;
    const ulnCatalogTexts &sT = gUlnCatalogText;
    // No name is required: with none given, both conditions drop out and the procedures are not
    // filtered by owner or name.
    if (addText<&Texts::mProceduresFirst>(aText, alias(aText, kProcedureCat), alias(aText, kProcedureSchem)) != 0 ||
        addCondition<&Texts::mProceduresOwner>(aText, aSchema) != 0 ||
        addCondition<&Texts::mProceduresProcedure>(aText, aProcedure) != 0) {
        return -1;
    }
    return add(aText, "%s", sT.mProceduresOrder);
}

int32_t ulnCatalogBuildSpecialColumns(ulnCatalogText *aText, uint16_t aIdentifierType, ulnCatalogName aCatalog,
                                      ulnCatalogName aSchema, ulnCatalogName aTable)
{
    (void)aCatalog;
    const ulnCatalogTexts &sT = gUlnCatalogText;
    const mtlModule       *sLanguage = aText->mConn->mLanguage;
    char                   sSchema[ULN_CATALOG_SHORT_NAME_MAX + 1];
    char                   sTable[ULN_CATALOG_SHORT_NAME_MAX + 1];
    // The copies are not what lands in the text. They apply the limit of 40, which the condition
    // appender, with its limit of 130, would not, and sSchema shows whether the name is empty.
    if (ulnMakeNullTermNameInSQL(sLanguage, sSchema, ULN_CATALOG_SHORT_NAME_MAX, aSchema.mText, aSchema.mLength,
                                 nullptr) != 0) {
        return fail(aText, ULN_EI_HY090_BUFFER_LENGTH, aSchema.mLength);
    }
    if (ulnMakeNullTermNameInSQL(sLanguage, sTable, ULN_CATALOG_SHORT_NAME_MAX, aTable.mText, aTable.mLength,
                                 nullptr) != 0) {
        return fail(aText, ULN_EI_HY090_BUFFER_LENGTH, aTable.mLength);
    }
    if (addText<&Texts::mSpecialColumnsFirst>(aText, alias(aText, kColumnSize), alias(aText, kBufferLength),
                                              alias(aText, kDecimalDigits), (int)aIdentifierType) != 0 ||
        (sSchema[0] != '\0' && addCondition<&Texts::mSpecialColumnsOwner>(aText, aSchema) != 0)) {
        return -1;
    }
    // Without a table condition each column still joins its type.
    int32_t sBefore = aText->mLength;
    if (addCondition<&Texts::mSpecialColumnsTable>(aText, aTable) != 0) {
        return -1;
    }
    // mSpecialColumnsTable brings the type join with it, so the plain join is added only when that
    // condition was left out. Adding both would repeat the join.
    return aText->mLength == sBefore ? add(aText, "%s", sT.mSpecialColumnsTypeJoin) : 0;
}

int32_t ulnCatalogBuildForeignKeys(ulnCatalogText *aText, ulnCatalogName aPkCatalog, ulnCatalogName aPkSchema,
                                   ulnCatalogName aPkTable, ulnCatalogName aFkCatalog, ulnCatalogName aFkSchema,
                                   ulnCatalogName aFkTable)
{
    (void)aPkCatalog;
    (void)aFkCatalog;
    const ulnCatalogTexts &sT = gUlnCatalogText;
    // The fixed pieces and the conditions alternate, and each condition belongs to the piece
    // before it, so the order of this chain is the order of the SQL. Either table may be left out,
    // but not both.
    if (requireName(aText, given(aPkTable) || given(aFkTable)) != 0 ||
        addText<&Texts::mForeignKeysFirst>(aText, alias(aText, kPktableCat), alias(aText, kPktableSchem),
                                           alias(aText, kFktableCat), alias(aText, kFktableSchem)) != 0 ||
        addCondition<&Texts::mForeignKeysPkOwner>(aText, aPkSchema) != 0 ||
        add(aText, "%s", sT.mForeignKeysPkJoin) != 0 ||
        addCondition<&Texts::mForeignKeysPkTable>(aText, aPkTable) != 0 ||
        add(aText, "%s", sT.mForeignKeysMiddle) != 0 ||
        addCondition<&Texts::mForeignKeysFkOwner>(aText, aFkSchema) != 0 ||
        add(aText, "%s", sT.mForeignKeysFkJoin) != 0 ||
        addCondition<&Texts::mForeignKeysFkTable>(aText, aFkTable) != 0 ||
        add(aText, "%s", sT.mForeignKeysClosing) != 0) {
        return -1;
    }
    // The foreign table decides the order, also when both tables are given.
    return add(aText, "%s", given(aFkTable) ? sT.mForeignKeysOrderByFk : sT.mForeignKeysOrderByPk);
}

int32_t ulnCatalogBuildTablePrivileges(ulnCatalogText *aText, ulnCatalogName aCatalog, ulnCatalogName aSchema,
                                       ulnCatalogName aTable)
{
    (void)aCatalog;
    const ulnCatalogTexts &sT = gUlnCatalogText;
    char                   sSchema[ULN_CATALOG_SHORT_NAME_MAX + 1];
    char                   sTable[ULN_CATALOG_SHORT_NAME_MAX + 1];
    char                   sSchemaLiteral[2 * ULN_CATALOG_SHORT_NAME_MAX + 1];
    char                   sTableLiteral[2 * ULN_CATALOG_SHORT_NAME_MAX + 1];
    // The limit is 40 here, so the literals need at most 81 bytes each.
    if (requireName(aText, given(aTable)) != 0 ||
        convertForLiteral(aText, aSchema, ULN_CATALOG_SHORT_NAME_MAX, sSchema, sSchemaLiteral) != 0 ||
        convertForLiteral(aText, aTable, ULN_CATALOG_SHORT_NAME_MAX, sTable, sTableLiteral) != 0) {
        return -1;
    }
    // Only the literals change. sSchema keeps its own characters, as it is used below just to see
    // whether a schema was given.
    asteriskToPercent(sSchemaLiteral);
    asteriskToPercent(sTableLiteral);
    // These conditions go through addText and not addCondition, because the names are already
    // normalised and quoted: the appender would double the quotes a second time. The schema
    // condition is optional, while the table condition is added even for an empty name.
    if (addText<&Texts::mTablePrivilegesFirst>(aText, alias(aText, kTableCat), alias(aText, kTableSchem)) != 0 ||
        (sSchema[0] != '\0' && addText<&Texts::mTablePrivilegesOwner>(aText, sSchemaLiteral) != 0) ||
        addText<&Texts::mTablePrivilegesTable>(aText, sTableLiteral) != 0) {
        return -1;
    }
    return add(aText, "%s", sT.mTablePrivilegesClosing);
}
