// The analysis of SQL texts before the server reads them: the parameter markers of a
// statement prepared by name and the count of a text's markers (ulnAnalyzeStmt.cpp), and
// where a text's statements may begin in every reading servers take of its quotes and
// comments (ulnAnalyzeStmtRead.cpp).
//
// Who calls: prepare creates or re-initialises the analysis of a statement prepared by
// name (the statement owns it and destroys it with itself); binding by name asks for the
// positions a name stands for (ulnAnalyzeStmtGetPosArr). Prepare and execution count the
// markers of a text whose values travel before the server's prepare reply has counted
// them (ulnAnalyzeStmtCountMarkers), with the same scan; the text analysis of prepare
// looks for a keyword outside quotes and comments with it too (ulnAnalyzeStmtMayHoldWord),
// and passes over the comments before a text's first word by its rule
// (ulnAnalyzeStmtCommentEnd). The transaction look of prepare and execution asks which
// words may begin a statement, and whether a text may hold more than one, in every reading
// servers take of its quotes and comments (ulnAnalyzeStmtReadStarts): one pass follows
// the readings side by side, at a cost per byte bounded whatever the text holds.
//
// Invariants: every name record, name text, position array and list node lives in the
// analysis' own memory area; re-initialisation rewinds the area to the snapshot taken
// at creation, so nothing from an earlier text survives. Positions are 1-based ordinals
// of the markers in the text, question marks and names together, quotes and comments
// passed over. The analysis is guarded by its statement's (the connection's) lock. The
// reading of statements keeps nothing: each call is one pass over the text it is given.
#pragma once

#include <cstdint>

#include "core/vql/vql.h"

typedef struct ulnAnalyzeStmtName {
    char     *mName;        // NUL-terminated copy
    uint32_t  mNameLen;     // bytes, without the NUL
    uint16_t *mPosArr;      // positions, grown 16 entries at a time
    uint16_t  mPosCount;
} ulnAnalyzeStmtName;

typedef struct ulnAnalyzeStmt {
    vqlMemArea         mMemArea;          // 512-byte chunks
    vqlMemAreaSnapshot mSnapshot;         // the area right after creation
    uint16_t           mNamedMarkerCount; // occurrences of named markers
    vqlListNode        mNameList;         // list nodes, mData = ulnAnalyzeStmtName; newest first
} ulnAnalyzeStmt;

#define ULN_ANALYZE_STMT_CHUNK_SIZE 512
#define ULN_ANALYZE_STMT_POS_STEP   16

int32_t ulnAnalyzeStmtCreate(ulnAnalyzeStmt **aAnalyzeStmt, const char *aText, int32_t aLength);
int32_t ulnAnalyzeStmtReInit(ulnAnalyzeStmt **aAnalyzeStmt, const char *aText, int32_t aLength);
void    ulnAnalyzeStmtDestroy(ulnAnalyzeStmt **aAnalyzeStmt);
int32_t ulnAnalyzeStmtStrip(ulnAnalyzeStmt *aAnalyzeStmt, const char *aText, int32_t aLength);
// The comment that starts at aText[aAt] as the scan reads it, the one rule of where a
// comment ends for every look at a text: "--" and "//" run to the newline (a carriage
// return alone ends neither), "/*" to the first "*/". The index after it, or -1 when no
// comment starts there. *aDoubtFrom is where the part of it starts that another server
// may read otherwise, from its first byte that is no white space (the index after the
// comment when there is none): from the second slash of "//" (to a server without such
// comments the first is a division, the second may open a comment of its own), after a
// carriage return alone in a "--" comment (the line's end to some), from a "/*" inside
// a block comment (they nest for some).
int32_t ulnAnalyzeStmtCommentEnd(const char *aText, int32_t aLength, int32_t aAt, int32_t *aDoubtFrom);
// The markers of a text, question marks and names together, as the scan counts them;
// at most 65535. Nothing is kept. *aUncertain, when given, tells whether a server may
// count them otherwise: the count is certain only for question marks outside the quotes
// and comments every server reads alike ('...', "...", -- and /* */), in a text holding
// nothing else a server may read as a marker or as a quote, comment or identifier of its
// own (':' before a name, a digit or ':', '?' before a digit, '@' or '$' starting a name,
// "$$", and markup inside [...], `...` or '#' comments or in the part of a comment
// another server may read otherwise, see ulnAnalyzeStmtCommentEnd; a backslash in a
// quote).
uint16_t ulnAnalyzeStmtCountMarkers(const char *aText, int32_t aLength, bool *aUncertain = nullptr);
// Whether aWord (ASCII upper case; the text's case does not matter) may stand in aText
// as a word of its own (no letter, digit or '_' just before or after it) outside its
// quotes and comments, as a server reads them. False only for a text that holds the word
// nowhere, or only inside '...', "...", -- and /* */ as the scan of
// ulnAnalyzeStmtCountMarkers reads them, in a text whose count is certain (every server
// reads its quotes, comments and markers alike); inside [...], `...`, '#' comments and
// the part of a comment another server may read otherwise it counts, as a server may
// read them as plain text. A null text holds none.
bool ulnAnalyzeStmtMayHoldWord(const char *aText, int32_t aLength, const char *aWord);
// What a server may read at the starts of a text's statements. Servers differ in where
// a quote or a comment ends: a backslash escapes in a quote or not, $$ and $tag$ quote or
// not, block comments nest or not, '#' and "//" open line comments or not, brackets and
// backticks quote names or not, a carriage return ends a line comment or not. Every
// combination of these is a reading some server may take; a statement starts at the
// text's start and after each ';' a reading finds outside its quotes and comments, at its
// first byte that is no white space, no byte order mark (ulnAnalyzeStmtByteOrderMarkAt)
// and in no comment. The form of a marker (?, ?1, :name, @name, $name) starts nothing and
// ends nothing.
typedef struct ulnAnalyzeStmtStarts {
    bool     mMore;   // some reading finds more than one statement: more than white
                      // space, comments and ';' after a ';'
    uint32_t mWords;  // bit i: aWords[i] begins a statement in some reading
} ulnAnalyzeStmtStarts;
// aWords: at most 32 words, ASCII upper case (the text's case does not matter), each
// matched as a word of its own (no letter, digit or '_' right after it). Every reading is
// followed at once, in one pass over the text. A null or empty text starts nothing.
ulnAnalyzeStmtStarts ulnAnalyzeStmtReadStarts(const char *aText, int32_t aLength, const char *const *aWords,
                                              uint32_t aWordCount);
// How the pass hands its readings between reading them as one and apart (see
// ulnAnalyzeStmtRead.cpp): as ulnAnalyzeStmtReadStarts does, and ways tests ask for so
// that every seam between the two is crossed, and both kinds of set apart are run on
// every text. All find the same.
typedef enum ulnAnalyzeStmtReadWay {
    ULN_ANALYZE_STMT_READ_AS_ONE_WHILE_TOGETHER,  // as ulnAnalyzeStmtReadStarts
    ULN_ANALYZE_STMT_READ_APART,                  // apart from the first byte to the last
    ULN_ANALYZE_STMT_READ_GATHERING_EVERY_BYTE,   // as one again after any byte read apart
                                                  // that leaves them standing together
    ULN_ANALYZE_STMT_READ_APART_BY_READINGS,      // apart from the first byte to the last, in
                                                  // sets of every reading whatever the text
} ulnAnalyzeStmtReadWay;
ulnAnalyzeStmtStarts ulnAnalyzeStmtReadStartsBy(const char *aText, int32_t aLength, const char *const *aWords,
                                                uint32_t aWordCount, ulnAnalyzeStmtReadWay aWay);
// The scans' word rules, shared by the reading of statements and the text analysis of
// prepare. A name byte: a letter, a digit or '_'.
bool ulnAnalyzeStmtIsNameChar(char aChar);
// True when aWord (aWordLength bytes, ASCII upper case) stands at aText[aAt] as a word of
// its own, in any case: no name byte just before it or just after it.
bool ulnAnalyzeStmtIsWordAt(const char *aText, int32_t aLength, int32_t aAt, const char *aWord,
                            int32_t aWordLength);
// True when a UTF-8 byte order mark starts at aText[aAt]. Where a token may begin (between
// statements, after a comment, after another mark) servers that take the mark read it as
// white space, and so does every look at where statements begin; right after a name byte
// it is part of the name.
#define ULN_ANALYZE_STMT_BOM        "\xEF\xBB\xBF"
#define ULN_ANALYZE_STMT_BOM_LENGTH 3
bool ulnAnalyzeStmtByteOrderMarkAt(const char *aText, int32_t aLength, int32_t aAt);
// 0 with the name's positions; -1 (outputs null and 0) for a null argument, no named
// marker at all or an unknown name. Names compare by exact bytes.
int32_t ulnAnalyzeStmtGetPosArr(ulnAnalyzeStmt *aAnalyzeStmt, const char *aName, uint16_t **aPosArr,
                                uint16_t *aPosCount);
