// GoogleTest main on the offscreen platform with one screen of a common
// laptop: 1280 x 720 less a 40-pixel task bar, so that the windows are placed
// and sized as they would be there.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/ui/laptop_screen.h"

int main(int argc, char** argv) {
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() /
      ("fbg-laptop-screen-" + std::to_string(::getpid()) + ".json");
  std::ofstream(config) << "{\"screens\":[{\"name\":\"laptop\",\"x\":0,\"y\":0,\"width\":"
                        << fbg::test::kLaptopScreen.width()
                        << ",\"height\":" << fbg::test::kLaptopScreen.height()
                        << ",\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}";
  const std::string platform = "offscreen:configfile=" + config.string();
  setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  int result = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  std::filesystem::remove(config);
  return result;
}
