// Errors of the thread, message tables, variable and version strings, character-set conversion.
#pragma once

/* ==== Error codes and the thread's error manager ==== */

/* ==== end of Error codes and the thread's error manager ==== */

/* ==== Variable strings and version strings ==== */

/* ==== end of Variable strings and version strings ==== */

/* ==== Character-set conversion ==== */

/* ==== end of Character-set conversion ==== */

