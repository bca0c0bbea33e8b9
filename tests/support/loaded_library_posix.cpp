#include "loaded_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace tls1 {
namespace test {

LoadedLibrary::LoadedLibrary(const std::string& file)
    : m_handle(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (m_handle == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
}

LoadedLibrary::~LoadedLibrary() {
    if (m_handle != nullptr) dlclose(m_handle);
}

bool LoadedLibrary::unload() {
    void* const handle = m_handle;
    m_handle = nullptr;
    return handle != nullptr && dlclose(handle) == 0;
}

LoadedLibrary::Entry LoadedLibrary::address(const char* name) const {
    return reinterpret_cast<Entry>(dlsym(m_handle, name));
}

bool LoadedLibrary::isLoaded(const std::string& file) {
    void* const handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD still counts a load; given back at once, so the answer changes nothing.
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

}  // namespace test
}  // namespace tls1
