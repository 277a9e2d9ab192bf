/*
 * Carries loopback TCP over the system's socket calls, with descriptors widened to SocketHandle: a
 * server goes from ListenOnLoopback through WaitReadable and AcceptConnection to ReceiveBytes and
 * SendBytes.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/sockets.h"

namespace kestrune {
namespace {

int Fd(SocketHandle socket) { return static_cast<int>(socket); }

}  // namespace

SocketHandle ListenOnLoopback(int backlog, int& port) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener < 0) return kNoSocket;
  int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below reads back which one, and ntohs
  // puts it in host byte order.
  addr.sin_port = 0;
  ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener, backlog);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return listener;
}

bool WaitReadable(SocketHandle socket, int timeoutMs) {
  pollfd p{Fd(socket), POLLIN, 0};
  // A time-out gives 0 and a failure -1, both false here. A hang-up or socket error counts as
  // readable, so the next receive reports it.
  return ::poll(&p, 1, timeoutMs) > 0;
}

SocketHandle AcceptConnection(SocketHandle listener) {
  const int fd = ::accept(Fd(listener), nullptr, nullptr);
  return fd < 0 ? kNoSocket : fd;
}

std::ptrdiff_t ReceiveBytes(SocketHandle socket, char* buffer, std::size_t size) {
  return ::recv(Fd(socket), buffer, size, 0);
}

std::ptrdiff_t SendBytes(SocketHandle socket, const char* bytes, std::size_t size) {
  // Fewer than size bytes may go out, so a caller continues from the returned count.
  return ::send(Fd(socket), bytes, size, MSG_NOSIGNAL);
}

void ShutdownSending(SocketHandle socket) { ::shutdown(Fd(socket), SHUT_WR); }
void ShutdownBoth(SocketHandle socket) { ::shutdown(Fd(socket), SHUT_RDWR); }
void CloseSocket(SocketHandle socket) { ::close(Fd(socket)); }

void SetServerSocketOptions(SocketHandle socket) {
  int yes = 1;
  setsockopt(Fd(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  setsockopt(Fd(socket), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

}  // namespace kestrune
