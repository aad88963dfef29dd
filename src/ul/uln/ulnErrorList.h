// The driver's error rows: one list, one row per client error of the driver's code section (5).
//
// A row's place in the list is its row number, which is also the low 12 bits of its code;
// ulnErrorTable.cpp checks this for every row at compile time. A row is either
//   ULN_ERROR(name, code, SQLSTATE, text)        raised by the driver as ULN_EI_<name>, or
//   ULN_ERROR_UNCODED(name, SQLSTATE, text)      raised by the layers above with codes of their own.
// The list expands into the named codes and row numbers (ulnDiag.h), the row table and the
// factory vqiSetClientErrorCode reads (ulnErrorTable.cpp). A new error is a new row at the
// end; no other file declares an error code.
#pragma once

// clang-format off
#define ULN_ERROR_LIST(ULN_ERROR, ULN_ERROR_UNCODED) \
    ULN_ERROR(NONE, 0x52000000u, "00000", "Success") \
    ULN_ERROR(HY000_NO_FACTORY, 0x51001001u, "HY000", "No idn Default Factory found.") \
    ULN_ERROR(INVALID_HANDLE, 0x51002002u, "IH", "Invalid Handle.") \
    ULN_ERROR(HY001_MEMORY, 0x5000C003u, "HY001", "Memory allocation error. <0%s>.") \
    ULN_ERROR(22008_DATETIME_OVERFLOW, 0x5100F004u, "22008", "Datetime field overflow. <0%s>.") \
    ULN_ERROR(22007_DATETIME, 0x51010005u, "22007", "Invalid datetime format.") \
    ULN_ERROR(01S02_OPTION_CHANGED, 0x52011006u, "01S02", "Option value changed. <0%s>.") \
    ULN_ERROR(HYC00_IGNORED, 0x51012007u, "HYC00", "This option is ignored.") \
    ULN_ERROR(HYC00_NOT_IMPLEMENTED, 0x51013008u, "HYC00", "This optional feature is not implemented.") \
    ULN_ERROR(HY010_SEQUENCE, 0x51014009u, "HY010", "Function sequence error.") \
    ULN_ERROR(HY024_ATTR_VALUE, 0x5101500Au, "HY024", "Invalid attribute value.") \
    ULN_ERROR(HY092_OPTION, 0x5101600Bu, "HY092", "Invalid attribute/option identifier : <0%d>.") \
    ULN_ERROR(HY003_APP_TYPE, 0x5101800Cu, "HY003", "Invalid application buffer type : <0%d>.") \
    ULN_ERROR(07009_DESC_INDEX, 0x5101900Du, "07009", "Invalid descriptor index : <0%d>.") \
    ULN_ERROR(HY105_PARAM_TYPE, 0x5101A00Eu, "HY105", "Invalid parameter type : <0%d>.") \
    ULN_ERROR(07006_CONVERSION, 0x5101B00Fu, "07006", "Restricted data type attribute violation. SQL_C_TYPE <0%d> and SQL_TYPE <1%d> cannot be interconverted.") \
    ULN_ERROR(HY009_NULL_POINTER, 0x5101C010u, "HY009", "Invalid use of null pointer.") \
    ULN_ERROR(HY090_BUFFER_LENGTH, 0x5101D011u, "HY090", "Invalid string or buffer length : <0%d>.") \
    ULN_ERROR(HY090_STRING_LENGTH, 0x51020012u, "HY090", "Invalid string length.") \
    ULN_ERROR(HY010_CONNTYPE, 0x51026013u, "HY010", "Invalid connection type : (<0%d>).") \
    ULN_ERROR(01004_TRUNCATED, 0x52027014u, "01004", "String data right-truncated.") \
    ULN_ERROR(24000_CURSOR, 0x5102E015u, "24000", "Invalid cursor state.") \
    ULN_ERROR(08001_CONNECT, 0x50032016u, "08001", "Client unable to establish connection. (<0%s>)") \
    ULN_ERROR(HY004_SQL_TYPE, 0x51034017u, "HY004", "Invalid SQL data type : <0%d>.") \
    ULN_ERROR(08002_NAME_IN_USE, 0x51035018u, "08002", "Connection name in use.") \
    ULN_ERROR(08003_NO_CONNECTION, 0x51036019u, "08003", "Connection does not exist.") \
    ULN_ERROR(HY012_TRANSACTION, 0x5103A01Au, "HY012", "Invalid transaction operation code.") \
    ULN_ERROR(HY106_FETCH_TYPE, 0x5104001Bu, "HY106", "Fetch type out of range.") \
    ULN_ERROR(22002_INDICATOR, 0x5104101Cu, "22002", "Indicator variable required but not supplied.") \
    ULN_ERROR(08S01_LINK, 0x5104301Du, "08S01", "Communication link failure. <0%s>") \
    ULN_ERROR(22003_VALUE_OUT_OF_RANGE, 0x5104401Eu, "22003", "<0%s> value out of range.") \
    ULN_ERROR(01S07_FRACTION, 0x5204601Fu, "01S07", "Fractional truncation.") \
    ULN_ERROR(HY013_MEMORY, 0x50047020u, "HY013", "Memory management error <0%s>") \
    ULN_ERROR(HY109_CURSOR_POSITION, 0x5104B021u, "HY109", "Invalid cursor position.") \
    ULN_ERROR(HY107_ROW_VALUE, 0x5104C022u, "HY107", "Row value out of range.") \
    ULN_ERROR(HYT01_TIMEOUT, 0x5104D023u, "HYT01", "Connection timeout.") \
    ULN_ERROR(HY013_NO_CALLBACK, 0x5104E024u, "HY013", "Communication module callback function does not exist.") \
    ULN_ERROR(08S01_LINK_PAREN, 0x5104F025u, "08S01", "Communication link failure. (<0%s>)") \
    ULN_ERROR(07002_NOT_BOUND, 0x51051026u, "07002", "Some parameters were not bound.") \
    ULN_ERROR(HY000_UNHANDLED_TYPE, 0x51052027u, "HY000", "An unhandled server data type (<0%d>) has been received.") \
    ULN_ERROR(HY017_IMPLICIT_DESC, 0x51056028u, "HY017", "Invalid use of an automatically allocated descriptor handle.") \
    ULN_ERROR(07005_NOT_CURSOR, 0x51057029u, "07005", "The prepared statement is not a cursor specification.") \
    ULN_ERROR(25000_TRANSACTION, 0x5105902Au, "25000", "Invalid transaction state.") \
    ULN_ERROR(HY011_NOT_NOW, 0x5105E02Bu, "HY011", "Attribute cannot be set now.") \
    ULN_ERROR(HY095_FUNCTION_TYPE, 0x5105F02Cu, "HY095", "Function type out of range.") \
    ULN_ERROR(HY024_CONNTYPE, 0x5106202Du, "HY024", "Invalid attribute Value : CONNTYPE <0%d> is currently not supported.") \
    ULN_ERROR(01S00_PAIR_IGNORED, 0x5206302Eu, "01S00", "Connection string pair [<0%s> = {<1%s>};] ignored.") \
    ULN_ERROR(HY000_PORT_UNSET, 0x5106702Fu, "HY000", "Neither PORT_NO in the connection string nor the ZEPHALON_PORT_NO environment variable has been set.") \
    ULN_ERROR(HY024_NO_HOME, 0x51068030u, "HY024", "The ZEPHALON_HOME environment variable must be set before trying to connect to the Zephalon server through a UNIX domain.") \
    ULN_ERROR(HY096_INFO_TYPE, 0x5106C031u, "HY096", "Invalid information type. SQLGetInfo does not know the InfoType <0%d>.") \
    ULN_ERROR(HY091_READ_ONLY, 0x5106D032u, "HY091", "Invalid descriptor field identifier : <0%d>. The descriptor field is read-only.") \
    ULN_ERROR(HY024_PORT_INVALID, 0x5106E033u, "HY024", "Connection string does not have PORT_NO, and environment variable ZEPHALON_PORT_NO does not have a valid value : <0%s>.") \
    ULN_ERROR(01S06_BEFORE_FIRST_ROWSET, 0x5206F034u, "01S06", "A fetch attempt made before the result set returned the first rowset.") \
    ULN_ERROR(HY000_BINDINFO_MISSING, 0x51070035u, "HY000", "<0%s> : There is missing case in Bindinfo build table, where CTYPE = <1%d>, MTYPE = <2%d>.") \
    ULN_ERROR(07006_BOOKMARK, 0x51071036u, "07006", "Restricted data type attribute violation. The ColumnNumber argument was 0, but the TargetType argument was not SQL_C_BOOKMARK or SQL_C_VARBOOKMARK.") \
    ULN_ERROR(22003_NUMERIC_RANGE, 0x51072037u, "22003", "Numeric value out of range.") \
    ULN_ERROR(HY091_FIELD_ID, 0x51073038u, "HY091", "Invalid descriptor field identifier : <0%d>.") \
    ULN_ERROR(22018_CAST, 0x51075039u, "22018", "Invalid character value for cast specification.") \
    ULN_ERROR(07006_RESTRICTED, 0x5107603Au, "07006", "Restricted data type attribute violation. SQL_TYPE cannot be converted to SQL_C_TYPE as requested.") \
    ULN_ERROR(22003_UNSIGNED, 0x5107703Bu, "22003", "Numeric value out of range. The bound data type is unsigned but the fetched data is less than zero.") \
    ULN_ERROR(22003_PRECISION, 0x5120903Cu, "22003", "Numeric value out of range. The value exceeded the numeric precision range of SQL_NUMERIC_STRUCT.") \
    ULN_ERROR(22003_SCALE, 0x5107803Du, "22003", "Numeric value out of range. The value exceeded the numeric scale range of SQL_NUMERIC_STRUCT.") \
    ULN_ERROR(HY109_CURSOR_AT_ENDS, 0x5107A03Eu, "HY109", "Invalid cursor position. The cursor position was AFTER END or BEFORE START.") \
    ULN_ERROR(22003_BIT_VALUE, 0x5107B03Fu, "22003", "Numeric value out of range. SQL_C_BIT can only have the value 0 or 1.") \
    ULN_ERROR(22003_BINARY_LENGTH, 0x5107C040u, "22003", "Numeric value out of range. SQL_C_BINARY data length does not match the size of the SQL data type.") \
    ULN_ERROR(07006_INTERVAL_INPUT, 0x5107D041u, "07006", "Restricted data type attribute violation. The interval type is only for fetch operations. Interval type columns cannot be created, nor can values be inserted into interval type columns?.") \
    ULN_ERROR(HY024_TOO_LONG, 0x51081042u, "HY024", "Invalid attribute value. The string is too long to be used as an attribute value.") \
    ULN_ERROR(22023_NIBBLE_PRECISION, 0x51083043u, "22023", "Invalid parameter value. The SQL_NIBBLE data structure precision field value exceeds the specified buffer size.") \
    ULN_ERROR(22023_BIT_PRECISION, 0x51084044u, "22023", "Invalid parameter value. The SQL_BIT data structure precision field value exceeds the specified buffer size.") \
    ULN_ERROR_UNCODED(HY016_IRD_MODIFY, "HY016", "Cannot modify an implementation row descriptor.") \
    ULN_ERROR_UNCODED(HY000_FETCH_OFFSET, "HY000", "Fetch offset is too big or too small.") \
    ULN_ERROR_UNCODED(01000_PARAM_TOO_BIG, "01000", "The value is too big to fit in the parameter variable.") \
    ULN_ERROR(HY024_ARRAY_SIZE, 0x51088048u, "HY024", "Invalid array size. Please decrease the array size.") \
    ULN_ERROR(HY000_CONVERT_CHARSET, 0x51089049u, "HY000", "Failed to convert charset : source charset id = <0%d>, target charset id = <1%d>, source index = <2%d>, target index = <3%d>") \
    ULN_ERROR(08001_SYSDBA, 0x5108A04Au, "08001", "Another SYSDBA session is already running.") \
    ULN_ERROR(HY000_INCOMPATIBLE, 0x5108B04Bu, "HY000", "Incompatible property : [<0%s>]. Upgrade server.") \
    ULN_ERROR(01000_PASSWORD_EXPIRY, 0x5208C04Cu, "01000", "The password will expire within <0%d> day(s).") \
    ULN_ERROR(HY090_CONNSTR_FORMAT, 0x5108D04Du, "HY090", "Invalid connection string format: <0%d> : [<1%c>]") \
    ULN_ERROR(22007_DATE_FORMAT, 0x5109704Eu, "22007", "Invalid string: [<0%s>] for date format: [<1%s>]") \
    ULN_ERROR(22018_NUMBER_TEXT, 0x5109804Fu, "22018", "Invalid string for number: [<0%.*s>]") \
    ULN_ERROR(HY011_PUT_NULL_DATA, 0x5111C050u, "HY011", "This attribute cannot be set now. You can not call SQLPutData() with StrLen_or_Ind set to SQL_NULL_DATA after one or more previous calls to SQLPutData() for the same parameter have been returned.") \
    ULN_ERROR(HY000_CHAR_TOO_BIG, 0x5111D051u, "HY000", "The SQL_CHAR or SQL_VARCHAR data type cannot be bigger than 32KB.") \
    ULN_ERROR(HY019_PIECES, 0x5111F052u, "HY019", "Non-character and non-binary data sent in pieces.") \
    ULN_ERROR(HY000_LOB_AUTOCOMMIT, 0x5112C053u, "HY000", "The connection is in autocommit mode. One cannot operate on LOB data in autocommit mode.") \
    ULN_ERROR(HY000_FILE_WRITE, 0x5112D054u, "HY000", "Failed to write LOB data to the file.") \
    ULN_ERROR(HY000_FILE_READ, 0x5112E055u, "HY000", "Failed to read from a file.") \
    ULN_ERROR(HY000_FILE_OPEN, 0x5112F056u, "HY000", "Failed to open file : <0%s>.") \
    ULN_ERROR(HY000_FILE_EXISTS, 0x51130057u, "HY000", "The file <0%s> already exists.") \
    ULN_ERROR(HY000_FILE_CLOSE, 0x51131058u, "HY000", "Failed to close file : <0%s>.") \
    ULN_ERROR(HY000_FILE_SIZE, 0x51132059u, "HY000", "Failed to get the file size: <0%s>.") \
    ULN_ERROR(HY000_FILE_OPTION, 0x5113305Au, "HY000", "Unknown file option <0%d>.") \
    ULN_ERROR(HY013_LOB_NOT_OPEN, 0x5013705Bu, "HY013", "Memory management error. An attempt was made to execute an operation on a LOB locator that was not open. Possible memory corruption in <0%s>.") \
    ULN_ERROR(HY000_INVALID_FILEOPTION, 0x5113805Cu, "HY000", "Invalid fileoption <0%d>.") \
    ULN_ERROR(HY013_LOB_STATE, 0x5013905Du, "HY013", "Memory management error. The LOB function should not be called in this state. Possible memory corruption in <0%s>.") \
    ULN_ERROR(HY000_FILE_TOO_BIG, 0x5113A05Eu, "HY000", "General error. The size of the provided file <0%s> is too big. The maximum file size is 4,294,967,295 bytes (4GB-1byte).") \
    ULN_ERROR(HY003_LOB_SOURCE_TYPE, 0x5113C05Fu, "HY003", "Invalid application buffer type : type id <0%d> cannot be used as a LOB source buffer.") \
    ULN_ERROR(S1090_INVALID_DATA, 0x5113E060u, "S1090", "Invalid data value") \
    ULN_ERROR(HY000_CHARACTER, 0x5113F061u, "HY000", "Invalid character use.") \
    ULN_ERROR(HY000_LOB_RANGE, 0x51140062u, "HY000", "Invalid lob range") \
    ULN_ERROR(FAILOVER_SUCCESS, 0x51190063u, "HY000", "Failover success (ERR-<0%x> [<1%s>] <2%s>)") \
    ULN_ERROR(HY024_ALTERNATE_HOST, 0x51191064u, "HY024", "The IP/Host value used in AlternateServers connection attribute is invalid: <0%s>") \
    ULN_ERROR(HY024_GETADDRINFO, 0x51192065u, "HY024", "The call to getaddrinfo() failed. The host name or service may be unknown.") \
    ULN_ERROR(HY024_CONNECT_ARG, 0x51193066u, "HY024", "Invalid connect() argument.") \
    ULN_ERROR(HY024_ALTERNATE_VALUE, 0x51194067u, "HY024", "The value of AlternateServers connection attribute is invalid: <0%s>") \
    ULN_ERROR(HY024_ALTERNATE_PORT, 0x51195068u, "HY024", "The port values used in AlternateServers connection attribute are invalid: <0%s>") \
    ULN_ERROR(HY024_ALTERNATE_UNSET, 0x51196069u, "HY024", "The AlternateServers is not set.") \
    ULN_ERROR_UNCODED(GEO_BUFFER_SIZE, "00000", "Insufficient buffer size ( <0%d> ). Recommended size is more than ( <1%d> ).") \
    ULN_ERROR_UNCODED(GEO_BYTE_ORDER_INVALID, "00000", "Invalid byte order") \
    ULN_ERROR(GEO_SUB_TYPE, 0x511F706Cu, "00000", "Invalid geometry sub-type") \
    ULN_ERROR(GEO_PARAM_VALUE, 0x511F806Du, "00000", "Invalid parameter value.") \
    ULN_ERROR_UNCODED(GEO_VALUE, "00000", "Invalid geometry value.") \
    ULN_ERROR_UNCODED(GEO_BYTE_ORDER, "00000", "Invalid geometry byte order.") \
    ULN_ERROR_UNCODED(GEO_INAPPLICABLE_TYPE, "00000", "Inapplicable geometry type") \
    ULN_ERROR_UNCODED(GEO_WKB_PARSE, "00000", "Error parsing well-known-binary") \
    ULN_ERROR_UNCODED(HY000_UNSUPPORTED_FUNCTION, "HY000", "Unsupported function.") \
    ULN_ERROR_UNCODED(HY000_BIND_TYPE, "HY000", "Invalid use of bind type: <0%d>.") \
    ULN_ERROR_UNCODED(HY000_FIELD_TYPE, "HY000", "Invalid use of field type: <0%d>.") \
    ULN_ERROR(HY000_TOO_MANY_STMTS, 0x51200075u, "HY000", "There are too many allocated statements.") \
    ULN_ERROR_UNCODED(HY000_INDICATOR_VALUE, "HY000", "Invalid indicator value.") \
    ULN_ERROR_UNCODED(HY000_NO_ERROR_INFO, "HY000", "failed to obtain error information.") \
    ULN_ERROR(HY111_BOOKMARK, 0x51201078u, "HY111", "Invalid bookmark value") \
    ULN_ERROR_UNCODED(02502_HOLE, "02502", "Delete or update hole detected") \
    ULN_ERROR(24519_HOLE_NO_INDICATOR, 0x5220307Au, "24519", "Hole detected but no indicator variable provided") \
    ULN_ERROR(07006_TYPE_VIOLATION, 0x5120407Bu, "07006", "Restricted data type attribute violation") \
    ULN_ERROR(HY003_PROGRAM_TYPE, 0x5120507Cu, "HY003", "Data type in program out of range") \
    ULN_ERROR(01S01_ROW_ERRORS, 0x5220607Du, "01S01", "Error(s) in row(s)") \
    ULN_ERROR(01001_CURSOR_CONFLICT, 0x5120707Eu, "01001", "Cursor operation conflict") \
    ULN_ERROR(21S02_DERIVED_COLUMNS, 0x5120807Fu, "21S02", "Type and number of columns in derived table does not match column list") \
    ULN_ERROR(HY000_SSL, 0x5120C080u, "HY000", "SSL operation failure. <0%s>") \
    ULN_ERROR(HY000_SSL_LOAD, 0x5120D081u, "HY000", "Failed to load the OpenSSL library - <0%s>") \
    ULN_ERROR(08S01_SSL_LINK, 0x5120E082u, "08S01", "SSL link failure. <0%s>") \
    ULN_ERROR(HY000_SYNC_PREFETCH, 0x5220F083u, "HY000", "Synchronous prefetch is executed since the asynchronous prefetch failed.") \
    ULN_ERROR(HY024_SSL_PORT_INVALID, 0x5121D084u, "HY024", "Connection string does not have PORT_NO, and environment variable ZEPHALON_SSL_PORT_NO does not have a valid value : <0%s>.") \
    ULN_ERROR(HY000_SSL_PORT_UNSET, 0x5121E085u, "HY000", "Neither PORT_NO in the connection string nor the ZEPHALON_SSL_PORT_NO environment variable has been set.") \
    ULN_ERROR(HY000_IPCDA_SIZE, 0x51210086u, "HY000", "Exceeding message size for maximum size of IPCDA buffer(<0%d>).") \
    ULN_ERROR(HYC00_IPCDA, 0x51211087u, "HYC00", "Unsupported function for IPCDA.") \
    ULN_ERROR(HYC00_IPCDA_SQL_TYPE, 0x51212088u, "HYC00", "Unsupported SQL data type(<0%d>) for IPCDA.") \
    ULN_ERROR(HYC00_IPCDA_C_TYPE, 0x51213089u, "HYC00", "Unsupported C data type(<0%d>) for IPCDA.") \
    ULN_ERROR(HY000_SHARD_REASON, 0x5121408Au, "HY000", "The <0%s> of client-side sharding failed due to the following reason: <1%s>") \
    ULN_ERROR_UNCODED(HY000_SHARD_FAILED, "HY000", "The <0%s> of client-side sharding failed.: <1%s>") \
    ULN_ERROR_UNCODED(HY000_FAILOVER_UNAVAILABLE, "HY000", "Failover is not available.") \
    ULN_ERROR_UNCODED(HY000_SHARD_MULTI_NODE, "HY000", "This is an invalid transaction performing on multiple nodes.(The previous access node[<0%s>,<1%s>:<2%d>], the current access node[<3%s>,<4%s>:<5%d>])") \
    ULN_ERROR_UNCODED(HY000_SHARD_VERSION, "HY000", "Mismatched Shard version.") \
    ULN_ERROR_UNCODED(HY000_SHARD_MESSAGE, "HY000", "<0%s>") \
    ULN_ERROR_UNCODED(HY000_SHARD_META_CHANGED, "HY000", "The shard meta information was changed.") \
    ULN_ERROR_UNCODED(HY000_SHARD_INTERNAL, "HY000", "The shard internal server error (<0%s>).") \
    ULN_ERROR_UNCODED(HYC00_SHARD_UNSUPPORTED, "HYC00", "The <0%s> is not supported in shard client library.") \
    ULN_ERROR_UNCODED(HYC00_FEATURE, "HYC00", "This feature is not implemented.") \
    ULN_ERROR(HY024_IB_PORT_INVALID, 0x5121A094u, "HY024", "Connection string does not have PORT_NO, and environment variable ZEPHALON_IB_PORT_NO does not have a valid value : <0%s>.") \
    ULN_ERROR(HY000_IB_PORT_UNSET, 0x5121B095u, "HY000", "Neither PORT_NO in the connection string nor the ZEPHALON_IB_PORT_NO environment variable has been set.") \
    ULN_ERROR(HY024_RCONNECT_ARG, 0x5121C096u, "HY024", "Invalid rconnect() argument.") \
    ULN_ERROR(HY110_DRIVER_COMPLETION, 0x51222097u, "HY110", "Invalid driver completion : <0%d>.") \
    ULN_ERROR(22001_RIGHT_TRUNCATION, 0x51223098u, "22001", "String data, right truncated.") \
    ULN_ERROR(IM001_NOT_SUPPORTED, 0x51224099u, "IM001", "Driver does not support this function") \
    ULN_ERROR(HY020_CONCATENATE_NULL, 0x5122509Au, "HY020", "Attempt to concatenate a null value") \
    ULN_ERROR(HYC00_ARRAY_QUERY, 0x5122609Bu, "HYC00", "A statement that returns result sets cannot be executed with an array of parameters.") \
    ULN_ERROR(HY000_IB_LOAD, 0x5122709Cu, "HY000", "Failed to load the InfiniBand socket library - <0%s>") \
    ULN_ERROR(01000_GIVEN_UP_ROWS_STAY, 0x5222809Du, "01000", "The given-up execution leaves <0%s> in the transaction: <1%s>.") \
    ULN_ERROR(01000_GIVEN_UP_ATOMIC_STAYS, 0x5222909Eu, "01000", "The given-up atomic array could not be undone whole: it leaves <0%s> in the transaction: <1%s>.") \
    ULN_ERROR(01000_GIVEN_UP_ROW_NOT_WHOLE, 0x5222A09Fu, "01000", "Row <0%d> stays in the transaction without all of its values.") \
    ULN_ERROR(25S03_GIVEN_UP_ROLLED_BACK, 0x5122B0A0u, "25S03", "The transaction was rolled back, not committed: it held rows of an execution given up by freeing its statement, which could not be undone alone.") \
    ULN_ERROR(01000_GIVEN_UP_SERVER_ROLLED_BACK, 0x5222C0A1u, "01000", "The server rolled the transaction back while the execution waited: none of its rows stays.") \
    ULN_ERROR(25S03_WAITING_TRAN_ENDED, 0x5122D0A2u, "25S03", "The transaction the execution's rows ran in ended while it waited: none of its rows stays, and nothing more of it goes.")
// clang-format on
