// The display tests need a QApplication for fonts, images and widgets; they
// run on the offscreen platform (set by the test registration).
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  // Run without a display when started by hand as well.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
