/* Preloaded into the RS-485 test: a pseudo-terminal has no RS-485 mode, so TIOCSRS485 is
   taken here, recorded, and accepted or refused as the test asks; every other ioctl goes
   on to the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <linux/serial.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>

static int Calls;
static unsigned Flags;
static int Refusal;

/* Found by the test with dlsym: how often the mode was asked for, with which flags. */
int Rs485ShimCalls(void) {
    return __atomic_load_n(&Calls, __ATOMIC_SEQ_CST);
}
unsigned Rs485ShimFlags(void) {
    return __atomic_load_n(&Flags, __ATOMIC_SEQ_CST);
}
/* 0 accepts the mode; an error number refuses it with that number. */
void Rs485ShimRefuse(int error) {
    __atomic_store_n(&Refusal, error, __ATOMIC_SEQ_CST);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (request == TIOCSRS485) {
        struct serial_rs485 asked;
        memcpy(&asked, argument, sizeof asked);
        __atomic_store_n(&Flags, asked.flags, __ATOMIC_SEQ_CST);
        __atomic_add_fetch(&Calls, 1, __ATOMIC_SEQ_CST);
        const int refusal = __atomic_load_n(&Refusal, __ATOMIC_SEQ_CST);
        if (refusal == 0) return 0;
        errno = refusal;
        return -1;
    }
    int (*next)(int, unsigned long, ...) =
        (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    return next(fd, request, argument);
}
