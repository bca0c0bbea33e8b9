#include "platform.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tls1 {
namespace test {

#if defined(_WIN32)
bool runsUnderWine() {
    // Wine's ntdll has an entry of its own that Windows' lacks.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#else
bool runsUnderWine() { return false; }
#endif

}  // namespace test
}  // namespace tls1
