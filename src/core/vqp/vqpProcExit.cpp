// Ending the process. Kept apart from the rest of the process functions so
// that the assertion and the printf engine pull in nothing else.

#include "core/vqp/vqp.h"

#include <cstdlib>

void vqpProcExit(int32_t aStatus)
{
    std::exit(aStatus);
}

void vqpProcAbort(void)
{
    std::abort();
}
