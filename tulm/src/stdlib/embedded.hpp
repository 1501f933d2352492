#pragma once

// The texts of the six standard type libraries, compiled in from
// tulm/data/std at build time (cmake/EmbedFiles.cmake): "core.sulm",
// "enc.sulm", "math.sulm", "net.sulm", "num.sulm" and "time.sulm". The bytes
// live as long as the program. Only src/stdlib reads them.

#include <span>
#include <string_view>

namespace nilvo::tulm_std {

struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

std::span<const EmbeddedFile> embedded_files() noexcept;

}  // namespace nilvo::tulm_std
