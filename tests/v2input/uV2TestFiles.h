// A scratch directory per test, removed afterwards, and a helper to write files into it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

class TV2TempDir : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir = std::filesystem::temp_directory_path() /
          ("dorvi-v2-" + std::string(Info->test_suite_name()) + "-" + Info->name() + "-" +
           std::to_string(::getpid()));
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  // Writes Bytes to Dir/Name (creating directories) and returns the full path.
  std::string Write(const std::string& Name, const std::string& Bytes) {
    const auto Path = Dir / Name;
    std::filesystem::create_directories(Path.parent_path());
    std::ofstream(Path, std::ios::binary) << Bytes;
    return Path.string();
  }
  std::string DirText() const { return Dir.string() + "/"; }

  std::filesystem::path Dir;
};
