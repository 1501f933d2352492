#pragma once

// System libraries that only some sources need (HTTP, LDAP, PostgreSQL,
// SQLite, PDF, 7z and RAR, TLS) and the function tables their callers go through.
// In the Python module (the calling files compiled with NILVO_LAZY_LIBRARIES)
// each group sits behind a helper library that links it, in the folder
// `helpers` beside the module (a ".so" in the package itself would read as a
// module): `helpers/libnilvo-<group>.so` is opened on the first call that
// needs the group and the functions are found by name, so `import` neither
// loads nor relocates them. Elsewhere the libraries are linked and a table
// holds the functions themselves. A package declares its group with
// `nilvo_system_libraries` (cmake/NilvoPackage.cmake); a helper exports only
// its own tables (cmake/library_group.map). libqpdf's interface is C++, so the
// PDF reader itself is built into its helper (nilvo-pdf/helper). The package
// imports the module with lazy binding (nilvo/__init__.py), so the libraries
// below it bind on first call; the module itself links with -z now.
//
// A caller lists the functions it uses once and reads them from the table:
//
//   #define CURL_FUNCTIONS(X) X(curl_easy_init) X(curl_easy_cleanup)
//   NILVO_LIBRARY_TABLE(CurlFunctions, CURL_FUNCTIONS)
//   NILVO_LIBRARY_ACCESS(CurlFunctions, curl, "http", "HTTP")
//   std::string error;
//   if (curl(error) == nullptr) ... error: "the HTTP libraries could not be loaded: ..."
//   curl().curl_easy_init();

#include <string>
#include <string_view>

namespace nilvo {

// Finds the functions of one group: their names in the helper library, or
// nothing at all where the libraries are linked.
class LibraryBinder {
 public:
  LibraryBinder() = default;  // the libraries are linked: nothing to open
  // Opens the group's helper library (once for the process).
  LibraryBinder(std::string_view group, std::string_view what);

  // The function `name`, or null with error() set.
  template <class F>
  void find(F*& slot, const char* name) {
    slot = reinterpret_cast<F*>(symbol(name));
  }

  // Empty when every function was found.
  const std::string& error() const noexcept { return error_; }

 private:
  void* symbol(const char* name);

  void* handle_ = nullptr;
  std::string what_;
  std::string error_;
};

// The table of Table's functions, bound once for the process; null, with
// `error` set to the reason in a user's words, when the group cannot be had.
template <class Table>
const Table* library_table(std::string_view group, std::string_view what, std::string& error) {
  struct Bound {
    Table table{};
    std::string error;
  };
  static const Bound bound = [&] {
    Bound out;
#if defined(NILVO_LAZY_LIBRARIES)
    LibraryBinder binder(group, what);
#else
    LibraryBinder binder;
    static_cast<void>(group);
    static_cast<void>(what);
#endif
    Table::bind(out.table, binder);
    out.error = binder.error();
    return out;
  }();
  if (!bound.error.empty()) {
    error = bound.error;
    return nullptr;
  }
  return &bound.table;
}

}  // namespace nilvo

#define NILVO_LIBRARY_FUNCTION(name) decltype(&::name) name = nullptr;
#if defined(NILVO_LAZY_LIBRARIES)
#define NILVO_LIBRARY_BIND(name) binder.find(table.name, #name);
#else
#define NILVO_LIBRARY_BIND(name) table.name = &::name;
#endif

// Declares `struct Type` with one pointer per function of LIST (an X-macro
// over the functions' own names), called as `table->name(...)`.
#define NILVO_LIBRARY_TABLE(Type, LIST)                                    \
  struct Type {                                                            \
    LIST(NILVO_LIBRARY_FUNCTION)                                           \
    static void bind([[maybe_unused]] Type& table,                        \
                     [[maybe_unused]] ::nilvo::LibraryBinder& binder) {   \
      LIST(NILVO_LIBRARY_BIND)                                             \
    }                                                                      \
  };

// Declares, for a file's own use, `const Type* name(std::string& error)`: the
// table of `group` (bound once), or null with `error` saying why; and
// `const Type& name()` for the calls after one that succeeded.
#define NILVO_LIBRARY_ACCESS(Type, name, group, what)                                                   \
  [[maybe_unused]] const Type* name(std::string& error) { return ::nilvo::library_table<Type>(group, what, error); } \
  [[maybe_unused]] const Type& name() {                                                                 \
    std::string error;                                                                                  \
    return *name(error);                                                                                \
  }
