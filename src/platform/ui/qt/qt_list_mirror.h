#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/ui/window.h"

namespace ui {

// What a list view's state looks like since the mirror last showed it: the row keys in order
// and the data of every row that is new or changed. Built under the window's lock, applied
// without it.
struct ListUpdate {
  bool columnsChanged = false;
  std::vector<ListColumn> columns;
  bool structural = false;
  std::vector<std::uint64_t> keys;  // all rows, when structural
  struct RowData {
    int index = 0;  // in the new order
    std::uint64_t key = 0;
    std::uint64_t version = 0;
    bool checked = false;
    std::vector<std::string> cells;
  };
  std::vector<RowData> rows;
  bool Empty() const { return !columnsChanged && !structural && rows.empty(); }
};

// The screen's copy of one list view, in the shape a table view reads. Rows keep their keys,
// so inserts and deletes reach the view as such and its scroll position and selection survive.
class QtListMirror : public QAbstractTableModel {
 public:
  QtListMirror(bool checkable, QObject* parent);

  // Under the window's lock: what changed since the last Apply.
  ListUpdate Diff(const detail::ControlState& state) const;
  void Apply(const ListUpdate& update);
  // The engineer toggled a row's check box; the handler decides nothing, the window's state
  // takes it (see QtWindow).
  std::function<void(int row, bool checked)> onUserCheck;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

 private:
  struct Row {
    std::uint64_t key = 0;
    std::uint64_t version = 0;
    bool checked = false;
    QVector<QString> cells;
  };
  static Row MakeRow(const ListUpdate::RowData& data);

  bool m_checkable;
  std::vector<ListColumn> m_columns;
  std::vector<Row> m_rows;
};

}  // namespace ui
