// Where a generated certificate and its key are written.
#pragma once

#include <string>

#include <boost/filesystem/path.hpp>

namespace tls1 {

// directory / (name + ".crt"), in preferred form.
boost::filesystem::path certificateFilePath(const std::string& name,
                                            const boost::filesystem::path& directory);

// directory / (name + ".key"), in preferred form.
boost::filesystem::path privateKeyFilePath(const std::string& name,
                                           const boost::filesystem::path& directory);

}  // namespace tls1
