// Where a top window goes so that its frame, as a window manager draws it, lies within the
// screen's area for windows.

#include <gtest/gtest.h>

#include <QMargins>
#include <QRect>
#include <ostream>

#include "platform/ui/qt/qt_window.h"

namespace {

// 1 px borders, a 20 px title bar and a 5 px handle at the bottom.
const QMargins kFrame(1, 20, 1, 5);

struct FitCase {
  const char* name;
  QRect window;
  QMargins frame;
  QRect area;
  QRect fitted;
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << c.name;
}

class FitFramedWindowTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitFramedWindowTest, TheFrameLiesWithinTheArea) {
  const FitCase& c = GetParam();
  const QRect fitted = ui::FitFramedWindow(c.window, c.frame, c.area);
  EXPECT_EQ(fitted, c.fitted);
  EXPECT_TRUE(c.area.contains(fitted.marginsAdded(c.frame)));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FitFramedWindowTest,
    ::testing::Values(
        FitCase{
            "AlreadyWithin", {100, 100, 800, 500}, kFrame, {0, 0, 1280, 720}, {100, 100, 800, 500}},
        // The client alone as high as the screen: its frame would reach 25 px below it.
        FitCase{
            "AsHighAsTheScreen", {1, 20, 1000, 720}, kFrame, {0, 0, 1280, 720}, {1, 20, 1000, 695}},
        FitCase{"HigherThanTheScreen",
                {0, 0, 1000, 768},
                kFrame,
                {0, 0, 1366, 768},
                {1, 20, 1000, 743}},
        FitCase{"LargerBothWays", {0, 0, 1400, 900}, kFrame, {0, 0, 1280, 720}, {1, 20, 1278, 695}},
        FitCase{"SticksOutAtTheBottomRight",
                {700, 500, 600, 300},
                kFrame,
                {0, 0, 1280, 720},
                {679, 415, 600, 300}},
        FitCase{"SticksOutAtTheTopLeft",
                {-50, 5, 600, 300},
                kFrame,
                {0, 0, 1280, 720},
                {1, 20, 600, 300}},
        // A panel takes the screen's top 30 px.
        FitCase{"BelowAPanel", {1, 20, 1000, 720}, kFrame, {0, 30, 1280, 690}, {1, 50, 1000, 665}},
        FitCase{"NoFrame", {0, 0, 1000, 800}, QMargins(), {0, 0, 1280, 720}, {0, 0, 1000, 720}}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return info.param.name; });

}  // namespace
