// The files the tool keeps as its own beside a pair (the change command's record, the key a
// renewal keeps): whoever else may make files in the directory can put a link, a FIFO or a
// device in their place. Such a file is opened without following a link and without blocking,
// and read only when it is a regular file of at most a bound; a stream the user hands over is
// read elsewhere (input_files.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tls1 {
namespace tool {

// The file's bytes; nullopt when there is nothing at the path. Throws UnusableFile, naming the
// role ("change record") and the path, when it is a link, not a regular file, larger than
// `bound` bytes, or cannot be opened or read (the system's reason).
std::optional<std::string> readStateFile(const std::string& path, const std::string& role,
                                         std::size_t bound);

}  // namespace tool
}  // namespace tls1
