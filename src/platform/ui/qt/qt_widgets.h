#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QProxyStyle>
#include <QWidget>
#include <array>
#include <functional>

class QCloseEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QMoveEvent;
class QResizeEvent;

namespace ui {

// The widget of a dialog: the close button, moves and resizes are the window's business.
class QtDialogWidget : public QWidget {
 public:
  explicit QtDialogWidget(QWidget* parent) : QWidget(parent) {}
  std::function<void()> onClose;
  std::function<void()> onMove;
  std::function<void()> onResize;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

// Makes the wheel change a control's value (a combo box's selection, the tab bar's tab) only
// while the control has the keyboard focus. Over a control without it the wheel goes on to what
// lies beneath, as if the control were not there: the page under the pointer scrolls, where the
// toolkit would have the control take the focus and the notch, and a selection that writes to
// the converter would be made by a hand that only meant to scroll.
class QtWheelNeedsFocus : public QObject {
 public:
  static void Install(QWidget* control);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit QtWheelNeedsFocus(QObject* parent) : QObject(parent) {}
};

// Tabs with half the style's side padding: a dialog's tab captions, laid out for narrower tabs
// than this toolkit draws, then fit the width the template gives the tab control.
class QtCompactTabStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};

// A combo box that tells the engineer's choice of an item (from the list, or with the arrow keys
// or the wheel) apart from text typed into its edit part: the toolkit reports both as
// `activated`, the latter when Enter is pressed or the focus leaves while the text equals an
// item's. Only the first is a selection.
class QtComboBox : public QComboBox {
 public:
  explicit QtComboBox(QWidget* parent) : QComboBox(parent) {}
  // True while the edit part's text is being committed (an `activated` now is no choice).
  bool CommittingText() const { return m_committingText; }

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool m_committingText = false;
};

// An IPv4 address control: four fields of up to three digits, each may be blank, with the
// keyboard of the desktops' standard address control:
// - "." or a blank moves to the next field and selects its text, once the field holds a number
//   and the caret is behind it; a third digit at a field's end moves on by itself;
// - Backspace or Left at a field's start go back to the end of the field before, Right at a
//   field's end goes on to the start of the next;
// - a field holds at most 255 (a larger number becomes 255) and loses its leading zeros when it
//   is left;
// - a whole dotted address pasted into any field fills the four;
// - a click into a field selects its text, as Ctrl+A does; a click elsewhere on the control (a
//   dot, the frame) is taken as one into the field nearest to it.
class QtAddressEdit : public QFrame {
 public:
  explicit QtAddressEdit(QWidget* parent);
  // Shows the fields (-1 blank). A field whose text already stands for its value is left as it
  // is, so that the engineer's typing is not rewritten under the caret.
  void SetFields(const std::array<int, 4>& fields);
  // "a.b.c.d" with blank fields left empty, as the window's state takes it.
  QString Text() const;
  std::function<void()> onEdited;  // the engineer changed a field

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  enum class Caret { SelectAll, AtStart, AtEnd };

  int FieldIndex(const QObject* object) const;
  int NearestField(int x) const;
  void ClickInto(int index);
  bool OnKey(int index, QKeyEvent* key);
  void GoTo(int index, Caret caret);
  // Brings a field's text to its value's: at most 255, no leading zeros. True when it changed.
  bool Normalize(int index);
  // Fills the four fields from an address on the clipboard; false when it holds none.
  bool PasteAddress();
  void Edited();

  std::array<QLineEdit*, 4> m_fields{};
};

}  // namespace ui
