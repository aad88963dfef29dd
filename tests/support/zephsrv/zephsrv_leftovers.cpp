// The last check of a test run: fails when `ipcs -m -s` lists a segment or semaphore set
// under a key the tests use (top byte 0x5A, 0x5C or 0x5E), or when a message queue of a
// test server's channels ("/temp.1" to "/temp.64") still exists.
#include <fcntl.h>
#include <mqueue.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main()
{
    int   sLeft = 0;
    FILE *sIpcs = popen("ipcs -m -s", "r");
    if (sIpcs == nullptr) {
        fprintf(stderr, "cannot run ipcs\n");
        return 1;
    }
    char sLine[512];
    while (fgets(sLine, sizeof(sLine), sIpcs) != nullptr) {
        unsigned long sKey = 0;
        if (sscanf(sLine, "0x%lx", &sKey) != 1) {
            continue;
        }
        unsigned long sTop = (sKey >> 24) & 0xFF;
        if (sTop == 0x5A || sTop == 0x5C || sTop == 0x5E) {
            printf("left behind: %s", sLine);
            sLeft++;
        }
    }
    if (pclose(sIpcs) != 0) {
        fprintf(stderr, "ipcs failed\n");
        return 1;
    }
    for (int i = 1; i <= 64; i++) {
        std::string sName  = "/temp." + std::to_string(i);
        mqd_t       sQueue = mq_open(sName.c_str(), O_RDONLY | O_NONBLOCK);
        if (sQueue != (mqd_t)-1) {
            printf("left behind: message queue %s\n", sName.c_str());
            (void)mq_close(sQueue);
            sLeft++;
        }
    }
    printf("%d IPC objects left behind by the tests\n", sLeft);
    return sLeft == 0 ? 0 : 1;
}
