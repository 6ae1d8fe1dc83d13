// The UI contract on the headless backend: events, threads, keys, focus, timers, boxes.

#include "platform/ui/headless/headless_backend.h"

#include <gtest/gtest.h>

#include <future>

#include "ui_test_dialog.h"

namespace {

using namespace ui;
using namespace std::chrono_literals;
using ui_test::RecordingHandler;

// Upper bound for every wait on the UI thread or on a box.
constexpr auto kBound = 5s;

// The backend, main, page, mainHandler and pageHandler members used below come from the DialogPair
// base.
class HeadlessTest : public ::testing::Test, protected ui_test::DialogPair<HeadlessBackend> {
 protected:
  // The id is read after RunOnLoop returns, so this relies on RunOnLoop not returning before the
  // lambda has run.
  std::thread::id UiThread() {
    std::thread::id id;
    backend.RunOnLoop([&] { id = std::this_thread::get_id(); });
    return id;
  }
};

TEST_F(HeadlessTest, EngineerInputUpdatesStateThenReachesTheHandlerOnTheUiThread) {
  // The events are read right after these calls with no Flush, so each input call returns only
  // once its handler has run.
  ASSERT_TRUE(backend.Click(*page, 1001));
  ASSERT_TRUE(backend.Click(*page, 1104));
  EXPECT_TRUE(page->IsChecked(1104));
  ASSERT_TRUE(backend.Type(*page, 1011, "12.34"));
  EXPECT_EQ(page->GetText(1011), "12.34");
  ASSERT_TRUE(backend.Select(*page, 1099, 2));
  EXPECT_EQ(page->ComboGetSel(1099), 2);

  const auto events = pageHandler.Events();
  // Typing the whole string raises a single EditChange, so four inputs give four events.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].id, 1001);
  EXPECT_EQ(events[0].code, Notify::Clicked);
  EXPECT_EQ(events[1].id, 1104);
  EXPECT_EQ(events[2].code, Notify::EditChange);
  EXPECT_EQ(events[3].code, Notify::SelChange);
  EXPECT_EQ(events[3].item, 2);
  const auto ui = UiThread();
  // Handlers run on the UI thread, which is not the test thread that fed the input.
  for (const auto& e : events) EXPECT_EQ(e.thread, ui);
  EXPECT_NE(ui, std::this_thread::get_id());
}

TEST_F(HeadlessTest, ControlsThatCantTakeInputRaiseNothing) {
  EXPECT_FALSE(backend.Click(*page, 1216));      // disabled in the template
  EXPECT_FALSE(backend.Type(*page, 1106, "x"));  // read-only
  // A hidden control refuses clicks just as a disabled one does.
  page->Show(1001, false);
  EXPECT_FALSE(backend.Click(*page, 1001));
  EXPECT_FALSE(backend.Select(*page, 1099, 3));  // no such item
  // Each refused input returns false and reaches no handler.
  EXPECT_EQ(pageHandler.Count("command"), 0u);
}

TEST_F(HeadlessTest, WhatTheProgramSetsRaisesNoEvent) {
  page->ComboSetSel(1099, 1);
  page->SetText(1011, "5");
  page->SetCheck(1104, true);
  page->ListInsertRow(1004, 0, "row");
  page->ListSetRowCheck(1004, 0, true);
  page->ListSelectRow(1004, 0);
  main->TabInsert(1000, 0, "a");
  main->TabInsert(1000, 1, "b");
  main->TabSetSel(1000, 1);
  // Flush drains the loop, so any event these program calls had queued would already be counted.
  backend.Flush();
  EXPECT_EQ(pageHandler.Count("command"), 0u);
  EXPECT_EQ(mainHandler.Count("command"), 0u);

  // Engineer input on the same controls does raise events: one SelChange on the tab, then on the
  // list a RowCheck for row 0 and a SelChange, where -1 leaves no row selected.
  ASSERT_TRUE(backend.Select(*main, 1000, 0));
  ASSERT_TRUE(backend.CheckRow(*page, 1004, 0, false));
  ASSERT_TRUE(backend.Select(*page, 1004, -1));
  ASSERT_EQ(mainHandler.Count("command"), 1u);
  EXPECT_EQ(mainHandler.Events()[0].code, Notify::SelChange);
  const auto events = pageHandler.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].code, Notify::RowCheck);
  EXPECT_EQ(events[0].item, 0);
  EXPECT_FALSE(page->ListRowChecked(1004, 0));
  EXPECT_EQ(events[1].code, Notify::SelChange);
  EXPECT_EQ(page->ListSelectedRow(1004), -1);
}

TEST_F(HeadlessTest, TypingInAnEditableComboDropsItsSelection) {
  main->ComboSetSel(1026, 1);
  // Typing into editable combo 1026 drops its selection to -1 and keeps the typed text; selecting
  // item 2 afterwards replaces the text with that item's string.
  ASSERT_TRUE(backend.Type(*main, 1026, "1920"));
  EXPECT_EQ(main->ComboGetSel(1026), -1);
  EXPECT_EQ(main->GetText(1026), "1920");
  ASSERT_TRUE(backend.Select(*main, 1026, 2));
  EXPECT_EQ(main->GetText(1026), "115200");
}

TEST_F(HeadlessTest, RadiosAreExclusiveWithinTheirGroupOnClicks) {
  // 1133 and 1135 share a group, so clicking 1135 clears 1133.
  ASSERT_TRUE(backend.Click(*page, 1133));
  ASSERT_TRUE(backend.Click(*page, 1136));
  ASSERT_TRUE(backend.Click(*page, 1135));
  EXPECT_FALSE(page->IsChecked(1133));
  EXPECT_TRUE(page->IsChecked(1135));
  EXPECT_TRUE(page->IsChecked(1136));  // another group
  // The program may check several; only a click clears the others.
  page->SetCheck(1134, true);
  EXPECT_TRUE(page->IsChecked(1135));
}

TEST_F(HeadlessTest, AWorkerSetsAndReadsBackAtOnce) {
  std::promise<std::vector<std::string>> seen;
  // Even off the UI thread, each setter takes effect before it returns, so the worker reads back
  // its own values at once, UTF-8 text included.
  std::thread worker([&] {
    std::vector<std::string> got;
    page->SetText(1011, "worker text");
    got.push_back(page->GetText(1011));
    page->ListInsertColumn(1004, 0, "Value", 70);
    page->ListInsertRow(1004, 0, "r0");
    page->ListSetCell(1004, 0, 0, "6553.5");
    got.push_back(page->ListCell(1004, 0, 0));
    main->SetText(1127, "参数下设成功");
    got.push_back(main->GetText(1127));
    seen.set_value(got);
  });
  worker.join();
  EXPECT_EQ(seen.get_future().get(),
            (std::vector<std::string>{"worker text", "6553.5", "参数下设成功"}));
}

TEST_F(HeadlessTest, ABoxFromAWorkerBlocksItUntilAnswered) {
  // Manual boxes stay open until AnswerBox or Shutdown; otherwise the default answerer replies at
  // once.
  backend.SetManualBoxes();
  std::atomic<bool> returned{false};
  Answer answer = Answer::Ok;
  std::thread worker([&] {
    answer = page->MessageBox("Save?", "Tolvane", Buttons::YesNo, Icon::Question);
    returned = true;
  });
  const auto open = backend.WaitForOpenBoxes(1, kBound);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].request.text, "Save?");
  // 134 is the page's id, the same parentId that Focus reports for the page's controls.
  EXPECT_EQ(open[0].request.ownerId, 134);
  EXPECT_EQ(open[0].request.buttons, Buttons::YesNo);
  EXPECT_FALSE(returned.load());
  // The owner's dialog takes no input while its box is open.
  EXPECT_FALSE(backend.Click(*main, 1002));
  EXPECT_TRUE(backend.AnswerBox(open[0].id, Answer::No));
  worker.join();
  EXPECT_EQ(answer, Answer::No);
  EXPECT_TRUE(backend.Click(*main, 1002));
  const auto journal = backend.Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].answer, Answer::No);
  // released is false because the box was answered, not let go by Shutdown.
  EXPECT_FALSE(journal[0].released);
}

TEST_F(HeadlessTest, SeveralBoxesAtOnceFromWorkersAndTheUiThread) {
  backend.SetManualBoxes();
  std::vector<std::thread> workers;
  std::atomic<int> okCount{0};
  for (int i = 0; i < 3; ++i) {
    workers.emplace_back([&, i] {
      if (page->MessageBox("box " + std::to_string(i), "T") == Answer::Ok) ++okCount;
    });
  }
  // A box from a handler runs a nested loop: timers keep ticking while it is open.
  std::atomic<bool> uiBoxDone{false};
  // The UI-thread box makes four open boxes with the three from workers. Timer 7 at 5 ms must
  // reach three ticks while that box's nested loop runs.
  backend.Post([&] {
    main->SetTimer(7, 5);
    main->MessageBox("from the UI thread", "T", Buttons::OkCancel);
    uiBoxDone = true;
  });
  auto open = backend.WaitForOpenBoxes(4, kBound);
  ASSERT_EQ(open.size(), 4u);
  ASSERT_TRUE(backend.WaitFor([&] { return mainHandler.timerTicks.load() >= 3; }, kBound));
  // Answering all four ends them; the posted function then resumes on the UI thread and sets
  // uiBoxDone.
  for (const auto& box : open) backend.AnswerBox(box.id, Answer::Ok);
  for (auto& w : workers) w.join();
  EXPECT_TRUE(backend.WaitFor([&] { return uiBoxDone.load(); }, kBound));
  EXPECT_EQ(okCount.load(), 3);
  main->KillTimer(7);
}

TEST_F(HeadlessTest, TheDefaultAnswererAnswersTheFirstButtonAtOnce) {
  // The default answerer picks the first button: Ok for the default buttons and Yes for YesNo. A
  // null owner is journaled as -1, and main as 102.
  EXPECT_EQ(backend.MessageBox(nullptr, "Failed to open COM!", "Tolvane"), Answer::Ok);
  EXPECT_EQ(backend.MessageBox(main.get(), "Really?", "T", Buttons::YesNo), Answer::Yes);
  const auto journal = backend.Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].request.ownerId, -1);
  EXPECT_EQ(journal[1].request.ownerId, 102);
}

TEST_F(HeadlessTest, ShutdownReleasesABlockedWorkerWithTheSafeAnswer) {
  backend.SetManualBoxes();
  std::vector<Answer> answers(3, Answer::Yes);
  const Buttons kinds[] = {Buttons::Ok, Buttons::OkCancel, Buttons::YesNo};
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) {
    workers.emplace_back([&, i] { answers[i] = page->MessageBox("wait", "T", kinds[i]); });
  }
  ASSERT_EQ(backend.WaitForOpenBoxes(3, kBound).size(), 3u);
  backend.Shutdown();
  for (auto& w : workers) w.join();
  // Shutdown answers each open box with its declining choice: Ok when that is the only button,
  // otherwise Cancel or No.
  EXPECT_EQ(answers, (std::vector<Answer>{Answer::Ok, Answer::Cancel, Answer::No}));
  // Later boxes return at once, and so do Invokes.
  EXPECT_EQ(page->MessageBox("late", "T", Buttons::OkCancel), Answer::Cancel);
  bool ran = false;
  EXPECT_FALSE(page->Invoke([&] { ran = true; }));
  EXPECT_FALSE(ran);
  // Every journaled box, the late one included, is marked as released.
  for (const auto& record : backend.Journal()) EXPECT_TRUE(record.released);
}

TEST_F(HeadlessTest, EnterReachesThePageFirstThenTheMainDialog) {
  // Nobody swallows: the main dialog's default button is clicked.
  ASSERT_TRUE(backend.PressKey(*page, 1011, Key::Enter));
  auto pageEvents = pageHandler.Events();
  auto mainEvents = mainHandler.Events();
  ASSERT_EQ(pageEvents.size(), 1u);
  EXPECT_EQ(pageEvents[0].what, "key");
  // Main sees the key after the page. With nothing swallowed, it then clicks its default button
  // 1002, giving a key event followed by a command.
  ASSERT_EQ(mainEvents.size(), 2u);
  EXPECT_EQ(mainEvents[0].what, "key");
  EXPECT_EQ(mainEvents[1].what, "command");
  EXPECT_EQ(mainEvents[1].id, 1002);

  // The main dialog swallows it: no default button.
  pageHandler.Clear();
  mainHandler.Clear();
  mainHandler.swallowEnter = true;
  ASSERT_TRUE(backend.PressKey(*page, 1011, Key::Enter));
  EXPECT_EQ(pageHandler.Count("key"), 1u);
  EXPECT_EQ(mainHandler.Count("key"), 1u);
  EXPECT_EQ(mainHandler.Count("command"), 0u);

  // On a focused push button, unswallowed Enter clicks that button.
  mainHandler.swallowEnter = false;
  pageHandler.Clear();
  ASSERT_TRUE(backend.PressKey(*page, 1001, Key::Enter));
  ASSERT_EQ(pageHandler.Count("command"), 1u);
  EXPECT_EQ(pageHandler.Events().back().id, 1001);

  // The page swallows it: the main dialog never sees it.
  mainHandler.Clear();
  pageHandler.swallowEnter = true;
  ASSERT_TRUE(backend.PressKey(*page, 1011, Key::Enter));
  // With the page swallowing, the key stops there, so main gets neither the key nor a default
  // click.
  EXPECT_EQ(mainHandler.Count("key"), 0u);
}

TEST_F(HeadlessTest, EscClosesTheTopDialogUnlessSwallowed) {
  // Escape follows the same chain: a swallowing page keeps it from the main dialog, which stays
  // open.
  pageHandler.swallowEscape = true;
  ASSERT_TRUE(backend.PressKey(*page, 1011, Key::Escape));
  EXPECT_EQ(mainHandler.Count("key"), 0u);
  EXPECT_FALSE(main->Ended());

  pageHandler.swallowEscape = false;
  // With allowClose false, main receives a close request, refuses it, and does not end.
  mainHandler.allowClose = false;
  ASSERT_TRUE(backend.PressKey(*page, 1011, Key::Escape));
  EXPECT_EQ(mainHandler.Count("close"), 1u);
  EXPECT_FALSE(main->Ended());

  mainHandler.allowClose = true;
  // Run blocks until main ends, so it runs on another thread, and the test waits for the window to
  // show before pressing Escape.
  auto run = std::async(std::launch::async, [&] { backend.Run(*main); });
  ASSERT_TRUE(backend.WaitFor([&] { return main->IsWindowVisible(); }, kBound));
  ASSERT_TRUE(backend.PressKey(*main, 1127, Key::Escape));
  EXPECT_EQ(run.wait_for(kBound), std::future_status::ready);
  EXPECT_TRUE(main->Ended());
}

TEST_F(HeadlessTest, FocusReportsControlAndParent) {
  // No control has the focus before the first SetFocusTo.
  EXPECT_FALSE(backend.Focus().valid);
  ASSERT_TRUE(backend.SetFocusTo(*page, 1011));
  FocusInfo f = backend.Focus();
  EXPECT_TRUE(f.valid);
  EXPECT_EQ(f.id, 1011);
  EXPECT_EQ(f.parentId, 134);
  EXPECT_EQ(f.window, page.get());
  // The edit part of an editable combo.
  page->SetFocus(1200);
  f = backend.Focus();
  // Focusing editable combo 1200 lands on its edit part, reported as kComboEditId with the combo
  // as parent.
  EXPECT_EQ(f.id, kComboEditId);
  EXPECT_EQ(f.parentId, 1200);
  main->SetFocus(1003);
  EXPECT_EQ(backend.Focus().id, 1003);
  EXPECT_EQ(backend.Focus().parentId, 102);
  backend.ClearFocus();
  EXPECT_FALSE(backend.Focus().valid);
  // A key filter can ask who has the focus.
  int seenByFilter = 0;
  // OnKey records the focused id and returns true, which swallows the key, so Focus is queried
  // while the key is being handled.
  struct FocusAsker : RecordingHandler {
    HeadlessBackend* b = nullptr;
    int* seen = nullptr;
    bool OnKey(Key) override {
      *seen = b->Focus().id;
      return true;
    }
  } asker;
  asker.b = &backend;
  asker.seen = &seenByFilter;
  auto other = backend.CreateChild(ui_test::PageTemplate(), asker, *main);
  ASSERT_TRUE(backend.PressKey(*other, 1012, Key::Enter));
  // Focus is already on 1012 when the handler runs, so PressKey moves the focus to the key's
  // control first.
  EXPECT_EQ(seenByFilter, 1012);
}

TEST_F(HeadlessTest, TheFocusListenerHearsEveryMoveOnTheUiThread) {
  const std::thread::id ui = UiThread();
  std::atomic<int> calls{0};
  std::atomic<bool> offThread{false};
  // Counts focus changes from engineer input, from the program and from ClearFocus alike, and
  // flags any call made off the UI thread.
  backend.SetFocusListener([&] {
    if (std::this_thread::get_id() != ui) offThread = true;
    ++calls;
  });
  ASSERT_TRUE(backend.SetFocusTo(*page, 1011));  // the engineer
  ASSERT_TRUE(backend.WaitFor([&] { return calls.load() == 1; }, kBound));
  page->SetFocus(1012);  // the program
  ASSERT_TRUE(backend.WaitFor([&] { return calls.load() == 2; }, kBound));
  backend.ClearFocus();  // out of the program
  ASSERT_TRUE(backend.WaitFor([&] { return calls.load() == 3; }, kBound));
  EXPECT_FALSE(offThread.load());

  backend.SetFocusListener(nullptr);
  ASSERT_TRUE(backend.SetFocusTo(*page, 1011));
  // Flush ensures that no queued listener call is still coming when the count is checked after the
  // listener is removed.
  backend.Flush();
  EXPECT_EQ(calls.load(), 3);
}

TEST_F(HeadlessTest, TimersTickStopAndRestart) {
  main->SetTimer(2, 10);
  ASSERT_TRUE(backend.WaitFor([&] { return mainHandler.timerTicks.load() >= 3; }, kBound));
  main->KillTimer(2);
  // Flush lets any tick queued before KillTimer land before the count is taken; after that, no
  // tick may come in 50 ms.
  backend.Flush();
  const int stopped = mainHandler.timerTicks.load();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(mainHandler.timerTicks.load(), stopped);
  for (const auto& e : mainHandler.Events()) EXPECT_EQ(e.id, 2);

  // Setting a running timer again only restarts its period: the first tick comes a whole
  // period after the second SetTimer (a late scheduler can only make it later).
  mainHandler.Clear();
  constexpr auto kPeriod = 300ms;
  // Traced: the second SetTimer comes about 100 ms into a 300 ms period. Without a restart, the
  // first tick would come about 200 ms after restarted; with one it comes at least 300 ms after,
  // less a 10 ms allowance.
  main->SetTimer(3, static_cast<int>(kPeriod.count()));
  std::this_thread::sleep_for(100ms);
  main->SetTimer(3, static_cast<int>(kPeriod.count()));
  const auto restarted = std::chrono::steady_clock::now();
  ASSERT_TRUE(backend.WaitFor(
      [&] {
        for (const auto& e : mainHandler.Events()) {
          if (e.what == "timer" && e.at >= restarted) return true;
        }
        return false;
      },
      kBound));
  main->KillTimer(3);
  for (const auto& e : mainHandler.Events()) {
    if (e.what == "timer" && e.at >= restarted) {
      EXPECT_GE(e.at - restarted, kPeriod - 10ms);
      break;
    }
  }
}

TEST_F(HeadlessTest, ResizingTheTopWindowTellsEveryWindow) {
  ASSERT_TRUE(backend.Resize(*main, 900, 700));
  // Resizing the top window sets its client rect to the new size and sends exactly one size event
  // each to main and to the page.
  EXPECT_EQ(main->ClientRect(), (Rect{0, 0, 900, 700}));
  EXPECT_EQ(mainHandler.Count("size"), 1u);
  EXPECT_EQ(pageHandler.Count("size"), 1u);
  main->MoveWindow({0, 0, 800, 600});
  // A program MoveWindow also leads to a size event, which arrives through the loop, hence the
  // wait.
  EXPECT_TRUE(backend.WaitFor([&] { return mainHandler.Count("size") == 2; }, kBound));
}

TEST_F(HeadlessTest, PostAndInvokeRunOnTheUiThread) {
  const auto ui = UiThread();
  std::thread::id ran;
  // Invoke returns after the function has run, so ran is read without waiting. Post returns at
  // once, so its result is waited for.
  EXPECT_TRUE(main->Invoke([&] { ran = std::this_thread::get_id(); }));
  EXPECT_EQ(ran, ui);
  std::atomic<bool> posted{false};
  main->Post([&] { posted = std::this_thread::get_id() == ui; });
  EXPECT_TRUE(backend.WaitFor([&] { return posted.load(); }, kBound));
}

TEST_F(HeadlessTest, DescriptorWatchSeesDataAndHangUpOnTheUiThread) {
  // The backend watches one end of a descriptor pair; data and the far end closing both arrive as
  // callbacks.
  ui_test::WatchedPair pair(backend);
  ASSERT_TRUE(pair.Ok());
  ASSERT_TRUE(pair.Send("OK"));
  EXPECT_TRUE(backend.WaitFor([&] { return pair.Received() == "OK"; }, kBound));
  pair.CloseFarEnd();
  EXPECT_TRUE(backend.WaitFor([&] { return pair.HungUp(); }, kBound));
  const auto ui = UiThread();
  // Every watch callback ran on the UI thread.
  for (const auto& thread : pair.CallbackThreads()) EXPECT_EQ(thread, ui);
}

TEST_F(HeadlessTest, FileDialogAndFolderOpenerAreScripted) {
  FileDialogOptions options{"Choose firmware", {{"bin files (*.bin)", "*.bin"}}, "/tmp"};
  backend.QueueFileAnswer("/tmp/VendaKW_APP_v0623.bin");
  // Each queued answer is used up by one OpenFileDialog call; with the queue empty the call
  // returns nullopt, and both calls are recorded with their options.
  EXPECT_EQ(backend.OpenFileDialog(page.get(), options), "/tmp/VendaKW_APP_v0623.bin");
  EXPECT_EQ(backend.OpenFileDialog(page.get(), options), std::nullopt);
  ASSERT_EQ(backend.FileDialogs().size(), 2u);
  EXPECT_EQ(backend.FileDialogs()[0].filters[0].patterns, "*.bin");

  // With no folder opener set, OpenFolder returns false. Once one is set, the opener receives the
  // path and OpenFolder returns its result.
  EXPECT_FALSE(backend.OpenFolder("./log/"));
  std::string opened;
  backend.SetFolderOpener([&](const std::string& path) {
    opened = path;
    return true;
  });
  EXPECT_TRUE(backend.OpenFolder("./log/"));
  EXPECT_EQ(opened, "./log/");
}

}  // namespace
