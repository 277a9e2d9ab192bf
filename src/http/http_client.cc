#include "http/http_client.h"

#include <mutex>

#include "http/curl_http_client.h"

namespace kestrune {
namespace {

// Never destroyed: an abandoned request thread may still hold the client at process exit.
std::mutex& ClientMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::shared_ptr<HttpClient>& ClientSlot() {
  static auto* slot = new std::shared_ptr<HttpClient>(std::make_shared<CurlHttpClient>());
  return *slot;
}

}  // namespace

std::shared_ptr<HttpClient> DefaultHttpClient() {
  std::lock_guard<std::mutex> lock(ClientMutex());
  return ClientSlot();
}

void SetDefaultHttpClient(std::shared_ptr<HttpClient> client) {
  if (!client) client = std::make_shared<CurlHttpClient>();
  std::lock_guard<std::mutex> lock(ClientMutex());
  ClientSlot() = std::move(client);
}

}  // namespace kestrune
