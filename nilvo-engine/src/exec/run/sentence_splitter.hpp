#pragma once

// The sentence splitter a run may carry for the `sentences` built-in; without
// one the built-in splits by its own rule.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nilvo {

class SentenceSplitter {
 public:
  virtual ~SentenceSplitter();
  virtual std::vector<std::string> split(std::string_view text) const = 0;
};

using SentenceSplitterHandle = std::shared_ptr<const SentenceSplitter>;

}  // namespace nilvo
