#include "nilvo-base/src/loading/loading.hpp"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace nilvo {

namespace {

// The directory of the object this code is linked into: the module's.
std::string own_directory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&own_directory), &info) == 0 || info.dli_fname == nullptr) return {};
  const std::string path(info.dli_fname);
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

struct Opened {
  void* handle = nullptr;
  std::string failure;
};

// One helper per group, opened once; a failed open is not retried.
const Opened& open_group(std::string_view group) {
  static std::mutex mutex;
  static std::map<std::string, Opened, std::less<>> opened;
  const std::lock_guard lock(mutex);
  if (auto found = opened.find(group); found != opened.end()) return found->second;
  Opened result;
  const std::string path = own_directory() + "helpers/libnilvo-" + std::string(group) + ".so";
  // Local: the groups' symbols stay out of the global scope, where they
  // would be searched by every later load.
  result.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (result.handle == nullptr) {
    const char* text = dlerror();
    result.failure = text != nullptr ? text : path;
  }
  return opened.emplace(std::string(group), std::move(result)).first->second;
}

}  // namespace

LibraryBinder::LibraryBinder(std::string_view group, std::string_view what) : what_(what) {
  const Opened& opened = open_group(group);
  handle_ = opened.handle;
  if (handle_ == nullptr) error_ = "the " + what_ + " libraries could not be loaded: " + opened.failure;
}

void* LibraryBinder::symbol(const char* name) {
  if (handle_ == nullptr) return nullptr;
  void* found = dlsym(handle_, name);
  if (found == nullptr && error_.empty())
    error_ = "the " + what_ + " libraries could not be loaded: they lack " + std::string(name);
  return found;
}

}  // namespace nilvo
