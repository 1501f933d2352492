#pragma once

// A whole file read as UTF-8 text, for the functions that take a path.

#include <cstddef>
#include <expected>
#include <string>

namespace nilvo::py {

struct FileTextError {
  int error_number = 0;                // set when the file could not be read
  std::size_t invalid_utf8_offset = 0;  // else: where the bytes stop being UTF-8
};

std::expected<std::string, FileTextError> read_file_text(const std::string& path);

// Raises the Python exception for the failure: the errno's OSError class, or
// the not-UTF-8 error.
void raise_file_text_error(const FileTextError& error);

}  // namespace nilvo::py
