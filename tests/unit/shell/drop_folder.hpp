#pragma once
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "shell/window_event_listener.hpp"

namespace qv::shell {

inline const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

// A fresh folder per test for the files it drops, removed afterwards.
class DropFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("qv-dropped-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  [[nodiscard]] std::filesystem::path write_file(const std::string& name,
                                                 std::string_view bytes) const {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // The shell's drop event for `path`, at the current instant of the table's clock.
  static void drop(DropAuthorization& table, const std::filesystem::path& path) {
    handle_window_event(
        table, app::WindowRef{"main"},
        app::DragDropEvent{
            .kind = app::DragDropEvent::Kind::Drop, .paths = {path}, .position = {}});
  }

  std::filesystem::path dir_;
};

}  // namespace qv::shell
