/*
 * Loads a DLL in the constructor, looks up its exports by name and frees it once, through unload()
 * or else the destructor.
 */
#include "loaded_library.h"

#include <windows.h>

#include <stdexcept>

namespace tls1 {
namespace test {

LoadedLibrary::LoadedLibrary(const std::string& file) : m_handle(LoadLibraryA(file.c_str())) {
    if (m_handle == nullptr) {
        throw std::runtime_error("LoadLibrary failed with " + std::to_string(GetLastError()));
    }
}

LoadedLibrary::~LoadedLibrary() {
    if (m_handle != nullptr) FreeLibrary(static_cast<HMODULE>(m_handle));
}

// The member is cleared before the library is freed, so the destructor never frees it again, even
// after a refusal; a second call returns false.
bool LoadedLibrary::unload() {
    void* const handle = m_handle;
    m_handle = nullptr;
    return handle != nullptr && FreeLibrary(static_cast<HMODULE>(handle));
}

LoadedLibrary::Entry LoadedLibrary::address(const char* name) const {
    return reinterpret_cast<Entry>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

bool LoadedLibrary::isLoaded(const std::string& file) {
    // GetModuleHandleA adds no reference, so there is nothing to give back.
    return GetModuleHandleA(file.c_str()) != nullptr;
}

}  // namespace test
}  // namespace tls1
