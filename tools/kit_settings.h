/* The connection settings of the kit's precompiled programs (halvex, dremot): DBUSER,
 * DBPASS, PORT and HOST copied from the environment into each program's fixed buffers.
 *
 * A value that does not fit its buffer is refused, never cut, and HOST, which enters the
 * connection text as it is, is refused when it holds ';' (it would add keywords). Each
 * program prints the refusal its own way. Header only and static, so that dremot's object
 * still refers to nothing but the embedded-SQL runtime and the C library. */
#ifndef KIT_SETTINGS_H
#define KIT_SETTINGS_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct kit_setting {
    const char *mName;
    char       *mBuffer;
    size_t      mSize; /* terminator included */
};

/* Copies the settings into their buffers, after testing in their order that every one is
 * set. 1, or 0 with the line that says why in aWhy. */
static int kit_read_settings(const struct kit_setting *aSettings, size_t aCount, char *aWhy, size_t aWhySize)
{
    size_t i;
    for (i = 0; i < aCount; i++) {
        if (getenv(aSettings[i].mName) == NULL) {
            snprintf(aWhy, aWhySize, "set environment variable %s\n", aSettings[i].mName);
            return 0;
        }
    }
    for (i = 0; i < aCount; i++) {
        const char *sValue = getenv(aSettings[i].mName);
        size_t      sLength = strlen(sValue);
        if (sLength >= aSettings[i].mSize) {
            snprintf(aWhy, aWhySize, "environment variable %s is longer than %zu characters\n", aSettings[i].mName,
                     aSettings[i].mSize - 1);
            return 0;
        }
        if (strcmp(aSettings[i].mName, "HOST") == 0 && strchr(sValue, ';') != NULL) {
            snprintf(aWhy, aWhySize, "environment variable HOST must not hold ';'\n");
            return 0;
        }
        memcpy(aSettings[i].mBuffer, sValue, sLength + 1);
    }
    return 1;
}

#endif /* KIT_SETTINGS_H */
