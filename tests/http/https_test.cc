// Addresses that start with "https://" go over TLS with the server's certificate checked.
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>
#include <vector>

#include "http/curl_http_client.h"
#include "http/fetch_page.h"
#include "http/plain_download.h"
#include "http/simple_get.h"
#include "sandbox/certificate.h"
#include "temp_dir.h"

namespace kestrune {
namespace {

using sandbox::WriteSelfSignedCertificate;

TEST(Https, CertificatesAreCheckedAndTrustedOnesServe) {
  TempDir dir;
  const std::string cert = dir.Path("cert.pem"), key = dir.Path("key.pem");
  ASSERT_TRUE(WriteSelfSignedCertificate(cert, key));
  httplib::SSLServer server(cert.c_str(), key.c_str());
  ASSERT_TRUE(server.is_valid());
  server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secure page", "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/page";

  // Not trusted: nothing comes back, and each refusal names the host.
  std::mutex m;
  std::vector<std::string> refused;
  SetCertificateRefusedHandler([&](const std::string& host) {
    std::lock_guard<std::mutex> lock(m);
    refused.push_back(host);
  });
  EXPECT_EQ(FetchPage(url, {.timeoutSeconds = 10}), "");
  EXPECT_EQ(SimpleGet(url), "");
  EXPECT_EQ(PlainDownload(url, 10), "");
  {
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(refused, std::vector<std::string>(3, "127.0.0.1:" + std::to_string(port)));
  }

  SetCertificateAuthorityFile(cert);
  EXPECT_EQ(FetchPage(url, {.timeoutSeconds = 10}), "secure page");
  EXPECT_EQ(SimpleGet(url), "secure page");
  EXPECT_EQ(PlainDownload(url, 10), "secure page");
  // The same server spoken to in plain HTTP gives nothing either.
  EXPECT_EQ(FetchPage("http://127.0.0.1:" + std::to_string(port) + "/page", {.timeoutSeconds = 5}),
            "");
  SetCertificateRefusedHandler({});
  {
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(refused.size(), 3u);  // trusted answers and plain-text failures are no refusals
  }
  SetCertificateAuthorityFile("");

  server.stop();
  serving.join();
}

}  // namespace
}  // namespace kestrune
