#pragma once

#include <QAbstractTableModel>
#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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

// What a list box's lines look like since the mirror last showed them. Built under the window's
// lock, applied without it.
struct LinesUpdate {
  bool reset = false;  // the list was emptied: what the widget shows goes first
  int dropFront = 0;   // oldest shown lines to remove
  std::vector<std::string> newLines;
  std::uint64_t resets = 0;   // the state's count of emptyings
  std::uint64_t dropped = 0;  // lines dropped from its front since the last emptying
};

// The screen's copy of one list box's lines. A log that threads add to line by line would be
// laid out and painted once a line, which costs the window far more than the lines are worth:
// lines that come within kPaceMs of the last ones shown wait and are shown together, so that the
// list is drawn at most once every kPaceMs however many lines come. The rest of the list box's
// state (enabled, shown, place) does not wait. The lines are drawn as the style draws them, from
// text laid out once a line rather than at every paint.
class QtListBoxMirror : public QObject {
 public:
  static constexpr int kPaceMs = 50;

  // `resync` brings the window's controls to the screen; it is called when lines that waited
  // are due.
  QtListBoxMirror(QListWidget* list, std::function<void()> resync);

  // Under the window's lock: whether the lines of `state` differ from those shown.
  bool Changed(const detail::ControlState& state) const;
  // Under the window's lock: true when changed lines may be shown now; else they wait, and
  // `resync` is called when they may.
  bool Due();
  LinesUpdate Diff(const detail::ControlState& state) const;
  void Apply(const LinesUpdate& update);

 private:
  using Clock = std::chrono::steady_clock;

  QPointer<QListWidget> m_list;
  QTimer m_timer;
  Clock::time_point m_nextShow{};
  std::uint64_t m_shownResets = 0;
  std::uint64_t m_shownDropped = 0;  // the first shown line's place since the emptying
  int m_shownLines = 0;
};

}  // namespace ui
