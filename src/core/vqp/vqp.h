// Portability layer over the operating system.
#pragma once

/* ==== Memory, terminated strings and character classes ==== */

/* ==== end of Memory, terminated strings and character classes ==== */

/* ==== The printf engine ==== */

/* ==== end of The printf engine ==== */

/* ==== Decimal text to and from double ==== */

/* ==== end of Decimal text to and from double ==== */

/* ==== Library strings ==== */

/* ==== end of Library strings ==== */

/* ==== Threads, locks, signals and layer start ==== */

/* ==== end of Threads, locks, signals and layer start ==== */

/* ==== Environment, files and streams ==== */

/* ==== end of Environment, files and streams ==== */

/* ==== Sockets and name resolution ==== */

/* ==== end of Sockets and name resolution ==== */

/* ==== Dynamic loading and shared memory ==== */

/* ==== end of Dynamic loading and shared memory ==== */

/* ==== Processes, call stacks, symbols and mathematics ==== */

/* ==== end of Processes, call stacks, symbols and mathematics ==== */

