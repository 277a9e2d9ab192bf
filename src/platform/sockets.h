// TCP sockets on the loopback interface, for the practice marketplace and the tests' own small
// servers. Every call returns at once or within its time-out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrune {

// A socket of the system; wide enough for every platform's kind.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// A socket listening on 127.0.0.1 at a port the system chooses, which port receives;
// kNoSocket when none can be opened.
SocketHandle ListenOnLoopback(int backlog, int& port);
// True when the socket has something to read (or a connection to accept) within timeoutMs.
bool WaitReadable(SocketHandle socket, int timeoutMs);
// The next connection on a listening socket; kNoSocket when there is none.
SocketHandle AcceptConnection(SocketHandle listener);
// Up to size bytes from the socket: the count, 0 at its end, negative on an error.
std::ptrdiff_t ReceiveBytes(SocketHandle socket, char* buffer, std::size_t size);
// Up to size bytes to the socket: the count sent, negative on an error. A peer that has gone
// gives an error, never a signal.
std::ptrdiff_t SendBytes(SocketHandle socket, const char* bytes, std::size_t size);
// Ends the sending direction (the peer reads the end), or both directions.
void ShutdownSending(SocketHandle socket);
void ShutdownBoth(SocketHandle socket);
void CloseSocket(SocketHandle socket);
// A server's own socket: its address may be reused at once, and small answers leave without
// waiting (no Nagle delay).
void SetServerSocketOptions(SocketHandle socket);

}  // namespace kestrune
