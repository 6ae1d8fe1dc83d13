// The Qt backend, off screen (QT_QPA_PLATFORM=offscreen): the same dialogs built as widgets,
// the engineer's input reaching the handlers, boxes from workers, and the picture it draws.

#include "platform/ui/qt/qt_backend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/ui/qt/qt_test_input.h"
#include "platform/ui/qt/qt_window.h"
#include "platform/ui/ui_test_dialog.h"

namespace {

using namespace ui;
using namespace std::chrono_literals;
using ui_test::RecordingHandler;

using qt_test::Pump;

// Sends a press and a release straight to the widget with sendEvent, so the widget's handlers, and
// the notifications they raise, run before this returns and the test can count events at once
// without pumping; the empty default text suits keys such as Down, Return and Escape that type
// nothing.
void SendKey(QWidget* widget, int key, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &release);
}

// Scans the top-level widgets for the first QMessageBox that is shown and returns nullptr when
// there is none; tests wait both for a box to come up and for it to be gone with it. With two
// boxes up, which one comes first is not fixed, so the posted-work test collects all of them
// instead.
QMessageBox* VisibleBox() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

// The fixture gets main, page, their recording handlers and the backend from DialogPair; the tests
// reach each control's widget by its id.
class QtTest : public ::testing::Test, protected ui_test::DialogPair<QtBackend> {
 protected:
  // qobject_cast gives nullptr when the control's widget is of another class, so the ASSERT_NE
  // checks below fail for a control built as the wrong kind of widget.
  template <typename T>
  T* Widget(Window& window, int id) {
    return qobject_cast<T*>(static_cast<QtWindow&>(window).ControlWidget(id));
  }
  QWidget* MainWidget() { return static_cast<QtWindow&>(*main).Widget(); }

  // Waits for the window to be shown, then asks for it to be activated; the second wait's result
  // is not checked, so the tests go on even where activation is never reported within the second.
  void ShowMain() {
    main->ShowWindow(true);
    ASSERT_TRUE(Pump([&] { return MainWidget()->isVisible(); }));
    MainWidget()->activateWindow();
    Pump([&] { return MainWidget()->isActiveWindow(); }, 1000ms);
  }
};

// Every sign that the texts and the point table's names carry is drawn with ink, not left blank
// by a font that claims it without a glyph (the degree Celsius of the temperatures was).
TEST_F(QtTest, TheDialogFontDrawsEverySignOfTheTexts) {
  const QFont font = QtBackend::DialogFont(FontSpec{});
  // Each sign is drawn in black, centred in a white 40 by 40 image; a font that claims a sign but
  // has no glyph for it leaves the image all white.
  for (const char* sign : {"℃", "Ω", "°", "%", "电", "，", "！", "：", "（", "A"}) {
    SCOPED_TRACE(sign);
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      painter.setFont(font);
      painter.setPen(Qt::black);
      painter.drawText(QRect(0, 0, 40, 40), Qt::AlignCenter, QString::fromUtf8(sign));
    }
    // Any pixel that is not pure white counts, the grey of anti-aliased edges included; the
    // comparison adds 1 or 0.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) inked += image.pixel(x, y) != QColor(Qt::white).rgb();
    }
    EXPECT_GT(inked, 4);
  }
}

TEST_F(QtTest, TheTemplateBecomesWidgetsPlacedInDialogUnitsOfItsFont) {
  // The lower bounds only show that the default font was measured to a real size; the exact units
  // depend on the fonts installed.
  const BaseUnits units = QtBackend::MeasureUnits(FontSpec{});
  EXPECT_GT(units.x, 3);
  EXPECT_GT(units.y, 8);
  EXPECT_EQ(main->Units().x, units.x);
  // The template's 503 by 457 dialog-unit client area, converted with the same measured units,
  // must be the main window's client rectangle.
  EXPECT_EQ(main->ClientRect(), ToPixels({0, 0, 503, 457}, units));

  ASSERT_NE(Widget<QPushButton>(*main, 1002), nullptr);
  EXPECT_EQ(Widget<QPushButton>(*main, 1002)->text(), "Connect");
  EXPECT_FALSE(Widget<QPushButton>(*main, 1036)->isEnabled());
  // isVisibleTo asks about the label's own hidden state under the main widget, which holds even
  // though the window is not shown in this test.
  EXPECT_FALSE(Widget<QLabel>(*main, 1102)->isVisibleTo(MainWidget()));
  EXPECT_TRUE(Widget<QComboBox>(*main, 1025)->isEditable());
  EXPECT_EQ(Widget<QComboBox>(*main, 1026)->count(), 3);
  ASSERT_NE(Widget<QTabWidget>(*main, 1000), nullptr);
  ASSERT_NE(Widget<QTableView>(*page, 1004), nullptr);
  ASSERT_NE(Widget<QListWidget>(*page, 1110), nullptr);
  EXPECT_EQ(Widget<QLineEdit>(*page, 1012)->echoMode(), QLineEdit::Password);
  // The page's button must sit where the template's rectangle lands after the same conversion;
  // geometry is relative to the page's widget.
  const Rect r = ToPixels({10, 10, 54, 14}, units);
  EXPECT_EQ(Widget<QPushButton>(*page, 1001)->geometry(),
            QRect(r.left, r.top, r.Width(), r.Height()));
}

// Calls from the program side only: none of them may produce a command for either handler, which
// the last two checks hold.
TEST_F(QtTest, ProgramChangesReachTheWidgetsWithoutEvents) {
  page->SetText(1011, "12.3");
  page->ComboSetSel(1099, 1);
  page->SetCheck(1104, true);
  page->ListInsertColumn(1004, 0, "Analog", 185);
  page->ListInsertColumn(1004, 1, "Value", 70, Align::Right);
  page->ListInsertRow(1004, 0, "Grid voltage");
  page->ListSetCell(1004, 0, 1, "230.1");
  page->ListBoxAdd(1110, "192.168.1.5join");
  main->SetAddress(1003, 0xC0A8010Bu);
  auto* table = Widget<QTableView>(*page, 1004);
  // The table's model follows later, so its row is waited for before any cell is read.
  ASSERT_TRUE(Pump([&] { return table->model()->rowCount() == 1; }));
  EXPECT_EQ(Widget<QLineEdit>(*page, 1011)->text(), "12.3");
  EXPECT_EQ(Widget<QComboBox>(*page, 1099)->currentIndex(), 1);
  EXPECT_TRUE(Widget<QCheckBox>(*page, 1104)->isChecked());
  EXPECT_EQ(table->model()->data(table->model()->index(0, 1)).toString(), "230.1");
  EXPECT_EQ(Widget<QListWidget>(*page, 1110)->count(), 1);
  EXPECT_EQ(pageHandler.Count("command"), 0u);
  EXPECT_EQ(mainHandler.Count("command"), 0u);
}

TEST_F(QtTest, AClickAndAUserSelectionReachTheHandlers) {
  ShowMain();
  Widget<QPushButton>(*page, 1001)->click();
  auto* combo = Widget<QComboBox>(*page, 1099);
  combo->setFocus();
  SendKey(combo, Qt::Key_Down);  // the engineer moves the selection
  // The click and the selection change are the first two commands; Pump keeps the loop running
  // until both have been recorded.
  ASSERT_TRUE(Pump([&] { return pageHandler.Count("command") == 2; }));
  // The window may have been fitted to the screen meanwhile: size events come between.
  std::vector<RecordingHandler::Event> events;
  for (const auto& e : pageHandler.Events()) {
    if (e.what == "command") events.push_back(e);
  }
  EXPECT_EQ(events[0].id, 1001);
  EXPECT_EQ(events[0].code, Notify::Clicked);
  EXPECT_EQ(events[1].id, 1099);
  EXPECT_EQ(events[1].code, Notify::SelChange);
  // The selection read back from the page is the one the Down key made.
  EXPECT_EQ(page->ComboGetSel(1099), 0);
  // The handler ran on the test's own thread, which is the UI thread.
  EXPECT_EQ(events[1].thread, std::this_thread::get_id());

  auto* edit = Widget<QLineEdit>(*page, 1011);
  edit->setFocus();
  SendKey(edit, Qt::Key_4, "4");
  SendKey(edit, Qt::Key_2, "2");
  // Each typed digit changes the text and raises one command: two earlier plus two here make four.
  EXPECT_EQ(page->GetText(1011), "42");
  EXPECT_EQ(pageHandler.Count("command"), 4u);

  page->ListInsertRow(1004, 0, "row");
  auto* table = Widget<QTableView>(*page, 1004);
  ASSERT_TRUE(Pump([&] { return table->model()->rowCount() == 1; }));
  // Setting the check state on the model stands for a click on the row's box; the page's state and
  // the last event must both follow it.
  table->model()->setData(table->model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
  EXPECT_TRUE(page->ListRowChecked(1004, 0));
  EXPECT_EQ(pageHandler.Events().back().code, Notify::RowCheck);
}

// Return in the page's edit goes first to the page's handler, then to the main dialog's handler,
// and then presses the main dialog's default button 1002.
TEST_F(QtTest, EnterGoesToThePageThenTheMainDialogAndItsDefaultButton) {
  ShowMain();
  auto* edit = Widget<QLineEdit>(*page, 1011);
  edit->setFocus();
  SendKey(edit, Qt::Key_Return);
  EXPECT_EQ(pageHandler.Count("key"), 1u);
  EXPECT_EQ(mainHandler.Count("key"), 1u);
  ASSERT_EQ(mainHandler.Count("command"), 1u);
  EXPECT_EQ(mainHandler.Events().back().id, 1002);

  // With the page's handler taking Escape, the main handler's key count stays at the one from
  // Return and the dialog does not end.
  pageHandler.swallowEscape = true;
  SendKey(edit, Qt::Key_Escape);
  EXPECT_EQ(mainHandler.Count("key"), 1u);
  EXPECT_FALSE(main->Ended());
}

// The combo's inner edit is published with kComboEditId as its id and the combo's own id as its
// parent.
TEST_F(QtTest, FocusIsPublishedWithTheComboEditAsIdOneThousandOne) {
  ShowMain();
  page->SetFocus(1200);
  ASSERT_TRUE(Pump([&] { return backend.Focus().parentId == 1200; }));
  FocusInfo f = backend.Focus();
  EXPECT_EQ(f.id, kComboEditId);
  EXPECT_EQ(f.parentId, 1200);
  main->SetFocus(1127);
  ASSERT_TRUE(Pump([&] { return backend.Focus().id == 1127; }));
  EXPECT_EQ(backend.Focus().parentId, 102);
  // A page moves the focus off an edit onto a label, so that its refresh may write there again.
  page->SetFocus(1098);
  ASSERT_TRUE(Pump([&] { return backend.Focus().id == 1098; }));
  EXPECT_EQ(backend.Focus().parentId, 134);
}

// The worker blocks in MessageBox until the box shown on the UI thread is answered; it is joined
// only after the pumping has let the box be clicked and closed, since joining earlier would block
// the only thread that runs the box.
TEST_F(QtTest, ABoxFromAWorkerIsShownAndAnsweredOnTheScreen) {
  ShowMain();
  Answer answer = Answer::Ok;
  std::thread worker([&] { answer = page->MessageBox("Really?", "Tolvane", Buttons::YesNo); });
  ASSERT_TRUE(Pump([] { return VisibleBox() != nullptr; }));
  QMessageBox* box = VisibleBox();
  EXPECT_EQ(box->text(), "Really?");
  EXPECT_EQ(box->windowTitle(), "Tolvane");
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->parentWidget(), MainWidget());
  box->button(QMessageBox::Yes)->click();
  ASSERT_TRUE(Pump([&] { return VisibleBox() == nullptr; }));
  worker.join();
  EXPECT_EQ(answer, Answer::Yes);
}

// Shutdown answers every open box: OkCancel boxes return Cancel, and a YesNo box asked for after
// shutdown returns No at once, as the last check shows.
TEST_F(QtTest, ABoxOnTheUiThreadKeepsTimersGoingAndShutdownReleasesWorkers) {
  ShowMain();
  Answer workerAnswer = Answer::Ok;
  std::thread worker([&] { workerAnswer = page->MessageBox("wait", "T", Buttons::OkCancel); });
  ASSERT_TRUE(Pump([] { return VisibleBox() != nullptr; }));
  main->SetTimer(1, 5);
  // Inside the UI thread's own box the timer keeps ticking; once it has, shutdown closes every
  // box, this one and the worker's.
  QTimer watcher;
  // Shutdown is called once, after the main timer has ticked at least three times inside the
  // nested box; IsShutDown keeps later watcher ticks from calling it again.
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (mainHandler.timerTicks.load() >= 3 && !backend.IsShutDown()) backend.Shutdown();
  });
  watcher.start(5);
  bool nestedReturned = false;
  // The nested box is opened from inside the event loop, as a handler would open it, so the timer
  // has to keep ticking within that box's own loop.
  QTimer::singleShot(0, [&] {
    nestedReturned = main->MessageBox("nested", "T", Buttons::OkCancel) == Answer::Cancel;
  });
  ASSERT_TRUE(Pump([&] { return nestedReturned; }));
  EXPECT_GE(mainHandler.timerTicks.load(), 3);
  worker.join();
  EXPECT_EQ(workerAnswer, Answer::Cancel);
  ASSERT_TRUE(Pump([] { return VisibleBox() == nullptr; }));
  main->KillTimer(1);
  EXPECT_EQ(page->MessageBox("late", "T", Buttons::YesNo), Answer::No);
}

TEST_F(QtTest, ABoxFromPostedWorkDoesNotStopOtherWork) {
  ShowMain();
  auto shownBoxes = [] {
    std::vector<QMessageBox*> shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box != nullptr && box->isVisible()) shown.push_back(box);
    }
    return shown;
  };
  // The engineer answers once both boxes are up and the posted work has run; this runs inside
  // the UI thread's box, as the engineer's clicks would.
  bool posted = false;
  QTimer engineer;
  // Both boxes are answered in the same tick, and only after the inner posted work has run: No for
  // the UI thread's box, Cancel for the worker's.
  QObject::connect(&engineer, &QTimer::timeout, [&] {
    const auto boxes = shownBoxes();
    if (!posted || boxes.size() != 2) return;
    for (QMessageBox* box : boxes) {
      box->button(box->text() == "first" ? QMessageBox::No : QMessageBox::Cancel)->click();
    }
  });
  engineer.start(5);
  // Should the boxes never come up, shutdown releases them and the checks below fail.
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [&] { backend.Shutdown(); });
  giveUp.start(10000);
  Answer uiAnswer = Answer::Ok;
  bool uiReturned = false;
  Answer workerAnswer = Answer::Ok;
  std::thread worker;
  // The worker thread is created before the UI box is opened, so by the time uiReturned is true
  // the thread object is set and can be joined.
  backend.Post([&] {
    // While the UI thread sits in this box, posted work and a worker's box still get through.
    backend.Post([&] { posted = true; });
    worker =
        std::thread([&] { workerAnswer = page->MessageBox("second", "T", Buttons::OkCancel); });
    uiAnswer = main->MessageBox("first", "T", Buttons::YesNo);
    uiReturned = true;
  });
  ASSERT_TRUE(Pump([&] { return uiReturned; }));
  worker.join();
  EXPECT_EQ(uiAnswer, Answer::No);
  EXPECT_EQ(workerAnswer, Answer::Cancel);
}

// The engineer timer fills in the first file dialog it finds and accepts it, then cancels every
// dialog after it, so the first call returns the path and the second returns nullopt.
TEST_F(QtTest, TheFileDialogOffersTheFiltersAndReturnsTheChoice) {
  ShowMain();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("VendaKW_APP_v0623.bin");
  // Opening the file for writing creates it empty inside the temporary directory, so the dialog
  // accepts it as an existing file.
  QFile(file).open(QIODevice::WriteOnly);
  QStringList offered;
  int answered = 0;
  QTimer engineer;
  QObject::connect(&engineer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      offered = dialog->nameFilters();
      // answered counts the timer ticks that found a visible dialog; only the first one gets a
      // path.
      if (answered++ == 0) {
        // The engineer types the file's path and confirms.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(file);
        QMetaObject::invokeMethod(dialog, "accept");
      } else {
        dialog->reject();
      }
    }
  });
  engineer.start(10);
  const FileDialogOptions options{
      "Choose firmware",
      {{"DataFile(VendaKW_APP_v*.bin)", "VendaKW_APP_v*.bin"}, {"All files", "*.*"}},
      dir.path().toStdString()};
  EXPECT_EQ(backend.OpenFileDialog(page.get(), options), file.toStdString());
  // A filter label that already carries its pattern in parentheses is offered as it stands; "All
  // files" has " (*.*)" added.
  EXPECT_EQ(offered, (QStringList{"DataFile(VendaKW_APP_v*.bin)", "All files (*.*)"}));
  EXPECT_EQ(backend.OpenFileDialog(page.get(), options), std::nullopt);
}

TEST_F(QtTest, RunReturnsWhenTheDialogIsClosed) {
  // EndDialog runs from the event loop that Run drives, 20 ms after it starts.
  QTimer::singleShot(20, [&] { main->EndDialog(); });
  backend.Run(*main);
  EXPECT_TRUE(main->Ended());
  EXPECT_FALSE(MainWidget()->isVisible());
}

TEST_F(QtTest, DescriptorWatchRunsOnTheUiThread) {
  // A descriptor pair registered with the backend: data sent from the far end and its hang-up must
  // both reach the callbacks, each on the test's thread.
  ui_test::WatchedPair pair(backend);
  ASSERT_TRUE(pair.Ok());
  ASSERT_TRUE(pair.Send("hi"));
  pair.CloseFarEnd();
  EXPECT_TRUE(Pump([&] { return pair.HungUp(); }));
  EXPECT_EQ(pair.Received(), "hi");
  for (const auto& thread : pair.CallbackThreads()) EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST_F(QtTest, ManyWorkersChangeControlsWhileTheUiThreadMirrorsThem) {
  ShowMain();
  page->ListInsertColumn(1004, 0, "Analog", 185);
  page->ListInsertColumn(1004, 1, "Value", 70);
  constexpr int kThreads = 4;
  constexpr int kRounds = 300;
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    // Each round sets texts, inserts and changes a row, deletes row 0 every third round, and adds
    // one item each to the combo and the list box, so both end with 4 times 300 = 1200 items.
    workers.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string value = std::to_string(t * 1000 + i);
        page->SetText(1011, value);
        (void)page->GetText(1011);
        const int row = page->ListInsertRow(1004, i % 7, "row " + value);
        page->ListSetCell(1004, row, 1, value);
        page->ListSetRowCheck(1004, row, i % 2 == 0);
        if (i % 3 == 0) page->ListDeleteRow(1004, 0);
        page->ComboAdd(1200, value);
        page->ComboSetSel(1200, i % 5);
        page->ListBoxAdd(1110, value);
        main->SetText(1127, value);
        (void)page->ListCell(1004, 0, 1);
      }
      ++finished;
    });
  }
  // Only the program's state is settled when the workers finish; the widgets are compared after a
  // second wait for the UI thread to catch up.
  ASSERT_TRUE(Pump([&] { return finished.load() == kThreads; }, 60000ms));
  for (auto& w : workers) w.join();
  auto* table = Widget<QTableView>(*page, 1004);
  // The mirror follows on the UI thread: what is compared below is waited for first.
  ASSERT_TRUE(Pump([&] {
    return table->model()->rowCount() == page->ListRowCount(1004) &&
           Widget<QListWidget>(*page, 1110)->count() == kThreads * kRounds &&
           Widget<QComboBox>(*page, 1200)->count() == kThreads * kRounds &&
           Widget<QLineEdit>(*page, 1011)->text().toStdString() == page->GetText(1011) &&
           Widget<QLineEdit>(*main, 1127)->text().toStdString() == main->GetText(1127);
  }));
  // Every row's value cell in the widget must match the page's own state, row by row.
  for (int row = 0; row < page->ListRowCount(1004); ++row) {
    EXPECT_EQ(table->model()->data(table->model()->index(row, 1)).toString().toStdString(),
              page->ListCell(1004, row, 1));
  }
  EXPECT_EQ(Widget<QLineEdit>(*page, 1011)->text().toStdString(), page->GetText(1011));
  EXPECT_EQ(Widget<QComboBox>(*page, 1200)->count(), kThreads * kRounds);
  EXPECT_EQ(Widget<QLineEdit>(*main, 1127)->text().toStdString(), main->GetText(1127));
}

// Every third row is checked as it is inserted: row 3000 is checked, since 3000 is divisible by 3,
// and row 4000 is not until the test checks it.
TEST_F(QtTest, AListOfThousandsOfCheckedRowsFollowsAWorker) {
  ShowMain();
  page->ListInsertColumn(1004, 0, "Name", 150);
  page->ListInsertColumn(1004, 1, "Value", 70);
  constexpr int kRows = 5000;
  std::thread worker([&] {
    for (int i = 0; i < kRows; ++i) {
      const int row = page->ListInsertRow(1004, i, "point " + std::to_string(i));
      page->ListSetCell(1004, row, 1, std::to_string(i));
      page->ListSetRowCheck(1004, row, i % 3 == 0);
    }
  });
  auto* table = Widget<QTableView>(*page, 1004);
  auto* model = table->model();
  // Rows may appear before their cells are set, so the last row's value, "4999", is waited for on
  // its own.
  ASSERT_TRUE(Pump([&] { return model->rowCount() == kRows; }, 60000ms));
  worker.join();
  ASSERT_TRUE(Pump([&] {
    return model->data(model->index(kRows - 1, 1)).toString() == QString::number(kRows - 1);
  }));
  EXPECT_EQ(model->data(model->index(3000, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
  table->scrollTo(model->index(4000, 0));
  // Checking row 4000 through the model must reach the page's state and raise an event for item
  // 4000.
  model->setData(model->index(4000, 0), Qt::Checked, Qt::CheckStateRole);
  EXPECT_TRUE(page->ListRowChecked(1004, 4000));
  EXPECT_EQ(pageHandler.Events().back().item, 4000);
}

TEST_F(QtTest, TheDialogDrawsItsControlsAndChineseText) {
  page->SetText(1098, "参数下设成功");
  main->SetAddress(1003, 0xAC1005DEu);
  main->ComboAdd(1025, "COM2");
  main->ComboAdd(1025, "COM10");
  main->ComboSetSel(1025, 0);
  main->ComboSetSel(1026, 1);
  main->Show(1102, true);
  for (const char* caption : {"PCS_Information ", "Status Alarm ", "PCS_Control_Regulation "}) {
    // Inserting at the current count appends each caption after the ones already there.
    main->TabInsert(1000, main->TabCount(1000), caption);
  }
  main->TabSetSel(1000, 2);
  const Rect tab = main->ControlRect(1000);
  // The page is placed inside the tab control, as the address test places it.
  page->MoveWindow(tab.Deflated(2, 26, 2, 2));
  page->ListInsertColumn(1004, 0, "Analog", 150);
  page->ListInsertColumn(1004, 1, "Value", 70, Align::Center);
  for (int i = 0; i < 5; ++i) {
    const int row = page->ListInsertRow(1004, i, "电网电压 " + std::to_string(i));
    page->ListSetCell(1004, row, 1, std::to_string(230 + i) + ".0");
    page->ListSetRowCheck(1004, row, i % 2 == 0);
  }
  page->ListBoxAdd(1110, "172.16.5.205join");
  page->ListBoxAdd(1110, "Binary file sent successful!");
  page->SetProgressRange(1109, 0, 100);
  page->SetProgressPos(1109, 60);
  page->SetText(1011, "12.5");
  page->SetText(1012, "secret");
  page->SetCheck(1104, true);
  page->SetCheck(1133, true);
  page->ComboSetSel(1099, 0);
  page->SetAddress(1205, 0xC0A80102u);
  ShowMain();
  ASSERT_TRUE(Pump([&] { return Widget<QTableView>(*page, 1004)->model()->rowCount() == 5; }));
  // The predicate is never true: this only runs the event loop for 100 ms so layout and painting
  // finish before the grab.
  Pump([] { return false; }, 100ms);
  const QImage image = MainWidget()->grab().toImage();
  const QString path = QCoreApplication::applicationDirPath() + "/ui_qt_dialog.png";
  ASSERT_TRUE(image.save(path));
  // The picture is saved beside the test binary for a person to look at; only the title and the
  // label's ink are checked.
  std::printf("dialog picture: %s\n", path.toStdString().c_str());
  EXPECT_EQ(MainWidget()->windowTitle(), "Tolvane 参数");
  // The Chinese static is drawn with glyphs: its pixels are not all the background.
  QLabel* label = Widget<QLabel>(*page, 1098);
  const QImage text = label->grab().toImage();
  // The label's background is taken from its bottom-right pixel, a corner the left-placed text is
  // not expected to reach.
  const QRgb background = text.pixel(text.width() - 1, text.height() - 1);
  int inked = 0;
  for (int y = 0; y < text.height(); ++y) {
    for (int x = 0; x < text.width(); ++x) inked += text.pixel(x, y) != background;
  }
  EXPECT_GT(inked, 40);
}

}  // namespace
