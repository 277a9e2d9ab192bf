// The least a collection can cost: the requests and the files of one, made the plainest way.
// Five threads, each with one libcurl handle whose connection stays open, make ten GET requests
// per item (one for the item's call, nine for its pictures) and write nine files per item: five
// into the package's folder, four into a folder of the item's own. No XML is read, no record is
// built, no line is logged. engine_collect runs it as a child beside kestrune-cli, so the
// processor time of both is counted the same way.
//
//   transport_floor BASE_URL ITEMS FOLDER     (exit 0 when every request was answered with 200)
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: transport_floor BASE_URL ITEMS FOLDER\n");
    return 2;
  }
  const std::string base = argv[1];
  const int items = std::atoi(argv[2]);
  const std::filesystem::path folder = argv[3];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  curl_global_init(CURL_GLOBAL_DEFAULT);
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
