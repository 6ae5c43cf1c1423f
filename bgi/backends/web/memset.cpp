// memset for the browser builds, with WebAssembly's memory.fill. The C library that
// Emscripten ships prebuilt stores eight bytes at a time, and the drawing core fills
// long runs with memset: filling is most of drawing big figures. Built with
// -mbulk-memory and without builtins, so that the short loop stays a loop.
#include <cstddef>

extern "C" void *memset(void *dest, int c, size_t n) {
    unsigned char *p = (unsigned char *)dest;
    if (n < 32) { // memory.fill is a call into the engine: dearer than a few stores
        while (n--) *p++ = (unsigned char)c;
        return dest;
    }
    __asm__ volatile("local.get %0\n"
                     "local.get %1\n"
                     "local.get %2\n"
                     "memory.fill 0"
                     :
                     : "r"(p), "r"(c), "r"(n)
                     : "memory");
    return dest;
}
