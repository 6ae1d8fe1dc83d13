#include "platform/ui/qt/qt_list_mirror.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace ui {
namespace {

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
      while (end < update.keys.size() &&
             (i >= m_rows.size() || update.keys[end] != m_rows[i].key)) {
        ++end;
      }
      beginInsertRows(QModelIndex(), static_cast<int>(i), static_cast<int>(end - 1));
      std::vector<Row> fresh;
      for (std::size_t k = i; k < end; ++k) fresh.push_back(MakeRow(*byKey.at(update.keys[k])));
      m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(i), fresh.begin(), fresh.end());
      endInsertRows();
      i = end;
    }
  }
  for (const auto& data : update.rows) {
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
  return parent.isValid() ? 0 : std::max(1, static_cast<int>(m_columns.size()));
}

QVariant QtListMirror::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return {};
  const Row& row = m_rows[index.row()];
  switch (role) {
    case Qt::DisplayRole:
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

bool QtListMirror::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::CheckStateRole || !m_checkable || index.column() != 0 ||
      index.row() >= static_cast<int>(m_rows.size())) {
    return false;
  }
  const bool checked = value.toInt() == Qt::Checked;
  m_rows[index.row()].checked = checked;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  if (onUserCheck) onUserCheck(index.row(), checked);
  return true;
}

}  // namespace ui
