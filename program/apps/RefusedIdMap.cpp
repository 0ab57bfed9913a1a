// Loaded into the Tilt Run page's process by a test (LD_PRELOAD), it stands for a host
// that lets that process make a network namespace only with a user namespace and then
// refuses the new user namespace its id map: unshare(CLONE_NEWNET) alone fails with
// EPERM, and /proc/self/uid_map cannot be opened for writing. What the process starts
// does not inherit it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool refused(const char* path, int flags) {
    return path && (flags & O_ACCMODE) != O_RDONLY && std::strcmp(path, "/proc/self/uid_map") == 0;
}

mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// The next `name` (open or open64) with `path`, unless it is refused.
int opened(const char* name, const char* path, int flags, va_list arguments) {
    const mode_t mode = modeOf(flags, arguments);
    if (refused(path, flags)) {
        errno = EPERM;
        return -1;
    }
    return next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}

__attribute__((constructor)) void notInherited() { ::unsetenv("LD_PRELOAD"); }

}  // namespace

extern "C" {

int unshare(int flags) {
    static const auto real = next<int (*)(int)>("unshare");
    if (flags == CLONE_NEWNET) {
        errno = EPERM;
        return -1;
    }
    return real(flags);
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int fd = opened("open", path, flags, arguments);
    va_end(arguments);
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const int fd = opened("open64", path, flags, arguments);
    va_end(arguments);
    return fd;
}

}  // extern "C"
