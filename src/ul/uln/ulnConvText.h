// Steps the conversion cells of several targets share: the text forms of REAL, DOUBLE and
// INTERVAL values, the connection's date format, national text seen in the client set,
// and the LOB cells over a LOB value's data.
//
// Who calls: the cells of ulnConvChar.cpp, ulnConvFixed.cpp and ulnConvOther.cpp only.
// Invariants: nothing here keeps state; temporary buffers are released before return.
#pragma once

#include <cstdint>
#include <cstring>

#include "mt/mtcd/mtd.h"
#include "ul/uln/ulnCharSet.h"
#include "ul/uln/ulnConv.h"
#include "ul/uln/ulnDbc.h"
#include "ul/uln/ulnLob.h"
#include "ul/uln/ulnLobBuffer.h"

#define ULNC_NUMBER_TEXT_SIZE          50   // formatted REAL, DOUBLE and INTERVAL texts
#define ULNC_DATE_TEXT_SIZE            128  // a DATE formatted by the date format

// The column's native value (integer, float, DATE, interval words) by copy.
template <typename T> T ulncColumnValue(const ulnColumn *aColumn)
{
    T sValue;
    memcpy(&sValue, aColumn->mBuffer, sizeof(T));
    return sValue;
}

// "%.7G" of the value (widened) and "%.15G": the length of the text written into a
// buffer of ULNC_NUMBER_TEXT_SIZE bytes, terminated.
int32_t ulncFormatReal(char *aText, float aValue);
int32_t ulncFormatDouble(char *aText, double aValue);
// An interval as a number of days.
double ulncIntervalToDays(const mtdIntervalValue *aInterval);
// The connection's date format, or the server's default form when none was set.
const char *ulnConvDateFormat(const ulnDbc *aDbc);
// A DATE by a date format model into aText (aSize bytes with the NUL), as
// mtdDateInterfaceToChar writes it: 0, or -1 when the value cannot be written.
int32_t ulncDateToText(const mtdDateValue *aDate, const char *aFormat, uint8_t *aText, uint32_t aSize,
                       uint32_t *aLength);

// Converts the column's national text to the client set and runs aThen(text, length)
// over it; -1 when there is no connection or the conversion fails (with its diagnostic).
template <typename F> int32_t ulncWithClientText(ulnFnContext *aFnContext, const ulnColumn *aColumn, F aThen)
{
    ulnDbc *sDbc = ulnConvGetDbc(aFnContext);
    if (sDbc == nullptr) {
        return -1;
    }
    ulnCharSet sCharSet;
    ulnCharSetInitialize(&sCharSet);
    int32_t sRc = -1;
    if (ulnCharSetConvert(&sCharSet, aFnContext, nullptr, sDbc->mNationalLangModule, sDbc->mClientLangModule,
                          aColumn->mBuffer, aColumn->mDataLength, ULN_CHARSET_DEST_HOST_ORDER) == 0) {
        sRc = aThen(reinterpret_cast<const char *>(ulnCharSetGetConvertedText(&sCharSet)),
                    ulnCharSetGetConvertedTextLen(&sCharSet));
    }
    ulnCharSetFinalize(&sCharSet);
    return sRc;
}

// LOB values as hexadecimal text and as text, in either text row.
int32_t ulncLobAsHex(ULNC_FILTER_ARGS, bool aWide);
int32_t ulncLobAsText(ULNC_FILTER_ARGS, bool aWide);

// One read of a LOB column's value through a LOB buffer: Begin sets the buffer up for
// the application type over aData (memory and its size, or a file name and its option),
// prepares it and opens the LOB; Read reads [aOffset, aOffset + aSize) into it; End
// finalises the buffer. A failed set-up posts HY013 with aWho; every other failure keeps
// the diagnostic of the step that failed. After a successful Begin, End always runs.
typedef struct ulncLobReader {
    ulnLob              *mLob;
    struct ulnPtContext *mPtContext;
    ulnLobBuffer         mBuffer;
} ulncLobReader;

int32_t ulncLobReadBegin(ulncLobReader *aRead, ulnFnContext *aFnContext, ulnColumn *aColumn, uint16_t aRowNumber,
                         uint32_t aCTYPE, ulnDbc *aDbc, uint8_t *aData, uint32_t aSizeOrOption, const char *aWho);
int32_t ulncLobRead(ulncLobReader *aRead, ulnFnContext *aFnContext, uint32_t aOffset, uint32_t aSize);
int32_t ulncLobReadEnd(ulncLobReader *aRead, ulnFnContext *aFnContext);
