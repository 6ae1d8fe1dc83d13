/*
 * Runs the layer's windows on Qt Widgets, making or reusing the QApplication and driving its event
 * loop until the top window ends or Quit is called. One QObject, m_context, parents the wake
 * notifier, the key filter, the cursor and keyboard helpers and every fd notifier, and scopes all
 * signal connections, so deleting it ends them together. Focus moves and Enter or Esc presses are
 * traced up the widget tree to a window and control id. Message boxes open without blocking and
 * answer by id once closed.
 */
#include "platform/ui/qt/qt_backend.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>
#include <QWindow>

#include "platform/ui/qt/qt_cursor_blink.h"
#include "platform/ui/qt/qt_message_box.h"
#include "platform/ui/qt/qt_modal_keyboard.h"
#include "platform/ui/qt/qt_window.h"

namespace ui {

namespace {

using namespace std::chrono_literals;

// As long as the desktops let a cursor blink after the last key or click.
constexpr std::chrono::milliseconds kCursorBlinkIdle = 10s;

// QApplication keeps references to argc and argv, so both live for the whole program rather than
// on the constructor's stack.
int g_argc = 1;
char g_name[] = "tolvane";
char* g_argv[] = {g_name, nullptr};

// The window and control a widget belongs to; the walk stops at the widget's own window, so a
// combo's popup or a message box is nobody's control.
struct Owner {
  QtWindow* window = nullptr;
  int id = kNoId;
};

// Starting at the widget itself, finds the first ancestor whose tolvane.window property is set and
// asks that window for the id of the original widget, which can be kNoId; a null widget, or no
// such ancestor, gives an empty Owner.
Owner OwnerOf(QWidget* widget) {
  Owner owner;
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    const QVariant window = w->property("tolvane.window");
    if (window.isValid()) {
      owner.window = static_cast<QtWindow*>(window.value<void*>());
      owner.id = owner.window->ControlIdOf(widget);
      return owner;
    }
    if (w->isWindow()) break;
  }
  return {};
}

QMessageBox::Icon ToQt(Icon icon) {
  switch (icon) {
    case Icon::Information:
      return QMessageBox::Information;
    case Icon::Warning:
      return QMessageBox::Warning;
    case Icon::Error:
      return QMessageBox::Critical;
    case Icon::Question:
      return QMessageBox::Question;
    case Icon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

// Sees every key press in the application; only Return, Enter and Escape go on to FilterKey, and
// its true swallows the event before the focused widget gets it.
class QtBackend::KeyFilter : public QObject {
 public:
  explicit KeyFilter(QtBackend& backend) : m_backend(backend) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) return false;
    return m_backend.FilterKey(watched, key);
  }

 private:
  QtBackend& m_backend;
};

QtBackend::QtBackend() {
  // An application made elsewhere is used as it stands and not deleted here; one made here is
  // destroyed after the destructor body, since m_ownApp is the first member declared.
  if (QApplication::instance() == nullptr) {
    m_ownApp = std::make_unique<QApplication>(g_argc, g_argv);
  }
  m_context = new QObject();
  // Readable when the task queue is woken; each activation runs the queued tasks here, on the UI
  // thread.
  m_wake = new QSocketNotifier(m_tasks.WakeFd(), QSocketNotifier::Read, m_context);
  QObject::connect(m_wake, &QSocketNotifier::activated, m_context,
                   [this] { m_tasks.RunPending(); });
  m_keyFilter = new KeyFilter(*this);
  m_keyFilter->setParent(m_context);
  qApp->installEventFilter(m_keyFilter);
  new QtCursorBlinkLimit(kCursorBlinkIdle, m_context);
  new QtModalKeyboard(m_context);
  QObject::connect(qApp, &QApplication::focusChanged, m_context,
                   [this](QWidget*, QWidget* now) { OnFocusChanged(now); });
}

QtBackend::~QtBackend() {
  // Boxes still open after Shutdown are deleted directly; the filter leaves the application before
  // m_context deletes it along with the notifiers, helpers and connections.
  Shutdown();
  for (auto& [id, box] : m_openBoxes) delete box.data();
  m_openBoxes.clear();
  qApp->removeEventFilter(m_keyFilter);
  delete m_context;
}

bool QtBackend::IsUiThread() const {
  return QThread::currentThread() == qApp->thread();
}

QFont QtBackend::DialogFont(const FontSpec& spec) {
  QFont font;
  font.setFamilies({QString::fromStdString(spec.name), QString::fromStdString(spec.cjkName)});
  font.setPointSize(spec.pointSize);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

// The width is the advance of 52 letters, so width / 26 is twice the average letter width and (x +
// 1) / 2 rounds the average: 338 px gives 338 / 26 = 13, then (13 + 1) / 2 = 7 for an average of
// 6.5.
BaseUnits QtBackend::MeasureUnits(const FontSpec& spec) {
  const QFontMetrics metrics(DialogFont(spec));
  const int width =
      metrics.horizontalAdvance("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  return {(width / 26 + 1) / 2, metrics.height()};
}

QMargins QtBackend::FrameMargins(const QWidget& window) const {
  const QWindow* handle = window.windowHandle();
  return handle != nullptr ? handle->frameMargins() : QMargins();
}

std::unique_ptr<Window> QtBackend::CreateTop(const DialogTemplate& tmpl, Handler& handler) {
  std::unique_ptr<Window> window;
  // The widget tree is built inside Invoke; the reference capture carries the window out once
  // Invoke returns.
  Invoke([&] {
    window = std::make_unique<QtWindow>(*this, tmpl, handler, nullptr, MeasureUnits(tmpl.font));
  });
  return window;
}

std::unique_ptr<Window> QtBackend::CreateChild(const DialogTemplate& tmpl, Handler& handler,
                                               Window& host) {
  std::unique_ptr<Window> window;
  Invoke([&] {
    window = std::make_unique<QtWindow>(*this, tmpl, handler, static_cast<QtWindow*>(&host),
                                        MeasureUnits(tmpl.font));
  });
  return window;
}

std::unique_ptr<Window> QtBackend::CreateModal(const DialogTemplate& tmpl, Handler& handler,
                                               Window& owner) {
  std::unique_ptr<Window> window;
  Invoke([&] {
    window =
        std::make_unique<QtWindow>(*this, tmpl, handler, nullptr, MeasureUnits(tmpl.font), &owner);
  });
  return window;
}

void QtBackend::Run(Window& top) {
  top.ShowWindow(true);
  auto& qtTop = static_cast<QtWindow&>(top);
  qtTop.Sync();
  if (QWidget* w = qtTop.Widget()) w->activateWindow();
  RunNestedUntil([&] { return top.Ended() || m_quit.load(); });
}

void QtBackend::Quit() {
  // The flag alone would not be seen by a loop blocked waiting for events; waking the task queue
  // fires m_wake, so the loop returns and checks it.
  m_quit.store(true);
  m_tasks.Wake();
}

// done is checked only between batches of events, so a change in its answer takes effect once some
// event, such as a task-queue wake, arrives.
void QtBackend::RunNestedUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// ------------------------------------------------------------------------------ boxes

void QtBackend::ShowBox(std::uint64_t id, const BoxRequest& request, const Window* owner) {
  QWidget* parent = nullptr;
  if (owner != nullptr) parent = static_cast<QtWindow&>(const_cast<Window*>(owner)->Top()).Widget();
  auto* box = new QtMessageBox(ToQt(request.icon), QString::fromStdString(request.caption),
                               QString::fromStdString(request.text), QMessageBox::NoButton, parent);
  switch (request.buttons) {
    case Buttons::Ok:
      box->setStandardButtons(QMessageBox::Ok);
      box->setEscapeButton(QMessageBox::Ok);
      break;
    case Buttons::OkCancel:
      box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box->setEscapeButton(QMessageBox::Cancel);
      break;
    case Buttons::YesNo:
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box->setEscapeButton(QMessageBox::No);
      break;
  }
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Modal to its owner's window (or, without an owner, to every window of the program): no key
  // or click reaches the window underneath while the box is open, so the Enter that closes it
  // cannot press the button under the focus there again. Other boxes still take input.
  box->setWindowModality(parent != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
  const Buttons buttons = request.buttons;
  const QPointer<QWidget> ownerTop = parent;
  // Tied to m_context, so the handler is dropped when the backend deletes it.
  QObject::connect(box, &QMessageBox::finished, m_context, [this, id, box, buttons, ownerTop] {
    // A box closed without a button, by its frame or by OnShutdown's close, has no clicked
    // standard button and answers SafeAnswer: Cancel for OK/Cancel, No for Yes/No.
    Answer answer = SafeAnswer(buttons);
    switch (box->standardButton(box->clickedButton())) {
      case QMessageBox::Ok:
        answer = Answer::Ok;
        break;
      case QMessageBox::Cancel:
        answer = Answer::Cancel;
        break;
      case QMessageBox::Yes:
        answer = Answer::Yes;
        break;
      case QMessageBox::No:
        answer = Answer::No;
        break;
      default:
        break;
    }
    m_openBoxes.erase(id);
    // The keyboard goes back to where it was: the box open before this one, else the window.
    QWidget* next = ownerTop.data();
    // The map is ordered by id, so the last visible box in it, the one with the highest id, takes
    // the keyboard.
    for (const auto& [otherId, other] : m_openBoxes) {
      if (!other.isNull() && other->isVisible()) next = other.data();
    }
    if (next != nullptr) next->activateWindow();
    m_boxes.Answer(id, answer);
  });
  m_openBoxes[id] = box;
  box->show();
  // The box takes the keyboard as it comes up, also where no window manager hands it over:
  // Enter and Esc then close it.
  box->raise();
  box->activateWindow();
}

void QtBackend::OnShutdown() {
  // close can emit finished, whose handler erases from m_openBoxes, so the loop walks a copy.
  auto closeAll = [this] {
    auto boxes = m_openBoxes;
    for (auto& [id, box] : boxes) {
      if (!box.isNull()) box->close();
    }
  };
  if (IsUiThread()) {
    closeAll();
  } else {
    Post(closeAll);
  }
}

void QtBackend::Forget(Window& window) {
  Backend::Forget(window);
  std::lock_guard lock(m_focusMutex);
  if (m_focus.window == &window) m_focus = {};
}

// --------------------------------------------------------------------- focus and keys

void QtBackend::OnFocusChanged(QWidget* now) {
  // A null widget, a box, a popup or a widget outside any control leaves the default FocusInfo.
  const Owner owner = OwnerOf(now);
  FocusInfo focus;
  if (owner.window != nullptr && owner.id != kNoId) {
    // An editable combo's line edit is reported as kComboEditId, with the combo's id in the place
    // where other controls give their dialog's id.
    if (owner.window->IsEditableCombo(owner.id)) {
      focus = {true, kComboEditId, owner.id, owner.window};
    } else {
      focus = {true, owner.id, owner.window->DialogId(), owner.window};
    }
  }
  {
    // The same mutex guards Focus() and Forget(); NotifyFocusChanged is called after it is
    // released.
    std::lock_guard lock(m_focusMutex);
    m_focus = focus;
  }
  NotifyFocusChanged();
}

FocusInfo QtBackend::Focus() const {
  std::lock_guard lock(m_focusMutex);
  return m_focus;
}

bool QtBackend::FilterKey(QObject* watched, int key) {
  auto* widget = qobject_cast<QWidget*>(watched);
  const Owner owner = OwnerOf(widget);
  if (owner.window == nullptr) return false;
  // An open drop-down list takes its own Enter and Esc.
  if (auto* combo = qobject_cast<QComboBox*>(owner.window->ControlWidget(owner.id))) {
    if (combo->view() != nullptr && combo->view()->isVisible()) return false;
  }
  // Swallowed and passed to the window as Key::Escape, or as Key::Enter for both Return and Enter,
  // with the focused control's id.
  owner.window->RouteKey(key == Qt::Key_Escape ? Key::Escape : Key::Enter, owner.id);
  return true;
}

// ------------------------------------------------------------- files, folders, watches

std::optional<std::string> QtBackend::OpenFileDialog(const Window* owner,
                                                     const FileDialogOptions& options) {
  std::optional<std::string> result;
  Invoke([&] {
    QStringList filters;
    for (const FileFilter& f : options.filters) {
      QString label = QString::fromStdString(f.label);
      // A label without its own patterns gets them appended: label Logs with patterns *.log;*.txt
      // becomes Logs (*.log *.txt).
      if (!label.contains('(')) {
        label += " (" + QString::fromStdString(f.patterns).replace(';', ' ') + ")";
      }
      filters << label;
    }
    QWidget* parent = nullptr;
    if (owner != nullptr) parent = static_cast<const QtWindow*>(owner)->Widget();
    // Filters are joined with Qt's ;; separator; an empty path from a cancelled dialog leaves the
    // result empty.
    const QString path =
        QFileDialog::getOpenFileName(parent, QString::fromStdString(options.title),
                                     QString::fromStdString(options.folder), filters.join(";;"));
    if (!path.isEmpty()) result = path.toStdString();
  });
  return result;
}

int QtBackend::WatchFd(int fd, std::function<void(unsigned events)> callback) {
  int id = 0;
  Invoke([&] {
    id = m_nextWatch++;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, m_context);
    QObject::connect(notifier, &QSocketNotifier::activated, m_context,
                     [fd, callback = std::move(callback)] {
                       // Each activation probes the fd; the callback runs only when ProbeFd
                       // reports events.
                       const unsigned events = ProbeFd(fd);
                       if (events != 0) callback(events);
                     });
    m_watches[id] = notifier;
  });
  return id;
}

void QtBackend::UnwatchFd(int watchId) {
  Invoke([&] {
    auto it = m_watches.find(watchId);
    if (it == m_watches.end()) return;
    // The QPointer is null when the notifier is already gone; disabling it stops further
    // activations before it is deleted.
    if (!it->second.isNull()) {
      it->second->setEnabled(false);
      it->second->deleteLater();  // may be inside its own callback
    }
    m_watches.erase(it);
  });
}

}  // namespace ui
