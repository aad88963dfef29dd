// The connection pool's functions: thin entries over the pool's bodies.
#include "ul/ulc/ulc.h"
#include "ul/ulnw/ulnw.h"

// Forwards the connection pool calls to the ulnwCPool bodies, with the arguments unchanged and in
// the same order, and hands back the body's SQLRETURN as it is. No state, lock or check lives at
// this level, so a null handle or a call out of turn is for the body to judge. The pool handle
// goes down raw, without a converter such as ulcDbc.
SQLRETURN SQLCPoolAllocHandle(SQLHDBCP *ConnectionPoolHandle)
{
    return ulnwCPoolAllocHandle(ConnectionPoolHandle);
}

SQLRETURN SQLCPoolFreeHandle(SQLHDBCP ConnectionPoolHandle)
{
    return ulnwCPoolFreeHandle(ConnectionPoolHandle);
}

SQLRETURN SQLCPoolSetAttr(SQLHDBCP ConnectionPoolHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                          SQLINTEGER StringLength)
{
    return ulnwCPoolSetAttr(ConnectionPoolHandle, Attribute, Value, StringLength);
}

SQLRETURN SQLCPoolGetAttr(SQLHDBCP ConnectionPoolHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                          SQLINTEGER BufferLength, SQLINTEGER *StringLength)
{
    return ulnwCPoolGetAttr(ConnectionPoolHandle, Attribute, Value, BufferLength, StringLength);
}

SQLRETURN SQLCPoolInitialize(SQLHDBCP ConnectionPoolHandle)
{
    return ulnwCPoolInitialize(ConnectionPoolHandle);
}

SQLRETURN SQLCPoolFinalize(SQLHDBCP ConnectionPoolHandle)
{
    return ulnwCPoolFinalize(ConnectionPoolHandle);
}

// The connection comes out through ConnectionHandle, while SQLCPoolReturnConnection takes the
// handle by value.
SQLRETURN SQLCPoolGetConnection(SQLHDBCP ConnectionPoolHandle, SQLHDBC *ConnectionHandle)
{
    return ulnwCPoolGetConnection(ConnectionPoolHandle, ConnectionHandle);
}

SQLRETURN SQLCPoolReturnConnection(SQLHDBCP ConnectionPoolHandle, SQLHDBC ConnectionHandle)
{
    return ulnwCPoolReturnConnection(ConnectionPoolHandle, ConnectionHandle);
}
