#pragma once

#include <string>

namespace test {

// A pseudo-terminal pair in raw mode, standing in for a serial cable: the code under test opens
// SlavePath() as its port, the test reads and writes MasterFd(). The pair keeps a slave
// descriptor of its own open so that the master does not see a hang-up while the port under
// test is closed and reopened; CloseSlave() drops it. Both ends are closed by the destructor.
class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool Ok() const { return m_master >= 0; }
  int MasterFd() const { return m_master; }
  int SlaveFd() const { return m_slave; }
  const std::string& SlavePath() const { return m_slavePath; }
  void CloseSlave();

 private:
  int m_master = -1;
  int m_slave = -1;
  std::string m_slavePath;
};

}  // namespace test
