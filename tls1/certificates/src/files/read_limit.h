// How much of a file the library takes into memory.
#pragma once

#include <cstddef>

namespace tls1 {

// Far above any real certificate or key (a CA bundle is some 200 KB), so that no real file is
// cut short, yet small enough that a huge file costs neither much memory nor much time: no more
// of a file than this is read.
constexpr std::size_t kMaxReadBytes = std::size_t{4} << 20;

}  // namespace tls1
