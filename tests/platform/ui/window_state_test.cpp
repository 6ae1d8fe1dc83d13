// The state rules of controls, the same whatever backend mirrors them.

#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/headless/headless_backend.h"
#include "ui_test_dialog.h"

namespace {

using namespace ui;
using ui_test::RecordingHandler;

// Each test gets a fresh main window and page on the headless backend.
class WindowStateTest : public ::testing::Test, protected ui_test::DialogPair<HeadlessBackend> {};

// Disabled and Hidden styles read back as not enabled and not visible; the top window starts
// hidden while the page made in it starts shown, with main as its host.
TEST_F(WindowStateTest, TemplateFlagsAndPlacesBecomeState) {
  EXPECT_FALSE(main->IsEnabled(1036));
  EXPECT_FALSE(main->IsVisible(1102));
  EXPECT_TRUE(main->IsVisible(1002));
  EXPECT_EQ(main->GetText(1002), "Connect");
  EXPECT_EQ(main->ComboCount(1026), 3);
  EXPECT_EQ(main->ComboItem(1026, 2), "115200");
  // 503 x 457 dialog units with base units 6 x 13.
  EXPECT_EQ(main->ClientRect(), (Rect{0, 0, 755, 743}));
  EXPECT_EQ(main->ControlRect(1000), ToPixels({3, 41, 499, 414}, HeadlessBackend::kUnits));
  EXPECT_FALSE(main->IsWindowVisible());
  EXPECT_TRUE(page->IsWindowVisible());
  EXPECT_EQ(page->Host(), main.get());
}

// An id no control has changes nothing and returns the empty or failing value: empty text, -1 for
// an index, false for a state.
TEST_F(WindowStateTest, UnknownIdsAreIgnored) {
  page->SetText(4242, "x");
  EXPECT_EQ(page->GetText(4242), "");
  EXPECT_EQ(page->ComboAdd(4242, "x"), -1);
  EXPECT_EQ(page->ListInsertRow(4242, 0, "x"), -1);
  EXPECT_FALSE(page->IsEnabled(4242));
  page->SetText(kNoId, "ignored");  // statics without id are not addressable
}

// The leading space in " -17" is accepted by GetInt; GetUInt rejects the negative, returning 0
// with ok false. 4000000000 is above the int range, so only GetUInt reads it.
TEST_F(WindowStateTest, IntegerTextReadsAndWrites) {
  page->SetText(1011, " -17");
  bool ok = false;
  EXPECT_EQ(page->GetInt(1011, &ok), -17);
  EXPECT_TRUE(ok);
  EXPECT_EQ(page->GetUInt(1011, &ok), 0u);
  EXPECT_FALSE(ok);
  page->SetInt(1011, 4000000000LL);
  EXPECT_EQ(page->GetText(1011), "4000000000");
  EXPECT_EQ(page->GetUInt(1011, &ok), 4000000000u);
  EXPECT_TRUE(ok);
  EXPECT_EQ(page->GetInt(1011, &ok), 0);
  EXPECT_FALSE(ok);
}

// The order ignores case and compares character by character: "com1" comes first, and "COM10"
// before "COM2" because '1' is less than '2'.
TEST_F(WindowStateTest, SortedComboOrdersAsTheDialogDoes) {
  for (const char* port : {"COM2", "COM10", "com1", "COM3"}) main->ComboAdd(1025, port);
  std::vector<std::string> items;
  for (int i = 0; i < main->ComboCount(1025); ++i) items.push_back(main->ComboItem(1025, i));
  EXPECT_EQ(items, (std::vector<std::string>{"com1", "COM10", "COM2", "COM3"}));
  // Insert never sorts; the selection follows its item.
  EXPECT_EQ(main->ComboSetSel(1025, 2), 2);
  EXPECT_EQ(main->GetText(1025), "COM2");
  // Inserting at 0 moves COM2 from index 2 to 3, and the selection with it.
  EXPECT_EQ(main->ComboInsert(1025, 0, "ZZZ"), 0);
  EXPECT_EQ(main->ComboGetSel(1025), 3);
  // -1 appends at the end, index 5 of six items, without sorting; index 9 is past the end and
  // fails.
  EXPECT_EQ(main->ComboInsert(1025, -1, "AAA"), 5);
  EXPECT_EQ(main->ComboInsert(1025, 9, "x"), -1);
  // ComboDelete returns the count left: deleting index 0 leaves 5 and moves the selection from 3
  // to 2.
  EXPECT_EQ(main->ComboDelete(1025, 0), 5);
  EXPECT_EQ(main->ComboGetSel(1025), 2);
  // Deleting the selected item leaves no selection.
  EXPECT_EQ(main->ComboDelete(1025, 2), 4);
  EXPECT_EQ(main->ComboGetSel(1025), -1);
  // Index 4 is past the four items left.
  EXPECT_EQ(main->ComboDelete(1025, 4), -1);
  main->ComboReset(1025);
  EXPECT_EQ(main->ComboCount(1025), 0);
  EXPECT_EQ(main->GetText(1025), "");
}

TEST_F(WindowStateTest, ComboSelectionOutsideTheListClearsIt) {
  EXPECT_EQ(page->ComboSetSel(1099, 1), 1);
  EXPECT_EQ(page->GetText(1099), "Volt-Watt");
  // Index 7 is past the three items, so -1 is returned and both selection and text are cleared.
  EXPECT_EQ(page->ComboSetSel(1099, 7), -1);
  EXPECT_EQ(page->ComboGetSel(1099), -1);
  EXPECT_EQ(page->GetText(1099), "");
  // A drop-down list takes a text only as the item it names.
  page->SetText(1099, "freq-watt");
  // The match ignores case, so "freq-watt" selects "Freq-Watt" at 2; a text naming no item leaves
  // the selection as it was.
  EXPECT_EQ(page->ComboGetSel(1099), 2);
  page->SetText(1099, "nothing like it");
  EXPECT_EQ(page->ComboGetSel(1099), 2);
  // An editable combo keeps any text.
  main->ComboSetSel(1026, 1);
  main->SetText(1026, "38400");
  EXPECT_EQ(main->GetText(1026), "38400");
}

TEST_F(WindowStateTest, ListViewRowsCellsChecksAndSelection) {
  EXPECT_EQ(page->ListInsertColumn(1004, 0, "Analog", 185, Align::Center), 0);
  EXPECT_EQ(page->ListInsertColumn(1004, 1, "Value", 70), 1);
  EXPECT_EQ(page->ListInsertRow(1004, 0, "a"), 0);
  // A row index past the end appends: 99 becomes row 1, and "b" inserted at 1 gives the order a,
  // b, c.
  EXPECT_EQ(page->ListInsertRow(1004, 99, "c"), 1);
  EXPECT_EQ(page->ListInsertRow(1004, 1, "b"), 1);
  EXPECT_TRUE(page->ListSetCell(1004, 2, 1, "3.0"));
  // The view has two columns and three rows, so column 2 and row 3 both fail.
  EXPECT_FALSE(page->ListSetCell(1004, 2, 2, "no such column"));
  EXPECT_FALSE(page->ListSetCell(1004, 3, 0, "no such row"));
  EXPECT_EQ(page->ListCell(1004, 2, 0), "c");
  EXPECT_EQ(page->ListCell(1004, 2, 1), "3.0");
  EXPECT_EQ(page->ListSelectRow(1004, 2), 2);
  EXPECT_TRUE(page->ListSetRowCheck(1004, 1, true));
  // Deleting row 0 moves the selected "c" to row 1 and the checked "b" to row 0.
  EXPECT_TRUE(page->ListDeleteRow(1004, 0));
  EXPECT_EQ(page->ListSelectedRow(1004), 1);
  EXPECT_TRUE(page->ListRowChecked(1004, 0));
  EXPECT_EQ(page->ListCell(1004, 0, 0), "b");
  // Deleting the selected row leaves no selection; ListDeleteAll then drops the rows but keeps
  // both columns.
  EXPECT_TRUE(page->ListDeleteRow(1004, 1));
  EXPECT_EQ(page->ListSelectedRow(1004), -1);
  page->ListDeleteAll(1004);
  EXPECT_EQ(page->ListRowCount(1004), 0);
  EXPECT_EQ(page->ListColumnCount(1004), 2);
}

TEST_F(WindowStateTest, ListBoxProgressAndTabs) {
  EXPECT_EQ(page->ListBoxAdd(1110, "192.168.1.5join"), 0);
  EXPECT_EQ(page->ListBoxAdd(1110, "Binary file sent successful!"), 1);
  EXPECT_EQ(page->ListBoxLine(1110, 1), "Binary file sent successful!");
  page->ListBoxReset(1110);
  EXPECT_EQ(page->ListBoxCount(1110), 0);

  page->SetProgressPos(1109, 4096);  // no range set: the default 0..100 holds it
  EXPECT_EQ(page->ProgressPos(1109), 100);
  page->SetProgressRange(1109, 0, 10000);
  page->SetProgressPos(1109, 4096);
  EXPECT_EQ(page->ProgressPos(1109), 4096);

  // No tab is selected until the first is inserted, which becomes the selection; TabSetSel returns
  // the previous selection, and -1 for an index past the end.
  EXPECT_EQ(main->TabGetSel(1000), -1);
  for (const char* caption : {"PCS_Information ", "Status Alarm ", "PCS_Control_Regulation "}) {
    main->TabInsert(1000, main->TabCount(1000), caption);
  }
  EXPECT_EQ(main->TabCount(1000), 3);
  EXPECT_EQ(main->TabGetSel(1000), 0);
  EXPECT_EQ(main->TabSetSel(1000, 2), 0);
  EXPECT_EQ(main->TabGetSel(1000), 2);
  EXPECT_EQ(main->TabSetSel(1000, 3), -1);
}

TEST_F(WindowStateTest, AddressFieldsBlankAndFilled) {
  std::uint32_t address = 1;
  // A blank field reports 0 filled parts and writes 0 to the address.
  EXPECT_EQ(main->GetAddress(1003, &address), 0);
  EXPECT_EQ(address, 0u);
  EXPECT_TRUE(main->IsAddressBlank(1003));
  main->SetAddress(1003, 0xAC1005DEu);  // 172.16.5.222
  EXPECT_EQ(main->GetAddress(1003, &address), 4);
  EXPECT_EQ(address, 0xAC1005DEu);
  EXPECT_EQ(main->GetText(1003), "172.16.5.222");
  main->SetAddress(1003, 0);
  EXPECT_EQ(main->GetAddress(1003, &address), 4);  // 0.0.0.0 is four filled fields
  EXPECT_FALSE(main->IsAddressBlank(1003));
  // The engineer leaves fields blank or types more than 255.
  backend.Type(*main, 1003, "10..300.");
  EXPECT_EQ(main->GetAddress(1003, &address), 2);
  EXPECT_EQ(address, 0x0A00FF00u);
  EXPECT_EQ(main->GetText(1003), "10..255.");
  main->ClearAddress(1003);
  EXPECT_TRUE(main->IsAddressBlank(1003));
}

TEST_F(WindowStateTest, WindowAndControlGeometry) {
  main->MoveControl(1000, {5, 60, 700, 600});
  EXPECT_EQ(main->ControlRect(1000), (Rect{5, 60, 700, 600}));
  // Deflating the top by 23 gives {5, 83, 700, 600}, so the page's client rect is 700 - 5 by 600 -
  // 83, that is 695 x 517, the whole of its window rect.
  const Rect pageArea = main->ControlRect(1000).Deflated(0, 23, 0, 0);
  page->MoveWindow(pageArea);
  EXPECT_EQ(page->WindowRect(), pageArea);
  EXPECT_EQ(page->ClientRect(), (Rect{0, 0, 695, 517}));
  page->ShowWindow(false);
  EXPECT_FALSE(page->IsWindowVisible());
}

TEST_F(WindowStateTest, RepaintsAreCountedFromAnyThreadAndChangeNoState) {
  // Repaint is counted whether called on this thread or on a worker, and WindowVersion stays the
  // same; main's count stays at 0.
  const std::uint64_t version = page->WindowVersion();
  page->Repaint();
  std::thread worker([&] { page->Repaint(); });
  worker.join();
  EXPECT_EQ(page->Repaints(), 2u);
  EXPECT_EQ(main->Repaints(), 0u);
  EXPECT_EQ(page->WindowVersion(), version);
}

}  // namespace
