// Whether the library's own objects (its handles of the log, of tracing) still stand. They go
// while the process exits, in the reverse order of their making, or when the library is
// unloaded; an exit handler registered before the library was loaded runs after that.
#pragma once

namespace tls1 {

// False once the library's objects have begun to go.
bool libraryObjectsStand() noexcept;

// Made after every other object of the library while it loads (see load_order.h), and so
// destroyed before them all; its destruction marks them as going.
class LibraryObjectsMark {
  public:
    LibraryObjectsMark() noexcept;
    ~LibraryObjectsMark();
    LibraryObjectsMark(const LibraryObjectsMark&) = delete;
    LibraryObjectsMark& operator=(const LibraryObjectsMark&) = delete;
};

}  // namespace tls1
