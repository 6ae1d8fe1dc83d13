/*
 * Checks that CsvTextFile turns each lone LF into CR LF, keeps CR LF pairs and lone CRs as they
 * are, and writes GBK unless it is created with Utf8. A file is used as Create, then any number of
 * Write calls, then Close or destruction. A failure at open, write or flush shows in the return
 * values, Failed() and ErrorNumber(). It stays until the next Create, which starts clean.
 */
#include "platform/text/csv_text_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using platform::text::CsvTextFile;
using Encoding = CsvTextFile::Encoding;

// One parameterized case: a name for PrintTo, the encoding passed to Create, the chunks handed to
// Write in order, and the exact bytes expected on disk.
struct WriteCase {
  const char* name;
  Encoding encoding;
  std::vector<std::string> writes;
  std::string expected;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name;
}

class CsvWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(CsvWrite, StoresLineEndsAndEncodingAsSpreadsheetsReadThem) {
  test::TempDir dir;
  const std::string path = dir.File("out.csv");
  CsvTextFile file;
  ASSERT_TRUE(file.Create(path, GetParam().encoding));
  // Each chunk goes to its own Write. In the 'crlf split over writes' case, a CR that ends one
  // call and an LF that starts the next must still give one CR LF (a\r\nb) and not a\r\r\nb, so
  // the writer carries the last byte across calls.
  for (const std::string& text : GetParam().writes) ASSERT_TRUE(file.Write(text));
  ASSERT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(test::ReadFile(path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvWrite,
    testing::Values(WriteCase{"lines", Encoding::Gbk, {"a,b\n", "1,2\n"}, "a,b\r\n1,2\r\n"},
                    WriteCase{"empty lines", Encoding::Gbk, {"\n\n"}, "\r\n\r\n"},
                    WriteCase{"crlf kept", Encoding::Gbk, {"a\r\nb\r\n"}, "a\r\nb\r\n"},
                    WriteCase{"crlf split over writes", Encoding::Gbk, {"a\r", "\nb"}, "a\r\nb"},
                    WriteCase{"lone cr kept", Encoding::Gbk, {"a\rb"}, "a\rb"},
                    WriteCase{"nothing written", Encoding::Gbk, {}, ""},
                    WriteCase{"gbk", Encoding::Gbk, {"参数,1\n"}, "\xB2\xCE\xCA\xFD,1\r\n"},
                    WriteCase{"unmappable", Encoding::Gbk, {"x\xF0\x9F\x98\x80\n"}, "x?\r\n"},
                    WriteCase{"utf8 kept", Encoding::Utf8, {"参数,1\n"}, "参数,1\r\n"}));

// Create must truncate, so none of the longer old content may remain after the new five bytes.
TEST(CsvTextFile, CreateEmptiesAnExistingFile) {
  test::TempDir dir;
  const std::string path = dir.File("out.csv");
  ASSERT_TRUE(test::WriteFile(path, "an older and much longer content\r\n"));
  CsvTextFile file;
  ASSERT_TRUE(file.Create(path));
  ASSERT_TRUE(file.Write("new\n"));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(test::ReadFile(path), "new\r\n");
}

// Nothing closes the file inside the block, so the expected bytes show that the destructor
// flushes.
TEST(CsvTextFile, TheDestructorFlushesAndCloses) {
  test::TempDir dir;
  const std::string path = dir.File("out.csv");
  {
    CsvTextFile file;
    ASSERT_TRUE(file.Create(path));
    ASSERT_TRUE(file.Write("a\n"));
  }
  EXPECT_EQ(test::ReadFile(path), "a\r\n");
}

TEST(CsvTextFile, CreatingInAMissingFolderFails) {
  test::TempDir dir;
  CsvTextFile file;
  EXPECT_FALSE(file.Create(dir.File("missing/out.csv")));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.ErrorNumber(), ENOENT);
  // Once Create has failed, Write and Close both report false.
  EXPECT_FALSE(file.Write("a\n"));
  EXPECT_FALSE(file.Close());
}

// Opening /dev/full succeeds but every write to it fails with ENOSPC. The short line stays in the
// buffer, so Write succeeds and the error only appears when Close flushes.
TEST(CsvTextFile, AFullDiskFoundOnlyAtTheFlushIsReportedByClose) {
  CsvTextFile file;
  ASSERT_TRUE(file.Create("/dev/full"));
  EXPECT_TRUE(file.Write("small enough to sit in the buffer\n"));
  EXPECT_FALSE(file.Close());
  EXPECT_TRUE(file.Failed());
  EXPECT_EQ(file.ErrorNumber(), ENOSPC);
}

TEST(CsvTextFile, AFailedWriteIsRememberedUntilClose) {
  CsvTextFile file;
  ASSERT_TRUE(file.Create("/dev/full"));
  // Up to 256 lines of 1024 bytes (262144 bytes) are meant to outgrow the buffer, so that some
  // Write reaches the device itself and fails.
  const std::string line(1023, 'x');
  bool failed = false;
  for (int i = 0; i < 256 && !failed; ++i) failed = !file.Write(line + "\n");
  ASSERT_TRUE(failed);
  EXPECT_FALSE(file.Write("a\n"));  // nothing more is written after a failure
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(file.ErrorNumber(), ENOSPC);

  ASSERT_TRUE(file.Create("/dev/null"));  // a new file starts clean
  EXPECT_TRUE(file.Write("a\n"));
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(file.ErrorNumber(), 0);
}

TEST(CsvTextFile, WritingWithoutCreateFails) {
  CsvTextFile file;
  EXPECT_FALSE(file.Write("a\n"));
  EXPECT_FALSE(file.Close());
}

}  // namespace
