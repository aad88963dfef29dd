// The rows of the host-type binding table and of the SQLDA element types.
#include "ul/ulp/ulpBindTable.h"

#include "ul/include/zephcli.h"

namespace {

using C = ulpBindCType;
using P = ulpParamSize;
using L = ulpColumnLength;

// A row whose parameter and column take the same fixed application type.
constexpr ulpHostTypeBind fixed(uint16_t aHostType, int16_t aCType, int16_t aSqlType, P aSize = P::Zero,
                                L aLength = L::Declared)
{
    // Both SQL type fields get the same value, so an unsigned host variable of such a row binds
    // exactly as a signed one. Parameter and column share aCType too, so a row needing different
    // types on each side, such as H_NUMERIC, has to be written out in full.
    return {.mHostType = aHostType, .mParamCType = C::Fixed, .mParamFixedCType = aCType, .mSqlType = aSqlType,
            .mSqlTypeUnsigned = aSqlType, .mParamSize = aSize, .mColumnCType = C::Fixed,
            .mColumnFixedCType = aCType, .mColumnLength = aLength};
}

// The application type depends on the element size known only at bind time, so both fixed types
// stay 0 and IntegerBySize decides. The SQL type can still differ by sign: H_SHORT names
// SQL_SMALLINT when signed but SQL_INTEGER when unsigned, because 65535 does not fit a signed
// 16-bit column.
constexpr ulpHostTypeBind integer(uint16_t aHostType, int16_t aSqlType, int16_t aSqlTypeUnsigned)
{
    return {.mHostType = aHostType, .mParamCType = C::IntegerBySize, .mParamFixedCType = 0, .mSqlType = aSqlType,
            .mSqlTypeUnsigned = aSqlTypeUnsigned, .mParamSize = P::Zero, .mColumnCType = C::IntegerBySize,
            .mColumnFixedCType = 0, .mColumnLength = L::Declared};
}

// Parameter and column take separate rules because they part on a zero length without pointer:
// with option 0, CharOrBinary then stays CHAR while ColumnCharOrBinary gives BINARY.
constexpr ulpHostTypeBind text(uint16_t aHostType, C aParam, int16_t aSqlType, P aSize, C aColumn)
{
    return {.mHostType = aHostType, .mParamCType = aParam, .mParamFixedCType = 0, .mSqlType = aSqlType,
            .mSqlTypeUnsigned = aSqlType, .mParamSize = aSize, .mColumnCType = aColumn, .mColumnFixedCType = 0,
            .mColumnLength = L::DeclaredOrOne};
}

// The application side is a file name in both directions, so only the SQL type tells a BLOB file
// from a CLOB file.
constexpr ulpHostTypeBind file(uint16_t aHostType, int16_t aSqlType)
{
    return {.mHostType = aHostType, .mParamCType = C::File, .mParamFixedCType = 0, .mSqlType = aSqlType,
            .mSqlTypeUnsigned = aSqlType, .mParamSize = P::Zero, .mColumnCType = C::File, .mColumnFixedCType = 0,
            .mColumnLength = L::Declared};
}

// Keeps the slot of a code that has no binding of its own, so that the rows after it stay at their
// index.
constexpr ulpHostTypeBind none(uint16_t aHostType) { return fixed(aHostType, 0, 0); }

} // namespace

// Indexed directly by host type code, so a row's position matters as much as its content. Being
// constexpr lets the order be checked at compile time, while the extern declaration in the header
// gives the table external linkage.
constexpr ulpHostTypeBind gUlpHostTypeBind[ULP_HOST_TYPE_COUNT] = {
    // A number kept as text goes out as text, named as the decimal type without a scale:
    // a NUMERIC of scale 0 would round its fraction away before the server sees it, and
    // the text's own scale can change with every execution of the same binding. As a
    // column it has no binding type.
    {.mHostType = H_NUMERIC, .mParamCType = C::Fixed, .mParamFixedCType = SQL_C_CHAR, .mSqlType = SQL_FLOAT,
     .mSqlTypeUnsigned = SQL_FLOAT, .mParamSize = P::NumericText, .mColumnCType = C::Fixed,
     .mColumnFixedCType = 0, .mColumnLength = L::Declared},
    fixed(H_INTEGER, SQL_C_SLONG, SQL_INTEGER),
    integer(H_INT, SQL_INTEGER, SQL_INTEGER),
    integer(H_LONG, SQL_BIGINT, SQL_BIGINT),
    integer(H_LONGLONG, SQL_BIGINT, SQL_BIGINT),
    integer(H_SHORT, SQL_SMALLINT, SQL_INTEGER),
    text(H_CHAR, C::CharOrBinary, SQL_CHAR, P::CharLike, C::ColumnCharOrBinary),
    text(H_VARCHAR, C::CharOrBinary, SQL_VARCHAR, P::CharLike, C::ColumnCharOrBinary),
    fixed(H_BINARY, SQL_C_BINARY, SQL_BLOB, P::LobMax, L::LobPointer),
    fixed(H_BIT, SQL_C_BINARY, SQL_VARBIT, P::Varbit),
    fixed(H_BYTES, SQL_C_BINARY, SQL_BYTE, P::Declared),
    fixed(H_VARBYTE, SQL_C_BINARY, SQL_VARBYTE, P::Declared),
    fixed(H_NIBBLE, SQL_C_BINARY, SQL_NIBBLE, P::Nibble),
    fixed(H_FLOAT, SQL_C_FLOAT, SQL_REAL),
    fixed(H_DOUBLE, SQL_C_DOUBLE, SQL_DOUBLE),
    none(H_USER_DEFINED),
    fixed(H_DATE, SQL_C_TYPE_DATE, SQL_TYPE_DATE),
    fixed(H_TIME, SQL_C_TYPE_TIME, SQL_TYPE_TIME),
    fixed(H_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP),
    fixed(H_BLOB, SQL_C_BINARY, SQL_BLOB, P::LobMax, L::LobPointer),
    fixed(H_CLOB, SQL_C_CHAR, SQL_CLOB, P::LobMax, L::LobPointer),
    fixed(H_BLOBLOCATOR, SQL_C_BLOB_LOCATOR, SQL_BLOB_LOCATOR),
    fixed(H_CLOBLOCATOR, SQL_C_CLOB_LOCATOR, SQL_CLOB_LOCATOR),
    file(H_BLOB_FILE, SQL_BLOB),
    file(H_CLOB_FILE, SQL_CLOB),
    none(H_UNKNOWN),
    // NCHAR host variables name wide SQL types; the driver knows no SQL type 26 or 27.
    text(H_NCHAR, C::WideOrChar, SQL_WCHAR, P::Wide, C::ColumnWideOrChar),
    text(H_NVARCHAR, C::WideOrChar, SQL_WVARCHAR, P::Wide, C::ColumnWideOrChar),
    none(H_SQLDA),
    fixed(H_BINARY2, SQL_C_BINARY, SQL_BINARY, P::DeclaredOrOne, L::DeclaredOrOne),
    fixed(H_NUMERIC_STRUCT, SQL_C_NUMERIC, SQL_NUMERIC),
};

namespace {

constexpr bool rowsInCodeOrder()
{
    for (uint16_t i = 0; i < ULP_HOST_TYPE_COUNT; i++) {
        // A row left out at the end is caught as well: it is zero-initialized, so its mHostType is
        // 0 and not i.
        if (gUlpHostTypeBind[i].mHostType != i) {
            return false;
        }
    }
    return true;
}
static_assert(rowsInCodeOrder(), "row i of the host-type binding table is host type i");

// Has static storage, so a reference to it stays valid after the lookup returns. Its mHostType is
// 0, the same as the H_NUMERIC row, so that field does not reveal an unknown code.
constexpr ulpHostTypeBind kNoBinding = fixed(0, 0, 0);

} // namespace

const ulpHostTypeBind &ulpHostTypeBindOf(uint16_t aHostType)
{
    // The code is unsigned, so the upper bound is enough: 30 reads the last row, 31 gets
    // kNoBinding.
    return aHostType < ULP_HOST_TYPE_COUNT ? gUlpHostTypeBind[aHostType] : kNoBinding;
}

// Integer types appear twice with the same host type, told apart by mUnsigned: T 3 and T 9 are
// both H_SHORT, whose row gives SQL_SMALLINT for the first and SQL_INTEGER for the second. T
// starts at 1, so it is one more than the array index.
const ulpSqldaType gUlpSqldaTypes[] = {
    {.mT = 1, .mHostType = H_CHAR, .mUnsigned = 0},
    {.mT = 2, .mHostType = H_VARCHAR, .mUnsigned = 0},
    {.mT = 3, .mHostType = H_SHORT, .mUnsigned = 0},
    {.mT = 4, .mHostType = H_INT, .mUnsigned = 0},
    {.mT = 5, .mHostType = H_LONG, .mUnsigned = 0},
    {.mT = 6, .mHostType = H_LONGLONG, .mUnsigned = 0},
    {.mT = 7, .mHostType = H_DOUBLE, .mUnsigned = 0},
    {.mT = 8, .mHostType = H_FLOAT, .mUnsigned = 0},
    {.mT = 9, .mHostType = H_SHORT, .mUnsigned = 1},
    {.mT = 10, .mHostType = H_INT, .mUnsigned = 1},
    {.mT = 11, .mHostType = H_LONG, .mUnsigned = 1},
    {.mT = 12, .mHostType = H_LONGLONG, .mUnsigned = 1},
    {.mT = 13, .mHostType = H_DATE, .mUnsigned = 0},
    {.mT = 14, .mHostType = H_TIME, .mUnsigned = 0},
    {.mT = 15, .mHostType = H_TIMESTAMP, .mUnsigned = 0},
};
// The header declares the array without a bound, so other source files cannot apply sizeof to it
// and need this count, which follows the rows by itself.
const uint32_t gUlpSqldaTypeCount = sizeof(gUlpSqldaTypes) / sizeof(gUlpSqldaTypes[0]);
