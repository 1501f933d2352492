/*
 * Gives each test a temporary directory and removes it with its contents afterwards, so a path
 * returned by write or write_zip is good only while that test runs.
 */
#pragma once

// Workbook files for the tests, written into a fresh directory per test.

#include "nilvo-xlsx/tests/workbook_xml.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace nilvo::testing {

class WorkbookDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("nilvo-xlsx-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = dir_ / name;
    // The stream is a temporary, so the file is flushed and closed before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  std::string write_zip(const std::string& name, const Members& members) { return write(name, zip_bytes(members)); }

  std::filesystem::path dir_;
};

}  // namespace nilvo::testing
