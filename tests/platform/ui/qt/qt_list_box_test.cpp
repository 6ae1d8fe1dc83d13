// A list box that keeps only its latest lines: dropping the oldest ones, in the window's state
// and in the widget that shows it, also when lines come and go between two repaints; lines that
// come one by one are drawn together, and as the style draws them.

#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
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

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

TEST_F(QtListBoxTest, LinesThatComeOneByOneAreLaidOutAndDrawnTogether) {
  ASSERT_NE(List(), nullptr);
  main->ShowWindow(true);
  ASSERT_TRUE(qt_test::ShowActive(List()->window()));
  int insertions = 0;
  QObject::connect(List()->model(), &QAbstractItemModel::rowsInserted, List(),
                   [&] { ++insertions; });
  PaintCounter counter(List()->viewport());

  // A log that another thread writes a line into every few milliseconds.
  constexpr int kLines = 200;
  std::vector<std::string> lines;
  for (int i = 0; i < kLines; ++i) lines.push_back("line " + std::to_string(i));
  std::atomic<bool> written{false};
  const auto start = std::chrono::steady_clock::now();
  std::thread writer([&] {
    for (const std::string& line : lines) {
      page->ListBoxAdd(kLog, line);
      std::this_thread::sleep_for(5ms);
    }
    written.store(true);
  });
  const bool allShown = Pump([&] { return written.load() && List()->count() == kLines; }, 30s);
  writer.join();
  ASSERT_TRUE(allShown) << List()->count() << " lines shown";
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_EQ(Shown(), lines);

  // At most one turn every 50 ms, whatever the number of lines in it.
  const int turns = static_cast<int>(took / 50ms) + 2;
  EXPECT_LE(insertions, turns) << "in " << took.count() << " ms";
  EXPECT_GE(insertions, 2) << "shown only at the end";
  EXPECT_GT(counter.paints, 0);
  EXPECT_LE(counter.paints, turns + 2) << "in " << took.count() << " ms";
}

TEST_F(QtListBoxTest, LinesAreDrawnAsTheStylesOwnListDrawsThem) {
  ASSERT_NE(List(), nullptr);
  std::vector<std::string> lines = {
      "127.0.0.1join",
      "UPK305172127.0.0.1 followed by a line far longer than the list box is wide, which ends in "
      "an ellipsis",
      "Please wait HMI to enter home page, which indicates updating accomplished！",
      "中文 日志 行",
      "",
      "192.168.1.5 Connection down: Binary file transfer error:10060 "};
  // More than the list shows: it scrolls.
  for (int i = 0; i < 40; ++i) lines.push_back("line " + std::to_string(i));
  main->ShowWindow(true);
  ASSERT_TRUE(qt_test::ShowActive(List()->window()));
  for (const std::string& line : lines) page->ListBoxAdd(kLog, line);
  ExpectShown(lines);
  List()->setCurrentRow(1);

  // The lines themselves, each laid out by the delegate the view has at the time.
  const auto drawnLines = [&] {
    Pump([] { return false; }, 100ms);
    return List()->viewport()->grab().toImage();
  };
  const QImage drawn = drawnLines();
  QAbstractItemDelegate* const own = List()->itemDelegate();
  QStyledItemDelegate styles;
  List()->setItemDelegate(&styles);
  const QImage byTheStyle = drawnLines();
  List()->setItemDelegate(own);
  EXPECT_TRUE(drawn == byTheStyle);
}

}  // namespace
