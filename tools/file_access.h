// What the system says the caller may do with a path, asked without opening or making anything:
// for a dry run, which must leave the directory as it was, watchers included.
#pragma once

#include <string>

namespace tls1 {
namespace tool {

// 0 when the caller may make files in the directory; otherwise the system's reason (an errno).
int cannotMakeFilesIn(const std::string& directory);

// Whether the caller may read and write the file.
bool mayReadAndWrite(const std::string& path);

}  // namespace tool
}  // namespace tls1
