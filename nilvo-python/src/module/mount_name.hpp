#pragma once

// The name a path mounts under: its file stem, "git:" dropped.

#include <string>
#include <string_view>

namespace nilvo::py {

// The stem of the last component that counts (trailing "/" and "." parts
// skipped); the whole path, "git:" kept, when there is none.
std::string mount_name_for(std::string_view path);

}  // namespace nilvo::py
