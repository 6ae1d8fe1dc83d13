#include "support/pty_pair.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace test {

PtyPair::PtyPair() {
  termios raw{};
  cfmakeraw(&raw);
  // The name is asked of ptsname_r: openpty() would copy it into a buffer of unknown size.
  if (openpty(&m_master, &m_slave, nullptr, &raw, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << std::generic_category().message(errno);
    m_master = m_slave = -1;
    return;
  }
  fcntl(m_master, F_SETFD, FD_CLOEXEC);
  fcntl(m_slave, F_SETFD, FD_CLOEXEC);
  char name[128] = {};
  if (ptsname_r(m_master, name, sizeof name) != 0) {
    ADD_FAILURE() << "ptsname_r: " << std::generic_category().message(errno);
    return;
  }
  m_slavePath = name;
}

PtyPair::~PtyPair() {
  CloseSlave();
  if (m_master >= 0) close(m_master);
}

void PtyPair::CloseSlave() {
  if (m_slave >= 0) close(m_slave);
  m_slave = -1;
}

}  // namespace test
