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

QtAddressEdit::QtAddressEdit(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet("ui--QtAddressEdit { border: 1px solid palette(mid); background: palette(base); }");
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
