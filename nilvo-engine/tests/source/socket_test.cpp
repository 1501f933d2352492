// The SIGPIPE mask over a write the way libldap writes: with write() into a
// connection whose peer has gone. Without the mask the second write's
// SIGPIPE would end this test program.

#include "nilvo-engine/src/source/socket/socket.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace nilvo {
namespace {

bool sigpipe_pending() {
  sigset_t pending;
  sigemptyset(&pending);
  return ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

TEST(SigpipeMask, AWriteIntoAClosedPeerFailsAndNoSignalIsLeft) {
  std::signal(SIGPIPE, SIG_DFL);
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  ::close(ends[1]);
  {
    const SigpipeMask mask;
    EXPECT_EQ(::write(ends[0], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_TRUE(sigpipe_pending());
  }
  // Taken, so restoring the mask delivers nothing; and the mask is as before.
  EXPECT_FALSE(sigpipe_pending());
  sigset_t now;
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &now), 0);
  EXPECT_EQ(sigismember(&now, SIGPIPE), 0);
  ::close(ends[0]);
}

}  // namespace
}  // namespace nilvo
