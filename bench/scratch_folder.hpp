#pragma once

// The folder a bench writes in: a fresh one of its own, made by mkdtemp under the
// folder it was given (or the system's temporary folder), so nothing already there
// is touched, and removed -- it alone -- when the bench ends. A bench that starts
// each round afresh takes `round()`, an empty folder inside it.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <stdlib.h>

namespace nilvo::bench {

class ScratchFolder {
 public:
  // `argv[1]`, when given, is the parent folder; `name` begins the folder's own name.
  ScratchFolder(int argc, char** argv, std::string_view name) {
    namespace fs = std::filesystem;
    const fs::path parent = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    std::error_code ignored;
    fs::create_directories(parent, ignored);
    std::string pattern = (parent / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror(("cannot make a scratch folder under " + parent.string()).c_str());
      std::exit(1);
    }
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }

  // An empty folder for one round, the previous round's removed.
  std::filesystem::path round() {
    const std::filesystem::path folder = path_ / "round";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    return folder;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace nilvo::bench
