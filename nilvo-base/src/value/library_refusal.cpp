#include "nilvo-base/src/value/library_refusal.hpp"

namespace nilvo {

std::string library_value_refusal(std::string_view subject, const Value& library) {
  std::string out(subject);
  out += ": ";
  // An empty handle still names what it stands for.
  out += library.is(ValueTag::LibraryValue) && library.as_library() ? library.as_library()->kind()
                                                                     : std::string("library");
  out += " is a library value; '| @' exports its rows, '| %' its columns";
  return out;
}

}  // namespace nilvo
