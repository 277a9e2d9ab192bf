// A tiny loopback server for tests that must see the exact bytes of a request: it keeps each
// request as received (request line, header lines in order, body) and answers with a canned
// response, then closes the connection.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"

namespace kestrune {

class RawServer {
 public:
  // response: the whole answer (status line, headers, empty line, body).
  explicit RawServer(std::string response =
                         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
                         "Connection: close\r\n\r\nok")
      : response_(std::move(response)) {
    listener_ = ListenOnLoopback(64, port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawServer() {
    stop_ = true;
    thread_.join();
    CloseSocket(listener_);
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int Port() const { return port_; }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void SetResponse(std::string response) {
    std::lock_guard<std::mutex> lock(mutex_);
    response_ = std::move(response);
  }
  // Accept connections but never answer (until destroyed).
  void SetSilent(bool silent) { silent_ = silent; }
  // Wait this long after reading a request before answering it.
  void SetDelayMs(int ms) { delayMs_ = ms; }

  std::vector<std::string> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // The first request, waiting up to two seconds for it.
  std::string FirstRequest() {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(2), [this] { return !requests_.empty(); });
    return requests_.empty() ? "" : requests_.front();
  }
  int Connections() const { return connections_; }

 private:
  void Serve() {
    std::vector<SocketHandle> held;
    while (!stop_) {
      if (!WaitReadable(listener_, 50)) continue;
      const SocketHandle fd = AcceptConnection(listener_);
      if (fd == kNoSocket) continue;
      ++connections_;
      if (silent_) {
        held.push_back(fd);
        continue;
      }
      std::string request = ReadRequest(fd);
      if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        std::string out = response_;
        std::size_t sent = 0;
        while (sent < out.size()) {
          const std::ptrdiff_t n = SendBytes(fd, out.data() + sent, out.size() - sent);
          if (n <= 0) break;
          sent += static_cast<std::size_t>(n);
        }
      }
      arrived_.notify_all();
      ShutdownSending(fd);
      CloseSocket(fd);
    }
    for (SocketHandle fd : held) CloseSocket(fd);
  }

  std::string ReadRequest(SocketHandle fd) {
    std::string data;
    char buffer[4096];
    std::size_t headerEnd = std::string::npos;
    std::size_t want = 0;
    while (true) {
      if (!WaitReadable(fd, 2000)) break;
      const std::ptrdiff_t n = ReceiveBytes(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
      if (headerEnd == std::string::npos) {
        headerEnd = data.find("\r\n\r\n");
        if (headerEnd == std::string::npos) continue;
        headerEnd += 4;
        want = headerEnd + RequestContentLength(data.substr(0, headerEnd));
      }
      if (data.size() >= want) break;
    }
    return data;
  }

  SocketHandle listener_ = kNoSocket;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> silent_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> delayMs_{0};
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::string response_;
  std::vector<std::string> requests_;
};

}  // namespace kestrune
