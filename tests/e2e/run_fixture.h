// A collection through the session both programs run: deployment settings from a kestrune.ini
// written by the practice marketplace (short time-outs), the credential pool loaded from its
// vendor list by the session, the console's mutex-guarded list, and a log that keeps its lines
// and can act on one (as a window thread would while a worker waits for it).
//
// The checks compare the data package against what the record assembly makes of each item's
// answer without any fault, so a fault can only remove whole rows, never change one.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/collection_session.h"
#include "app/deploy_settings.h"
#include "cli/console_ports.h"
#include "csv_reader.h"
#include "doc/xml_document.h"
#include "engine/package_format.h"
#include "engine/record_assembly.h"
#include "engine/run_controller.h"
#include "http/curl_http_client.h"
#include "http/fetch_page.h"
#include "http/plain_download.h"
#include "native_path.h"
#include "openplatform/credential_pool.h"
#include "openplatform/signing.h"
#include "recording_log.h"
#include "sandbox/marketplace.h"
#include "sandbox/pictures.h"
#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune::e2e {

// 5.X layout columns (the header has three lines).
inline constexpr std::size_t kColumns = 48;
inline constexpr std::size_t kPicturesColumn = 28;
inline constexpr std::size_t kIdColumn = 36;

// What a session's run tells the fixture: its log lines into the fixture's log, its end into
// the completion record (as the console would report it).
class FixtureObserver : public SessionObserver {
 public:
  struct Completion {
    bool shown = false;  // the package was written
    int total = 0, succeeded = 0, failed = 0;
    bool writeFailed = false;
    std::string failedPath;
  };
  explicit FixtureObserver(std::shared_ptr<OperationLog> log) : log_(std::move(log)) {}
  void LogLine(const std::string& line) override { log_->Append(line); }
  void Finished(const SessionOutcome& outcome) override {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = outcome;
  }
  std::optional<SessionOutcome> FinishedWith() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
  }

 private:
  std::shared_ptr<OperationLog> log_;
  std::mutex mutex_;
  std::optional<SessionOutcome> finished_;
};

// What a finished run left behind.
struct RunResult {
  bool ended = false;
  FixtureObserver::Completion completion;
  std::optional<SessionOutcome> outcome;  // as the session's end reported it
  std::vector<std::string> outcomeLines;  // what every front end says of it
  bool csvExists = false;
  std::vector<std::vector<std::string>> records;  // data rows only
  std::vector<FailedItem> failedItems;            // as the run tracked them
  std::string csvError;                           // what the strict reader refused, if anything
  int picturesFailed = 0;                         // as the run counted them
};

// Whether the marketplace answers path with no picture: empty, hung or an error page.
inline bool FailingPicturePath(const std::string& path) {
  return path.find("/empty/") != std::string::npos || path.find("/hang/") != std::string::npos ||
         sandbox::PictureFaultStatus(path) > 0;
}

class E2eRun {
 public:
  explicit E2eRun(sandbox::MarketplaceOptions options = {}, int fetchTimeout = 2,
                  int downloadTimeout = 2) {
    InitHttpTransport();
    market = std::make_unique<sandbox::Marketplace>(std::move(options));
    EXPECT_TRUE(market->Start());
    EXPECT_TRUE(market->WriteDeployFile(dir.Root(), fetchTimeout, downloadTimeout));
    deploy = LoadDeploySettings(dir.Root());
    savePath = dir.Path("csv100.csv");
    settings.failureHandling = PictureFailureMode::kRetryThenDelete;
  }
  ~E2eRun() {
    if (run) {
      run->Stop();
      run->Wait(std::chrono::seconds(60));
    }
    market->Stop();
  }

  void AddItems(int from, int count) {
    const auto& all = market->Items().Items();
    for (int i = from; i < from + count && i < static_cast<int>(all.size()); ++i)
      rows.push_back(
          ItemRow{all[i].title, all[i].price, "http://x/" + all[i].numIid, all[i].numIid});
  }

  // Starts the session over rows with settings; kNone when its run started.
  SessionRefusal Start() {
    items = std::make_shared<ConsoleItemList>(rows);
    SessionRequest request;
    request.items = items;
    request.savePath = savePath;
    request.settings = settings;
    request.deploy = deploy;
    request.credentials = credentials;
    return CollectionSession::Start(std::move(request), observer, run).refusal;
  }

  RunResult Finish(int seconds = 300) {
    RunResult r;
    r.ended = run->Wait(std::chrono::seconds(seconds));
    r.outcome = observer->FinishedWith();
    if (r.outcome) {
      r.completion.shown = r.outcome->end == SessionEnd::kWritten;
      r.completion.total = r.outcome->total;
      r.completion.succeeded = r.outcome->succeeded;
      r.completion.failed = r.outcome->failed;
      r.completion.writeFailed = r.outcome->end == SessionEnd::kWriteFailed;
      if (r.completion.writeFailed) r.completion.failedPath = r.outcome->packagePath;
      r.outcomeLines = OutcomeLines(*r.outcome);
    }
    r.failedItems = run->Outcome().failedItems;
    r.csvExists = FileExists(savePath);
    r.picturesFailed = run->Snapshot().picturesFailed;
    std::string text;
    if (r.csvExists && ReadFileBytes(savePath, text)) {
      r.records = ReadCsv(text, &r.csvError);
      EXPECT_EQ(r.csvError, "") << "the package is not well-formed CSV";
      const std::ptrdiff_t headerLines = settings.layout == PackageLayout::k4X ? 1 : 3;
      if (static_cast<std::ptrdiff_t>(r.records.size()) >= headerLines)
        r.records.erase(r.records.begin(), r.records.begin() + headerLines);
    }
    return r;
  }

  // The row the record assembly makes of body (an answer as the gateway sends it), pictures left
  // out, split into its fields; empty when the answer makes no row.
  std::vector<std::string> ExpectedFields(const std::string& body, const std::string& id) {
    XmlDocument doc;
    doc.LoadText(UpToNul(body));
    RecordingLog scratch;
    const RunSettings runSettings = RunSettingsOf(settings);
    WorkerContext ctx;
    ctx.worker = 1;
    ctx.log = &scratch;
    ctx.settings = &runSettings;
    ItemRecord record;
    AssembleItemRecord(doc, ctx, 1, 1, record);
    if (!record.makesRow) return {};
    auto records = ReadCsv(FormatPackageRow(record, id, settings.layout, deploy.tmallHost));
    return records.empty() ? std::vector<std::string>{} : records[0];
  }
  // The gateway's answer for a catalogue item (UTF-8, as the marketplace sends it).
  std::string GatewayAnswer(const sandbox::CatalogueItem& item) {
    std::string xml = sandbox::ItemGetResponseXml(item, market->ItemHost());
    const std::string gbk = "encoding=\"GBK\"";
    xml.replace(xml.find(gbk), gbk.size(), "encoding=\"utf-8\"");
    return GbkToUtf8(xml);
  }
  std::vector<std::string> ExpectedFields(const std::string& id) {
    const sandbox::CatalogueItem* item = market->Items().Find(id);
    if (!item) return {};
    return ExpectedFields(GatewayAnswer(*item), id);
  }

  // Every data row is whole and equals the fault-free row of its id (pictures aside); every
  // picture it lists is on disk with the bytes of its address, or empty when its download
  // failed (never a piece). Returns the ids of the rows in file order.
  std::vector<std::string> CheckRows(const RunResult& r, bool picturesMayFail) {
    std::vector<std::string> ids;
    for (const auto& fields : r.records) {
      EXPECT_EQ(fields.size(), kColumns);
      if (fields.size() != kColumns) continue;
      const std::string& id = fields[kIdColumn];
      ids.push_back(id);
      std::vector<std::string> want = ExpectedFields(id);
      std::vector<std::string> got = fields;
      got[kPicturesColumn].clear();
      if (!want.empty()) want[kPicturesColumn].clear();
      EXPECT_EQ(got, want) << "row of " << id;
      CheckPictures(id, fields[kPicturesColumn], picturesMayFail);
    }
    return ids;
  }

  void CheckPictures(const std::string& id, const std::string& list, bool mayFail) {
    const sandbox::CatalogueItem* item = market->Items().Find(id);
    if (!item) return;
    std::vector<std::string> paths;
    for (const auto& p : item->itemImgs) paths.push_back(p.path);
    for (const auto& p : item->propImgs) paths.push_back(p.path);
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
      names.push_back(list.substr(at, 32));
      std::size_t end = list.find("|;", at);
      if (end == std::string::npos) break;
      at = end + 2;
    }
    ASSERT_EQ(names.size(), paths.size()) << id;
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::string bytes;
      ASSERT_TRUE(ReadFileBytes(JoinPath(PictureFolder(), names[i] + ".tbi"), bytes)) << paths[i];
      const std::string want = ExpectedPicture(paths[i]);
      if (mayFail && bytes.empty()) continue;
      EXPECT_TRUE(bytes == want) << id << " " << paths[i] << " has " << bytes.size() << " bytes";
    }
  }

  static std::string ExpectedPicture(const std::string& path) {
    // An error page is no picture: its download fails and leaves an empty file.
    return FailingPicturePath(path) ? "" : sandbox::PictureBytes(path);
  }

  // The pictures of the listed items that the package must lack: main and property pictures
  // that fail, and (when description pictures are downloaded) each failing address of a
  // description. The catalogue's descriptions name each address once.
  int FailingPictures() const {
    int n = 0;
    for (const ItemRow& row : rows) {
      const sandbox::CatalogueItem* item = market->Items().Find(row.id);
      if (!item) continue;
      for (const auto& p : item->itemImgs) n += FailingPicturePath(p.path);
      for (const auto& p : item->propImgs) n += FailingPicturePath(p.path);
      if (!settings.downloadDescriptionPictures) continue;
      for (std::size_t at = item->desc.find("&quot;"); at != std::string::npos;) {
        const std::size_t end = item->desc.find("&quot;", at + 6);
        if (end == std::string::npos) break;
        const std::string value = item->desc.substr(at + 6, end - at - 6);
        if (value.find("//") != std::string::npos) n += FailingPicturePath(value);
        at = item->desc.find("&quot;", end + 6);
      }
    }
    return n;
  }

  std::string PictureFolder() const { return dir.Path("csv100"); }

  TempDir dir;
  std::unique_ptr<sandbox::Marketplace> market;
  DeploySettings deploy;
  SettingsRecord settings;
  std::optional<CredentialPool> credentials;  // none: the session loads them from the vendor
  std::vector<ItemRow> rows;
  std::shared_ptr<ConsoleItemList> items;
  std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
  std::shared_ptr<FixtureObserver> observer = std::make_shared<FixtureObserver>(log);
  std::shared_ptr<CollectionSession> run;
  std::string savePath;
};

}  // namespace kestrune::e2e
