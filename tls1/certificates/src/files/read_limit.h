// How much of a file the library takes into memory.
#pragma once

#include <cstddef>

namespace tls1 {

// Far above any real certificate or key (a CA bundle is some 200 KB), so that no real file is
// refused, yet small enough that a huge file, a device or a pipe that never ends costs neither
// much memory nor much time: a file longer than this is not read.
constexpr std::size_t kMaxReadBytes = std::size_t{4} << 20;

}  // namespace tls1
