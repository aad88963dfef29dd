// The binding of each host type, as a parameter and as a result column: one row per host
// type code (0 to 30), and the element types of an SQLDA. Read by the binding functions
// (ulpLibBind.cpp) only; the rows live in ulpBindTable.cpp.
#pragma once

#include <cstdint>

#include "ul/include/ulpLibInterface.h"

#define ULP_HOST_TYPE_COUNT 31
#define ULP_LOB_MAX_LENGTH  2147483647

// How the application type is chosen.
enum class ulpBindCType : uint8_t {
    Fixed,               // the row's type
    IntegerBySize,       // signed or unsigned 16, 32 or 64 bits by the element size; 0 otherwise
    CharOrBinary,        // CHAR; BINARY with option 0 unless the length is 0 without pointer
    WideOrChar,          // WCHAR in NCHAR mode, else CHAR
    ColumnCharOrBinary,  // CHAR; BINARY with option 0, or when the length is 0 without pointer
    ColumnWideOrChar,    // as WideOrChar; BINARY when the length is 0 without pointer
    File,                // a LOB file name, bound through the file-binding functions
};

// A parameter's column size.
enum class ulpParamSize : uint8_t {
    Zero,
    NumericText,    // declared length - 1; 1 when the length is 0
    CharLike,       // declared length - 1, the declared length with option 0; 1 when 0 without pointer
    LobMax,         // 2147483647
    Varbit,         // (declared length - 4) x 8 bits; 0 up to 4
    Declared,
    Nibble,         // (declared length - 1) x 2 nibbles; 0 up to 1
    Wide,           // characters of the declared length (see the binding)
    DeclaredOrOne,  // 1 when the length is 0 without pointer
};

// A column's buffer length.
enum class ulpColumnLength : uint8_t {
    Declared,
    LobPointer,     // with the pointer flag: the positive indicator, else 2147483647
    DeclaredOrOne,  // 1 when the length is 0 without pointer
};

struct ulpHostTypeBind {
    uint16_t        mHostType;
    ulpBindCType    mParamCType;
    int16_t         mParamFixedCType;
    int16_t         mSqlType;
    int16_t         mSqlTypeUnsigned;  // the SQL type of an unsigned variable
    ulpParamSize    mParamSize;
    ulpBindCType    mColumnCType;
    int16_t         mColumnFixedCType;
    ulpColumnLength mColumnLength;
};

extern const ulpHostTypeBind gUlpHostTypeBind[ULP_HOST_TYPE_COUNT];

// The row of a host type; codes past the table bind as application and SQL type 0.
const ulpHostTypeBind &ulpHostTypeBindOf(uint16_t aHostType);

// An SQLDA element type (T) and the host variable it stands for.
struct ulpSqldaType {
    int16_t  mT;
    uint16_t mHostType;
    int16_t  mUnsigned;
};
extern const ulpSqldaType gUlpSqldaTypes[];
extern const uint32_t     gUlpSqldaTypeCount;
