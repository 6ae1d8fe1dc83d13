/*
 * Keeps Qt's copy of a window's list views and list boxes in two steps: Diff compares the window's
 * state with what the copy shows, and Apply changes the copy and tells the views. QtListMirror is
 * a table model whose rows are matched by key and refreshed by version. QtListBoxMirror appends
 * and trims a QListWidget's lines by counters kept since the list's last emptying, and paces its
 * updates with a single-shot timer that calls resync. A caching delegate draws the list box lines.
 */
#include "platform/ui/qt/qt_list_mirror.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ui {
namespace {

// Lists of different lengths compare unequal; text, width and alignment must all match.
bool SameColumns(const std::vector<ListColumn>& a, const std::vector<ListColumn>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const ListColumn& x, const ListColumn& y) {
                      return x.text == y.text && x.width == y.width && x.align == y.align;
                    });
}

ListUpdate::RowData CopyRow(int index, const detail::ListRow& row) {
  return {index, row.key, row.version, row.checked, row.cells};
}

Qt::Alignment ToQt(Align align) {
  switch (align) {
    case Align::Center:
      return Qt::AlignCenter;
    case Align::Right:
      return Qt::AlignRight | Qt::AlignVCenter;
    case Align::Left:
      break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

QtListMirror::QtListMirror(bool checkable, QObject* parent)
    : QAbstractTableModel(parent), m_checkable(checkable) {}

ListUpdate QtListMirror::Diff(const detail::ControlState& state) const {
  ListUpdate update;
  const auto& rows = state.rows;
  if (!SameColumns(state.columns, m_columns)) {
    update.columnsChanged = true;
    update.columns = state.columns;
    update.structural = true;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      update.keys.push_back(rows[i].key);
      update.rows.push_back(CopyRow(static_cast<int>(i), rows[i]));
    }
    return update;
  }
  bool aligned = rows.size() == m_rows.size();
  for (std::size_t i = 0; aligned && i < rows.size(); ++i) aligned = rows[i].key == m_rows[i].key;
  if (aligned) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].version != m_rows[i].version) {
        update.rows.push_back(CopyRow(static_cast<int>(i), rows[i]));
      }
    }
    return update;
  }
  // Shown A B C and state A C D: keys A C D go out with D's data, plus A's and C's only where
  // their versions differ.
  update.structural = true;
  std::unordered_map<std::uint64_t, std::uint64_t> shown;
  shown.reserve(m_rows.size());
  for (const Row& row : m_rows) shown.emplace(row.key, row.version);
  update.keys.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    update.keys.push_back(rows[i].key);
    auto it = shown.find(rows[i].key);
    if (it == shown.end() || it->second != rows[i].version) {
      update.rows.push_back(CopyRow(static_cast<int>(i), rows[i]));
    }
  }
  return update;
}

QtListMirror::Row QtListMirror::MakeRow(const ListUpdate::RowData& data) {
  Row row{data.key, data.version, data.checked, {}};
  row.cells.reserve(static_cast<int>(data.cells.size()));
  for (const std::string& cell : data.cells) row.cells.push_back(QString::fromStdString(cell));
  return row;
}

void QtListMirror::Apply(const ListUpdate& update) {
  if (update.columnsChanged) {
    // On a column change update.rows holds every row, so the model is reset and rebuilt from it.
    beginResetModel();
    m_columns = update.columns;
    m_rows.clear();
    for (const auto& data : update.rows) m_rows.push_back(MakeRow(data));
    endResetModel();
    return;
  }
  std::unordered_map<std::uint64_t, const ListUpdate::RowData*> byKey;
  for (const auto& data : update.rows) byKey.emplace(data.key, &data);
  if (update.structural) {
    const std::unordered_set<std::uint64_t> alive(update.keys.begin(), update.keys.end());
    // Rows that went, last first, in runs.
    for (int i = static_cast<int>(m_rows.size()) - 1; i >= 0;) {
      if (alive.count(m_rows[i].key) != 0) {
        --i;
        continue;
      }
      // Extends the run backwards over dead rows: shown A B C D with A and D alive removes B and C
      // as rows 1 to 2 in one call, then goes on at A.
      int first = i;
      while (first > 0 && alive.count(m_rows[first - 1].key) == 0) --first;
      beginRemoveRows(QModelIndex(), first, i);
      m_rows.erase(m_rows.begin() + first, m_rows.begin() + i + 1);
      endRemoveRows();
      i = first - 1;
    }
    // What is left keeps its order, so every key that doesn't match is new: insert in runs.
    for (std::size_t i = 0; i < update.keys.size();) {
      if (i < m_rows.size() && m_rows[i].key == update.keys[i]) {
        ++i;
        continue;
      }
      std::size_t end = i;
      // The run ends at the next key equal to the row now at i: shown A D and keys A B C D insert
      // B and C at rows 1 to 2, and D then matches.
      while (end < update.keys.size() &&
             (i >= m_rows.size() || update.keys[end] != m_rows[i].key)) {
        ++end;
      }
      beginInsertRows(QModelIndex(), static_cast<int>(i), static_cast<int>(end - 1));
      std::vector<Row> fresh;
      // Each new key has its data in byKey, since Diff sends every row whose key it did not see
      // shown.
      for (std::size_t k = i; k < end; ++k) fresh.push_back(MakeRow(*byKey.at(update.keys[k])));
      m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(i), fresh.begin(), fresh.end());
      endInsertRows();
      i = end;
    }
  }
  for (const auto& data : update.rows) {
    // Indexes are in the new order, which m_rows now has; rows made by the insertions already
    // carry their version and are skipped.
    if (data.index >= static_cast<int>(m_rows.size())) continue;
    Row& row = m_rows[data.index];
    if (row.version == data.version) continue;  // inserted just now
    row = MakeRow(data);
    emit dataChanged(index(data.index, 0), index(data.index, columnCount() - 1));
  }
}

int QtListMirror::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int QtListMirror::columnCount(const QModelIndex& parent) const {
  // At least one column, so rows still show before any columns are set.
  return parent.isValid() ? 0 : std::max(1, static_cast<int>(m_columns.size()));
}

QVariant QtListMirror::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return {};
  const Row& row = m_rows[index.row()];
  switch (role) {
    case Qt::DisplayRole:
      // A row with fewer cells than columns shows empty text in the rest.
      return index.column() < row.cells.size() ? row.cells[index.column()] : QString();
    case Qt::CheckStateRole:
      if (m_checkable && index.column() == 0) return row.checked ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::TextAlignmentRole:
      if (index.column() < static_cast<int>(m_columns.size())) {
        return QVariant::fromValue(ToQt(m_columns[index.column()].align));
      }
      return {};
    default:
      return {};
  }
}

QVariant QtListMirror::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section >= static_cast<int>(m_columns.size())) return {};
  if (role == Qt::DisplayRole) return QString::fromStdString(m_columns[section].text);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(ToQt(m_columns[section].align));
  return {};
}

Qt::ItemFlags QtListMirror::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (m_checkable && index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

// Only column 0's check box in a checkable list is editable; the mirror's copy and the view change
// at once, before onUserCheck passes the click on.
bool QtListMirror::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !m_checkable || index.column() != 0 ||
      index.row() >= static_cast<int>(m_rows.size())) {
    return false;
  }
  // Anything but Qt::Checked, partial included, counts as unchecked.
  const bool checked = value.toInt() == Qt::Checked;
  m_rows[index.row()].checked = checked;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  if (onUserCheck) onUserCheck(index.row(), checked);
  return true;
}

namespace {

// Draws a list box's lines from text laid out once: a log that is repainted many times a second
// would otherwise lay out every visible line again at each paint, which is most of what drawing
// it costs. The item's panel, selection and focus are the style's own, and a line too long for
// the list ends in an ellipsis as the style's delegate ends it.
class LaidOutTextDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The text is taken out so the style draws only the panel, selection and focus; the text is
    // then drawn from the cached layout.
    const QString text = std::exchange(opt.text, QString());
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (text.isEmpty()) return;
    // Inset by the style's focus frame margin plus one pixel on each side; the clip keeps the text
    // inside it.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = opt.rect.adjusted(margin, 0, -margin, 0);
    // Disabled, active and inactive views each take their palette group's colours, and selected
    // rows the highlighted text colour.
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    const QPalette::ColorRole role =
        (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, role));
    painter->setClipRect(area);
    // Centred vertically: a 20 px row with a 14 px font starts the text 3 px down.
    const int top = area.top() + (area.height() - opt.fontMetrics.height()) / 2;
    painter->drawStaticText(area.left(), top, LaidOut(text, opt, area.width()));
    painter->restore();
  }

 private:
  struct Line {
    int width = -1;  // the room it was laid out for
    QStaticText text;
  };
  static constexpr int kKept = 512;  // far more lines than a list box shows at once

  const QStaticText& LaidOut(const QString& text, const QStyleOptionViewItem& opt,
                             int width) const {
    // Keyed by text; once kKept entries are held, the whole cache is emptied rather than one entry
    // evicted.
    auto it = m_lines.find(text);
    if (it == m_lines.end()) {
      if (m_lines.size() >= kKept) m_lines.clear();
      it = m_lines.insert(text, Line{});
    }
    // A width change, as when the list is resized, elides and lays out the text again.
    if (it->width != width) {
      it->width = width;
      it->text = QStaticText(opt.fontMetrics.elidedText(text, opt.textElideMode, width));
      it->text.setTextFormat(Qt::PlainText);
    }
    return it->text;
  }

  mutable QHash<QString, Line> m_lines;
};

}  // namespace

QtListBoxMirror::QtListBoxMirror(QListWidget* list, std::function<void()> resync)
    : QObject(list), m_list(list) {
  list->setItemDelegate(new LaidOutTextDelegate(this));
  m_timer.setSingleShot(true);
  QObject::connect(&m_timer, &QTimer::timeout, this, [resync = std::move(resync)] { resync(); });
}

bool QtListBoxMirror::Changed(const detail::ControlState& state) const {
  return state.linesReset != m_shownResets || state.linesDropped != m_shownDropped ||
         state.lines.size() != static_cast<std::size_t>(m_shownLines);
}

bool QtListBoxMirror::Due() {
  const auto now = Clock::now();
  // m_nextShow starts at the clock's epoch, so lines are due at once before the first Apply.
  if (now >= m_nextShow) return true;
  if (!m_timer.isActive()) {
    // The wait is rounded up to whole milliseconds so the timer does not fire before m_nextShow
    // and find the lines still not due: 12.3 ms left waits 13 ms. A timer already running is left
    // as it is.
    m_timer.start(
        static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(m_nextShow - now).count()));
  }
  return false;
}

LinesUpdate QtListBoxMirror::Diff(const detail::ControlState& state) const {
  LinesUpdate update;
  update.reset = state.linesReset != m_shownResets;
  // Counted from the list's last emptying, the widget shows lines [first, first + shown) and the
  // window holds [state.linesDropped, state.linesDropped + state.lines.size()).
  const std::uint64_t first = update.reset ? 0 : m_shownDropped;
  const std::uint64_t shown = update.reset ? 0 : static_cast<std::uint64_t>(m_shownLines);
  const std::uint64_t gone = state.linesDropped > first ? state.linesDropped - first : 0;
  // Capped at shown, since lines dropped before they were shown were never added.
  update.dropFront = static_cast<int>(std::min(gone, shown));
  const std::uint64_t from = std::max(first + shown, state.linesDropped) - state.linesDropped;
  if (from < state.lines.size()) {
    update.newLines.assign(state.lines.begin() + static_cast<std::ptrdiff_t>(from),
                           state.lines.end());
  }
  update.resets = state.linesReset;
  update.dropped = state.linesDropped;
  return update;
}

void QtListBoxMirror::Apply(const LinesUpdate& update) {
  // Once the widget is gone nothing is shown or counted; otherwise the pace is measured from this
  // show.
  if (m_list.isNull()) return;
  m_nextShow = Clock::now() + std::chrono::milliseconds(kPaceMs);
  if (update.reset) {
    m_list->clear();
    m_shownLines = 0;
    m_shownResets = update.resets;
  }
  // In one removal: the view then lays itself out once, not once a line.
  if (update.dropFront > 0) m_list->model()->removeRows(0, update.dropFront);
  m_shownLines -= update.dropFront;
  if (!update.newLines.empty()) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(update.newLines.size()));
    for (const std::string& line : update.newLines) lines.append(QString::fromStdString(line));
    m_list->addItems(lines);
  }
  m_shownLines += static_cast<int>(update.newLines.size());
  // The counters now match the state Diff read, so the next Changed compares against it.
  m_shownDropped = update.dropped;
}

}  // namespace ui
