// Containers, block compression and the configuration-file reader.
#pragma once

/* ==== Hash table and hash functions ==== */

/* ==== end of Hash table and hash functions ==== */

/* ==== Memory arena and element pool ==== */

/* ==== end of Memory arena and element pool ==== */

/* ==== Block compression ==== */

/* ==== end of Block compression ==== */

/* ==== Configuration-file reader ==== */

/* ==== end of Configuration-file reader ==== */

