#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace platform::serial {

// Why a serial call failed; every call reports its failure as a value.
enum class Error {
  None,
  NotFound,      // no such device
  AccessDenied,  // no permission
  InUse,         // another program holds the port
  NotSerial,     // the device is not a serial port
  BadBaud,       // not one of the supported rates
  NotOpen,       // the port is closed
  Io,            // any other failure of the device
};

const char* ErrorText(Error error);

// One serial port, opened exclusively and in raw mode, 8 data bits, no parity, 1 stop bit.
// Reads never block: they return what is queued. Closed by the destructor. Not thread-safe:
// one thread at a time (the callers serialise their transactions), except Interrupt().
class Port {
 public:
  Port() = default;
  ~Port();
  Port(Port&& other) noexcept;
  Port& operator=(Port&& other) noexcept;
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  // `device` is a device name ("ttyUSB0", taken under /dev/) or a path ("/dev/pts/3"). The
  // port is held exclusively (a second Open of it, here or in another program, is InUse); a
  // port that was open is closed first.
  Error Open(const std::string& device);
  // False once closed or interrupted.
  bool IsOpen() const { return m_fd >= 0 && !Interrupted(); }
  // NotOpen when no port is open; Io when the device reported an error on closing (the port is
  // closed all the same).
  Error Close();

  // 9600, 19200 or 115200 baud, 8N1, raw, no flow control.
  Error Configure(int baud);
  int Baud() const { return m_baud; }
  // Accepted and ignored: Linux has no per-port queue sizes to set. NotOpen on a closed port.
  Error SetQueueSizes(size_t inputBytes, size_t outputBytes);
  // A write waits at most perByteMs per byte plus constantMs for the device to take it all
  // (negative values count as 0). With both 0 the bound is twice the bytes' time on the line at
  // the configured rate (9600 baud before Configure) plus one second: never unbounded.
  void SetWriteTimeouts(int perByteMs, int constantMs);

  // Discards received input and/or output not yet sent.
  Error Purge(bool input, bool output);
  // Bytes received and waiting to be read; -1 on error.
  int Queued() const;
  // Writes all bytes within the write time-out: `length`, or -1 when the port failed or did not
  // take them all in time.
  long Write(const void* data, size_t length);
  // Reads up to `length` queued bytes without waiting; 0 when none are queued, -1 on error.
  long Read(void* buffer, size_t length);
  // Waits until input is queued: 1 ready, 0 time-out, -1 error (closed or interrupted port,
  // hang-up; reported at once, not after the time-out).
  int WaitReadable(int timeoutMs) const;

  // Callable from any thread while the object lives (not with Open, Close or a move): ends a
  // wait in WaitReadable or Write at once and lets go of the device (its lock and exclusive
  // use), so that the device can be opened again at once, while the thread that used the port
  // may still hold this object. Every later call on it fails as on a closed port.
  void Interrupt();
  bool Interrupted() const { return m_interrupted.load(std::memory_order_acquire); }

  int Fd() const { return m_fd; }
  const std::string& Path() const { return m_path; }

 private:
  void CloseWake();

  int m_fd = -1;
  // Readable once Interrupt() was called; watched by every wait on the port.
  int m_wakeFd = -1;
  std::atomic<bool> m_interrupted{false};
  int m_baud = 0;
  int m_writePerByteMs = 0;
  int m_writeConstantMs = 0;
  std::string m_path;
};

// The machine's serial devices that exist (ttyS* backed by a real port, ttyUSB*, ttyACM*), as
// device names without "/dev/" ("ttyS0", "ttyUSB0"), in name order.
std::vector<std::string> ListPorts();

}  // namespace platform::serial
