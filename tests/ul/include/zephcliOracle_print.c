/* One side of the public header's oracle test. Built twice: with ZEPH_ORACLE on the
 * system's ODBC headers, without it on zephcli.h. Each build prints, one line each and
 * in the same order, every interface macro either side defines (its value and the kind
 * of that value, or how many arguments it takes, or "missing"), a few macros evaluated
 * with arguments, the enumeration constants, the size and signedness of every type and
 * the size and field layout of every structure, with its tag. zephcliOracle_compare.py compares the
 * two lists. */
#ifdef ZEPH_ORACLE
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#else
#include "zephcli.h"
#endif

#include <stddef.h>
#include <stdio.h>
#include <wchar.h>

/* The signedness probes compare unsigned types with 0 on purpose. */
#pragma GCC diagnostic ignored "-Wtype-limits"

static void zpInt(const char *aName, int aValue) { printf("%s int %d\n", aName, aValue); }
/* The word for the kind is part of the line, so a macro that is 1 on one side and 1U on the other
   shows up as a difference although the values are equal. */
static void zpUInt(const char *aName, unsigned aValue) { printf("%s unsigned %u\n", aName, aValue); }
static void zpLong(const char *aName, long aValue) { printf("%s long %ld\n", aName, aValue); }
static void zpULong(const char *aName, unsigned long aValue) { printf("%s unsigned-long %lu\n", aName, aValue); }
/* Where long has 64 bits it is as wide as long long, but the two remain distinct types, and
   _Generic tells them apart. */
static void zpLLong(const char *aName, long long aValue) { printf("%s long-long %lld\n", aName, aValue); }
static void zpULLong(const char *aName, unsigned long long aValue)
{
    printf("%s unsigned-long-long %llu\n", aName, aValue);
}
/* The quotes make an empty text and spaces at either end visible in the list. */
static void zpText(const char *aName, const char *aValue) { printf("%s text \"%s\"\n", aName, aValue); }
/* %ls converts the wide characters through the current locale, so what can be printed depends on
   that locale. */
static void zpWide(const char *aName, const wchar_t *aValue) { printf("%s wide-text \"%ls\"\n", aName, aValue); }
/* Prints only whether the pointer is null, because an address could differ between the two builds
   without any difference in the headers. A null pointer constant of type void * is listed as
   "pointer null", a plain 0 as "int 0". */
static void zpPointer(const char *aName, const void *aValue)
{
    printf("%s pointer %s\n", aName, aValue == NULL ? "null" : "non-null");
}
/* Takes the kinds that ZEPH_VALUE does not list, such as a value cast to short. The variable
   arguments let a value of such a type be passed without a parameter type of its own; only the
   name is printed. */
static void zpOther(const char *aName, ...) { printf("%s other-kind\n", aName); }

/* _Generic picks a function by the type of the macro's value, and the call follows outside the
   selection, so only the chosen function has to accept the value. A string literal counts as char
   * here, which is why that type is listed beside const char *. #aName keeps the macro's own name
   because an operand of # is not expanded. The closing semicolon is part of the macro, so uses are
   written without one. */
#define ZEPH_VALUE(aName)                                                                                \
    _Generic((aName), int: zpInt, unsigned: zpUInt, long: zpLong, unsigned long: zpULong,                \
             long long: zpLLong, unsigned long long: zpULLong, char *: zpText, const char *: zpText,     \
             wchar_t *: zpWide, const wchar_t *: zpWide, void *: zpPointer, default: zpOther)(#aName, aName);
/* The number of arguments is given by the use of this macro; the named macro itself is neither
   called nor expanded. */
#define ZEPH_FUNCTION(aName, aArity) printf("%s macro-with-arguments %d\n", #aName, aArity);
/* A macro that expands to nothing cannot go through ZEPH_VALUE, since _Generic would be left
   without an expression. */
#define ZEPH_EMPTY(aName)            printf("%s empty\n", #aName);
/* Gives an absent macro a line of its own, so that the two lists stay in step. */
#define ZEPH_MISSING(aName)          printf("%s missing\n", #aName);
/* The label is the expression as written, so it is the same in both builds even where the headers
   expand it differently. The cast drops the type of the result and leaves only the value to
   compare. */
#define ZEPH_EVAL(aExpression)       printf("%s = %lld\n", #aExpression, (long long)(aExpression));

/* Types: size, and whether arithmetic types are signed and floating. */
#define ZEPH_ARITH(aType)                                                                              \
    printf("type %s size %zu signed %d floating %d\n", #aType, sizeof(aType), (aType)-1 < (aType)0, \
           (aType)0.5 != (aType)0);
/* Only the size is printed: the probes of ZEPH_ARITH cast 0.5 to the type, which does not compile
   for a pointer. */
#define ZEPH_POINTER(aType) printf("type %s size %zu pointer\n", #aType, sizeof(aType));

/* Structures: size, then each field's offset and size; a scalar field also its sign. */
#define ZEPH_STRUCT(aType) printf("struct %s size %zu\n", #aType, sizeof(aType));
/* Names the structure by its tag instead of its typedef, so a header that does not define that tag
   fails to compile here. */
#define ZEPH_TAG(aTag)     printf("tag %s size %zu\n", #aTag, sizeof(struct aTag));
/* The null pointer is never followed, because sizeof and __typeof__ do not evaluate their operand
   here. The sign comes from converting -1 to the field's type: an unsigned short turns it into
   65535 and prints 0, a signed short keeps -1 and prints 1. */
#define ZEPH_FIELD(aType, aField)                                                                       \
    printf("field %s.%s offset %zu size %zu signed %d\n", #aType, #aField, offsetof(aType, aField),     \
           sizeof(((aType *)0)->aField), (__typeof__(((aType *)0)->aField))-1 < 0);
/* For arrays, structures and unions, to which -1 cannot be cast, so no sign is printed. The field
   may be a nested one, such as intval.day_second, whose offset counts from the start of the outer
   structure. */
#define ZEPH_AGGREGATE(aType, aField)                                                                   \
    printf("field %s.%s offset %zu size %zu\n", #aType, #aField, offsetof(aType, aField),               \
           sizeof(((aType *)0)->aField));

/* Both builds run the same statements in the same order, which keeps their lists comparable line
   by line. The names header is included inside the body, so what it holds has to be valid there.
   The types, fields and tags below have no "missing" form: one that a header lacks stops that
   build. */
int main(void)
{
#include "zephcliOracle_names.h"

    /* Macros with arguments, evaluated. */
    SQLUSMALLINT sExists[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {0};
    /* Marks one function as present in a bitmap of 16-bit words: the number shifted right by 4
       selects the word, its low 4 bits the bit. SQL_API_SQLFETCH is 13, so this sets bit 13 of
       word 0. SQL_API_SQLFETCHSCROLL is 1021, which is bit 13 of word 63, so its check below gives
       0 only if the macro looks at the right word. */
    sExists[SQL_API_SQLFETCH >> 4] = (SQLUSMALLINT)(1 << (SQL_API_SQLFETCH & 0x000F));
    ZEPH_EVAL(SQL_SUCCEEDED(SQL_SUCCESS))
    ZEPH_EVAL(SQL_SUCCEEDED(SQL_SUCCESS_WITH_INFO))
    ZEPH_EVAL(SQL_SUCCEEDED(SQL_NO_DATA))
    ZEPH_EVAL(SQL_SUCCEEDED(SQL_ERROR))
    ZEPH_EVAL(SQL_SUCCEEDED(SQL_INVALID_HANDLE))
    ZEPH_EVAL(SQL_LEN_DATA_AT_EXEC(0))
    ZEPH_EVAL(SQL_LEN_DATA_AT_EXEC(1000))
    ZEPH_EVAL(SQL_LEN_BINARY_ATTR(16))
    ZEPH_EVAL(SQL_FUNC_EXISTS(sExists, SQL_API_SQLFETCH))
    ZEPH_EVAL(SQL_FUNC_EXISTS(sExists, SQL_API_SQLFETCHSCROLL))

    /* Enumeration constants. */
    ZEPH_VALUE(SQL_IS_YEAR)
    ZEPH_VALUE(SQL_IS_MONTH)
    ZEPH_VALUE(SQL_IS_DAY)
    ZEPH_VALUE(SQL_IS_HOUR)
    ZEPH_VALUE(SQL_IS_MINUTE)
    ZEPH_VALUE(SQL_IS_SECOND)
    ZEPH_VALUE(SQL_IS_YEAR_TO_MONTH)
    ZEPH_VALUE(SQL_IS_DAY_TO_HOUR)
    ZEPH_VALUE(SQL_IS_DAY_TO_MINUTE)
    ZEPH_VALUE(SQL_IS_DAY_TO_SECOND)
    ZEPH_VALUE(SQL_IS_HOUR_TO_MINUTE)
    ZEPH_VALUE(SQL_IS_HOUR_TO_SECOND)
    ZEPH_VALUE(SQL_IS_MINUTE_TO_SECOND)

    /* Types of the ODBC 3 interface. */
    ZEPH_ARITH(SQLCHAR)
    ZEPH_ARITH(SQLSCHAR)
    ZEPH_ARITH(SQLDATE)
    ZEPH_ARITH(SQLDECIMAL)
    ZEPH_ARITH(SQLNUMERIC)
    ZEPH_ARITH(SQLTIME)
    ZEPH_ARITH(SQLTIMESTAMP)
    ZEPH_ARITH(SQLVARCHAR)
    ZEPH_ARITH(SQLSMALLINT)
    ZEPH_ARITH(SQLUSMALLINT)
    ZEPH_ARITH(SQLINTEGER)
    ZEPH_ARITH(SQLUINTEGER)
    ZEPH_ARITH(SQLLEN)
    ZEPH_ARITH(SQLULEN)
    ZEPH_ARITH(SQLSETPOSIROW)
    ZEPH_ARITH(SQLREAL)
    ZEPH_ARITH(SQLDOUBLE)
    ZEPH_ARITH(SQLFLOAT)
    ZEPH_ARITH(SQLBIGINT)
    ZEPH_ARITH(SQLUBIGINT)
    ZEPH_ARITH(SQLRETURN)
    ZEPH_ARITH(SQLWCHAR)
    ZEPH_ARITH(SQLTCHAR)
    ZEPH_POINTER(SQLPOINTER)
    ZEPH_POINTER(SQLHANDLE)
    ZEPH_POINTER(SQLHENV)
    ZEPH_POINTER(SQLHDBC)
    ZEPH_POINTER(SQLHSTMT)
    ZEPH_POINTER(SQLHDESC)
    ZEPH_POINTER(SQLHWND)
    /* ... and their ODBC 2 names. */
    ZEPH_ARITH(UCHAR)
    ZEPH_ARITH(SCHAR)
    ZEPH_ARITH(SWORD)
    ZEPH_ARITH(UWORD)
    ZEPH_ARITH(SDWORD)
    ZEPH_ARITH(UDWORD)
    ZEPH_ARITH(SSHORT)
    ZEPH_ARITH(USHORT)
    ZEPH_ARITH(SLONG)
    ZEPH_ARITH(ULONG)
    ZEPH_ARITH(SDOUBLE)
    ZEPH_ARITH(LDOUBLE)
    ZEPH_ARITH(SFLOAT)
    ZEPH_ARITH(RETCODE)
    ZEPH_ARITH(BOOKMARK)
    ZEPH_POINTER(PTR)
    ZEPH_POINTER(HENV)
    ZEPH_POINTER(HDBC)
    ZEPH_POINTER(HSTMT)
    ZEPH_POINTER(HWND)
    ZEPH_ARITH(SQLINTERVAL)

    /* Structures. */
    ZEPH_STRUCT(DATE_STRUCT)
    ZEPH_FIELD(DATE_STRUCT, year)
    ZEPH_FIELD(DATE_STRUCT, month)
    ZEPH_FIELD(DATE_STRUCT, day)
    ZEPH_STRUCT(SQL_DATE_STRUCT)
    ZEPH_STRUCT(TIME_STRUCT)
    ZEPH_FIELD(TIME_STRUCT, hour)
    ZEPH_FIELD(TIME_STRUCT, minute)
    ZEPH_FIELD(TIME_STRUCT, second)
    ZEPH_STRUCT(SQL_TIME_STRUCT)
    ZEPH_STRUCT(TIMESTAMP_STRUCT)
    ZEPH_FIELD(TIMESTAMP_STRUCT, year)
    ZEPH_FIELD(TIMESTAMP_STRUCT, month)
    ZEPH_FIELD(TIMESTAMP_STRUCT, day)
    ZEPH_FIELD(TIMESTAMP_STRUCT, hour)
    ZEPH_FIELD(TIMESTAMP_STRUCT, minute)
    ZEPH_FIELD(TIMESTAMP_STRUCT, second)
    ZEPH_FIELD(TIMESTAMP_STRUCT, fraction)
    ZEPH_STRUCT(SQL_TIMESTAMP_STRUCT)
    ZEPH_STRUCT(SQL_NUMERIC_STRUCT)
    ZEPH_FIELD(SQL_NUMERIC_STRUCT, precision)
    ZEPH_FIELD(SQL_NUMERIC_STRUCT, scale)
    ZEPH_FIELD(SQL_NUMERIC_STRUCT, sign)
    ZEPH_AGGREGATE(SQL_NUMERIC_STRUCT, val)
    ZEPH_STRUCT(SQLGUID)
    ZEPH_FIELD(SQLGUID, Data1)
    ZEPH_FIELD(SQLGUID, Data2)
    ZEPH_FIELD(SQLGUID, Data3)
    ZEPH_AGGREGATE(SQLGUID, Data4)
    ZEPH_STRUCT(SQL_YEAR_MONTH_STRUCT)
    ZEPH_FIELD(SQL_YEAR_MONTH_STRUCT, year)
    ZEPH_FIELD(SQL_YEAR_MONTH_STRUCT, month)
    ZEPH_STRUCT(SQL_DAY_SECOND_STRUCT)
    ZEPH_FIELD(SQL_DAY_SECOND_STRUCT, day)
    ZEPH_FIELD(SQL_DAY_SECOND_STRUCT, hour)
    ZEPH_FIELD(SQL_DAY_SECOND_STRUCT, minute)
    ZEPH_FIELD(SQL_DAY_SECOND_STRUCT, second)
    ZEPH_FIELD(SQL_DAY_SECOND_STRUCT, fraction)
    ZEPH_STRUCT(SQL_INTERVAL_STRUCT)
    ZEPH_FIELD(SQL_INTERVAL_STRUCT, interval_type)
    ZEPH_FIELD(SQL_INTERVAL_STRUCT, interval_sign)
    ZEPH_AGGREGATE(SQL_INTERVAL_STRUCT, intval)
    ZEPH_AGGREGATE(SQL_INTERVAL_STRUCT, intval.year_month)
    ZEPH_AGGREGATE(SQL_INTERVAL_STRUCT, intval.day_second)
    ZEPH_TAG(tagDATE_STRUCT)
    ZEPH_TAG(tagTIME_STRUCT)
    ZEPH_TAG(tagTIMESTAMP_STRUCT)
    ZEPH_TAG(tagSQL_NUMERIC_STRUCT)
    ZEPH_TAG(tagSQLGUID)
    ZEPH_TAG(tagSQL_YEAR_MONTH)
    ZEPH_TAG(tagSQL_DAY_SECOND)
    ZEPH_TAG(tagSQL_INTERVAL_STRUCT)
    return 0;
}
