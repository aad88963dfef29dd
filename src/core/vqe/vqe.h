// Assertions.
#pragma once

/* ==== Assertions ==== */

/* ==== end of Assertions ==== */

