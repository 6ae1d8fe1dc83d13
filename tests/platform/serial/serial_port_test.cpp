/*
 * Tests the serial Port class on a pseudo-terminal pair, with the master end standing in for the
 * converter on the cable. Port must be opened before configuring or transferring data. Open must
 * report failures as Error values and hold the device exclusively, even against another process.
 * Configure must set raw 8N1 at the allowed rates only, and the tests cover read, write, purge,
 * waits, hang-up, Interrupt and moves. InChild forks to show what a second program sees, and
 * WaitUntil polls for results that arrive asynchronously.
 */
#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform::serial {
namespace {

// A pseudo-terminal pair standing in for the cable: the port under test opens SlavePath(), the
// test plays the converter on the master end.
class Cable {
 public:
  Cable() {
    termios raw{};
    // Raw settings make the pseudo-terminal pass bytes through unchanged in both directions.
    cfmakeraw(&raw);
    int slave = -1;
    if (openpty(&m_master, &slave, nullptr, &raw, nullptr) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    // The master is not inherited across exec.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    char name[128] = {};
    // ptsname_r gives the slave's path, which is what the port under test opens.
    EXPECT_EQ(ptsname_r(m_master, name, sizeof name), 0);
    m_slavePath = name;
    // Only the port under test holds the slave end, so that closing the master hangs it up.
    close(slave);
  }
  ~Cable() { CloseMaster(); }
  Cable(const Cable&) = delete;
  Cable& operator=(const Cable&) = delete;

  int MasterFd() const { return m_master; }
  const std::string& SlavePath() const { return m_slavePath; }
  void CloseMaster() {
    // Safe to call twice: after the first call the descriptor is -1 and nothing is closed again.
    if (m_master >= 0) close(m_master);
    m_master = -1;
  }
  void Send(const std::string& bytes) {
    // A single write must take every byte; a short write fails the test.
    ASSERT_EQ(write(m_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string ReceiveSome() {
    char buffer[256];
    // Returns an empty string on end of input or on an error, as well as when nothing was read.
    const ssize_t n = read(m_master, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }

 private:
  int m_master = -1;
  std::string m_slavePath;
};

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  // Polls every 5 ms until the deadline and checks once more at the end, so a condition that turns
  // true at the last moment still counts.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// A fresh folder of this test's own, removed with its contents.
class TempDir {
 public:
  TempDir() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/serial-XXXXXX";
    // On failure the path stays empty and the expectation below fails the test.
    if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    EXPECT_FALSE(m_path.empty());
  }
  ~TempDir() {
    std::error_code ignored;
    // Errors during removal are ignored.
    std::filesystem::remove_all(m_path, ignored);
  }
  std::string File(const std::string& name) const { return m_path + "/" + name; }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// Runs `body` in a child process and gives its exit status (what a second program would see).
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  // The child runs `body` and leaves with _exit, which skips destructors and atexit handlers.
  if (pid == 0) _exit(body());
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  // A child that ended by a signal is reported as 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// A port opened on a fresh cable.
class PortOnCable : public ::testing::Test {
 protected:
  void OpenAt(int baud) {
    // Open, then Configure: the order a port needs before data can flow.
    ASSERT_EQ(port.Open(cable.SlavePath()), Error::None);
    ASSERT_EQ(port.Configure(baud), Error::None);
  }

  Cable cable;
  Port port;
};

TEST(SerialPortTest, OpensAPathNonBlockingAndCloseOnExec) {
  Cable cable;
  Port port;
  ASSERT_EQ(port.Open(cable.SlavePath()), Error::None);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.Path(), cable.SlavePath());
  // An opened port is non-blocking and close-on-exec.
  EXPECT_TRUE(fcntl(port.Fd(), F_GETFL) & O_NONBLOCK);
  EXPECT_TRUE(fcntl(port.Fd(), F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(port.Close(), Error::None);
  EXPECT_FALSE(port.IsOpen());
  // Closing again reports that the port is not open.
  EXPECT_EQ(port.Close(), Error::NotOpen);
}

TEST(SerialPortTest, OpenFailuresAreReportedAsValues) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder"));
  { std::ofstream(dir.File("plain")) << "not a tty"; }
  const struct {
    std::string device;
    Error error;
  } cases[] = {
      {"", Error::NotFound},
      {dir.File("missing"), Error::NotFound},
      {"ttyTolvaneMissing0", Error::NotFound},  // looked for under /dev/
      {"null", Error::NotSerial},               // /dev/null: a device, but no terminal
      {dir.File("plain"), Error::NotSerial},
      {dir.File("folder"), Error::NotSerial},
  };
  for (const auto& c : cases) {
    Port port;
    EXPECT_EQ(port.Open(c.device), c.error) << c.device;
    // No failure leaves the port open.
    EXPECT_FALSE(port.IsOpen()) << c.device;
  }
}

TEST(SerialPortTest, APortWithoutPermissionIsAccessDenied) {
  TempDir dir;
  const std::string path = dir.File("locked");
  { std::ofstream(path) << ""; }
  // Mode 0 takes away all permissions on the file.
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // Root opens anything: the child gives up its privileges first.
  const int status = InChild([&] {
    // If root cannot drop its privileges, the child returns 2 so that the failure shows as its own
    // status.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 2;
    Port port;
    return port.Open(path) == Error::AccessDenied ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(SerialPortTest, APortIsHeldExclusively) {
  Cable cable;
  Port first;
  ASSERT_EQ(first.Open(cable.SlavePath()), Error::None);

  Port second;
  // A second Port in the same process is refused while the first holds the device.
  EXPECT_EQ(second.Open(cable.SlavePath()), Error::InUse);
  // A separate process is refused too, so the lock is not just kept inside this process.
  EXPECT_EQ(InChild([&] { return Port().Open(cable.SlavePath()) == Error::InUse ? 0 : 1; }), 0);

  ASSERT_EQ(first.Close(), Error::None);
  // Once the first port is closed, the second can open the device.
  EXPECT_EQ(second.Open(cable.SlavePath()), Error::None);
}

TEST(SerialPortTest, ConfigureSetsRaw8N1AtTheThreeRates) {
  const struct {
    int baud;
    speed_t speed;
  } cases[] = {{9600, B9600}, {19200, B19200}, {115200, B115200}};
  for (const auto& c : cases) {
    Cable cable;
    Port port;
    ASSERT_EQ(port.Open(cable.SlavePath()), Error::None);
    // Start from a cooked, flow-controlled 7E2 line so that every setting has to change.
    termios cooked{};
    ASSERT_EQ(tcgetattr(port.Fd(), &cooked), 0);
    cooked.c_lflag |= ICANON | ECHO;
    cooked.c_iflag |= IXON | IXOFF | ICRNL;
    cooked.c_oflag |= OPOST;
    // Seven data bits, even parity, two stop bits and hardware flow control, which are all
    // settings that Configure has to undo.
    cooked.c_cflag = (cooked.c_cflag & ~CSIZE) | CS7 | PARENB | CSTOPB | CRTSCTS;
    ASSERT_EQ(tcsetattr(port.Fd(), TCSANOW, &cooked), 0);

    ASSERT_EQ(port.Configure(c.baud), Error::None) << c.baud;
    EXPECT_EQ(port.Baud(), c.baud);
    termios t{};
    ASSERT_EQ(tcgetattr(port.Fd(), &t), 0);
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // CLOCAL ignores the modem control lines and CREAD turns the receiver on.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | ISTRIP), 0u);
    // Output processing is off, so bytes go out unchanged.
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
  }
}

TEST_F(PortOnCable, OtherRatesAreRefused) {
  ASSERT_NO_FATAL_FAILURE(OpenAt(19200));
  // Zero, negative and any rate outside the three are refused.
  for (int baud : {0, -9600, 4800, 38400, 57600, 230400}) {
    EXPECT_EQ(port.Configure(baud), Error::BadBaud) << baud;
  }
  // Refused rates leave the configured rate as it was.
  EXPECT_EQ(port.Baud(), 19200);
}

TEST(SerialPortTest, ACallOnAClosedPortFails) {
  Port port;
  char byte = 0;
  EXPECT_EQ(port.Configure(9600), Error::NotOpen);
  EXPECT_EQ(port.SetQueueSizes(1048576, 102400), Error::NotOpen);
  EXPECT_EQ(port.Purge(true, true), Error::NotOpen);
  // The calls that return counts give -1 on a closed port instead of an Error value.
  EXPECT_EQ(port.Queued(), -1);
  EXPECT_EQ(port.Write("x", 1), -1);
  EXPECT_EQ(port.Read(&byte, 1), -1);
  EXPECT_EQ(port.WaitReadable(100), -1);
}

TEST_F(PortOnCable, BytesCrossTheCableBothWays) {
  ASSERT_NO_FATAL_FAILURE(OpenAt(19200));
  EXPECT_EQ(port.SetQueueSizes(1048576, 1048576), Error::None);
  port.SetWriteTimeouts(30, 800);

  ASSERT_EQ(port.Write("\x01\x03\x00\x00", 4), 4);
  std::string sent;
  // The output is collected over several reads, because the pseudo-terminal may deliver the four
  // bytes in pieces.
  EXPECT_TRUE(WaitUntil([&] { return (sent += cable.ReceiveSome()).size() >= 4; },
                        std::chrono::seconds(2)));
  EXPECT_EQ(sent, std::string("\x01\x03\x00\x00", 4));

  char buffer[16] = {};
  EXPECT_EQ(port.Read(buffer, sizeof buffer), 0);  // nothing queued: no wait
  cable.Send(std::string("\x01\x03\x02\x00\x2A", 5));
  ASSERT_EQ(port.WaitReadable(2000), 1);
  // WaitReadable may wake on the first byte, so the test waits until all five are queued before
  // reading.
  ASSERT_TRUE(WaitUntil([&] { return port.Queued() == 5; }, std::chrono::seconds(2)));
  EXPECT_EQ(port.Read(buffer, 3), 3);
  // Reading three bytes leaves two queued.
  EXPECT_EQ(port.Queued(), 2);
  EXPECT_EQ(port.Read(buffer + 3, sizeof buffer - 3), 2);
  EXPECT_EQ(std::string(buffer, 5), std::string("\x01\x03\x02\x00\x2A", 5));
}

TEST_F(PortOnCable, PurgeDiscardsReceivedInput) {
  ASSERT_NO_FATAL_FAILURE(OpenAt(9600));
  cable.Send("stale");
  ASSERT_TRUE(WaitUntil([&] { return port.Queued() == 5; }, std::chrono::seconds(2)));
  EXPECT_EQ(port.Purge(true, true), Error::None);
  // Purging input drops the five received bytes.
  EXPECT_EQ(port.Queued(), 0);
  // Purging neither queue still succeeds.
  EXPECT_EQ(port.Purge(false, false), Error::None);
}

TEST_F(PortOnCable, AWriteThatTheLineDoesNotTakeInTimeFails) {
  // The test never reads the master end, so the pseudo terminal's buffer fills up.
  ASSERT_NO_FATAL_FAILURE(OpenAt(115200));
  port.SetWriteTimeouts(0, 200);
  // A 1 MiB frame is far more than the pseudo-terminal buffers while nobody reads the master end.
  const std::vector<char> frame(1 << 20, 'x');
  // The write gives up after the time-out and reports -1.
  EXPECT_EQ(port.Write(frame.data(), frame.size()), -1);
  // Without a time-out the wait is still bounded: by the line time plus a second.
  port.SetWriteTimeouts(0, 0);
  // Even a single byte fails, because the buffer is still full.
  EXPECT_EQ(port.Write("x", 1), -1);
}

TEST_F(PortOnCable, WaitReadableTimesOutOnASilentLine) {
  ASSERT_NO_FATAL_FAILURE(OpenAt(9600));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.WaitReadable(300), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(port.WaitReadable(0), 0);
}

TEST_F(PortOnCable, AHangUpEndsEveryWaitAtOnce) {
  ASSERT_NO_FATAL_FAILURE(OpenAt(9600));
  cable.Send("ab");
  ASSERT_TRUE(WaitUntil([&] { return port.Queued() == 2; }, std::chrono::seconds(2)));
  cable.CloseMaster();  // the adapter is pulled out

  // The 5-s bound is only a safety net: no wait runs it out, and none spins either.
  const auto start = std::chrono::steady_clock::now();
  // Each of the three waits returns -1 at once, even though bytes were still queued before the
  // hang-up.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(port.WaitReadable(5000), -1);
  // All three together take much less than a single 5-s bound.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(port.Write("x", 1), -1);
  // Closing a hung-up port still succeeds.
  EXPECT_EQ(port.Close(), Error::None);
}

TEST_F(PortOnCable, AnInterruptEndsAWaitAtOnceAndLetsTheDeviceGo) {
  ASSERT_NO_FATAL_FAILURE(OpenAt(19200));
  int waited = 99;
  std::chrono::steady_clock::duration took{};
  std::jthread waiter([&] {
    const auto start = std::chrono::steady_clock::now();
    waited = port.WaitReadable(5000);
    took = std::chrono::steady_clock::now() - start;
  });
  // The pause lets the waiter block in WaitReadable before Interrupt is called from this thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  port.Interrupt();
  waiter.join();
  EXPECT_EQ(waited, -1);
  EXPECT_LT(took, std::chrono::seconds(4));  // not the 5 s
  // After Interrupt the port reports that it was interrupted and no longer counts as open.
  EXPECT_TRUE(port.Interrupted());
  EXPECT_FALSE(port.IsOpen());

  // The device is free while this object still holds its descriptor ...
  Port again;
  // A new Port can open the device while the interrupted one still holds its descriptor.
  ASSERT_EQ(again.Open(cable.SlavePath()), Error::None);
  // ... and this object touches it no more, not even as it closes.
  cable.Send("ab");
  // Read and Write fail on the interrupted port even with data arriving, so the bytes are left for
  // the new opener.
  EXPECT_EQ(port.Read(nullptr, 0), -1);
  EXPECT_EQ(port.Write("x", 1), -1);
  EXPECT_EQ(port.Purge(true, true), Error::NotOpen);
  // Close succeeds and clears the interrupted state.
  EXPECT_EQ(port.Close(), Error::None);
  EXPECT_FALSE(port.Interrupted());
  // The new opener receives both bytes, which shows the old object did not read them.
  ASSERT_TRUE(WaitUntil([&] { return again.Queued() == 2; }, std::chrono::seconds(2)));
  EXPECT_EQ(Port().Open(cable.SlavePath()), Error::InUse);  // still held by the new opener
  EXPECT_EQ(InChild([&] { return Port().Open(cable.SlavePath()) == Error::InUse ? 0 : 1; }), 0);
}

TEST_F(PortOnCable, MovingHandsOverTheOpenPort) {
  ASSERT_NO_FATAL_FAILURE(OpenAt(115200));
  const int fd = port.Fd();

  // Moving hands over the descriptor, rate and path, and leaves the source closed.
  Port moved(std::move(port));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(moved.Fd(), fd);
  EXPECT_EQ(moved.Baud(), 115200);
  EXPECT_EQ(moved.Path(), cable.SlavePath());

  Port assigned;
  // Move assignment hands the port over the same way.
  assigned = std::move(moved);
  EXPECT_EQ(assigned.Fd(), fd);
  EXPECT_FALSE(moved.IsOpen());
}

TEST(SerialPortTest, ErrorsHaveTexts) {
  for (Error error : {Error::None, Error::NotFound, Error::AccessDenied, Error::InUse,
                      Error::NotSerial, Error::BadBaud, Error::NotOpen, Error::Io}) {
    // Every error value has a non-empty text.
    EXPECT_GT(std::strlen(ErrorText(error)), 0u);
  }
  // Different errors have different texts.
  EXPECT_STRNE(ErrorText(Error::NotFound), ErrorText(Error::InUse));
}

}  // namespace
}  // namespace platform::serial
