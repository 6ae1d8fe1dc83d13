#include "platform/ui/qt/qt_widgets.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <algorithm>
#include <limits>

namespace ui {

namespace {

constexpr int kFieldMax = 255;

// A field's value: -1 for a blank field, larger numbers taken as 255.
int FieldValue(const QString& text) {
  return text.isEmpty() ? -1 : std::min(text.toInt(), kFieldMax);
}

QString FieldText(int value) {
  return value < 0 ? QString() : QString::number(value);
}

bool IsDigit(const QString& text) {
  return text.size() == 1 && text[0] >= '0' && text[0] <= '9';
}

}  // namespace

void QtDialogWidget::closeEvent(QCloseEvent* event) {
  event->ignore();  // the handler decides; EndDialog hides the window
  if (onClose) onClose();
}

void QtDialogWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (onMove) onMove();
}

void QtDialogWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (onResize) onResize();
}

// ----------------------------------------------------------------------------- the wheel

void QtWheelNeedsFocus::Install(QWidget* control) {
  // Taken by the wheel, the focus would let the very notch that gave it change the value.
  if ((control->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) {
    control->setFocusPolicy(Qt::StrongFocus);
  }
  control->installEventFilter(new QtWheelNeedsFocus(control));
}

bool QtWheelNeedsFocus::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel) return false;
  auto* control = static_cast<QWidget*>(watched);
  // An editable combo box's edit part hands its focus to the box: the box has it then.
  const QWidget* focus = QApplication::focusWidget();
  if (control->hasFocus() || (focus != nullptr && control->isAncestorOf(focus))) return false;
  // Left unaccepted, the toolkit offers the wheel to the control's parent, and on up to the
  // scroll area of the page, as it does with a wheel that a label leaves.
  event->ignore();
  return true;
}

int QtCompactTabStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                   const QWidget* widget) const {
  const int value = QProxyStyle::pixelMetric(metric, option, widget);
  return metric == PM_TabBarTabHSpace ? value / 2 : value;
}

// ------------------------------------------------------------------------------ combo box

// The edit part commits its text (and the toolkit may then report an item as activated) when
// the focus leaves and when Enter reaches it.
void QtComboBox::focusOutEvent(QFocusEvent* event) {
  m_committingText = true;
  QComboBox::focusOutEvent(event);
  m_committingText = false;
}

void QtComboBox::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  m_committingText = enter;
  QComboBox::keyPressEvent(event);
  m_committingText = false;
}

// --------------------------------------------------------------------------- address edit

QtAddressEdit::QtAddressEdit(QWidget* parent) : QFrame(parent) {
  // Drawn by the style like an edit's frame. A style sheet would look the same but makes every
  // repaint of the fields, one for each blink of the text cursor, several times dearer.
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  auto* validator = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), this);
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    if (i > 0) {
      // A click on a dot reaches the control itself, which hands it to a field.
      auto* dot = new QLabel(".", this);
      dot->setAttribute(Qt::WA_TransparentForMouseEvents);
      layout->addWidget(dot);
    }
    auto* field = new QLineEdit(this);
    field->setFrame(false);
    field->setAlignment(Qt::AlignCenter);
    field->setValidator(validator);
    field->setMaxLength(3);
    field->installEventFilter(this);
    layout->addWidget(field, 1);
    connect(field, &QLineEdit::textEdited, this, [this] { Edited(); });
    m_fields[i] = field;
  }
  setFocusProxy(m_fields[0]);
}

void QtAddressEdit::SetFields(const std::array<int, 4>& fields) {
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    if (FieldValue(m_fields[i]->text()) != fields[i]) m_fields[i]->setText(FieldText(fields[i]));
  }
}

QString QtAddressEdit::Text() const {
  QStringList parts;
  for (const QLineEdit* field : m_fields) parts << field->text();
  return parts.join('.');
}

int QtAddressEdit::FieldIndex(const QObject* object) const {
  const auto it = std::find(m_fields.begin(), m_fields.end(), object);
  return it == m_fields.end() ? -1 : static_cast<int>(it - m_fields.begin());
}

// The field whose area lies closest to `x` (the first of two as close).
int QtAddressEdit::NearestField(int x) const {
  int nearest = 0;
  int least = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    const QRect area = m_fields[i]->geometry();
    const int distance = std::max({area.left() - x, 0, x - area.right()});
    if (distance < least) {
      least = distance;
      nearest = static_cast<int>(i);
    }
  }
  return nearest;
}

void QtAddressEdit::ClickInto(int index) {
  QLineEdit* field = m_fields[index];
  field->setFocus(Qt::MouseFocusReason);
  field->selectAll();
}

void QtAddressEdit::Edited() {
  if (onEdited) onEdited();
}

bool QtAddressEdit::eventFilter(QObject* watched, QEvent* event) {
  const int index = FieldIndex(watched);
  if (index < 0 || !m_fields[index]->isEnabled()) return QFrame::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      return OnKey(index, static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
      ClickInto(index);
      return true;
    case QEvent::FocusOut:
      if (Normalize(index)) Edited();
      break;
    default:
      break;
  }
  return QFrame::eventFilter(watched, event);
}

// The dots and the frame between and around the fields are part of the control: a click there
// must not leave the keyboard with whatever control had it before, where the next keys would go.
void QtAddressEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QFrame::mousePressEvent(event);
    return;
  }
  ClickInto(NearestField(event->position().toPoint().x()));
  event->accept();
}

bool QtAddressEdit::OnKey(int index, QKeyEvent* key) {
  QLineEdit* field = m_fields[index];
  if (key->matches(QKeySequence::Paste)) return PasteAddress();
  const bool plain = (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                          Qt::AltModifier | Qt::MetaModifier)) == 0;
  const bool caretOnly = !field->hasSelectedText();
  const int length = static_cast<int>(field->text().size());
  const int caret = field->cursorPosition();
  const bool last = index + 1 == static_cast<int>(m_fields.size());
  const QString text = key->text();
  if (text == "." || text == " ") {
    // A field just entered (its old number selected) or still empty takes the separator as
    // already typed, so "127.0.0.1" typed after a third digit does not skip a field.
    if (!last && length > 0 && caretOnly && caret > 0) GoTo(index + 1, Caret::SelectAll);
    return true;
  }
  if (IsDigit(text) && length == 2 && caretOnly && caret == 2) {
    field->setText(field->text() + text);
    Normalize(index);
    Edited();
    if (!last) GoTo(index + 1, Caret::SelectAll);
    return true;
  }
  if (!plain || !caretOnly) return false;
  switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Left:
      if (caret != 0 || index == 0) return false;
      GoTo(index - 1, Caret::AtEnd);
      return true;
    case Qt::Key_Right:
      if (caret != length || last) return false;
      GoTo(index + 1, Caret::AtStart);
      return true;
    default:
      return false;
  }
}

void QtAddressEdit::GoTo(int index, Caret caret) {
  QLineEdit* field = m_fields[index];
  field->setFocus(Qt::OtherFocusReason);
  switch (caret) {
    case Caret::SelectAll:
      field->selectAll();
      break;
    case Caret::AtStart:
      field->setCursorPosition(0);
      break;
    case Caret::AtEnd:
      field->setCursorPosition(static_cast<int>(field->text().size()));
      break;
  }
}

bool QtAddressEdit::Normalize(int index) {
  QLineEdit* field = m_fields[index];
  const QString text = FieldText(FieldValue(field->text()));
  if (text == field->text()) return false;
  field->setText(text);
  return true;
}

bool QtAddressEdit::PasteAddress() {
  static const QRegularExpression kAddress(R"(^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$)");
  const QRegularExpressionMatch match =
      kAddress.match(QGuiApplication::clipboard()->text().trimmed());
  if (!match.hasMatch()) return false;  // the field's own paste: digits only
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    m_fields[i]->setText(FieldText(FieldValue(match.captured(static_cast<int>(i) + 1))));
  }
  Edited();
  GoTo(static_cast<int>(m_fields.size()) - 1, Caret::AtEnd);
  return true;
}

}  // namespace ui
