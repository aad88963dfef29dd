// The embedded-SQL runtime's error rows: one X-macro list, in the order of the message
// table (the row is the position). ULP_ERROR rows are raised by the runtime and carry
// their full code, whose low 12 bits are the row; ULP_ROW rows belong to the
// precompiler, which shares the table. The list expands into the code names
// (ULP_ERR_<NAME>) and the message table (ulpError.cpp), and a self-check there holds
// each code to its row.
#pragma once

// Supplies each error's text and SQLSTATE once, to be expanded with two macros the user passes in:
// one takes name, code, state and message, the other just state and message. Both kinds take up a
// position, so a row inserted in the middle shifts every row below it and makes their codes wrong;
// appending at the end avoids that. EMPTY_QUERY, 0x5107E05D, is row 0x05D, or 93, the last of 94.
// The number inside a message marker is the argument's position, not its printing order: the latch
// rows print argument 1 before argument 0.
#define ULP_ERROR_LIST(ULP_ERROR, ULP_ROW) \
    ULP_ROW("101H0", "Failed to open file: <0%s>, errno=<1%d>") \
    ULP_ROW("102H0", "FileSize (<0%s>) is zero.") \
    ULP_ROW("103H0", "File not found: <0%s>") \
    ULP_ROW("104H0", "Failed to delete file: <0%s>, errno=<1%u>") \
    ULP_ERROR(MEMORY_ALLOC, 0x51004004u, "105H0", "Memory allocation error.") \
    ULP_ERROR(LATCH_INIT, 0x51005005u, "106H0", "Latch initialize error. (<1%s>:<0%d> )") \
    ULP_ERROR(LATCH_READ, 0x51006006u, "107H0", "Latch read error. (<1%s>:<0%d> )") \
    ULP_ERROR(LATCH_RELEASE, 0x51007007u, "108H0", "Latch release error. (<1%s>:<0%d> )") \
    ULP_ERROR(LATCH_WRITE, 0x51008008u, "109H0", "Latch write error. (<1%s>:<0%d> )") \
    ULP_ERROR(LATCH_DESTROY, 0x51009009u, "110H0", "Latch destroy error. (<1%s>:<0%d>)") \
    ULP_ROW("111H0", "Failed to close file: <0%s>, errno=<1%d>") \
    ULP_ROW("112H0", "Failed to write file: <0%s>, errno=<1%u>") \
    ULP_ROW("201E0", "C-type comment is not closed.") \
    ULP_ROW("202E0", "The structure name [<0%s>] is unknown.") \
    ULP_ROW("203E0", "The structure name [<0%s>] is a duplicate.") \
    ULP_ROW("204E0", "The symbol name [<0%s>] cannot be added to the symbol table.") \
    ULP_ROW("205E0", "The symbol name exceeds the maximum length: <0%s>") \
    ULP_ROW("206E0", "Redefinition of '<0%s>'.") \
    ULP_ROW("207E0", "Unknown type '<0%s>'.") \
    ULP_ROW("208E0", "Invalid scope depth: <0%d>") \
    ULP_ROW("209E0", "Inconsistent brace count.") \
    ULP_ROW("210E0", "Inconsistent parenthesis count error.") \
    ULP_ROW("211E0", "The nested structure exceeds the maximum possible depth.") \
    ULP_ROW("212E0", "VARCHAR declarations are not permitted in #include files.") \
    ULP_ROW("000H0", "Failed to compile with invalid syntax.") \
    ULP_ROW("301L0", "The C include file can't contain embedded SQL statements.") \
    ULP_ROW("302L0", "EXEC SQL END DECLARE SECTION does not exist.") \
    ULP_ROW("303L0", "EXEC SQL BEGIN DECLARE SECTION does not exist.") \
    ULP_ROW("304L0", "EXEC SQL END ARGUMENT SECTION does not exist.") \
    ULP_ROW("305L0", "EXEC SQL BEGIN ARGUMENT SECTION does not exist.") \
    ULP_ROW("306L0", "Unterminated string error.") \
    ULP_ERROR(CONN_NAME_TOO_LONG, 0x5102401Fu, "307L0", "Connection name [<0%s>] is too long. (max length is 50)") \
    ULP_ROW("308L0", "Cursor name [<0%s>] is too long. (max length is 50)") \
    ULP_ERROR(STMT_NAME_TOO_LONG, 0x51026021u, "309L0", "Statement name [<0%s>] is too long. (max length is 50)") \
    ULP_ROW("310L0", "The number of FOR loop iterations must be greater than zero.") \
    ULP_ROW("311L0", "The host variable [<0%s>] is unknown.") \
    ULP_ROW("312L0", "The host variable in a FREE LOB statement must be a LOB locator.") \
    ULP_ROW("313L0", "Unterminated embedded SQL statement.") \
    ULP_ROW("314L0", "The indicator variable [<0%s>] should be of type SQLLEN or a compatible type.") \
    ULP_ROW("315L0", "Two or more arrays of structures are bound to host variables in the same statement.") \
    ULP_ROW("316L0", "A host variable that is an array of structures cannot be associated with an indicator.") \
    ULP_ROW("401M0", "An unknown macro is too long. (>4k)") \
    ULP_ROW("402M0", "Macro #if statement syntax error.") \
    ULP_ROW("403M0", "Macro #elif statement syntax error.") \
    ULP_ROW("404M0", "Macro #elif statement sequence error.") \
    ULP_ROW("405M0", "Macro #else statement sequence error.") \
    ULP_ROW("406M0", "Macro #endif statement sequence error.") \
    ULP_ROW("407M0", "An empty char constant cannot be used with an #if macro expression.") \
    ULP_ROW("408M0", "Include files are nested too deeply. (maximum <0%s>)") \
    ULP_ROW("409M0", "No #endif error.") \
    ULP_ROW("410M0", "A closing parenthesis ')' is missing from the macro parameter list.") \
    ULP_ROW("411M0", "Unknown macro name, or missing parenthesis after macro name. ( <0%s> )") \
    ULP_ROW("412M0", "Unterminated string error.") \
    ULP_ROW("413M0", "The content of a #define macro is too long. (>32k)") \
    ULP_ROW("501H0", "<0%s> option is repeated.") \
    ULP_ROW("502H0", "Option string <0%s> is too long.") \
    ULP_ROW("504H0", "Input file must be a form of '*.sc'.") \
    ULP_ERROR(UNKNOWN_STMT_TYPE, 0x5104A039u, "505H0", "Unknown embedded SQL statement type.") \
    ULP_ROW("705L0", "WITH RETURN option is not supported yet.") \
    ULP_ROW("706L0", "READ ONLY option is not supported yet.") \
    ULP_ROW("707L0", "ALTER COMPACT option is not supported yet.") \
    ULP_ERROR(NO_CONN, 0x5105A03Du, "08003", "The connection does not exist. (Name:<0%s>)") \
    ULP_ERROR(CONN_EXISTS, 0x5105B03Eu, "HY000", "The connection already exists. (Name:<0%s>)") \
    ULP_ERROR(FIRST_CONN_FAILED, 0x5105D03Fu, "HY000", "Failed first connection attempt.") \
    ULP_ERROR(SECOND_CONN_FAILED, 0x5105E040u, "HY000", "Failed second connection attempt.") \
    ULP_ERROR(XA_ENV, 0x5105F041u, "HY000", "Cannot connect or disconnect in a XA Env.") \
    ULP_ERROR(STMT_CONFLICT, 0x51060042u, "HY000", "Two embedded SQL statements conflict with each other in a multithreaded environment.") \
    ULP_ERROR(NO_STMT, 0x51061043u, "HY000", "The statement does not exist. (Name:<0%s>)") \
    ULP_ERROR(STMT_NOT_PREPARED, 0x51062044u, "HY000", "The statement must be prepared for execution. (Name:<0%s>)") \
    ULP_ERROR(NO_CURSOR, 0x51063045u, "HY000", "The cursor does not exist. (Name:<0%s>)") \
    ULP_ERROR(CURSOR_NOT_DECLARED, 0x51064046u, "HY000", "The cursor must be declared to be opened. (Name:<0%s>)") \
    ULP_ERROR(QUERY_TOO_LONG, 0x51067047u, "HY000", "The query statement is too long. It must be less than 256k.") \
    ULP_ERROR(TOO_MANY_ROWS, 0x51068048u, "HY000", "Too many rows returned.") \
    ULP_ERROR(INVALID_USER, 0x51069049u, "HY000", "Invalid user.") \
    ULP_ERROR(INVALID_PASSWORD, 0x5106A04Au, "HY000", "Invalid password.") \
    ULP_ERROR(NOT_EXECUTED, 0x5106B04Bu, "HY000", "The statement must be executed to fetch rows.") \
    ULP_ERROR(CURSOR_NOT_OPEN, 0x5106C04Cu, "HY010", "The cursor must be opened to fetch rows.") \
    ULP_ERROR(NCHAR_NEEDS_INDICATOR, 0x5106E04Du, "HY000", "The NCHAR type value must have an indicator.") \
    ULP_ERROR(XA_NAME_ATTR, 0x5106F04Eu, "HY000", "Cannot get the connection attributes for ZEPHALON_XA_NAME.") \
    ULP_ERROR(FOR_ZERO, 0x5107004Fu, "HY000", "A FOR clause must execute at least once.") \
    ULP_ROW("HY000", "The FOR clause can only be used with variables of array or pointer type.") \
    ULP_ERROR(INVALID_INDICATOR, 0x51072051u, "HY000", "Invalid indicator: <0%d>") \
    ULP_ROW("HY000", "The type of the pointer used is not supported.") \
    ULP_ERROR(MEMORY_ALLOC_AT, 0x51074053u, "113H0", "Memory allocation error. <0%s>.") \
    ULP_ERROR(ARRAY_SIZE, 0x51075054u, "HY000", "Invalid bind set array size: <0%d>") \
    ULP_ERROR(UNKNOWN_TYPE, 0x51076055u, "HY000", "Unknown type: <0%d>") \
    ULP_ERROR(SQLDA_N_SELECT, 0x51077056u, "HY000", "SQLDA.N is too small: <0%d>") \
    ULP_ERROR(SQLDA_N_BIND, 0x51078057u, "HY000", "SQLDA.N is too small: <0%d>") \
    ULP_ERROR(UNSUPPORTED_HOST_TYPE, 0x51079058u, "HY000", "Currently not supported host variable type.") \
    ULP_ERROR(NULL_FETCHED, 0x5107A059u, "HY000", "The fetched result contains a NULL value. or Fetch column value is NULL.") \
    ULP_ERROR(PSM_META_VERSION, 0x5107B05Au, "HY000", "Invalid psm array meta version.") \
    ULP_ERROR(PSM_TYPE_MISMATCH, 0x5107C05Bu, "07006", "The qirn type and psm array type do not match.") \
    ULP_ERROR(PSM_NAME, 0x5107D05Cu, "07006", "The name of PSM does not exist. (<0%s>)") \
    ULP_ERROR(EMPTY_QUERY, 0x5107E05Du, "42000", "The statement text is empty.")
