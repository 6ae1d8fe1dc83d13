#include "platform/ui/qt/qt_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_widgets.h"

namespace ui {

namespace {

const char* const kIdProperty = "tolvane.id";

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

Qt::Alignment StaticAlignment(std::uint32_t styleFlags) {
  if (styleFlags & style::AlignCenter) return Qt::AlignHCenter | Qt::AlignTop;
  if (styleFlags & style::AlignRight) return Qt::AlignRight | Qt::AlignTop;
  return Qt::AlignLeft | Qt::AlignTop;
}

}  // namespace

QRect FitFramedWindow(const QRect& window, const QMargins& frame, const QRect& area) {
  const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
  const QSize size = window.size().boundedTo(area.size() - frameSize).expandedTo(QSize(1, 1));
  const QSize outer = size + frameSize;
  const int x = std::clamp(window.left() - frame.left(), area.left(),
                           std::max(area.left(), area.right() + 1 - outer.width()));
  const int y = std::clamp(window.top() - frame.top(), area.top(),
                           std::max(area.top(), area.bottom() + 1 - outer.height()));
  return {QPoint(x + frame.left(), y + frame.top()), size};
}

// One control's state copied out under the window's lock.
struct QtWindow::Pending {
  detail::ControlState state;  // without rows and lines
  ListUpdate list;
  bool itemsChanged = false;
  std::optional<LinesUpdate> lines;  // a list box's lines, when due
};

QtWindow::QtWindow(QtBackend& backend, const DialogTemplate& tmpl, Handler& handler, QtWindow* host,
                   BaseUnits units, Window* modalOwner)
    : Window(backend, tmpl, handler, host, units, modalOwner), m_qt(backend) {
  Build(tmpl);
  Sync();
}

QtWindow::~QtWindow() {
  auto teardown = [this] {
    Expire();
    for (auto& [id, timer] : m_timers) delete timer.data();
    m_timers.clear();
    delete m_frame.data();
  };
  // Widgets go on the UI thread; after shutdown, with no loop left to take them, they stay
  // until the application ends.
  m_qt.Invoke(teardown);
  Detach();
}

void QtWindow::Build(const DialogTemplate& tmpl) {
  auto* host = static_cast<QtWindow*>(Host());
  QWidget* parent = host != nullptr ? host->Widget() : nullptr;
  if (ModalOwner() != nullptr) parent = static_cast<QtWindow&>(ModalOwner()->Top()).Widget();
  auto* root = new QtDialogWidget(parent);
  m_root = root;
  m_frame = root;
  if (host != nullptr) {
    // A page scrolls in its place when the window gives it less room than its controls take;
    // otherwise the frame is not seen at all.
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setWidget(root);
    for (QWidget* w :
         {static_cast<QWidget*>(area), area->viewport(), static_cast<QWidget*>(root)}) {
      w->setAutoFillBackground(false);
    }
    m_frame = area;
  }
  if (host == nullptr && parent != nullptr) {
    // A window of its own over its owner, which takes no input while this one is shown.
    root->setWindowFlags(Qt::Dialog);
    root->setWindowModality(Qt::WindowModal);
  }
  root->setProperty("tolvane.window", QVariant::fromValue(static_cast<void*>(this)));
  root->setFont(QtBackend::DialogFont(tmpl.font));
  if (host == nullptr) {
    root->setWindowTitle(Q(tmpl.caption));
    root->onClose = [this] { DeliverClose(); };
    root->onMove = [this] { FitOnceFramed(); };
    root->onResize = [this] {
      const QRect g = m_root->geometry();
      if (StoreActualRect({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()})) {
        DeliverSize();
      }
      FitOnceFramed();
    };
  }
  m_mirrors.resize(tmpl.controls.size());
  for (std::size_t i = 0; i < tmpl.controls.size(); ++i) {
    const ControlTemplate& t = tmpl.controls[i];
    Mirror& m = m_mirrors[i];
    m.id = t.id;
    m.kind = t.kind;
    m.widget = MakeWidget(i, t);
    m.widget->setProperty(kIdProperty, t.id);
    Connect(i);
  }
  // Frames lie under the controls they surround, as in the dialog they come from.
  for (Mirror& m : m_mirrors) {
    if (m.kind == ControlKind::GroupBox || m.kind == ControlKind::Tab) m.widget->lower();
  }
  if (host != nullptr) m_frame->raise();
}

QWidget* QtWindow::MakeWidget(std::size_t index, const ControlTemplate& t) {
  QWidget* parent = m_root.data();
  switch (t.kind) {
    case ControlKind::Static: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(StaticAlignment(t.style));
      return label;
    }
    case ControlKind::Edit: {
      if (t.style & style::MultiLine) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setReadOnly(t.style & style::ReadOnly);
        return edit;
      }
      auto* edit = new QLineEdit(parent);
      if (t.style & style::Password) edit->setEchoMode(QLineEdit::Password);
      edit->setReadOnly(t.style & style::ReadOnly);
      edit->setFrame(t.style & style::Border);
      if (t.style & style::Number) {
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
      }
      return edit;
    }
    case ControlKind::Button: {
      auto* button = new QPushButton(parent);
      button->setAutoDefault(false);
      button->setDefault(t.style & style::DefaultButton);
      return button;
    }
    case ControlKind::CheckBox:
      return new QCheckBox(parent);
    case ControlKind::Radio: {
      auto* radio = new QRadioButton(parent);
      radio->setAutoExclusive(false);  // groups follow the template's group starts
      return radio;
    }
    case ControlKind::GroupBox:
      return new QGroupBox(parent);
    case ControlKind::Combo: {
      auto* combo = new QtComboBox(parent);
      if (t.style & style::Editable) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
      }
      QtWheelNeedsFocus::Install(combo);
      return combo;
    }
    case ControlKind::ListView: {
      auto* view = new QTableView(parent);
      auto* mirror = new QtListMirror((t.style & style::CheckBoxes) != 0, view);
      m_mirrors[index].list = mirror;
      view->setModel(mirror);
      view->setShowGrid(t.style & style::GridLines);
      view->setSelectionBehavior((t.style & style::FullRowSelect) ? QAbstractItemView::SelectRows
                                                                  : QAbstractItemView::SelectItems);
      view->setSelectionMode(QAbstractItemView::SingleSelection);
      view->setEditTriggers(QAbstractItemView::NoEditTriggers);
      view->setWordWrap(false);
      view->verticalHeader()->hide();
      // Fixed row heights keep thousands of rows cheap to lay out.
      view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
      view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
      view->horizontalHeader()->setHighlightSections(false);
      return view;
    }
    case ControlKind::ListBox: {
      auto* list = new QListWidget(parent);
      list->setUniformItemSizes(true);
      m_mirrors[index].lines = new QtListBoxMirror(list, [this] { Sync(); });
      return list;
    }
    case ControlKind::Progress: {
      auto* bar = new QProgressBar(parent);
      bar->setTextVisible(false);
      return bar;
    }
    case ControlKind::IpAddress:
      return new QtAddressEdit(parent);
    case ControlKind::Tab: {
      auto* tabs = new QTabWidget(parent);
      tabs->setFocusPolicy(Qt::TabFocus);
      // A click on a tab takes the keyboard focus, before the page that held it is hidden.
      tabs->tabBar()->setFocusPolicy(Qt::StrongFocus);
      QtWheelNeedsFocus::Install(tabs->tabBar());
      auto* compact = new QtCompactTabStyle();
      compact->setParent(tabs);
      tabs->tabBar()->setStyle(compact);
      return tabs;
    }
  }
  return new QWidget(parent);
}

void QtWindow::OnUserInput(std::size_t index, const std::function<void()>& input) {
  if (m_applying) return;
  input();
  // The widget may now show something the state refused (a radio clicked off): show the state.
  m_mirrors[index].shownVersion = ~std::uint64_t{0};
  RequestSync();
}

void QtWindow::Connect(std::size_t index) {
  Mirror& m = m_mirrors[index];
  const int id = m.id;
  QWidget* w = m.widget.data();
  switch (m.kind) {
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::Radio:
      QObject::connect(static_cast<QAbstractButton*>(w), &QAbstractButton::clicked, w,
                       [this, index, id] { OnUserInput(index, [&] { UserClick(id); }); });
      break;
    case ControlKind::Edit:
      if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        QObject::connect(edit, &QLineEdit::textEdited, w, [this, index, id](const QString& text) {
          OnUserInput(index, [&] { UserEdit(id, text.toStdString()); });
        });
      } else if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
        QObject::connect(multi, &QPlainTextEdit::textChanged, w, [this, index, id, multi] {
          if (m_applying) return;
          UserEdit(id, multi->toPlainText().toStdString());
          (void)index;
        });
      }
      break;
    case ControlKind::Combo: {
      auto* combo = static_cast<QtComboBox*>(w);
      QObject::connect(combo, &QComboBox::activated, w, [this, index, id, combo](int item) {
        if (combo->CommittingText()) {
          // Typed text that equals an item is still typed text: no selection, and the widget
          // shows the state again.
          if (m_applying) return;
          m_mirrors[index].shownVersion = ~std::uint64_t{0};
          RequestSync();
          return;
        }
        OnUserInput(index, [&] { UserSelect(id, item); });
      });
      if (combo->lineEdit() != nullptr) {
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, w,
                         [this, id](const QString& text) {
                           if (!m_applying) UserEdit(id, text.toStdString());
                         });
      }
      break;
    }
    case ControlKind::ListView: {
      auto* view = static_cast<QTableView*>(w);
      m.list->onUserCheck = [this, index, id](int row, bool checked) {
        OnUserInput(index, [&] { UserCheckRow(id, row, checked); });
      };
      QObject::connect(
          view->selectionModel(), &QItemSelectionModel::currentRowChanged, w,
          [this, index, id](const QModelIndex& current) {
            OnUserInput(index, [&] { UserSelect(id, current.isValid() ? current.row() : -1); });
          });
      break;
    }
    case ControlKind::IpAddress: {
      auto* address = static_cast<QtAddressEdit*>(w);
      address->onEdited = [this, id, address] {
        if (!m_applying) UserEdit(id, address->Text().toStdString());
      };
      break;
    }
    case ControlKind::Tab:
      QObject::connect(
          static_cast<QTabWidget*>(w), &QTabWidget::currentChanged, w,
          [this, index, id](int tab) { OnUserInput(index, [&] { UserSelect(id, tab); }); });
      break;
    default:
      break;
  }
}

QWidget* QtWindow::ControlWidget(int id) const {
  for (const Mirror& m : m_mirrors) {
    if (m.id == id && id != kNoId) return m.widget.data();
  }
  return nullptr;
}

QWidget* QtWindow::ControlWidgetAt(std::size_t index) const {
  return index < m_mirrors.size() ? m_mirrors[index].widget.data() : nullptr;
}

int QtWindow::ControlIdOf(const QWidget* widget) const {
  for (const QWidget* w = widget; w != nullptr && w != m_root.data(); w = w->parentWidget()) {
    const QVariant id = w->property(kIdProperty);
    if (id.isValid()) return id.toInt();
  }
  return kNoId;
}

// ------------------------------------------------------------------------------ syncing

void QtWindow::RequestSync() {
  PostToSelf([this] { Sync(); });
}

void QtWindow::RequestRepaint() {
  // After any sync requested before it: the window is painted as its state stands.
  PostToSelf([this] {
    if (!m_root.isNull()) m_root->repaint();
  });
}

void QtWindow::Sync() {
  SyncStarted();
  if (m_root.isNull()) return;
  std::vector<std::pair<std::size_t, Pending>> work;
  WithControls([&](const std::vector<detail::ControlState>& controls) {
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const detail::ControlState& c = controls[i];
      Mirror& m = m_mirrors[i];
      // A list box's changed lines wait for their turn (the rest of it does not); the sync that
      // their turn brings shows them.
      const bool linesDue = m.lines != nullptr && m.lines->Changed(c) && m.lines->Due();
      if (c.version == m.shownVersion && !linesDue) continue;
      Pending p;
      p.state.id = c.id;
      p.state.kind = c.kind;
      p.state.style = c.style;
      p.state.rect = c.rect;
      p.state.text = c.text;
      p.state.enabled = c.enabled;
      p.state.visible = c.visible;
      p.state.checked = c.checked;
      p.state.sel = c.sel;
      p.state.rangeLow = c.rangeLow;
      p.state.rangeHigh = c.rangeHigh;
      p.state.pos = c.pos;
      p.state.fields = c.fields;
      p.state.version = c.version;
      p.itemsChanged = c.itemsVersion != m.shownItems;
      if (p.itemsChanged) {
        p.state.items = c.items;
        p.state.itemsVersion = c.itemsVersion;
      }
      if (m.list != nullptr) p.list = m.list->Diff(c);
      if (linesDue) p.lines = m.lines->Diff(c);
      work.emplace_back(i, std::move(p));
    }
  });

  m_applying = true;
  const std::uint64_t windowVersion = WindowVersion();
  if (windowVersion != m_shownWindow) {
    m_shownWindow = windowVersion;
    const Rect r = WindowRect();
    if (Host() != nullptr) {
      m_frame->setGeometry(r.left, r.top, r.Width(), r.Height());
    } else {
      m_root->resize(FittedToScreen(QSize(r.Width(), r.Height())));
    }
    const bool visible = IsWindowVisible();
    if (!visible && Host() != nullptr && m_frame->isVisible() && HoldsFocus(m_root.data())) {
      // A page going away hands the focus to its host itself, not to the host's next control.
      static_cast<QtWindow*>(Host())->Widget()->setFocus(Qt::OtherFocusReason);
    }
    const bool wasVisible = m_frame->isVisible();
    m_frame->setVisible(visible);
    if (Host() == nullptr && visible && !wasVisible) {
      // Shown, a window may have its frame: the window and its frame are fitted again, and
      // once more when the frame comes later.
      FitFrameToScreen();
      m_awaitingFrame = m_qt.FrameMargins(*m_root).isNull();
    }
    if (!visible) m_awaitingFrame = false;
    if (ModalOwner() != nullptr && visible != wasVisible) HandOverKeyboard(visible);
  }
  for (auto& [index, pending] : work) {
    Mirror& m = m_mirrors[index];
    if (m.widget.isNull()) continue;
    Apply(m, pending);
    m.shownVersion = pending.state.version;
  }
  if (Host() != nullptr && !work.empty()) FitScrollRange();
  if (m_focusParked) PlaceParkedFocus();
  m_applying = false;
}

// The window's size, no larger than the screen's area for windows (less the frame around it,
// once the window has one).
QSize QtWindow::FittedToScreen(QSize size) const {
  const QScreen* screen = m_root->screen();
  if (screen == nullptr) return size;
  const QRect area = screen->availableGeometry();
  return FitFramedWindow({area.topLeft(), size}, m_qt.FrameMargins(*m_root), area).size();
}

void QtWindow::FitFrameToScreen() {
  const QScreen* screen = m_root->screen();
  // A maximised window is the window manager's to place.
  if (screen == nullptr || m_root->isMaximized() || m_root->isFullScreen()) return;
  const QRect fitted =
      FitFramedWindow(m_root->geometry(), m_qt.FrameMargins(*m_root), screen->availableGeometry());
  // The window's own rectangle, not its frame's: the frame is the window manager's, and this
  // toolkit may not know it yet.
  if (fitted != m_root->geometry()) m_root->setGeometry(fitted);
}

void QtWindow::FitOnceFramed() {
  if (!m_awaitingFrame || m_qt.FrameMargins(*m_root).isNull()) return;
  m_awaitingFrame = false;
  FitFrameToScreen();
}

// A page can be scrolled as far as its shown controls reach.
void QtWindow::FitScrollRange() {
  QRect reach;
  for (const Mirror& m : m_mirrors) {
    const QWidget* w = m.widget.data();
    if (w != nullptr && w->isVisibleTo(m_root.data())) reach |= w->geometry();
  }
  const QSize least(std::max(0, reach.right() + 1), std::max(0, reach.bottom() + 1));
  if (m_root->minimumSize() != least) m_root->setMinimumSize(least);
}

// ------------------------------------------------------------------------------- focus

// Whether the focus, or the focus that the window gives back when it is active again (after a
// message box), is in `w`.
bool QtWindow::HoldsFocus(const QWidget* w) const {
  const QWidget* focus = m_root->window()->focusWidget();
  return focus != nullptr && (focus == w || w->isAncestorOf(focus));
}

// A control that holds the focus is about to be disabled or hidden. Left to the toolkit, the
// focus would go to the next control of the whole window, which from a page is often the main
// dialog's address control: then typed digits would change the converter's address and Enter
// would drop the link. The window itself takes the focus until the sync has placed everything.
void QtWindow::ParkFocus() {
  m_root->setFocus(Qt::OtherFocusReason);
  m_focusParked = true;
}

// A page gives the parked focus to its first control that takes it; the page itself keeps it
// when there is none. A top window keeps it itself: its first control would be the address.
void QtWindow::PlaceParkedFocus() {
  m_focusParked = false;
  if (Host() == nullptr || m_root->window()->focusWidget() != m_root.data()) return;
  if (QWidget* w = FirstFocusTaker(false)) w->setFocus(Qt::OtherFocusReason);
}

// The window's default button, when asked and it has one, else its first control that takes
// the focus from the keyboard; null when there is none.
QWidget* QtWindow::FirstFocusTaker(bool defaultButtonFirst) const {
  QWidget* first = nullptr;
  for (const Mirror& m : m_mirrors) {
    QWidget* w = m.widget.data();
    if (w == nullptr || !w->isVisibleTo(m_root.data()) || !w->isEnabled()) continue;
    const QWidget* taker = w;
    while (taker->focusProxy() != nullptr) taker = taker->focusProxy();
    if ((taker->focusPolicy() & Qt::TabFocus) == 0) continue;
    if (!defaultButtonFirst) return w;
    auto* button = qobject_cast<QPushButton*>(w);
    if (button != nullptr && button->isDefault()) return w;
    if (first == nullptr) first = w;
  }
  return first;
}

// A window modal to another takes the keyboard as it is shown, also where no window manager
// hands it over (Enter then presses its default button, Esc closes it), and gives it back to its
// owner's window as it goes.
void QtWindow::HandOverKeyboard(bool shown) {
  if (!shown) {
    if (QWidget* owner = static_cast<QtWindow&>(ModalOwner()->Top()).Widget()) {
      owner->activateWindow();
    }
    return;
  }
  m_root->raise();
  m_root->activateWindow();
  if (!HoldsFocus(m_root.data())) {
    if (QWidget* w = FirstFocusTaker(true)) w->setFocus(Qt::ActiveWindowFocusReason);
  }
}

void QtWindow::Apply(Mirror& m, const Pending& p) {
  const detail::ControlState& s = p.state;
  QWidget* w = m.widget.data();
  if (m.kind != ControlKind::Static && m.kind != ControlKind::CheckBox &&
      m.kind != ControlKind::Radio) {
    ApplyGeometry(m, s);  // labels are placed once their text is in
  }
  const bool disabling = w->isEnabled() && !s.enabled;
  const bool hiding = w->isVisibleTo(m_root.data()) && !s.visible;
  if ((disabling || hiding) && HoldsFocus(w)) ParkFocus();
  if (w->isEnabled() != s.enabled) w->setEnabled(s.enabled);
  if (w->isVisibleTo(m_root.data()) != s.visible) w->setVisible(s.visible);
  const QString text = Q(s.text);
  switch (m.kind) {
    case ControlKind::Static:
      if (static_cast<QLabel*>(w)->text() != text) static_cast<QLabel*>(w)->setText(text);
      break;
    case ControlKind::Edit:
      if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        if (edit->text() != text) edit->setText(text);
      } else if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
        if (multi->toPlainText() != text) multi->setPlainText(text);
      }
      break;
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::Radio: {
      auto* button = static_cast<QAbstractButton*>(w);
      if (button->text() != text) button->setText(text);
      if (m.kind != ControlKind::Button) {
        button->setCheckable(true);
        if (button->isChecked() != s.checked) button->setChecked(s.checked);
      }
      break;
    }
    case ControlKind::GroupBox:
      if (static_cast<QGroupBox*>(w)->title() != text) static_cast<QGroupBox*>(w)->setTitle(text);
      break;
    case ControlKind::Combo: {
      auto* combo = static_cast<QComboBox*>(w);
      if (p.itemsChanged) {
        combo->clear();
        for (const std::string& item : s.items) combo->addItem(Q(item));
        m.shownItems = s.itemsVersion;
      }
      // Typed text leaves the state without a selection; the list keeps its own, so that the
      // engineer's typing isn't disturbed by a cleared index.
      if (combo->currentIndex() != s.sel && (s.sel >= 0 || !combo->isEditable())) {
        combo->setCurrentIndex(s.sel);
      }
      if (combo->isEditable() && combo->currentText() != text) combo->setEditText(text);
      break;
    }
    case ControlKind::ListView: {
      auto* view = static_cast<QTableView*>(w);
      if (!p.list.Empty()) m.list->Apply(p.list);
      if (p.list.columnsChanged) {
        for (std::size_t c = 0; c < p.list.columns.size(); ++c) {
          view->setColumnWidth(static_cast<int>(c), p.list.columns[c].width);
        }
      }
      const int current = view->selectionModel()->currentIndex().isValid()
                              ? view->selectionModel()->currentIndex().row()
                              : -1;
      if (current != s.sel) {
        if (s.sel < 0) {
          view->selectionModel()->clear();
        } else {
          view->selectionModel()->setCurrentIndex(
              m.list->index(s.sel, 0),
              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
      }
      break;
    }
    case ControlKind::ListBox:
      if (p.lines) m.lines->Apply(*p.lines);
      break;
    case ControlKind::Progress: {
      auto* bar = static_cast<QProgressBar*>(w);
      if (bar->minimum() != s.rangeLow || bar->maximum() != s.rangeHigh) {
        bar->setRange(s.rangeLow, s.rangeHigh);
      }
      if (bar->value() != s.pos) bar->setValue(s.pos);
      break;
    }
    case ControlKind::IpAddress:
      static_cast<QtAddressEdit*>(w)->SetFields(s.fields);
      break;
    case ControlKind::Tab: {
      auto* tabs = static_cast<QTabWidget*>(w);
      if (p.itemsChanged) {
        while (tabs->count() > 0) {
          QWidget* page = tabs->widget(0);
          tabs->removeTab(0);
          delete page;
        }
        for (const std::string& caption : s.items) tabs->addTab(new QWidget(tabs), Q(caption));
        m.shownItems = s.itemsVersion;
      }
      if (s.sel >= 0 && tabs->currentIndex() != s.sel) tabs->setCurrentIndex(s.sel);
      break;
    }
  }
  if (m.kind == ControlKind::Static || m.kind == ControlKind::CheckBox ||
      m.kind == ControlKind::Radio) {
    ApplyGeometry(m, s);
  }
}

void QtWindow::ApplyGeometry(Mirror& m, const detail::ControlState& s) {
  QWidget* w = m.widget.data();
  QRect g(s.rect.left, s.rect.top, s.rect.Width(), s.rect.Height());
  if (m.kind == ControlKind::Combo) g.setHeight(w->sizeHint().height());  // the list drops below
  if (m.kind == ControlKind::Static || m.kind == ControlKind::CheckBox ||
      m.kind == ControlKind::Radio) {
    // This font may set a text wider than the dialog's place for it: let it run on rather than
    // cut it, towards the side it is aligned away from.
    const int wanted = w->sizeHint().width();
    if (wanted > g.width()) {
      const int extra = wanted - g.width();
      if (s.style & style::AlignRight) {
        g.setLeft(g.left() - extra);
      } else if (s.style & style::AlignCenter) {
        g.adjust(-extra / 2, 0, extra - extra / 2, 0);
      } else {
        g.setWidth(wanted);
      }
    }
  }
  if (w->geometry() != g) w->setGeometry(g);
}

// ---------------------------------------------------------------- focus, timers, the end

void QtWindow::RequestFocus(int id) {
  PostToSelf([this, id] {
    if (QWidget* w = ControlWidget(id)) w->setFocus(Qt::OtherFocusReason);
  });
}

void QtWindow::SetTimer(int id, int ms) {
  auto start = [this, id, ms] {
    if (m_root.isNull()) return;
    QPointer<QTimer>& timer = m_timers[id];
    if (timer.isNull()) {
      timer = new QTimer(m_root.data());
      QObject::connect(timer, &QTimer::timeout, m_root.data(), [this, id] { DeliverTimer(id); });
    }
    timer->start(std::max(ms, 1));
  };
  if (m_qt.IsUiThread()) {
    start();
  } else {
    PostToSelf(start);
  }
}

void QtWindow::KillTimer(int id) {
  auto stop = [this, id] {
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    if (it->second.isNull()) {
      m_timers.erase(it);
      return;
    }
    it->second->stop();
    it->second->deleteLater();
    m_timers.erase(it);
  };
  if (m_qt.IsUiThread()) {
    stop();
  } else {
    PostToSelf(stop);
  }
}

void QtWindow::OnEnded() {
  auto hide = [this] {
    if (!m_root.isNull()) m_root->hide();
  };
  if (m_qt.IsUiThread()) {
    hide();
  } else {
    PostToSelf(hide);
  }
}

void QtWindow::OnSystemMenuChanged() {
  auto rebuild = [this] {
    if (m_root.isNull() || Host() != nullptr) return;
    for (QAction* action : m_root->actions()) {
      m_root->removeAction(action);
      delete action;
    }
    for (const MenuItem& item : SystemMenu()) {
      auto* action = new QAction(Q(item.text), m_root.data());
      const int command = item.command;
      QObject::connect(action, &QAction::triggered, m_root.data(),
                       [this, command] { UserSysCommand(command); });
      m_root->addAction(action);
    }
    // Right-clicking the window where no control takes it shows the entries.
    m_root->setContextMenuPolicy(Qt::ActionsContextMenu);
  };
  if (m_qt.IsUiThread()) {
    rebuild();
  } else {
    PostToSelf(rebuild);
  }
}

}  // namespace ui
