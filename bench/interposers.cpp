// The benchmark binary's own allocation and open functions: each counts the
// call (Counters) and hands it to the C library; and its window swap, which
// can read the frame back first (WindowShot). The executable's definitions
// take precedence over the C library's for every library in the process.

#include "Counters.h"
#include "WindowShot.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

// operator new feeds on malloc; the library's operator delete frees with free,
// so the replaced pair stays matched without replacing delete.
void* operator new(std::size_t size) {
    Bench::Counters::addAllocation();
    void* pointer = std::malloc(size ? size : 1);
    if (!pointer)
        throw std::bad_alloc();
    return pointer;
}

void* operator new(std::size_t size, std::align_val_t alignment) {
    Bench::Counters::addAllocation();
    std::size_t align = static_cast<std::size_t>(alignment);
    if (align < sizeof(void*))
        align = sizeof(void*);
    void* pointer = nullptr;
    if (posix_memalign(&pointer, align, size ? size : 1) != 0)
        throw std::bad_alloc();
    return pointer;
}

extern "C" {

// glibc's own entry points, the documented way to wrap its allocator.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);

void* malloc(size_t size) noexcept {
    Bench::Counters::addMalloc();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    Bench::Counters::addMalloc();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) noexcept {
    Bench::Counters::addMalloc();
    return __libc_realloc(pointer, size);
}

} // extern "C"

namespace {

template <typename Function>
Function nextDefinition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The mode argument exists only when a file may be created.
mode_t modeArgument(int flags, va_list args) {
    if ((flags & O_CREAT) == 0 && (flags & O_TMPFILE) != O_TMPFILE)
        return 0;
    return static_cast<mode_t>(va_arg(args, int));
}

typedef int (*OpenFunction)(const char*, int, ...);
typedef int (*OpenAtFunction)(int, const char*, int, ...);
typedef FILE* (*FopenFunction)(const char*, const char*);

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    static OpenFunction next = nextDefinition<OpenFunction>("open");
    va_list args;
    va_start(args, flags);
    mode_t mode = modeArgument(flags, args);
    va_end(args);
    Bench::Counters::addFileOpen();
    return next(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static OpenFunction next = nextDefinition<OpenFunction>("open64");
    va_list args;
    va_start(args, flags);
    mode_t mode = modeArgument(flags, args);
    va_end(args);
    Bench::Counters::addFileOpen();
    return next(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
    static OpenAtFunction next = nextDefinition<OpenAtFunction>("openat");
    va_list args;
    va_start(args, flags);
    mode_t mode = modeArgument(flags, args);
    va_end(args);
    Bench::Counters::addFileOpen();
    return next(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
    static OpenAtFunction next = nextDefinition<OpenAtFunction>("openat64");
    va_list args;
    va_start(args, flags);
    mode_t mode = modeArgument(flags, args);
    va_end(args);
    Bench::Counters::addFileOpen();
    return next(directory, path, flags, mode);
}

FILE* fopen(const char* path, const char* mode) {
    static FopenFunction next = nextDefinition<FopenFunction>("fopen");
    Bench::Counters::addFileOpen();
    return next(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    static FopenFunction next = nextDefinition<FopenFunction>("fopen64");
    Bench::Counters::addFileOpen();
    return next(path, mode);
}

} // extern "C"

namespace {

typedef void (*SwapFunction)(SDL_Window*);

} // namespace

extern "C" {

// The window's picture can be read back only before it is presented.
void SDL_GL_SwapWindow(SDL_Window* window) {
    static SwapFunction next = nextDefinition<SwapFunction>("SDL_GL_SwapWindow");
    Bench::WindowShot::beforeSwap(window);
    next(window);
}

} // extern "C"
