/* The connection settings of the kit's precompiled programs (halvex, dremot): DBUSER,
 * DBPASS, PORT and HOST copied from the environment into each program's fixed buffers.
 *
 * A value that does not fit its buffer is refused, never cut; PORT must be a port number
 * (1 to 65535) and HOST, which enters the connection text as it is, must not hold ';' (it
 * would add keywords). Each refusal names the variable and, for PORT, the value; each
 * program prints it its own way. Header only and static, so that dremot's object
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
    /* NULL, or what the value must be besides fitting: 1, or 0 with the line that says
     * why in aWhy. */
    int (*mCheck)(const char *aName, const char *aValue, char *aWhy, size_t aWhySize);
};

/* A port is a whole number from 1 to 65535 written in digits alone. Anything else would
 * reach the connection text as some other port, or as none, and the connect would fail
 * without naming the value. */
static int kit_check_port(const char *aName, const char *aValue, char *aWhy, size_t aWhySize)
{
    long        sPort = 0;
    const char *s;
    for (s = aValue; *s >= '0' && *s <= '9' && sPort <= 65535; s++) {
        sPort = sPort * 10 + (*s - '0');
    }
    if (*s != '\0' || sPort < 1 || sPort > 65535) {
        snprintf(aWhy, aWhySize, "environment variable %s must be a port number from 1 to 65535, not \"%s\"\n", aName,
                 aValue);
        return 0;
    }
    return 1;
}

/* The host enters the connection text as it is: a ';' would add keywords. */
static int kit_check_host(const char *aName, const char *aValue, char *aWhy, size_t aWhySize)
{
    if (strchr(aValue, ';') != NULL) {
        snprintf(aWhy, aWhySize, "environment variable %s must not hold ';'\n", aName);
        return 0;
    }
    return 1;
}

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
        if (aSettings[i].mCheck != NULL && !aSettings[i].mCheck(aSettings[i].mName, sValue, aWhy, aWhySize)) {
            return 0;
        }
        memcpy(aSettings[i].mBuffer, sValue, sLength + 1);
    }
    return 1;
}

#endif /* KIT_SETTINGS_H */
