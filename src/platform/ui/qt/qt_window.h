#pragma once

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/qt/qt_list_mirror.h"
#include "platform/ui/window.h"

#include <QTimer>

namespace ui {

class QtBackend;

// Where a top window goes so that it and the frame around it lie within `area` (the screen's area
// for windows): no larger than the area less the frame, and moved in as far as the frame sticks
// out. `window` and the result are the window's own rectangle, without the frame.
QRect FitFramedWindow(const QRect& window, const QMargins& frame, const QRect& area);

// A window of the Qt backend: a QWidget per control, kept like the window's state by Sync() on
// the UI thread. Program changes reach the widgets only through Sync (signals are ignored while
// it applies them); the engineer's input reaches the state through the User* calls.
class QtWindow : public Window {
 public:
  // `modalOwner`: a top window modal to that window's top window.
  QtWindow(QtBackend& backend, const DialogTemplate& tmpl, Handler& handler, QtWindow* host,
           BaseUnits units, Window* modalOwner = nullptr);
  ~QtWindow() override;

  void SetTimer(int id, int ms) override;
  void KillTimer(int id) override;

  QWidget* Widget() const { return m_root.data(); }
  QWidget* ControlWidget(int id) const;
  // The widget of the template's `index`th control (also of the labels that share id -1).
  QWidget* ControlWidgetAt(std::size_t index) const;
  // UI thread: brings the widgets to the window's state.
  void Sync();
  // The control id that `widget` (or the control it belongs to) stands for; kNoId when none.
  int ControlIdOf(const QWidget* widget) const;

 protected:
  void RequestSync() override;
  void RequestFocus(int id) override;
  void OnEnded() override;
  void OnSystemMenuChanged() override;
  void RequestRepaint() override;

 private:
  struct Mirror {
    int id = kNoId;
    ControlKind kind = ControlKind::Static;
    QPointer<QWidget> widget;
    std::uint64_t shownVersion = ~std::uint64_t{0};
    std::uint64_t shownItems = ~std::uint64_t{0};
    QtListMirror* list = nullptr;
    QtListBoxMirror* lines = nullptr;
  };
  struct Pending;  // one control's state copied out for a sync

  void Build(const DialogTemplate& tmpl);
  QWidget* MakeWidget(std::size_t index, const ControlTemplate& t);
  void Connect(std::size_t index);
  void Apply(Mirror& mirror, const Pending& pending);
  void ApplyGeometry(Mirror& mirror, const detail::ControlState& state);
  void OnUserInput(std::size_t index, const std::function<void()>& input);
  bool HoldsFocus(const QWidget* w) const;
  void ParkFocus();
  void PlaceParkedFocus();
  QWidget* FirstFocusTaker(bool defaultButtonFirst) const;
  void HandOverKeyboard(bool shown);
  QSize FittedToScreen(QSize size) const;
  // The shown top window with its frame inside the screen's area for windows.
  void FitFrameToScreen();
  // A window manager frames a window only once it has taken it in, after the show: the first
  // move or resize that comes with a frame fits the window once more. Later ones are the
  // engineer's.
  void FitOnceFramed();
  void FitScrollRange();

  QtBackend& m_qt;
  QPointer<QWidget> m_root;
  // What is placed in the host: the root itself, or for a page the scroll area around it.
  QPointer<QWidget> m_frame;
  std::vector<Mirror> m_mirrors;  // same order as the window's controls
  std::map<int, QPointer<QTimer>> m_timers;
  std::uint64_t m_shownWindow = ~std::uint64_t{0};
  bool m_applying = false;
  bool m_focusParked = false;  // a sync took the focus off a control it disables or hides
  bool m_awaitingFrame = false;  // shown before its frame was known
};

}  // namespace ui
