// A loopback server that answers whatever a test hands it: garbage bodies, huge pages, answers
// cut off mid-body or never sent. One thread per connection; every answer closes the connection.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_listener.h"

namespace kestrune {

// The sanitizers make every byte of a 50 MB body cost far more than the code paths they check:
// under them the huge bodies shrink to 2 MB, and the threads and steps around them stay the same.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define KESTRUNE_E2E_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define KESTRUNE_E2E_SANITIZED 1
#endif
#endif
#ifdef KESTRUNE_E2E_SANITIZED
inline constexpr std::size_t kHugeBodyBytes = std::size_t{2} << 20;
#else
inline constexpr std::size_t kHugeBodyBytes = std::size_t{50} << 20;
#endif

struct HostileReply {
  std::string bytes;                          // the whole answer: status line, headers, body
  std::size_t sendBytes = std::string::npos;  // close after this many bytes
  bool silent = false;                        // never answer; hold the connection until stopped
  // A slow peer: the answer goes out in pieces of chunkBytes, each after a pause of chunkDelayMs.
  std::size_t chunkBytes = 0;
  int chunkDelayMs = 0;
  bool holdAfterSending = false;  // a stall: keep the connection open, silent, until stopped
};

// A redirect answer to location.
inline HostileReply RedirectAnswer(const std::string& location, int status = 302) {
  HostileReply r;
  r.bytes = "HTTP/1.1 " + std::to_string(status) + " Found\r\nLocation: " + location +
            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  return r;
}

// A 200 answer (or one with the status given) with the body and its real Content-Length.
inline HostileReply HttpAnswer(const std::string& body,
                               const std::string& type = "text/html; charset=GBK",
                               int status = 200) {
  HostileReply r;
  r.bytes = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
            "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body;
  return r;
}

// The answer of HttpAnswer, closed after the headers and half the body.
inline HostileReply CutAnswer(const std::string& body) {
  HostileReply r = HttpAnswer(body);
  r.sendBytes = r.bytes.size() - body.size() + body.size() / 2;
  return r;
}

class HostileServer {
 public:
  // handler: request target ("/path?query") -> answer. Called on connection threads.
  using Handler = std::function<HostileReply(const std::string& target)>;

  explicit HostileServer(Handler handler) : handler_(std::move(handler)) {}
  ~HostileServer() {
    listener_.Stop([this] {
      { std::lock_guard<std::mutex> lock(mutex_); }
      stopped_.notify_all();
    });
  }
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  std::string Host() const { return "127.0.0.1:" + std::to_string(listener_.Port()); }
  std::string Base() const { return "http://" + Host(); }
  int Requests() const { return requests_; }
  // Each request's line and header lines as received, in arrival order.
  std::vector<std::string> Heads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heads_;
  }

 private:
  void Serve(SocketHandle fd) {
    std::string head;
    char buffer[4096];
    while (!listener_.Stopping() && head.find("\r\n\r\n") == std::string::npos &&
           head.size() < 65536) {
      if (!WaitReadable(fd, 50)) continue;
      const std::ptrdiff_t got = ReceiveBytes(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    if (!listener_.Stopping() && head.find("\r\n\r\n") != std::string::npos) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        heads_.push_back(head.substr(0, head.find("\r\n\r\n") + 4));
      }
      ++requests_;
      const std::size_t a = head.find(' ');
      const std::size_t b = head.find(' ', a + 1);
      HostileReply reply = handler_(head.substr(a + 1, b - a - 1));
      if (reply.silent) {
        WaitForStop();
      } else {
        const std::size_t total = std::min(reply.sendBytes, reply.bytes.size());
        for (std::size_t sent = 0; sent < total && !listener_.Stopping();) {
          std::size_t piece = total - sent;
          if (reply.chunkBytes > 0) {
            piece = std::min(piece, reply.chunkBytes);
            // The pacing is the answer's own (a slow sender), cut short by the stop.
            std::unique_lock<std::mutex> lock(mutex_);
            stopped_.wait_for(lock, std::chrono::milliseconds(reply.chunkDelayMs),
                              [this] { return listener_.Stopping(); });
          }
          const std::ptrdiff_t n = SendBytes(fd, reply.bytes.data() + sent, piece);
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
        if (reply.holdAfterSending) WaitForStop();
      }
    }
    ShutdownBoth(fd);
    CloseSocket(fd);
  }

  // Holds a connection until the server stops.
  void WaitForStop() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopped_.wait(lock, [this] { return listener_.Stopping(); });
  }

  Handler handler_;
  std::condition_variable stopped_;  // signalled under mutex_ when the listener stops
  std::atomic<int> requests_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  LoopbackListener listener_{128, [this](SocketHandle fd) { Serve(fd); }};  // last: it serves
};

}  // namespace kestrune
