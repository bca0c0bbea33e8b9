#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "module_pin.h"

namespace tobrisk_1 {
namespace log {
namespace {
// An address inside this DLL, to find the DLL by.
const char kAnchor = 0;
}  // namespace

void pinThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&kAnchor), &module);
}

}  // namespace log
}  // namespace tobrisk_1
