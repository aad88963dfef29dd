// The data-source file "zephalon_cli.ini": named sections of connection attributes, and
// the text-cleaning and URL helpers of the same family that the failover server list uses.
//
// Who calls: the driver's first start loads the file (ulnConfigFileLoad) and its last
// stop unloads it; SQLDriverConnect applies the section its DSN names; the API layer's
// dump functions print the sections. The file is looked for, in this order, as
// $ZEPHALON_HOME/conf/zephalon_cli.ini, $HOME/zephalon_cli.ini and zephalon_cli.ini in
// the process's working directory at the time of the first start; it is read once and
// never written.
//
// Invariants: gULConfigFile owns every data source, its name and its entries. Loading and
// unloading run under the driver's start mutex; between them the data sources do not
// change, so lookups read without a lock. Names are matched exactly (case counts); the
// first section of a name wins. Lines of 2,048 bytes or more (with their line feed) are
// skipped whole. Password values are never printed, and every text read from the file
// (the stream's buffer, each line, each value) is wiped before its memory goes back.
#pragma once

#include <cstdint>

#include "core/vql/vql.h"
#include "core/vqp/vqp.h"

struct ulnFnContext;

#define ULN_CONFIG_FILE_NAME         "zephalon_cli.ini"
#define ULN_CONFIG_FILE_BUCKET_COUNT 11
#define ULN_CONFIG_FILE_LINE_SIZE    2048
#define ULN_CONFIG_FILE_PATH_SIZE    1024
#define ULN_CONFIG_FILE_STREAM_BUFFER_SIZE 4096

// What a dump or a trace shows in place of a password.
#define ULN_PASSWORD_MASK "********"

typedef struct ulnDataSourceConnAttr {
    vqlListNode mList;  // mData = the entry
    uint32_t    mConnAttrID;
    char       *mValue;
} ulnDataSourceConnAttr;

typedef struct ulnDataSource {
    char       *mDataSourceName;
    vqlListNode mList;          // in its bucket; mData = the data source
    vqlListNode mConnAttrList;  // entries in file order
} ulnDataSource;

typedef struct ulnConfigFile {
    vqpStd      mFile;  // open only while loading
    vqlListNode mBucket[ULN_CONFIG_FILE_BUCKET_COUNT];
} ulnConfigFile;

extern ulnConfigFile gULConfigFile;

// Loading never fails: a missing or unreadable file gives no data sources. Returns 0.
int32_t        ulnConfigFileLoad(void);
void           ulnConfigFileUnLoad(void);
ulnDataSource *ulnConfigFileGetDataSource(const char *aName);
ulnDataSource *ulnConfigFileGetDataSourceInternal(const char *aName);
void           ulnConfigFileDump(void);
void           ulnConfigFileDumpFromName(const char *aName);

// 0, or -1 when memory ran out (nothing is kept then).
int32_t ulnDataSourceAddConnAttr(ulnDataSource *aDataSource, uint32_t aConnAttrID, const char *aValue);
// Applies the entries in file order through the one check-and-store road; the first
// refused entry stops with -1, its diagnostic on the call.
int32_t ulnDataSourceSetConnAttr(struct ulnFnContext *aFnContext, ulnDataSource *aDataSource);
void    ulnDataSourceDumpAttributes(ulnDataSource *aDataSource);
void    ulnDataSourceDestroyAttributes(ulnDataSource *aDataSource);

// In-place text helpers; null gives null.
char *urlCleanKeyWord(char *aText);
char *urlCleanValue(char *aText);
char *urlCleanLead(char *aText);

// Splits a URL in place into {scheme, authority, path, query, fragment} (absent parts
// stay null), each ending with a NUL: 0, or -1 without a scheme.
#define ULN_URL_SCHEME    0
#define ULN_URL_AUTHORITY 1
#define ULN_URL_PATH      2
#define ULN_URL_QUERY     3
#define ULN_URL_FRAGMENT  4
#define ULN_URL_PART_COUNT 5
int32_t urlParse(char *aText, char *aParts[ULN_URL_PART_COUNT]);

// Connecting by URL is not supported: always -1.
int32_t ulnSetConnAttrUrl(void);
