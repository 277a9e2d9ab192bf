// The least a collection can cost: the requests and the files of one, made the plainest way.
// Five lanes, each with one libcurl handle whose connection stays open, make ten GET requests
// per item (one for the item's call, nine for its pictures) and write nine files per item: five
// into the package's folder, four into a folder of the item's own. No XML is read, no record is
// built, no line is logged. By default one thread drives the five handles over libcurl's multi
// interface (the cheapest plain design); "threads" gives each lane a blocking thread of its own
// instead. engine_collect runs it as a child beside kestrune-cli, so the processor time of both
// is counted the same way.
//
//   transport_floor BASE_URL ITEMS FOLDER [multi|threads]
//   (exit 0 when every request was answered with 200)
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWorkers = 5;
constexpr int kPictures = 9;  // 3 main, 2 property, 4 description

size_t Keep(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

bool WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Items worker, worker + kWorkers, ...: false at the first request or file that fails.
bool Work(const std::string& base, int items, const std::filesystem::path& folder, int worker) {
  CURL* h = curl_easy_init();
  if (!h) return false;
  std::string body;
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Keep);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  bool ok = true;
  for (int i = worker; ok && i < items; i += kWorkers) {
    const std::string id = std::to_string(7000000 + i);
    std::filesystem::create_directory(folder / id);
    for (int k = 0; ok && k <= kPictures; ++k) {
      const std::string url =
          k == 0 ? base + "/router/rest"
                 : base + "/bao/uploaded/i1/" + id + "_" + std::to_string((k - 1) % 3) + ".jpg";
      body.clear();
      curl_easy_setopt(h, CURLOPT_URL, url.c_str());
      long status = 0;
      ok = curl_easy_perform(h) == CURLE_OK &&
           curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
           (k == 0 || status == 200);
      if (!ok || k == 0) continue;
      const std::filesystem::path file = k <= 5 ? folder / (id + "_" + std::to_string(k) + ".tbi")
                                                : folder / id / (std::to_string(k) + ".gif");
      ok = WriteWhole(file, body);
    }
  }
  curl_easy_cleanup(h);
  return ok;
}

// One lane of the multi design: its handle, the item and request it stands at, its body.
struct Lane {
  CURL* handle = nullptr;
  int item = 0;
  int request = 0;  // 0 = the item's call, 1..kPictures its pictures
  std::string body;
  std::string url;
};

std::string UrlOf(const std::string& base, int item, int request) {
  const std::string id = std::to_string(7000000 + item);
  return request == 0
             ? base + "/router/rest"
             : base + "/bao/uploaded/i1/" + id + "_" + std::to_string((request - 1) % 3) + ".jpg";
}

bool StartRequest(CURLM* multi, Lane& lane, const std::string& base,
                  const std::filesystem::path& folder) {
  if (lane.request == 0)
    std::filesystem::create_directory(folder / std::to_string(7000000 + lane.item));
  lane.url = UrlOf(base, lane.item, lane.request);
  lane.body.clear();
  curl_easy_setopt(lane.handle, CURLOPT_URL, lane.url.c_str());
  return curl_multi_add_handle(multi, lane.handle) == CURLM_OK;
}

// The five lanes on one thread: false at the first request or file that fails.
bool WorkOnOneThread(const std::string& base, int items, const std::filesystem::path& folder) {
  CURLM* multi = curl_multi_init();
  if (!multi) return false;
  std::vector<Lane> lanes(kWorkers);
  bool ok = true;
  int running = 0;
  for (int w = 0; w < kWorkers; ++w) {
    Lane& lane = lanes[static_cast<std::size_t>(w)];
    lane.handle = curl_easy_init();
    lane.item = w;
    if (!lane.handle) return false;
    curl_easy_setopt(lane.handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(lane.handle, CURLOPT_PROXY, "");
    curl_easy_setopt(lane.handle, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(lane.handle, CURLOPT_WRITEDATA, &lane.body);
    curl_easy_setopt(lane.handle, CURLOPT_PRIVATE, &lane);
    if (lane.item < items) {
      ok = ok && StartRequest(multi, lane, base, folder);
      ++running;
    }
  }
  while (ok && running > 0) {
    int still = 0;
    if (curl_multi_perform(multi, &still) != CURLM_OK) ok = false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      Lane* lane = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &lane);
      const CURLcode code = message->data.result;
      curl_multi_remove_handle(multi, lane->handle);
      long status = 0;
      curl_easy_getinfo(lane->handle, CURLINFO_RESPONSE_CODE, &status);
      ok = ok && code == CURLE_OK && (lane->request == 0 || status == 200);
      const int k = lane->request;
      const std::string id = std::to_string(7000000 + lane->item);
      if (ok && k > 0) {
        const std::filesystem::path file = k <= 5 ? folder / (id + "_" + std::to_string(k) + ".tbi")
                                                  : folder / id / (std::to_string(k) + ".gif");
        ok = WriteWhole(file, lane->body);
      }
      if (++lane->request > kPictures) {
        lane->request = 0;
        lane->item += kWorkers;
      }
      if (ok && lane->item < items) {
        ok = StartRequest(multi, *lane, base, folder);
      } else {
        --running;
      }
    }
    if (ok && running > 0 && curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
      ok = false;
  }
  for (Lane& lane : lanes) {
    curl_multi_remove_handle(multi, lane.handle);
    curl_easy_cleanup(lane.handle);
  }
  curl_multi_cleanup(multi);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 5 ? argv[4] : "multi";
  if ((argc != 4 && argc != 5) || (mode != "multi" && mode != "threads")) {
    std::fprintf(stderr, "usage: transport_floor BASE_URL ITEMS FOLDER [multi|threads]\n");
    return 2;
  }
  const std::string base = argv[1];
  const int items = std::atoi(argv[2]);
  const std::filesystem::path folder = argv[3];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  if (mode == "multi") {
    const bool done = WorkOnOneThread(base, items, folder);
    curl_global_cleanup();
    return done ? 0 : 1;
  }
  std::atomic<bool> ok{true};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w)
    workers.emplace_back([&, w] {
      if (!Work(base, items, folder, w)) ok = false;
    });
  for (std::thread& t : workers) t.join();
  curl_global_cleanup();
  return ok ? 0 : 1;
}
