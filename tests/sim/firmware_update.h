#pragma once

// The converter's side of a firmware update. The tool reads the model code (registers 17 to 19)
// and the kind (register 706) over Modbus TCP, then sends on the same connection the upgrade
// text: the password "UPK305172" immediately followed by the address of the tool's update server.
// The converter answers the text, connects to that address on the server port (a join), takes
// the image that the tool sends raw, and then answers with short texts, one per 50-byte block
// (the tool reads 50 bytes at a time and counts each read as one answer, so that answers which
// arrive together are still counted one by one).
//
//   converter.Update().SetServerPort(port);          // where the tool's server listens
//   converter.Update().SetImageSize(image.size());   // the image is whole after this many bytes
//   ... the tool's handshake and transfer ...
//   ASSERT_TRUE(converter.Update().WaitForImages(1, 5s));
//   EXPECT_EQ(converter.Update().Images()[0], image);
//
// Thread-safe: the handshake arrives on a connection thread of the TCP server, each join runs
// on a thread of its own, and tests change settings and read results meanwhile.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/modbus_codec.h"
#include "sim/register_store.h"
#include "sim/responder.h"
#include "sim/stop_signal.h"

namespace sim {

class FirmwareUpdate {
 public:
  static constexpr std::string_view kPassword = "UPK305172";
  static constexpr std::uint16_t kDefaultServerPort = 6000;
  static constexpr std::size_t kAnswerSize = 50;
  // The most that one read of the image takes.
  static constexpr std::size_t kMaxRead = 65536;
  // The reply to the upgrade text.
  static constexpr std::string_view kTextReply = "OK";

  enum class Fault {
    None,
    NoConnectBack,  // the upgrade text is answered, but the converter never joins
    CloseMidway,    // the converter closes its join after `afterBytes` bytes of the image
    Stall,          // it takes nothing more after `afterBytes` bytes and stays joined
  };

  explicit FirmwareUpdate(RegisterStore& store);
  ~FirmwareUpdate();  // Stop()
  FirmwareUpdate(const FirmwareUpdate&) = delete;
  FirmwareUpdate& operator=(const FirmwareUpdate&) = delete;

  // --- Settings; a join takes them as it starts.
  void SetServerPort(std::uint16_t port);
  // The address joins come from (the simulator's own listening address; empty or 0.0.0.0:
  // whichever the system chooses).
  void SetLocalAddress(std::string address);
  // The image is whole after this many bytes; 0 (the default): after a pause of a second.
  void SetImageSize(std::size_t bytes);
  // The answers sent after the image, in order, 100 ms apart (default: five).
  void SetAnswers(std::vector<std::string> answers);
  void SetFault(Fault fault, std::size_t afterBytes = 0);
  // A slow converter: a pause after each read of the image (it then reads with a small
  // receive buffer, so that the tool's sends wait for it, and takes what has come at each read,
  // at most `readBytes`).
  void SetReadPause(std::chrono::milliseconds pause, std::size_t readBytes = kMaxRead);
  // Shortcuts for the registers the handshake reads: the model code (six characters in
  // registers 17 to 19) and the kind (register 706: 65 and 1955 are the two converter kinds).
  void SetModelCode(std::string_view code);
  void SetKind(std::uint16_t kind);

  // The responder's handler for bytes that are no Modbus frame.
  ReplyPlan OnRawText(const Bytes& bytes, int connection);

  // --- What happened.
  std::vector<std::string> UpgradeTexts() const;
  int Joins() const;
  // Bytes of the image received so far over every join.
  std::size_t BytesReceived() const;
  // The images of the joins that have ended their receipt (whole, or cut by a fault), in order.
  std::vector<Bytes> Images() const;
  int AnswersSent() const;
  // True once at least `n` images have ended; false when `timeout` passed first.
  bool WaitForImages(std::size_t n, std::chrono::milliseconds timeout) const;

  // Ends every join and joins their threads. A later upgrade text starts joining again.
  void Stop();

 private:
  struct Session {
    std::string server;
    std::uint16_t port = 0;
    std::string local;
    std::size_t imageSize = 0;
    std::vector<std::string> answers;
    Fault fault = Fault::None;
    std::size_t afterBytes = 0;
    std::chrono::milliseconds readPause{0};
    std::size_t readBytes = kMaxRead;
  };

  void Join(const Session& session, const StopSignal& stop);
  // Receives the image into `image`; false when the join has ended (fault, peer gone, stop).
  bool ReceiveImage(int fd, const Session& session, const StopSignal& stop, Bytes& image);
  void SendAnswers(int fd, const Session& session, const StopSignal& stop);

  RegisterStore& m_store;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  Session m_settings;
  std::shared_ptr<StopSignal> m_stop = std::make_shared<StopSignal>();
  std::list<std::thread> m_threads;
  std::vector<std::string> m_texts;
  int m_joins = 0;
  std::size_t m_bytes = 0;
  std::vector<Bytes> m_images;
  int m_answersSent = 0;
};

}  // namespace sim
