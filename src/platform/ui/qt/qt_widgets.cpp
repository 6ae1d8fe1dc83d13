#include "platform/ui/qt/qt_widgets.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QResizeEvent>

namespace ui {

void QtDialogWidget::closeEvent(QCloseEvent* event) {
  event->ignore();  // the handler decides; EndDialog hides the window
  if (onClose) onClose();
}

void QtDialogWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (onResize) onResize();
}

int QtCompactTabStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                   const QWidget* widget) const {
  const int value = QProxyStyle::pixelMetric(metric, option, widget);
  return metric == PM_TabBarTabHSpace ? value / 2 : value;
}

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
    if (i > 0) layout->addWidget(new QLabel(".", this));
    auto* field = new QLineEdit(this);
    field->setFrame(false);
    field->setAlignment(Qt::AlignCenter);
    field->setValidator(validator);
    field->setMaxLength(3);
    layout->addWidget(field, 1);
    connect(field, &QLineEdit::textEdited, this, [this] {
      if (onEdited) onEdited();
    });
    m_fields[i] = field;
  }
  setFocusProxy(m_fields[0]);
}

void QtAddressEdit::SetFields(const std::array<int, 4>& fields) {
  for (std::size_t i = 0; i < m_fields.size(); ++i) {
    const QString text = fields[i] < 0 ? QString() : QString::number(fields[i]);
    if (m_fields[i]->text() != text) m_fields[i]->setText(text);
  }
}

QString QtAddressEdit::Text() const {
  QStringList parts;
  for (const QLineEdit* field : m_fields) parts << field->text();
  return parts.join('.');
}

}  // namespace ui
