#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/sockets.h"

namespace kestrune {
namespace {

// Winsock is started once, before the first socket, and left running until the process ends.
bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

SOCKET Sock(SocketHandle socket) { return static_cast<SOCKET>(socket); }

int Length(std::size_t size) { return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size); }

}  // namespace

// No SO_REUSEADDR here: on Windows it lets another socket take a port in use, and a fresh
// listener is free to bind without it.
SocketHandle ListenOnLoopback(int backlog, int& port) {
  if (!StartWinsock()) return kNoSocket;
  SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return kNoSocket;
  BOOL exclusive = TRUE;
  ::setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&exclusive),
               sizeof exclusive);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  int len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, backlog) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::closesocket(listener);
    return kNoSocket;
  }
  port = ntohs(addr.sin_port);
  return static_cast<SocketHandle>(listener);
}

bool WaitReadable(SocketHandle socket, int timeoutMs) {
  WSAPOLLFD p{Sock(socket), POLLRDNORM, 0};
  return WSAPoll(&p, 1, timeoutMs) > 0;
}

SocketHandle AcceptConnection(SocketHandle listener) {
  const SOCKET s = ::accept(Sock(listener), nullptr, nullptr);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(s);
}

std::ptrdiff_t ReceiveBytes(SocketHandle socket, char* buffer, std::size_t size) {
  return ::recv(Sock(socket), buffer, Length(size), 0);
}

// A peer that has gone gives an error here: Windows raises no signal for it.
std::ptrdiff_t SendBytes(SocketHandle socket, const char* bytes, std::size_t size) {
  return ::send(Sock(socket), bytes, Length(size), 0);
}

void ShutdownSending(SocketHandle socket) { ::shutdown(Sock(socket), SD_SEND); }
void ShutdownBoth(SocketHandle socket) { ::shutdown(Sock(socket), SD_BOTH); }
void CloseSocket(SocketHandle socket) { ::closesocket(Sock(socket)); }

void SetServerSocketOptions(SocketHandle socket) {
  BOOL yes = TRUE;
  setsockopt(Sock(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&yes), sizeof yes);
}

}  // namespace kestrune
