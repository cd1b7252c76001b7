/* Test-only LD_PRELOAD library for Wine's unix side: a pseudo-terminal has no modem lines,
 * so the modem-line ioctls fail on it, and Wine ends every pending WaitCommEvent on such a
 * port with "operation aborted" because it reads the modem status on each check. Here a
 * terminal without modem lines reports them all low and takes changes to them without
 * effect, as a cable with nothing on its control lines would. Every other call, and every
 * descriptor with real modem lines, goes to the C library untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <unistd.h>

typedef int (*ioctl_fn)(int, unsigned long, ...);

static int is_modem_request(unsigned long request) {
    return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

// The modem-line answer of a terminal without modem lines; -1 = not such a call.
static int modem_answer(int fd, unsigned long request, void* arg, int result) {
    if (result != -1 || !is_modem_request(request) || (errno != EINVAL && errno != ENOTTY) ||
        !isatty(fd))
        return -1;
    if (request == TIOCMGET && arg) *(int*)arg = 0;
    errno = 0;
    return 0;
}

static int forward(const char* name, int fd, unsigned long request, void* arg) {
    ioctl_fn next = (ioctl_fn)dlsym(RTLD_NEXT, name);
    int result = next(fd, request, arg);
    int answer = modem_answer(fd, request, arg, result);
    return answer == 0 ? 0 : result;
}

int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    void* arg;
    va_start(args, request);
    arg = va_arg(args, void*);
    va_end(args);
    return forward("ioctl", fd, request, arg);
}

/* 32-bit programs built with a 64-bit time_t (Wine's unix side among them) call this. */
int __ioctl_time64(int fd, unsigned long request, ...) {
    va_list args;
    void* arg;
    va_start(args, request);
    arg = va_arg(args, void*);
    va_end(args);
    return forward("__ioctl_time64", fd, request, arg);
}
