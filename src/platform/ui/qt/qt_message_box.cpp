#include "platform/ui/qt/qt_message_box.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLayout>
#include <QScreen>
#include <algorithm>

namespace ui {

namespace {

// A frame draws the window's icon and three buttons (minimise, maximise, close) beside the
// caption, each about as wide as the title bar is high; its edges, the gaps between the buttons
// and the margins that it keeps around the caption take about two more.
constexpr int kFrameButtons = 4;
constexpr int kFrameMarginsInButtons = 2;
// The title bar's height beyond the caption's line.
constexpr int kTitleBarPadding = 6;

}  // namespace

QFont QtMessageBox::TitleFont() {
  // Title bars are mostly drawn bold, which is the wider of the two.
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  return font;
}

int QtMessageBox::TitleBarWidth(const QString& caption) {
  const QFontMetrics metrics(TitleFont());
  const int button = metrics.height() + kTitleBarPadding;
  return metrics.horizontalAdvance(caption) + (kFrameButtons + kFrameMarginsInButtons) * button;
}

bool QtMessageBox::event(QEvent* event) {
  const bool handled = QMessageBox::event(event);
  if (event->type() == QEvent::LayoutRequest) MakeRoomForTitle();
  return handled;
}

void QtMessageBox::showEvent(QShowEvent* event) {
  QMessageBox::showEvent(event);
  MakeRoomForTitle();
}

void QtMessageBox::MakeRoomForTitle() {
  if (!isVisible()) return;  // sized as it is shown
  int wanted = TitleBarWidth(windowTitle());
  if (const QScreen* s = screen()) wanted = std::min(wanted, s->availableGeometry().width());
  if (width() >= wanted || layout() == nullptr) return;
  // The text may take fewer lines at the new width.
  layout()->activate();
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(wanted)
                                                   : layout()->totalMinimumSize().height();
  setFixedSize(wanted, height);
  // As the toolkit does after it sizes the box: a layout request left behind would shrink it again.
  QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
}

}  // namespace ui
