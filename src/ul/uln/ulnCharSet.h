// Character-set conversion of SQL text and data between the application and the server.
//
// Who calls: prepare and SQLNativeSql (SQL text, client to database set), the value
// conversions (data into the application's buffers), descriptor names and the wide
// entry points (UTF-16 in host order to and from the client set).
//
// Invariants: the caller owns the ulnCharSet record, starts it zeroed (ulnCharSetInitialize)
// and frees its converted text and swapped copy (ulnCharSetFinalize). A null module means
// the connection's client module. UTF-16 (module id 11000) is big-endian for the
// converter; options 0x01/0x02 swap application text in host order on the way in and
// out. SQL text converts strictly (ULN_CHARSET_CONVERT_STRICT): a character the database
// set cannot hold fails with S1090 instead of becoming a replacement character, which
// could be a '?' and so a new parameter marker. Calls run under the connection's lock
// taken by their callers.
#pragma once

#include <cstdint>

#include "mt/mtcl/mtl.h"

struct ulnFnContext;
struct ulnObject;
struct ulnDbc;

#define ULN_CHARSET_REMAINDER_SIZE 5
#define ULN_CHARSET_UTF16_ID       11000

// Options, bits of the last argument.
#define ULN_CHARSET_SRC_HOST_ORDER   0x01  // a UTF-16 source is in host order
#define ULN_CHARSET_DEST_HOST_ORDER  0x02  // a UTF-16 target is wanted in host order
#define ULN_CHARSET_MEASURE_ALL      0x10  // buffer variant: count the whole length when full
#define ULN_CHARSET_CONVERT_STRICT   0x20  // whole-text variant: fail on an unmappable character

typedef struct ulnCharSet {
    uint8_t *mSrc;            // the caller's text or its swapped copy
    int32_t  mSrcLen;
    uint8_t *mConvertedText;  // owned; null when nothing was converted
    int32_t  mConvertedLen;
    uint8_t *mSwappedSrc;     // owned
    int32_t  mConsumedLen;
    int32_t  mWrittenLen;
    uint8_t  mRemainder[ULN_CHARSET_REMAINDER_SIZE];
    int32_t  mRemainderLen;
} ulnCharSet;

void ulnCharSetInitialize(ulnCharSet *aCharSet);
void ulnCharSetFinalize(ulnCharSet *aCharSet);
// The text to use after a whole-text conversion, and its length (mConvertedLen).
const uint8_t *ulnCharSetGetConvertedText(const ulnCharSet *aCharSet);
int32_t        ulnCharSetGetConvertedTextLen(const ulnCharSet *aCharSet);

int32_t ulnCharSetConvert(ulnCharSet *aCharSet, struct ulnFnContext *aFnContext, void *aObject,
                          const mtlModule *aSrcCharSet, const mtlModule *aDestCharSet, const void *aSrc,
                          int32_t aSrcLen, int32_t aOption);
int32_t ulnCharSetConvertUseBuffer(ulnCharSet *aCharSet, struct ulnFnContext *aFnContext, void *aObject,
                                   const mtlModule *aSrcCharSet, const mtlModule *aDestCharSet,
                                   const void *aSrc, int32_t aSrcLen, void *aDest, int32_t aDestLen,
                                   int32_t aOption);
int32_t ulnCharSetConvertNLiteral(ulnCharSet *aCharSet, struct ulnFnContext *aFnContext,
                                  const mtlModule *aSrcCharSet, const mtlModule *aDestCharSet, const void *aSrc,
                                  int32_t aSrcLen);
int32_t ulnCharSetConvWcharEndian(ulnCharSet *aCharSet, const uint8_t *aSrc, int32_t aSrcLen);
int32_t ulnCharSetValidOn(const mtlModule *aCharSet, uint8_t *aText, uint8_t *aEnd);
int32_t ulnCharSetValidOff(const mtlModule *aCharSet, uint8_t *aText, uint8_t *aEnd);

struct ulnDbc *getDbcFromObj(void *aObject);
