#pragma once
// Splitting a path into its folder and its name, one way for the whole
// program (std::filesystem's reading of the path). Repeated slashes count as
// one; a path that ends in '/' has an empty name.
#include <string>

namespace sys {

// The folder holding the path's last part: "." for a bare name, "/" for a
// name at the root.
std::string FolderOf(const std::string& path);
// The path's last part.
std::string NameOf(const std::string& path);
// The folder, empty for a bare name (where the caller has its own default).
std::string FolderOrEmpty(const std::string& path);

}  // namespace sys
