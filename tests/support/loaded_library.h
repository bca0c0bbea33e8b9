// A shared library loaded and unloaded at run time, as an application that loads its components
// on demand does (dlopen on Linux, LoadLibrary on Windows); its entries are found by their
// exported names. The program that uses it must not link the library.
#pragma once

#include <string>

namespace tls1 {
namespace test {

class LoadedLibrary {
  public:
    // Loads the library at that path (on Windows, a DLL's file name found next to the program);
    // throws std::runtime_error with the system's reason when it cannot be loaded.
    explicit LoadedLibrary(const std::string& file);
    // Unloads it, unless unload() did.
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    // The exported entry of that name, as the function type given; nullptr when there is none.
    template <typename Function>
    Function entry(const char* name) const {
        // By way of void(*)(), the function type that converts to any other.
        return reinterpret_cast<Function>(address(name));
    }

    // Drops this handle on the library; false when the system refuses.
    bool unload();

    // Whether the library at that path is in the process, by this or any other load.
    static bool isLoaded(const std::string& file);

  private:
    using Entry = void (*)();
    Entry address(const char* name) const;

    void* m_handle;
};

}  // namespace test
}  // namespace tls1
