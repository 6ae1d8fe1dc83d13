#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QProxyStyle>
#include <QWidget>
#include <array>
#include <functional>

class QCloseEvent;
class QResizeEvent;

namespace ui {

// The widget of a dialog: the close button and resizes are the window's business.
class QtDialogWidget : public QWidget {
 public:
  explicit QtDialogWidget(QWidget* parent) : QWidget(parent) {}
  std::function<void()> onClose;
  std::function<void()> onResize;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

// Tabs with half the style's side padding: a dialog's tab captions, laid out for narrower tabs
// than this toolkit draws, then fit the width the template gives the tab control.
class QtCompactTabStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};

// An IPv4 address control: four fields of up to three digits, each may be blank.
class QtAddressEdit : public QFrame {
 public:
  explicit QtAddressEdit(QWidget* parent);
  void SetFields(const std::array<int, 4>& fields);
  // "a.b.c.d" with blank fields left empty, as the window's state takes it.
  QString Text() const;
  std::function<void()> onEdited;  // the engineer changed a field

 private:
  std::array<QLineEdit*, 4> m_fields{};
};

}  // namespace ui
