// "Choose firmware" after a handshake: the file dialog, the image's kind, and the version in its
// name judged against each selected converter's kind.

#include <string>
#include <vector>

#include "update/client_socket.h"
#include "update_fixture.h"

namespace update_test {
namespace {

// Fixture for the choice tests: it can join two converters of different kinds, and it reads the
// file kind from the global client socket, because the choice records it there and not on the
// page.
class ChoiceTest : public UpdateTest {
 protected:
  // Two converters handshaken and joined: row 1 of the first kind, row 2 of the second.
  void TwoKindsJoined() {
    ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab({&second}));
    // The kind is set before the handshake, so the second row picks it up when it joins.
    second.Update().SetKind(1955);
    ASSERT_NO_FATAL_FAILURE(HandshakeWith({"127.0.0.1", "127.0.0.2"}, {&converter, &second}));
    // Each row's state is the kind that a chosen version is judged against: 1 for the first
    // converter, 2 for the second.
    ASSERT_EQ(Page().m_deviceState[0].load(), 1);
    ASSERT_EQ(Page().m_deviceState[1].load(), 2);
  }

  std::uint8_t FileType() const { return g_clientSocket.Get()->m_fileType.load(); }
};

// After a handshake but with no converter joined, the choice is refused by a box alone: no file
// dialog opens and the update stays locked.
TEST_F(ChoiceTest, BeforeAnyJoinTheChoiceIsRefusedWithoutADialog) {
  OpenOnTheTab(1);
  ASSERT_TRUE(RunHandshake());
  ASSERT_TRUE(backend.Click(*page, up::kChooseFirmware));
  EXPECT_EQ(BoxTexts().back(),
            ">Equipment not joined, please wait for the device before trying to join!");
  EXPECT_TRUE(backend.FileDialogs().empty());
  EXPECT_FALSE(page->IsEnabled(up::kUpdateNow));
}

struct ChoiceCase {
  const char* name;
  // Only the lines this one choice adds; the log from before is cut off by size.
  std::vector<std::string> lines;  // what the choice adds to the log
  bool accepted;
  std::uint8_t fileType;
};

TEST_F(ChoiceTest, TheVersionInABinNameIsJudgedForEverySelectedConverter) {
  ASSERT_NO_FATAL_FAILURE(TwoKindsJoined());
  // Traced for v0623: 623 is non-standard for kind 1 (500 to 4999) and official for kind 2 (500 to
  // 799), so both rows pass and the image is accepted. For v1234, kind 2 ends at 799, so its check
  // fails and the image is refused.
  const ChoiceCase cases[] = {
      {"VendaKW_APP_v0623.bin",
       {"Device: 0 file select right_(Non-standard version): V623",
        "Device: 1 file select right_(official version): V623"},
       true,
       CClientSocket::kBinFile},
      {"VendaKW_APP_v1234.bin",
       {"Device: 0 file select right_(Non-standard version): V1234", "file select error:V1234"},
       false,
       CClientSocket::kBinFile},
      // Malformed ("12." reads as 118), and out of range for the second kind: the range
      // failure is the one reported.
      {"VendaKW_APP_v12.bin",
       {"Device: 0 file select right_(official version): V118", "file select error:V118"},
       false,
       CClientSocket::kBinFile},
      {"Venda_U1_V0100.hex", {}, true, CClientSocket::kHexFile},
      // Capitals are neither "bin" nor "hex": accepted unchecked, the kind left as it was.
      {"VendaKW_APP_v0001.BIN", {}, true, CClientSocket::kHexFile},
  };
  // The cases share one page and run in order: the ".BIN" case expects kHexFile only because the
  // ".hex" case just before it set that.
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The buttons are put back into the refused state before each choice, so the final checks show
    // what the choice itself set.
    backend.RunOnLoop([&] {
      page->Enable(up::kSendPassword);
      page->Enable(up::kUpdateNow, false);
    });
    const std::size_t before = Log().size();
    const std::string path = ChooseImage(c.name, "image");
    const auto log = Log();
    EXPECT_EQ(
        std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(before), log.end()),
        c.lines);
    EXPECT_EQ(page->GetText(up::kFirmwarePath), path);
    EXPECT_EQ(Page().FirmwareName(), c.name);
    EXPECT_EQ(page->IsEnabled(up::kUpdateNow), c.accepted);
    EXPECT_EQ(page->IsEnabled(up::kSendPassword), !c.accepted);
    EXPECT_TRUE(page->IsEnabled(up::kChooseFirmware));
    EXPECT_EQ(FileType(), c.fileType);
  }
  // One dialog per case, five in all; only the first one's filters are checked.
  const std::vector<ui::FileDialogOptions> dialogs = backend.FileDialogs();
  ASSERT_EQ(dialogs.size(), 5u);
  ASSERT_EQ(dialogs[0].filters.size(), 3u);
  EXPECT_EQ(dialogs[0].filters[0].label, "DataFile(VendaKW_APP_v*.bin)");
  EXPECT_EQ(dialogs[0].filters[0].patterns, "VendaKW_APP_v*.bin");
  EXPECT_EQ(dialogs[0].filters[1].patterns, "Venda_U1_V*.hex");
  EXPECT_EQ(dialogs[0].filters[2].label, "DataFile(ALL) (*)");
}

TEST_F(ChoiceTest, WithoutAJudgedConverterOnlyTheNameCanFailTheImage) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab());
  converter.Update().SetKind(0);  // kind register 0: not judged
  ASSERT_NO_FATAL_FAILURE(HandshakeWith({"127.0.0.1"}, {&converter}));
  // 0xFF is the row state of a converter whose kind register is 0, and the version is never judged
  // against it.
  ASSERT_EQ(Page().m_deviceState[0].load(), 0xFF);

  ChooseImage("VendaKW_APP_v0623.bin", "image");
  EXPECT_TRUE(page->IsEnabled(up::kUpdateNow));
  // Here 623 passes with no per-device judgement, and it is still stored as the firmware version.
  EXPECT_EQ(CountInLog("Upgrade file version error:V623"), 0);
  EXPECT_EQ(Page().m_firmwareVersion.load(), 623);

  ChooseImage("VendaKW_APP_v12.bin", "image");
  // "12." reads as 118 and is malformed, so the name check alone refuses the image.
  EXPECT_TRUE(WaitForLog("Upgrade file version error:V118"));
  EXPECT_FALSE(page->IsEnabled(up::kUpdateNow));
}

TEST_F(ChoiceTest, ACancelledDialogChangesNothingAndTheEarlierVerdictStands) {
  ASSERT_NO_FATAL_FAILURE(TwoKindsJoined());
  struct Earlier {
    const char* name;
    bool accepted;
  };
  // Rejected for the second kind; then accepted for both.
  for (const Earlier& earlier :
       {Earlier{"VendaKW_APP_v1234.bin", false}, Earlier{"VendaKW_APP_v0623.bin", true}}) {
    SCOPED_TRACE(earlier.name);
    const std::string path = ChooseImage(earlier.name, "image");
    ASSERT_EQ(page->IsEnabled(up::kUpdateNow), earlier.accepted);
    ASSERT_EQ(page->IsEnabled(up::kSendPassword), !earlier.accepted);
    const std::size_t lines = Log().size();
    const std::size_t boxes = BoxTexts().size();
    ASSERT_TRUE(backend.Click(*page, up::kChooseFirmware));  // the engineer cancels
    // Each pass opens two dialogs, the choice and the cancelled one: two after the first pass and
    // four after the second.
    EXPECT_EQ(backend.FileDialogs().size(), earlier.accepted ? 4u : 2u);
    EXPECT_EQ(page->GetText(up::kFirmwarePath), path);
    EXPECT_EQ(Page().FirmwarePath(), path);
    EXPECT_EQ(page->IsEnabled(up::kUpdateNow), earlier.accepted);
    EXPECT_EQ(page->IsEnabled(up::kSendPassword), !earlier.accepted);
    EXPECT_TRUE(page->IsEnabled(up::kChooseFirmware));
    // The file kind is still kBinFile, since both earlier names end in ".bin".
    EXPECT_EQ(FileType(), CClientSocket::kBinFile);
    EXPECT_EQ(Log().size(), lines);
    EXPECT_EQ(BoxTexts().size(), boxes);
  }
}

TEST_F(ChoiceTest, ACancelledFirstDialogLeavesTheUpdateLocked) {
  ASSERT_NO_FATAL_FAILURE(OpenWithConverterOnTheTab());
  ASSERT_NO_FATAL_FAILURE(HandshakeWith({"127.0.0.1"}, {&converter}));
  ASSERT_TRUE(backend.Click(*page, up::kChooseFirmware));  // cancelled, nothing chosen before
  // The cancelled dialog is the only one opened; with no earlier path, the password step stays
  // open and the update stays locked.
  EXPECT_EQ(backend.FileDialogs().size(), 1u);
  EXPECT_FALSE(page->IsEnabled(up::kUpdateNow));
  EXPECT_TRUE(page->IsEnabled(up::kSendPassword));
  EXPECT_TRUE(Page().FirmwarePath().empty());
}

}  // namespace
}  // namespace update_test
