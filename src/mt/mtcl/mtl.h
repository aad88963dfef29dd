// Language (character-set) modules and their registry.
//
// One constant `mtlModule` per character set tells how to step through its text one
// character at a time, how many bytes n characters may need, how it spells date-part
// and weekday keywords and which bytes are its special characters. The registry
// finds the eleven modules by any of their names (exactly, with case) or by id and
// remembers a default. The modules and tables are constant; the registry is built and
// freed only inside its callers' serialised start and stop and is read without a lock.
#pragma once

#include <cstdint>

#include "mt/mtcc/mtc.h"

/* ==== Language modules ==== */

// Results of a next-character operation.
#define MTL_NEXT_CHAR_OK        0  // a well-formed character; the position is past it
#define MTL_NEXT_CHAR_BAD_LEAD  1  // the first byte cannot start a character; one byte further
#define MTL_NEXT_CHAR_BAD_TRAIL 2  // a following byte is not allowed; past the whole would-be character
#define MTL_NEXT_CHAR_CUT       3  // the character runs past the fence; the position is at the fence

// Steps over one character; the caller guarantees *aPosition < aFence.
typedef int32_t (*mtlNextCharFunc)(uint8_t **aPosition, uint8_t *aFence);
// Bytes needed for aLength characters.
typedef uint32_t (*mtlMaxPrecisionFunc)(uint32_t aLength);
// 0 when the text is one of the spellings of a date part or weekday, non-zero otherwise.
typedef int32_t (*mtlMatchFunc)(uint8_t *aText, uint32_t aLength);

#define MTL_EXTRACT_COUNT   14  // century ... microsecond, ISO week
#define MTL_WEEKDAY_COUNT    7  // Sunday ... Saturday
#define MTL_SPECIAL_COUNT    7  // percent, underscore, space, tab, newline, single quote, backslash

struct mtlModule {
    const mtcName            *mNames;          // the first name is the set's main name
    uint32_t                  mId;             // language id
    mtlNextCharFunc           nextCharPtr;
    mtlMaxPrecisionFunc       maxPrecision;
    const mtlMatchFunc       *extractSet;      // MTL_EXTRACT_COUNT matchers
    const mtlMatchFunc       *nextDaySet;      // MTL_WEEKDAY_COUNT matchers
    const uint8_t *const     *specialCharSet;  // MTL_SPECIAL_COUNT byte strings
    uint32_t                  specialCharSize; // code unit width: 2 for UTF-16, else 1
};

extern const mtlModule mtclUTF8;
extern const mtlModule mtclUTF16;
extern const mtlModule mtclAscii;
extern const mtlModule mtclKSC5601;
extern const mtlModule mtclShiftJIS;
extern const mtlModule mtclEUCJP;
extern const mtlModule mtclGB231280;
extern const mtlModule mtclBig5;
extern const mtlModule mtclMS949;
extern const mtlModule mtclMS936;
extern const mtlModule mtclMS932;

// The eleven modules in registration order, each list ended by an empty entry.
extern const mtlModule *const mtlModules[];
extern const mtlModule *const mtlModulesForClient[];

int32_t mtlUTF8NextChar(uint8_t **aPosition, uint8_t *aFence);
int32_t mtlUTF8NextCharClobForClient(uint8_t **aPosition, uint8_t *aFence);  // also four-byte forms
int32_t mtlUTF16NextCharPtr(uint8_t **aPosition, uint8_t *aFence);
int32_t mtlAsciiNextChar(uint8_t **aPosition, uint8_t *aFence);
int32_t mtlKSC5601NextChar(uint8_t **aPosition, uint8_t *aFence);
int32_t mtlShiftJISNextChar(uint8_t **aPosition, uint8_t *aFence);
int32_t mtlEUCJPNextChar(uint8_t **aPosition, uint8_t *aFence);
int32_t mtlGB231280NextChar(uint8_t **aPosition, uint8_t *aFence);
int32_t mtlBig5NextChar(uint8_t **aPosition, uint8_t *aFence);
int32_t mtlMS949NextChar(uint8_t **aPosition, uint8_t *aFence);
int32_t mtlMS936NextChar(uint8_t **aPosition, uint8_t *aFence);
int32_t mtlMS932NextChar(uint8_t **aPosition, uint8_t *aFence);

/* ==== end of Language modules ==== */

/* ==== Language registry, identifier names and UTF-16 case ==== */

// Converter ids of the character-set conversion matrix, per language id.
// Starts the registry: aDefaultName must name a module; aListSelector 1 picks the
// client list. 0, or -1 with 0x21007007 and an empty registry.
int32_t mtlInitialize(const char *aDefaultName, uint8_t aListSelector);
int32_t mtlFinalize();
const mtlModule *mtlDefaultModule();
int32_t mtlModuleByName(const mtlModule **aModule, const void *aName, uint32_t aLength);
int32_t mtlModuleById(const mtlModule **aModule, uint32_t aId);

// The type layer's current database and national character sets, set by
// mtdModifyNls4MtdModule inside the embedder's start.
extern const mtlModule *mtlDBCharSet;
extern const mtlModule *mtlNationalCharSet;

// The character-set id of the conversion matrix for a module.
int32_t mtlGetIdnCharSet(const mtlModule *aModule);
// Byte size of the character at aOneCharPtr, 0 at or beyond the fence.
uint8_t mtlGetOneCharSize(const uint8_t *aOneCharPtr, const uint8_t *aFence, const mtlModule *aLanguage);
int32_t mtlnextCharClobForClient(uint8_t **aPosition, uint8_t *aFence);

// Identifier names. aDstName holds at least aLength + 1 bytes (mtlMakeNameInSQL,
// mtlMakeNameInFunc) or 2 × aLength + 3 bytes (mtlMakeQuotedName, which doubles
// every double quote inside the name).
int32_t mtlMakeNameInSQL(const mtlModule *aModule, char *aDstName, const char *aSrcName, int32_t aLength);
void    mtlMakeNameInFunc(const mtlModule *aModule, char *aDstName, const char *aSrcName, int32_t aLength);
void    mtlMakeQuotedName(char *aDstName, const char *aSrcName, int32_t aLength);
int32_t mtlIsQuotedName(const char *aSrcName, int32_t aLength);

// Simple upper- and lower-casing of one big-endian UTF-16 code unit.
#define MTL_CASE_TABLE_SIZE 0x2D26
extern const uint16_t gNlsCaseConvMap[MTL_CASE_TABLE_SIZE][2];  // {upper, lower}
void mtlGetUTF16UpperStr(uint8_t *aResult, const uint8_t *aSource);
void mtlGetUTF16LowerStr(uint8_t *aResult, const uint8_t *aSource);

/* ==== end of Language registry, identifier names and UTF-16 case ==== */
