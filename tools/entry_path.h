// A trusted file's path as its store entry is named after: absolute, so that the same file named
// from anywhere gives one entry name, and its base name.
#pragma once

#include <string>

namespace tls1 {
namespace tool {

struct EntryPath {
    std::string absolute;
    std::string base;  // the file's own name, without its directory
};

// Throws a usage ToolError naming the file when its directory cannot be found.
EntryPath entryPathOf(const std::string& file);

}  // namespace tool
}  // namespace tls1
