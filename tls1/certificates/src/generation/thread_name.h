// A name for a thread the library starts, as debuggers and process listings show it.
#pragma once

namespace tls1 {

// Names the calling thread (at most 15 characters are kept); a failure is ignored.
void nameThisThread(const char* name) noexcept;

}  // namespace tls1
