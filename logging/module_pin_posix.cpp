#include <dlfcn.h>

#include "module_pin.h"

namespace tobrisk_1 {
namespace log {
namespace {
// An address inside this library, to find the library by.
const char kAnchor = 0;
}  // namespace

void pinThisModule() {
    Dl_info info;
    if (dladdr(&kAnchor, &info) == 0 || info.dli_fname == nullptr) return;
    // The handle is kept on purpose: RTLD_NODELETE holds the library for the process's life.
    static_cast<void>(dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE));
}

}  // namespace log
}  // namespace tobrisk_1
