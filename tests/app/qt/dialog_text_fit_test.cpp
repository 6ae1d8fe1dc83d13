// Every text of every dialog fits its control in the font the program really uses: captions of
// labels, buttons, check boxes and frames, the items and typical entries of combo boxes, tab
// captions, list headers and the update log's long lines, walked over the main window, its eight
// pages and the about box as the program builds them.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <sstream>
#include <string>
#include <vector>

#include "main_dialog_qt_fixture.h"
#include "res/update_page_template.h"

namespace app_qt_test {
namespace {

using ui::ControlKind;
using ui::detail::ControlState;

// The widest line of `text` as the widget's font sets it.
int TextWidth(const QWidget* widget, const std::string& text) {
  const QFontMetrics metrics(widget->font());
  int width = 0;
  for (const QString& line : QString::fromStdString(text).split('\n')) {
    width = std::max(width, metrics.size(Qt::TextShowMnemonic, line).width());
  }
  return width;
}

// The room the style leaves for a button's, check box's or radio's caption.
int CaptionRoom(const QAbstractButton* button, const ui::Rect& rect) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.rect = QRect(0, 0, rect.Width(), rect.Height());
  option.text = button->text();
  QStyle::SubElement element = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QCheckBox*>(button) != nullptr) element = QStyle::SE_CheckBoxContents;
  if (qobject_cast<const QRadioButton*>(button) != nullptr)
    element = QStyle::SE_RadioButtonContents;
  return button->style()->subElementRect(element, &option, button).width();
}

// The room of a combo box's edit part, less the text's margins in it.
int ComboRoom(const QComboBox* combo, const ui::Rect& rect) {
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.rect = QRect(0, 0, rect.Width(), combo->sizeHint().height());
  option.editable = combo->isEditable();
  option.frame = true;
  constexpr int kTextMargins = 2 * 2;
  return combo->style()
             ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
             .width() -
         kTextMargins;
}

// What a header section needs for `text`, margins included.
int HeaderNeed(const QHeaderView* header, const std::string& text) {
  QStyleOptionHeader option;
  option.initFrom(header);
  option.text = QString::fromStdString(text);
  return header->style()
      ->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header)
      .width();
}

class DialogTextFitTest : public QtMainDialogTest {
 protected:
  void Check(ui::Window& window) {
    auto& qt = static_cast<ui::QtWindow&>(window);
    std::vector<ControlState> controls;
    window.WithControls([&](const std::vector<ControlState>& all) { controls = all; });
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const ControlState& c = controls[i];
      QWidget* w = qt.ControlWidgetAt(i);
      ASSERT_NE(w, nullptr) << window.DialogId() << "/" << c.id;
      switch (c.kind) {
        case ControlKind::Static:
          Fit(window, c, c.text, TextWidth(w, c.text), c.rect.Width());
          break;
        case ControlKind::Button:
        case ControlKind::CheckBox:
        case ControlKind::Radio: {
          auto* button = static_cast<QAbstractButton*>(w);
          Fit(window, c, c.text, TextWidth(w, c.text), CaptionRoom(button, c.rect));
          break;
        }
        case ControlKind::GroupBox: {
          // The title sits in the frame's top edge, behind a short run of the line.
          const int room =
              c.rect.Width() - 2 * w->style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
          Fit(window, c, c.text, TextWidth(w, c.text), room);
          break;
        }
        case ControlKind::Combo: {
          auto* combo = static_cast<QComboBox*>(w);
          std::vector<std::string> texts = c.items;
          texts.push_back(c.text);
          for (const std::string& text : texts) {
            Fit(window, c, text, TextWidth(w, text), ComboRoom(combo, c.rect));
          }
          break;
        }
        case ControlKind::ListView: {
          const QHeaderView* header = static_cast<QTableView*>(w)->horizontalHeader();
          for (const ui::ListColumn& column : c.columns) {
            Fit(window, c, column.text, HeaderNeed(header, column.text), column.width);
          }
          break;
        }
        case ControlKind::ListBox: {
          // Lines sit between the frame and the scroll bar, inside the item's own margins.
          const auto* list = static_cast<QListWidget*>(w);
          const QStyle* style = list->style();
          const int room =
              c.rect.Width() - 2 * list->frameWidth() -
              style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) -
              2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
          for (const std::string& line : c.lines) {
            Fit(window, c, line,
                QFontMetrics(list->font()).horizontalAdvance(QString::fromStdString(line)), room);
          }
          break;
        }
        case ControlKind::Tab: {
          const QTabBar* bar = static_cast<QTabWidget*>(w)->tabBar();
          int captions = 0;
          for (int i = 0; i < bar->count(); ++i) captions += bar->tabRect(i).width();
          Fit(window, c, "the tab captions", captions, c.rect.Width());
          break;
        }
        default:
          break;
      }
    }
  }

  void Fit(ui::Window& window, const ControlState& c, const std::string& text, int need, int room) {
    ++checked;
    if (need <= room) return;
    std::ostringstream line;
    line << "dialog " << window.DialogId() << ", control " << c.id << ": \"" << text << "\" needs "
         << need << " px, has " << room;
    misfits.push_back(line.str());
  }

  int checked = 0;
  std::vector<std::string> misfits;
};

TEST_F(DialogTextFitTest, EveryCaptionItemAndHeaderFitsItsControl) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // The serial ports as the machine names them, and a path typed in.
  main->ComboAdd(md::kComPort, "ttyUSB10");
  main->ComboAdd(md::kComPort, "ttyACM0");
  main->SetText(md::kComPort, "/dev/ttyUSB0");
  // The buttons' texts while a link is up.
  main->SetText(md::kTcpButton, "Disconnect");
  main->SetText(md::kComButton, "Disconnect");
  // The update log's longest lines of its own.
  dlg->m_update.Wnd().ListBoxAdd(
      res::update_page::kLog,
      "Please wait HMI to enter home page, which indicates updating accomplished！");
  dlg->m_update.Wnd().ListBoxAdd(res::update_page::kLog,
                                 "Device: 10 file select right_(Non-standard version): V10.23");
  dlg->OnSysCommand(md::kAboutCommand);
  ASSERT_NE(dlg->m_about.Wnd(), nullptr);

  std::vector<ui::Window*> windows = {main,
                                      &dlg->m_analog.Wnd(),
                                      &dlg->m_alarm.Wnd(),
                                      &dlg->m_regulation.Wnd(),
                                      &dlg->m_setting.Wnd(),
                                      &dlg->m_download.Wnd(),
                                      &dlg->m_update.Wnd(),
                                      &dlg->m_monitor.Wnd(),
                                      &dlg->m_debug.Wnd(),
                                      dlg->m_about.Wnd()};
  for (ui::Window* window : windows) {
    static_cast<ui::QtWindow&>(*window).Sync();
    ASSERT_NO_FATAL_FAILURE(Check(*window));
  }
  EXPECT_GT(checked, 200);
  std::ostringstream all;
  for (const std::string& line : misfits) all << "\n  " << line;
  EXPECT_TRUE(misfits.empty()) << misfits.size() << " texts do not fit:" << all.str();
}

}  // namespace
}  // namespace app_qt_test
