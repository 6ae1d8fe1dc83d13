// The real window (Qt, off screen) on a screen smaller than the window's layout: it opens no
// larger than the screen's area for windows, its frame included (also when a window manager
// frames it only after the show), and a page that gets less room than its controls take
// scrolls, so that its last controls can be reached with the mouse. The layout itself (the
// places in dialog units) stays as it is.

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <ostream>
#include <string>

#include "main_dialog_qt_fixture.h"
#include "res/setting_page_template.h"
#include "res/update_page_template.h"

namespace app_qt_test {
namespace {

namespace sp = res::setting_page;
namespace up = res::update_page;

// All of `w` is drawn where it is, nothing of it cut off by its page's edge.
bool WhollyInView(QWidget* w) {
  return w->visibleRegion().boundingRect() == w->rect();
}

using FitTest = QtMainDialogTest;

TEST_F(FitTest, TheWindowOpensNoLargerThanTheScreensAreaForWindows) {
  ASSERT_NO_FATAL_FAILURE(Open());
  QWidget* root = Root(*main);
  const QRect screen = root->screen()->availableGeometry();
  const QSize frame = root->frameGeometry().size() - root->size();
  const ui::Rect layout = ui::ToPixels({0, 0, 503, 457}, main->Units());
  // The window's layout is wider than this screen.
  ASSERT_GT(layout.Width() + frame.width(), screen.width());
  const QSize expected = QSize(layout.Width(), layout.Height()).boundedTo(screen.size() - frame);
  EXPECT_EQ(root->size(), expected);
  EXPECT_TRUE(screen.contains(root->frameGeometry()));
  // The dialog lays itself out in the room it got: the tab control ends inside the window.
  EXPECT_EQ(main->ClientRect(), (ui::Rect{0, 0, expected.width(), expected.height()}));
  EXPECT_LE(main->ControlRect(md::kTab).bottom, expected.height());
}

// A window manager that frames a top window only once it has taken it in, a moment after the
// show, as one was measured to: 1 px borders, a 20 px title bar and a 5 px handle at the bottom.
class FramingBackend : public ui::QtBackend {
 public:
  static inline const QMargins kFrame{1, 20, 1, 5};

  QMargins FrameMargins(const QWidget& /*window*/) const override {
    return m_framed ? kFrame : QMargins();
  }
  // Takes the shown `window` in: its frame goes where the window was, the window into it.
  void TakeIn(QWidget* window) {
    m_framed = true;
    window->windowHandle()->setPosition(window->pos() + QPoint(kFrame.left(), kFrame.top()));
  }

 private:
  bool m_framed = false;
};

using FramedFitTest = QtMainDialogTestOn<FramingBackend>;

TEST_F(FramedFitTest, AFrameThatComesAfterTheShowIsFittedIntoTheScreensAreaOnce) {
  ASSERT_NO_FATAL_FAILURE(Open());
  QWidget* root = Root(*main);
  const QRect area = root->screen()->availableGeometry();
  const QMargins frame = FramingBackend::kFrame;
  const ui::Rect layout = ui::ToPixels({0, 0, 503, 457}, main->Units());
  // Without a frame yet, the window takes all of this screen's height; its frame will not fit.
  ASSERT_GE(layout.Height(), area.height());
  ASSERT_EQ(root->height(), area.height());

  backend.TakeIn(root);
  // The frame would reach below the screen: the window becomes lower and moves in.
  ASSERT_TRUE(WaitFor([&] { return area.contains(root->geometry().marginsAdded(frame)); }));
  EXPECT_EQ(root->size(),
            QSize(std::min(layout.Width(), area.width() - frame.left() - frame.right()),
                  area.height() - frame.top() - frame.bottom()));
  // The dialog lays itself out in the room it got.
  EXPECT_TRUE(WaitFor([&] { return main->ClientRect().Height() == root->height(); }));
  EXPECT_LE(main->ControlRect(md::kTab).bottom, root->height());

  // The engineer's later moves are left alone, also one that takes the frame off the screen.
  const QPoint away = area.topLeft() + QPoint(200, 150);
  root->windowHandle()->setPosition(away);
  ASSERT_TRUE(WaitFor([&] { return root->geometry().topLeft() == away; }));
  EXPECT_FALSE(WaitFor([&] { return root->geometry().topLeft() != away; }, 200ms));
}

struct FarControlCase {
  const char* name;
  int tab;
  int id;
};

void PrintTo(const FarControlCase& c, std::ostream* os) {
  *os << c.name;
}

class FarControlTest : public QtMainDialogTest,
                       public ::testing::WithParamInterface<FarControlCase> {
 protected:
  ui::Window& PageOfTab(int tab) {
    return tab == 3 ? dlg->m_setting.Wnd() : static_cast<ui::Window&>(dlg->m_update.Wnd());
  }
};

// On a window as low as a laptop's screen leaves it, less its panels, the engineer scrolls the
// page with its scroll bar until the control is in view and clicks it.
TEST_P(FarControlTest, APageThatGetsLessRoomScrollsAndItsLastControlsCanBeClicked) {
  const FarControlCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open());
  // The calibration rows show after a full unlock over a link that is up.
  ASSERT_NO_FATAL_FAILURE(ConnectUnlocked());
  Root(*main)->resize(Root(*main)->width(), 480);
  ClickTab(c.tab);
  ui::Window& page = PageOfTab(c.tab);
  QWidget* target = Widget(page, c.id);
  ASSERT_TRUE(WaitFor([&] { return target->isVisible() && target->isEnabled(); }));
  QScrollArea* area = ScrollAreaOf(target);
  ASSERT_NE(area, nullptr);
  ASSERT_TRUE(WaitFor([&] { return area->verticalScrollBar()->maximum() > 0; }));
  EXPECT_FALSE(WhollyInView(target));
  // The places in dialog units are those of the layout.
  const ui::Rect place = page.ControlRect(c.id);
  EXPECT_EQ(target->geometry().topLeft(), QPoint(place.left, place.top));

  // A click in a bar's trough beyond its handle moves the page on by a step.
  auto stepOn = [](QScrollBar* bar) {
    const QPoint end = bar->orientation() == Qt::Vertical
                           ? QPoint(bar->width() / 2, bar->height() - bar->width() - 2)
                           : QPoint(bar->width() - bar->height() - 2, bar->height() / 2);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, end);
  };
  for (int click = 0; click < 40 && !WhollyInView(target); ++click) {
    const QRect inView(target->mapTo(area->viewport(), QPoint(0, 0)), target->size());
    stepOn(inView.bottom() > area->viewport()->height() - 1 ? area->verticalScrollBar()
                                                            : area->horizontalScrollBar());
    WaitFor([] { return false; }, 20ms);
  }
  ASSERT_TRUE(WhollyInView(target));
  qt_test::ClickThroughWindow(target);
  EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == target; }));
}

INSTANTIATE_TEST_SUITE_P(
    Controls, FarControlTest,
    ::testing::Values(FarControlCase{"CalibrationRowOfThePcsSetPage", 3, sp::kActual},
                      FarControlCase{"ClearContentOfTheUpdatePage", 5, up::kClearContent}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app_qt_test
