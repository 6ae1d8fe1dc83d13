// A list box that keeps only its latest lines: dropping the oldest ones, in the window's state
// and in the widget that shows it, also when lines come and go between two repaints.

#include <gtest/gtest.h>

#include <QListWidget>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_test_input.h"
#include "platform/ui/qt/qt_window.h"
#include "platform/ui/ui_test_dialog.h"

namespace {

using namespace ui;
using namespace std::chrono_literals;

constexpr int kLog = 1110;

using qt_test::Pump;

class QtListBoxTest : public ::testing::Test, protected ui_test::DialogPair<QtBackend> {
 protected:
  QListWidget* List() {
    return qobject_cast<QListWidget*>(static_cast<QtWindow&>(*page).ControlWidget(kLog));
  }
  std::vector<std::string> Shown() {
    std::vector<std::string> lines;
    for (int i = 0; i < List()->count(); ++i)
      lines.push_back(List()->item(i)->text().toStdString());
    return lines;
  }
  std::vector<std::string> Held() const {
    std::vector<std::string> lines;
    for (int i = 0; i < page->ListBoxCount(kLog); ++i) lines.push_back(page->ListBoxLine(kLog, i));
    return lines;
  }
  // Lets the widget catch up, then compares it with what the window holds.
  void ExpectShown(const std::vector<std::string>& lines) {
    EXPECT_EQ(Held(), lines);
    EXPECT_TRUE(Pump([&] { return Shown() == lines; })) << List()->count() << " lines shown";
  }
  void Add(std::initializer_list<const char*> lines) {
    for (const char* line : lines) page->ListBoxAdd(kLog, line);
  }
};

TEST_F(QtListBoxTest, DroppingTheOldestLinesReachesTheWidgetWhateverItShowedBefore) {
  ASSERT_NE(List(), nullptr);
  Add({"a", "b", "c", "d"});
  ExpectShown({"a", "b", "c", "d"});

  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> after;
  };
  const Step steps[] = {
      {"drop after the widget caught up", [&] { page->ListBoxDropFirst(kLog, 2); }, {"c", "d"}},
      {"add and drop before a repaint",
       [&] {
         Add({"e", "f"});
         page->ListBoxDropFirst(kLog, 1);
       },
       {"d", "e", "f"}},
      // More dropped than the widget has seen: lines added meanwhile went unshown.
      {"drop past what was shown",
       [&] {
         Add({"g", "h", "i"});
         page->ListBoxDropFirst(kLog, 4);
       },
       {"h", "i"}},
      {"drop more than there is", [&] { page->ListBoxDropFirst(kLog, 10); }, {}},
      {"empty, add, drop before a repaint",
       [&] {
         Add({"j", "k"});
         page->ListBoxReset(kLog);
         Add({"l", "m", "n"});
         page->ListBoxDropFirst(kLog, 1);
       },
       {"m", "n"}},
      {"nothing or less than nothing",
       [&] {
         page->ListBoxDropFirst(kLog, 0);
         page->ListBoxDropFirst(kLog, -3);
       },
       {"m", "n"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    ExpectShown(step.after);
  }
}

}  // namespace
