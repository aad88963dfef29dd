// Messages of the communication layer.
//
// Every failure of the layer is raised as an error code of section 7 whose text comes
// from gCmErrorFactory, the table below. The layer's first start registers the table
// with the error manager (cmeRegistErrorMessages); until then section-7 codes format
// as "No Error Message Loaded". The table is constant data, never written after build.
//
// A code is section 7 (bits 28-31), the action (24-27), the number shown to users
// (12-23) and the index of the text in the table (0-11). Raise a code with VQI_RAISE or
// VQI_SET_ERROR (core/vqi/vqi.h), which also record the raising file and line.
#pragma once

#include <cstdint>

#include "core/vqi/vqi.h"

/* ==== Messages of the communication layer ==== */

#define CME_MESSAGE_COUNT  104u

// The four action values fill bits 24-27 of a code, so they have to stay within 0 to 15; 16 would
// no longer fit beside the section digit. A row of the message list picks one by its last word,
// which is pasted behind CME_ACTION_, so a word without a define here stops the build where the
// codes are made. Six rows use this one, indexes 52 to 57: shared memory attach and delete,
// semaphore and mutex calls. Being 0, it shows as a zero second digit: SHM_ATTACH (index 52,
// number 0x076) becomes 0x70076034.
#define CME_ACTION_FATAL   0u
// The action is part of the number users see, because the shown form is the code without its low
// 12 bits. PROTOCOL_MARSHAL is 0x7102301F and shows as ERR-71023, where the 1 after the 7 is this
// value. Moving a row to another action therefore changes both its code and its shown number: as
// RETRY the same message would be 0x7302301F and show as ERR-73023. Anything that compares or
// stores whole codes has to change along with such an edit. Nearly all rows of the list carry this
// action, timeouts and closed connections included.
#define CME_ACTION_ABORT   1u
// Two rows carry this action, NO_ERROR and STRING_TRUNCATED. Even the first is a full section-7
// code and not zero: index 0 and number 0x000 still leave the section and the action, which gives
// 0x72000000. A test of a code against 0 and a test against CME_ERR_NO_ERROR are thus different
// tests. STRING_TRUNCATED, with index 48 and number 0x038, comes out as 0x72038030.
#define CME_ACTION_IGNORE  2u
// Two rows carry this action, one for each kind of socket whose operation would block:
// SOCKET_WOULD_BLOCK is 0x7303102A (index 42, number 0x031) and IB_WOULD_BLOCK is 0x730C1066
// (index 102, number 0x0C1). A comparison with one of these whole codes does not match the other,
// so code that serves both transports has to test for both, or look at the action digit they
// share: (code >> 24) & 0xF is 3 for either.
#define CME_ACTION_RETRY   3u

// The one list of the layer's messages: X(name, index, action, number, text).
// Texts are the system's own and are shown to users unchanged. Messages that no module
// raises carry the action and a free number between their neighbours.
#define CME_MESSAGE_LIST(X)                                                                                    \
    X(NO_ERROR,                    0, IGNORE, 0x000, "No CM module error")                                   \
    X(INVALID_MODULE,              1, ABORT,  0x001, "Invalid module")                                       \
    X(INVALID_SESSION,             2, ABORT,  0x003, "Invalid session")                                      \
    X(INVALID_OPERATION,           3, ABORT,  0x004, "Invalid operation")                                    \
    X(INVALID_LINK_TYPE,           4, ABORT,  0x005, "Invalid link type")                                    \
    X(INVALID_LINK_IMPL,           5, ABORT,  0x006, "Invalid link impl")                                    \
    X(UNSUPPORTED_LINK_IMPL,       6, ABORT,  0x008, "Unsupported link impl")                                \
    X(UNSUPPORTED_DISPATCHER_IMPL, 7, ABORT,  0x009, "Unsupported dispatcher impl")                          \
    X(SESSION_NOT_ADDED,           8, ABORT,  0x00A, "Session not added")                                    \
    X(SESSION_LIMIT_REACHED,       9, ABORT,  0x00B, "Session limit reached")                                \
    X(SESSION_NOT_EXIST,          10, ABORT,  0x00C, "Session does not exist")                               \
    X(SOCKET_ALREADY_OPENED,      11, ABORT,  0x00D, "Socket already opened")                                \
    X(SOCKET_OPEN,                12, ABORT,  0x00E, "Unable to create a socket, errno=<0%u>")               \
    X(SOCKET_BIND,                13, ABORT,  0x00F, "Unable to bind the socket, errno=<0%u>")               \
    X(SOCKET_LISTEN,              14, ABORT,  0x010, "Failed to invoke the listen() system function")        \
    X(LINK_LIMIT_REACHED,         15, ABORT,  0x011, "Link limit reached")                                   \
    X(LINK_ALREADY_IN_DISPATCH,   16, ABORT,  0x012, "Link already in dispatch")                             \
    X(TIMED_OUT,                  17, ABORT,  0x013, "Timed out")                                            \
    X(POLL,                       18, ABORT,  0x014, "Failed to invoke the poll() system function")          \
    X(SELECT,                     19, ABORT,  0x015, "Failed to invoke the select() system function, socket_no=<0%d>") \
    X(ACCEPT,                     20, ABORT,  0x016, "Failed to invoke the accept() system function")        \
    X(CONNECT,                    21, ABORT,  0x017, "Failed to invoke the connect() system function, errno=<0%u>") \
    X(READ,                       22, ABORT,  0x018, "Failed to invoke the read() system function")          \
    X(WRITE,                      23, ABORT,  0x019, "Failed to invoke the write() system function")         \
    X(CONNECTION_CLOSED,          24, ABORT,  0x01A, "Connection closed")                                    \
    X(UNIX_PATH_TRUNCATED,        25, ABORT,  0x01B, "Unix domain socket path truncated")                    \
    X(LINK_ALREADY_REGISTERED,    26, ABORT,  0x01C, "Link already registered to Session")                   \
    X(PROTOCOL_HEADER,            27, ABORT,  0x01D, "Protocol header error.(<0%s>)")                        \
    X(UNKNOWN_MODULE,             28, ABORT,  0x01E, "Unknown module")                                       \
    X(INVALID_PROTOCOL_SEQUENCE,  29, ABORT,  0x021, "Invalid protocol sequence")                            \
    X(INVALID_XA_XID_SIZE,        30, ABORT,  0x022, "Invalid XA XID data size")                             \
    X(PROTOCOL_MARSHAL,           31, ABORT,  0x023, "Protocol marshal error")                               \
    X(CALLBACK_NOT_EXIST,         32, ABORT,  0x024, "Callback does not exist")                              \
    X(INCOMPLETE_VARIABLE,        33, ABORT,  0x026, "Incomplete variable")                                  \
    X(VARIABLE_NOT_EMPTY,         34, ABORT,  0x027, "Variable not empty")                                   \
    X(VARIABLE_PIECE_RANGE,       35, ABORT,  0x028, "Variable piece range mismatch")                        \
    X(VARIABLE_SEQUENCE_SIZE,     36, ABORT,  0x029, "Variable sequence size mismatch")                      \
    X(INVALID_VARIABLE_TYPE,      37, ABORT,  0x02A, "Invalid variable type")                                \
    X(INVALID_DATA_TYPE,          38, ABORT,  0x02B, "Invalid data type")                                    \
    X(NUMERIC_SIZE_OVERFLOW,      39, ABORT,  0x02E, "Numeric data size overflow")                           \
    X(SET_BLOCKING,               40, ABORT,  0x02F, "Unable to set the socket to blocking mode")            \
    X(SET_NONBLOCKING,            41, ABORT,  0x030, "Unable to set the socket to non-blocking mode")        \
    X(SOCKET_WOULD_BLOCK,         42, RETRY,  0x031, "Socket operation would be blocked")                    \
    X(SOCKET_SHUTDOWN,            43, ABORT,  0x032, "Unable to shut down the socket")                       \
    X(UNSUPPORTED_LINK_INFO_KEY,  44, ABORT,  0x033, "Unsupported link info key")                            \
    X(GETSOCKNAME,                45, ABORT,  0x034, "Failed to invoke the getsockname() system function")   \
    X(SHARED_POOL_NOT_EXIST,      46, ABORT,  0x036, "Shared pool does not exist")                           \
    X(STRING_OUTPUT,              47, ABORT,  0x037, "String output error")                                  \
    X(STRING_TRUNCATED,           48, IGNORE, 0x038, "String truncated")                                     \
    X(VARIABLE_PIECE_TOO_LARGE,   49, ABORT,  0x03A, "Variable piece too large")                             \
    X(VARIABLE_SIZE_MISMATCH,     50, ABORT,  0x03B, "Variable size mismatch")                               \
    X(VARIABLE_RANGE_MISMATCH,    51, ABORT,  0x03C, "Variable range mismatch")                              \
    X(SHM_ATTACH,                 52, FATAL,  0x076, "Unable to attach the shared memory")                   \
    X(SHM_DELETE,                 53, FATAL,  0x077, "Unable to delete the shared memory")                   \
    X(SEM_DELETE,                 54, FATAL,  0x078, "Unable to delete the semaphore")                       \
    X(SEM_OP,                     55, FATAL,  0x079, "Unable to execute operations on a semaphore")          \
    X(MUTEX_LOCK,                 56, FATAL,  0x07A, "Failed to invoke the mutex_lock() system function")    \
    X(MUTEX_UNLOCK,               57, FATAL,  0x07B, "Failed to invoke the mutex_unlock() system function")  \
    X(SOCKET_COMMUNICATION,       58, ABORT,  0x07C, "Socket communication error")                           \
    X(NO_MORE_IPC_CHANNELS,       59, ABORT,  0x08B, "No more IPC channels")                                 \
    X(SEMOP_PROPERTIES,           60, ABORT,  0x08C, "Unable to invoke the semop() function as described in the system semaphore properties.") \
    X(GETADDRINFO,                61, ABORT,  0x096, "Failed to invoke the getaddrinfo() system function: <0%s>") \
    X(GETNAMEINFO,                62, ABORT,  0x097, "Failed to invoke the getnameinfo() system function")   \
    X(SETSOCKOPT,                 63, ABORT,  0x098, "Failed to invoke the setsockopt() system function: <0%s>") \
    X(CONNECT_INVALID_ARGUMENT,   64, ABORT,  0x099, "Invalid argument supplied for connect()")              \
    X(SHM_GET_ID,                 65, ABORT,  0x09A, "Failed to get shared memory ID")                       \
    X(COMPRESS,                   66, ABORT,  0x09D, "Failed to compress data in a packet")                  \
    X(DECOMPRESS,                 67, ABORT,  0x09E, "Failed to decompress data in a packet")                \
    X(UNSUPPORTED_NETWORK_PROTOCOL, 68, ABORT, 0x09F, "Unsupported network protocol")                        \
    X(SSL_LOAD_CERTIFICATE,       69, ABORT,  0x0A0, "Failed to load a certificate. SSL error: <0%s>")       \
    X(SSL_LOAD_PRIVATE_KEY,       70, ABORT,  0x0A1, "Failed to load a private key. SSL error: <0%s>")       \
    X(SSL_VERIFY_PRIVATE_KEY,     71, ABORT,  0x0A2, "Failed to verify the private key. SSL error: <0%s>")   \
    X(SSL_HANDSHAKE,              72, ABORT,  0x0A3, "SSL handshake failed. SSL error: <0%s>")               \
    X(SSL_READ,                   73, ABORT,  0x0A4, "SSL read failed. SSL error: <0%s>")                    \
    X(SSL_WRITE,                  74, ABORT,  0x0A5, "SSL write failed. SSL error: <0%s>")                   \
    X(SSL_SHUTDOWN,               75, ABORT,  0x0A6, "SSL shutdown failed. SSL error: <0%s>")                \
    X(SSL_LOAD_TRUSTED_LOCATIONS, 76, ABORT,  0x0A7, "Failed to load trusted certificates from the specified location(s). SSL error: <0%s>") \
    X(SSL_LOAD_TRUSTED_CA_FILE,   77, ABORT,  0x0A8, "Failed to load trusted certificates from the CA file. SSL error: <0%s>") \
    X(SSL_CONNECT,                78, ABORT,  0x0A9, "SSL connect failed.")                                  \
    X(SSL_VERIFY_PEER,            79, ABORT,  0x0AA, "Failed to verify the peer certificate. SSL error: <0%s>") \
    X(SSL_ERROR,                  80, ABORT,  0x0AB, "SSL error: <0%s>")                                     \
    X(LIBRARY_OPEN,               81, ABORT,  0x0AC, "Failed to open the <0%s> library. Error: <1%s>")       \
    X(LIBRARY_LOAD_FUNCTIONS,     82, ABORT,  0x0AD, "Failed to load functions from the <0%s> library. Error: <1%s>") \
    X(GETSOCKOPT,                 83, ABORT,  0x0AE, "Failed to invoke the getsockopt() system function: <0%s>") \
    X(SHARD_VERSION_MISMATCH,     84, ABORT,  0x0AF, "Mismatched Shard version.")                            \
    X(SYSTEM_FUNCTION,            85, ABORT,  0x0B0, "Failed to invoke the <0%s> system function.")          \
    X(IB_ALREADY_OPENED,          86, ABORT,  0x0B1, "IB rsocket already opened")                            \
    X(IB_OPEN,                    87, ABORT,  0x0B2, "Unable to create a IB rsocket, errno=<0%u>")           \
    X(IB_BIND,                    88, ABORT,  0x0B3, "Unable to bind the IB rsocket, errno=<0%u>")           \
    X(IB_LISTEN,                  89, ABORT,  0x0B4, "Failed to invoke the rlisten() function")              \
    X(IB_POLL,                    90, ABORT,  0x0B5, "Failed to invoke the rpoll() function")                \
    X(IB_SELECT,                  91, ABORT,  0x0B6, "Failed to invoke the rselect() function")              \
    X(IB_ACCEPT,                  92, ABORT,  0x0B7, "Failed to invoke the raccept() function")              \
    X(IB_CONNECT_INVALID_ARGUMENT, 93, ABORT, 0x0B8, "Invalid argument supplied for rconnect()")             \
    X(IB_CONNECT,                 94, ABORT,  0x0B9, "Failed to invoke the rconnect() function, errno=<0%u>") \
    X(IB_READ,                    95, ABORT,  0x0BA, "Failed to invoke the rread() function")                \
    X(IB_WRITE,                   96, ABORT,  0x0BB, "Failed to invoke the rwrite() function")               \
    X(IB_SHUTDOWN,                97, ABORT,  0x0BC, "Unable to shut down the socket")                       \
    X(IB_SETSOCKOPT,              98, ABORT,  0x0BD, "Failed to invoke the rsetsockopt() function: <0%s>")   \
    X(IB_GETSOCKOPT,              99, ABORT,  0x0BE, "Failed to invoke the rgetsockopt() function: <0%s>")   \
    X(IB_SET_BLOCKING,           100, ABORT,  0x0BF, "Unable to set the IB rsocket to blocking mode")        \
    X(IB_SET_NONBLOCKING,        101, ABORT,  0x0C0, "Unable to set the IB rsocket to non-blocking mode")    \
    X(IB_WOULD_BLOCK,            102, RETRY,  0x0C1, "IB rsocket operation would be blocked")                \
    X(INVALID_DIRECTION,         103, ABORT,  0x0C2, "Invalid direction: <0%d>")

// Codes, named CME_ERR_<name>: CME_ERR_PROTOCOL_MARSHAL is 0x7102301F, shown as ERR-71023.
enum cmeErrorCode : uint32_t {
// Turns one row of the list into one enumerator. The name and the action are operands of ##, so
// they are pasted as written and not expanded first; a system header that defines a macro called
// NO_ERROR or IGNORE does not disturb them. The text is not used here. For CONNECTION_CLOSED
// (index 24, number 0x01A, ABORT) the parts 7, 1, 0x01A and 0x018 give 0x7101A018, shown as
// ERR-7101A. Two rows with the same name fail to compile as a repeated enumerator, but two rows
// with the same number do not: their codes still differ in the index.
#define CME_DEFINE_CODE(aName, aIndex, aAction, aNumber, aText) \
    CME_ERR_##aName = VQI_E_MAKE(7, CME_ACTION_##aAction, aNumber, aIndex),
    // The same list is expanded again in cmeMessages.cpp to fill gCmErrorFactory, which is what
    // ties the low 12 bits of a code to its text. The enum itself does not notice a wrong index;
    // the static_asserts there do. To add a message without touching existing codes, append it
    // with index 104 and raise CME_MESSAGE_COUNT to 105. A row inserted in the middle forces the
    // later indexes up by one and changes their codes though the shown numbers stay:
    // PROTOCOL_MARSHAL would move from 0x7102301F to 0x71023020 and still show as ERR-71023.
    CME_MESSAGE_LIST(CME_DEFINE_CODE)
#undef CME_DEFINE_CODE
};

// The message formats, indexed by bits 0-11 of a section-7 code.
extern const char *const gCmErrorFactory[CME_MESSAGE_COUNT];

// Installs gCmErrorFactory as section 7 of the error manager; 0 or -1. Called by the
// layer's start under its start lock; calling it again re-installs the same table.
int cmeRegistErrorMessages();

/* ==== end of Messages of the communication layer ==== */
