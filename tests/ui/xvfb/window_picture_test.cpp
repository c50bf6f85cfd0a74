// The real window's pictures on a private Xvfb with an alpha buffer, as
// scripts/screenshots.sh renders them: what lies on the rounded content clip
// (the dialog's backdrop above all) stays inside the frame's inner edge, so
// the window's corners stay transparent with either renderer.
#include <QImage>
#include <gtest/gtest.h>

#include "xvfb_harness.h"

namespace morvanta::test {
namespace {

class WindowPicture : public ::testing::Test {
protected:
  void SetUp() override {
    if (auto missing = xvfb_missing_tools()) GTEST_SKIP() << *missing;
  }

  // The window in the given state, drawn by `backend` ("" = the default).
  QImage shot(const std::string& backend, const std::string& size, std::vector<std::string> values) {
    XvfbDisplay display;
    EXPECT_TRUE(display.running());
    const fs::path out = temp_ / ("shot-" + std::to_string(++count_) + ".png");
    std::vector<std::string> arguments = {out.string(), size};
    arguments.insert(arguments.end(), values.begin(), values.end());
    RunOptions options;
    options.environment = {{"DISPLAY", display.name()}, {"QT_QPA_PLATFORM", "xcb"},
                           {"QT_QUICK_BACKEND", backend}, {"QT_QPA_PLATFORMTHEME", ""}};
    options.timeout = std::chrono::seconds(60);
    const ProcessOutcome run = run_process(MORVANTA_WINDOW_SHOT, arguments, options);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return QImage(QString::fromStdString(out.string())).convertToFormat(QImage::Format_ARGB32);
  }

  TempFolder temp_;
  int count_ = 0;
};

TEST_F(WindowPicture, AnOpenDialogLeavesTheRoundedCornersTransparent) {
  for (const std::string backend : {"software", ""}) {
    for (const char* mode : {"help_open=true", "release_notes_open=true"}) {
      const QImage image = shot(backend, "900x640", {mode});
      ASSERT_EQ(image.size(), QSize(900, 640)) << backend;
      const int w = image.width() - 1;
      const int h = image.height() - 1;
      // The corner pixels and a few inward along the diagonal, outside the arc.
      for (const QPoint corner : {QPoint(0, 0), QPoint(w, 0), QPoint(0, h), QPoint(w, h)}) {
        for (int step = 0; step <= 4; ++step) {
          const QPoint p(corner.x() == 0 ? step : w - step, corner.y() == 0 ? step : h - step);
          EXPECT_EQ(qAlpha(image.pixel(p)), 0) << backend << " " << mode << " at " << p.x() << "," << p.y();
        }
      }
      // The frame's border is still drawn along the edges, over no backdrop:
      // its own colour, not darkened.
      EXPECT_EQ(QColor(image.pixel(0, 320)), QColor(0x46, 0x40, 0x4f)) << backend << " " << mode;
      // Inside, the dialog's backdrop covers the window.
      EXPECT_EQ(qAlpha(image.pixel(30, 30)), 255) << backend << " " << mode;
    }
  }
}

}  // namespace
}  // namespace morvanta::test
