#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>

#include "app/app_state.h"
#include "app/collection_session.h"
#include "app/deploy_settings.h"
#include "app/log_file.h"
#include "app/package_folder.h"
#include "app/run_directory.h"
#include "app/settings_file.h"
#include "app/write_leftovers.h"
#include "engine/run_journal.h"
#include "engine/save_location.h"
#include "native_path.h"
#include "openplatform/time_helpers.h"
#include "platform/file_faults.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "sandbox/certificate.h"
#include "temp_dir.h"
#include "test_environment.h"
#include "text/clock.h"
#include "text/files.h"
#include "text/gbk.h"
#include "text/md5.h"
#include "text/profile.h"

namespace kestrune {
namespace {

LocalTime FixedClock() {
  LocalTime t;
  t.year = 2013;
  t.month = 11;
  t.day = 21;
  t.hour = 10;
  t.minute = 13;
  t.second = 20;
  t.milliseconds = 5;
  return t;
}

class FixedClockTest : public ::testing::Test {
 protected:
  void SetUp() override { SetClockForTesting(FixedClock); }
  TestEnvironment environment_;
};

TEST_F(FixedClockTest, UnixTimeTextCountsFromEightOClock) {
  EXPECT_EQ(UnixTimeText(true), "1385000000");
  EXPECT_EQ(UnixTimeText(), "1385000000005");  // 5 ms is added, so the tail is 005
}

// The seconds and the milliseconds come from one reading: a clock that turns to the next second
// between two readings would otherwise give 10:13:21 with the 999 ms of 10:13:20.
TEST_F(FixedClockTest, UnixTimeTextReadsTheClockOnce) {
  int reads = 0;
  SetClockForTesting([&reads] {
    LocalTime t = FixedClock();
    if (reads++ == 0) {
      t.milliseconds = 999;
    } else {
      t.second += 1;
      t.milliseconds = 0;
    }
    return t;
  });
  EXPECT_EQ(UnixTimeText(), "1385000000999");
  EXPECT_EQ(reads, 1);
}

TEST_F(FixedClockTest, DefaultPackagePathUsesTheRunDirectory) {
  const std::string path = DefaultPackagePath(NativeForm("/home/u/tool.v2"));
  EXPECT_EQ(path, NativeForm("/home/u/tool.v2/csv1385000000.csv"));
  SaveLocation loc = SplitSavePath(path);
  EXPECT_EQ(loc.saveDirectory, NativeForm("/home/u/tool.v2/"));
  EXPECT_EQ(loc.csvBaseName, "csv1385000000");
  EXPECT_EQ(DefaultPackagePath(NativeForm("/opt/k/")), NativeForm("/opt/k/csv1385000000.csv"));
}

TEST(SplitSavePath, Cases) {
  struct Case {
    std::string path, directory, base;
  } cases[] = {
      {"/data/a.b.csv", "/data/", "a"},
      {"/data/name", "/data/", ""},         // no dot
      {"/data/.hidden.csv", "/data/", ""},  // starts with a dot
      {"/da.ta/x.csv", "/da.ta/", "x"},     // dot in a folder name does not count
      {"plain.csv", "", "plain"},           // no separator
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const std::string path = NativeForm(c.path);
    SaveLocation loc = SplitSavePath(path);
    EXPECT_EQ(loc.saveDirectory, NativeForm(c.directory)) << path;
    EXPECT_EQ(loc.csvBaseName, c.base) << path;
  }
  // A GBK folder name whose trail byte is "/" cannot occur (0x2F is no trail byte), but one
  // ending in "\" or "|" must not confuse the split either, not even where "\" separates.
  SaveLocation gbk =
      SplitSavePath(NativeForm("/d/\x81\x5C"
                               "x.csv"));
  EXPECT_EQ(gbk.saveDirectory, NativeForm("/d/"));
  EXPECT_EQ(gbk.csvBaseName,
            "\x81\x5C"
            "x");
}

TEST(CheckSavePath, RefusesWhatCouldNotTakeAPackage) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.Path("blocked"), "x"));
  ASSERT_TRUE(CreateFolder(dir.Path("taken.csv")));
  struct Case {
    std::string path;
    SavePathProblem problem;
  } cases[] = {
      {dir.Path("a.csv"), SavePathProblem::kNone},
      {dir.Path("a.b.CSV"), SavePathProblem::kNone},  // any case, the base name ends at a dot
      {dir.Path("a.csv.txt"), SavePathProblem::kNotCsv},
      {dir.Path("csv"), SavePathProblem::kNotCsv},
      {dir.Path("a.csv/"), SavePathProblem::kNotCsv},
      {"a.csv", SavePathProblem::kRelative},
      {NativeForm("sub/a.csv"), SavePathProblem::kRelative},
      {"", SavePathProblem::kRelative},
      {dir.Path("taken.csv"), SavePathProblem::kIsFolder},
      {dir.Path("missing/a.csv"), SavePathProblem::kNoFolder},
      {dir.Path("blocked/a.csv"), SavePathProblem::kNoFolder},  // a file where the folder is
      // Creating a file there fails for every user, root too. Windows reads a path without a
      // drive as one on the current drive.
      {"/proc/a.csv",
       kPathSeparator == '/' ? SavePathProblem::kFolderNotWritable : SavePathProblem::kRelative},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckSavePath(c.path), c.problem) << c.path;
  // The check leaves nothing behind in the folder it tried.
  int left = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Root())) left += !e.is_directory();
  EXPECT_EQ(left, 1);  // "blocked"
}

TEST(DeploySettings, DefaultsAndOverrides) {
  TempDir dir;
  DeploySettings d = LoadDeploySettings(dir.Root());
  EXPECT_EQ(d.vendorBaseUrl, "");
  EXPECT_EQ(d.gatewayUrl, "http://gw.api.taobao.com/router/rest");
  EXPECT_EQ(d.itemHost, "item.taobao.com");
  EXPECT_EQ(d.tmallHost, "detail.tmall.com");
  EXPECT_EQ(d.rotation, 7);
  EXPECT_EQ(d.fetchTimeoutSeconds, 90);
  EXPECT_EQ(d.downloadTimeoutSeconds, 60);

  ASSERT_TRUE(
      WriteFileBytes(DeployFilePath(dir.Root()),
                     "[deploy]\r\nvendor_base_url=http://127.0.0.1:1/vnqx_api/\r\n"
                     "item_host=127.0.0.1:18081\r\nrotation=3\r\nfetch_timeout_seconds=x\r\n"));
  std::string error = "stale";
  d = LoadDeploySettings(dir.Root(), &error);
  EXPECT_EQ(d.vendorBaseUrl, "http://127.0.0.1:1/vnqx_api/");
  EXPECT_EQ(d.itemHost, "127.0.0.1:18081");
  EXPECT_EQ(d.rotation, 3);
  EXPECT_EQ(d.fetchTimeoutSeconds, 90);  // not a number: the default holds, and it is an error
  EXPECT_EQ(error, DeployFilePath(dir.Root()) +
                       GBK(" 的 [deploy] 中 fetch_timeout_seconds 是 \"x\"，应当是"
                           "1 到 1000000 的整数（秒数）"));

  // Keys that are missing keep their defaults without a word; the good keys still count.
  ASSERT_TRUE(WriteFileBytes(DeployFilePath(dir.Root()),
                             "[other]\r\ngateway_url=\r\n[deploy]\r\n"
                             "gateway_url=HTTPS://gw.example:8443/router/rest\r\n"
                             "fetch_timeout_seconds=1\r\ndownload_timeout_seconds=1000000\r\n"
                             "rotation=0\r\n"));
  d = LoadDeploySettings(dir.Root(), &error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(d.gatewayUrl, "HTTPS://gw.example:8443/router/rest");
  EXPECT_EQ(d.fetchTimeoutSeconds, 1);
  EXPECT_EQ(d.downloadTimeoutSeconds, 1000000);
  EXPECT_EQ(d.rotation, 0);
  EXPECT_EQ(d.itemHost, "item.taobao.com");
}

TEST(DeploySettings, AKeyThatIsThereButEmptyOrInvalidIsAnErrorNamingKeyAndFile) {
  struct Case {
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"gateway_url", ""},  // once meant the public gateway
      {"gateway_url", "   "},
      {"gateway_url", "file:///etc/passwd"},
      {"gateway_url", "http:///router/rest"},  // no host
      {"gateway_url", "http://a b/router/rest"},
      {"vendor_base_url", ""},
      {"vendor_base_url", "127.0.0.1/vnqx_api/"},
      {"item_host", ""},
      {"item_host", "http://item.taobao.com"},
      {"tmall_host", "detail.tmall.com/x"},
      {"rotation", "33"},
      {"rotation", "-1"},
      {"fetch_timeout_seconds", "-1"},  // these three once became 90 s
      {"fetch_timeout_seconds", "0"},
      {"fetch_timeout_seconds", "three"},
      {"fetch_timeout_seconds", "9 0"},
      {"fetch_timeout_seconds", "1000001"},
      {"download_timeout_seconds", ""},
      {"download_timeout_seconds", "+5"},
      {"download_timeout_seconds", "99999999999999999999"},
  };
  TempDir dir;
  const std::string file = DeployFilePath(dir.Root());
  const DeploySettings defaults;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    ASSERT_TRUE(WriteFileBytes(file, std::string("[deploy]\r\n") + c.key + "=" + c.value + "\r\n"));
    std::string error;
    const DeploySettings d = LoadDeploySettings(dir.Root(), &error);
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(error.rfind(file + GBK(" 的 [deploy] 中 ") + c.key + " ", 0), 0u) << error;
    EXPECT_EQ(d.gatewayUrl, defaults.gatewayUrl);
    EXPECT_EQ(d.fetchTimeoutSeconds, defaults.fetchTimeoutSeconds);
    EXPECT_EQ(d.rotation, defaults.rotation);
  }

  // Every bad key is named, one line each; a file that cannot be read is not taken as empty.
  ASSERT_TRUE(WriteFileBytes(file, "[deploy]\r\nitem_host=\r\nrotation=x\r\n"));
  std::string error;
  LoadDeploySettings(dir.Root(), &error);
  EXPECT_EQ(error, file + GBK(" 的 [deploy] 中 item_host 为空，应当是主机名，可以带“:端口”\n") +
                       file + GBK(" 的 [deploy] 中 rotation 是 \"x\"，应当是0 到 32 的整数"));
}

// kestrune.ini and options.ini are read at start: one that is no regular file is refused with a
// line naming it, without being opened (a FIFO blocked the start, /dev/zero fed it without end).
TEST(DeploySettings, SettingsFilesThatAreNoRegularFileAreRefusedUnread) {
  TempDir dir;
  const std::string deployFile = DeployFilePath(dir.Root());
  const std::string optionsFile = OptionsFilePath(dir.Root());
  ASSERT_TRUE(CreateFolder(dir.Path("options")));
  EXPECT_EQ(ProfileFileRefusal(optionsFile), "");  // missing: every key keeps its default
  struct Case {
    const char* what;
    std::function<bool(const std::string&)> make;
  };
  const Case cases[] = {
      {"folder", [](const std::string& p) { return std::filesystem::create_directory(p); }},
#ifndef _WIN32
      {"fifo", [](const std::string& p) { return MakePipe(p); }},
      {"endless device", [](const std::string& p) { return MakeLink(EndlessDevice(), p); }},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& file : {deployFile, optionsFile}) {
      std::filesystem::remove(file);
      ASSERT_TRUE(c.make(file));
    }
    std::string error;
    const DeploySettings d = LoadDeploySettings(dir.Root(), &error);
    EXPECT_EQ(error, deployFile + GBK(" 不是普通文件"));
    EXPECT_EQ(d.gatewayUrl, DeploySettings().gatewayUrl);
    EXPECT_EQ(ProfileFileRefusal(optionsFile), optionsFile + GBK(" 不是普通文件"));
    // Nothing reads it or writes over it.
    EXPECT_EQ(ReadProfileValue(optionsFile, "SAVE", "type", "none"), "none");
    EXPECT_FALSE(WriteProfileValue(optionsFile, "SAVE", "type", "4"));
    for (const std::string& file : {deployFile, optionsFile})
      EXPECT_NE(KindOf(file), FileKind::kRegular);
  }
  std::filesystem::remove(deployFile);
  ASSERT_TRUE(MakeSparseFile(deployFile, kMaxProfileFileBytes + 1));
  std::string error;
  LoadDeploySettings(dir.Root(), &error);
  EXPECT_EQ(error, deployFile + GBK(" 大于 4 MB"));
}

// ca_file must name a readable regular file that holds a certificate; a relative name is one in
// the run directory, wherever the program was started from.
TEST(DeploySettings, CaFileIsAReadableFileInTheRunDirectory) {
  TempDir dir;
  const std::string file = DeployFilePath(dir.Root());
  sandbox::SelfSignedCertificate made;
  ASSERT_TRUE(sandbox::MakeSelfSignedCertificate({"localhost"}, made));
  const std::string& pem = made.certificatePem;
  const std::string cut = pem.substr(0, pem.size() / 2);
  // What the transport would not load: nothing, no PEM, a key only, a block cut short.
  const std::pair<const char*, std::string> unusable[] = {
      {"empty.pem", ""},
      {"garbage.pem", "not a certificate\n\x01\xff\xfe"},
      {"begin.pem", "-----BEGIN CERTIFICATE-----\n"},
      {"key.pem", made.keyPem},
      {"cut.pem", cut},
      {"then-cut.pem", pem + cut},
  };
  for (const auto& [name, text] : unusable) ASSERT_TRUE(WriteFileBytes(dir.Path(name), text));
  ASSERT_TRUE(WriteFileBytes(dir.Path("ca.pem"), pem));
  ASSERT_TRUE(WriteFileBytes(dir.Path("noted.pem"), "issued for the shop\n" + pem + "\n"));
  ASSERT_TRUE(std::filesystem::create_directory(dir.Path("pems")));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path("pems"));  // a ca.pem here must not be the one used
  struct Case {
    std::string value;
    std::string caFile;  // "" = refused
  };
  const Case cases[] = {
      {"ca.pem", dir.Path("ca.pem")},
      {dir.Path("ca.pem"), dir.Path("ca.pem")},
      {"noted.pem", dir.Path("noted.pem")},  // text around the block, as bundles have
      {"missing.pem", ""},
      {"pems", ""},  // a folder
#ifndef _WIN32
      {EndlessDevice(), ""},
#endif
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const auto& [name, text] : unusable) all.push_back({name, ""});
  for (const Case& c : all) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(WriteFileBytes(file, "[deploy]\r\nca_file=" + c.value + "\r\n"));
    std::string error;
    const DeploySettings d = LoadDeploySettings(dir.Root(), &error);
    EXPECT_EQ(d.caFile, c.caFile);
    if (c.caFile.empty())
      EXPECT_EQ(error, file + GBK(" 的 [deploy] 中 ca_file 是 \"") + c.value +
                           GBK("\"，应当是可以读取的证书文件（不带文件夹的名称从运行目录找起）"));
    else
      EXPECT_EQ(error, "");
  }
  std::filesystem::current_path(before);
}

// Leftovers of interrupted writes go at start from the run directory, its options folder, and
// the package's folder and picture folder; nothing else does, nor a temporary file being written.
TEST(WriteLeftovers, OnlyOldFilesOfTheWritersOwnNamingGo) {
  TempDir dir;
  const std::string options = dir.Path("options");
  const std::string out = dir.Path("out");
  const std::string pictures = dir.Path("out/shirt");
  const std::string below = dir.Path("out/shirt/deeper");
  for (const std::string& f : {options, out, pictures, below}) ASSERT_TRUE(CreateFolder(f));
  const auto make = [](const std::string& path, bool old) {
    EXPECT_TRUE(WriteFileBytes(path, "x")) << path;
    if (old)
      std::filesystem::last_write_time(
          std::filesystem::path(path),
          std::filesystem::file_time_type::clock::now() - std::chrono::minutes(11));
  };
  const std::vector<std::string> gone = {
      dir.Path(".kestrune.ini.0123abcd.tmp"),
      JoinPath(options, ".options.ini.deadbeef.tmp"),
      JoinPath(out, ".shirt.csv.00000000.tmp"),
      JoinPath(out, ".shirt.failed.txt.9f8e7d6c.tmp"),
      JoinPath(pictures, ".0123456789abcdef.jpg.12345678.tmp"),
  };
  const std::vector<std::string> kept = {
      // Named apart from those above in more than case: on Windows a name differing only in
      // case is the same file.
      dir.Path(".other.ini.0123ABCD.tmp"),         // not our hexadecimal digits
      dir.Path(".kestrune.ini.0123abc.tmp"),       // seven
      dir.Path("kestrune.ini.0123abcd.tmp"),       // not hidden
      dir.Path("..0123abcd.tmp"),                  // no name
      dir.Path(".kestrune.ini.0123abcd.tmp.bak"),  // another end
      dir.Path(".other.ini.0123abcd.TMP"),
      dir.Path(".kestrune-write-check-1-2"),
      dir.Path("notes.tmp"),
      JoinPath(below, ".deep.jpg.12345678.tmp"),  // below the picture folder
      dir.Path("other/.x.csv.12345678.tmp"),      // a folder no one writes here
  };
  ASSERT_TRUE(CreateFolder(dir.Path("other")));
  for (const std::string& p : gone) make(p, true);
  for (const std::string& p : kept) make(p, true);
  // A write under way: its file is young.
  const std::string young = JoinPath(out, ".shirt.csv.abcdef01.tmp");
  make(young, false);
  // A folder and a link of the naming are not files left by a write.
  ASSERT_TRUE(CreateFolder(JoinPath(out, ".dir.csv.12345678.tmp")));
#ifndef _WIN32
  ASSERT_TRUE(MakeLink(dir.Path("notes.tmp"), JoinPath(out, ".link.csv.12345678.tmp")));
#endif

  RemoveRunDirectoryLeftovers(dir.Root());
  RemovePackageLeftovers(JoinPath(out, "shirt.csv"));
  for (const std::string& p : gone) EXPECT_FALSE(FileExists(p)) << p;
  for (const std::string& p : kept) EXPECT_TRUE(FileExists(p)) << p;
  EXPECT_TRUE(FileExists(young));
  EXPECT_TRUE(IsFolder(JoinPath(out, ".dir.csv.12345678.tmp")));
#ifndef _WIN32
  EXPECT_EQ(KindOf(JoinPath(out, ".link.csv.12345678.tmp")), FileKind::kLink);
#endif
}

TEST(RunDirectory, HomeOptionWinsAndIsCreated) {
  TempDir dir;
  const std::string home = dir.Path("home/");
  EXPECT_EQ(ResolveRunDirectory(home, ""), dir.Path("home"));
  EXPECT_TRUE(FileExists(dir.Path("home")));
  EXPECT_EQ(OptionsFilePath(dir.Path("home")), dir.Path("home/options/options.ini"));

  // A relative home is taken from the current folder once, so paths inside it stay valid.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Root());
  const std::string relative = ResolveRunDirectory("rel/./h", "");
  std::filesystem::current_path(before);
  EXPECT_EQ(relative, JoinPath(std::filesystem::canonical(dir.Root()).string(), "rel/h"));
  EXPECT_TRUE(FileExists(dir.Path("rel/h")));
}

// Packages go where the user finds them: beside the settings when the run directory is one the
// user chose or the program's own folder, else in the documents folder's Kestrune (created);
// without a usable documents folder, in the run directory after all.
TEST(PackageFolder, TheDocumentsFolderWhenTheRunDirectoryIsHidden) {
  TempDir dir;
  const std::string run = dir.Path("run"), documents = dir.Path("Documents");
  ASSERT_TRUE(CreateFolders(run));
  EXPECT_EQ(DefaultPackageFolder(run, RunDirectoryKind::kChosen, documents), run);
  EXPECT_EQ(DefaultPackageFolder(run, RunDirectoryKind::kProgramFolder, documents), run);
  EXPECT_FALSE(FileExists(documents));
  EXPECT_EQ(DefaultPackageFolder(run, RunDirectoryKind::kUserData, documents),
            dir.Path("Documents/Kestrune"));
  EXPECT_TRUE(IsFolder(dir.Path("Documents/Kestrune")));
  EXPECT_EQ(DefaultPackageFolder(run, RunDirectoryKind::kUserData, ""), run);
  ASSERT_TRUE(WriteFileBytes(dir.Path("file"), "x"));
  EXPECT_EQ(DefaultPackageFolder(run, RunDirectoryKind::kUserData, dir.Path("file")), run);
  EXPECT_FALSE(UserDocumentsFolder().empty());
}

#ifndef _WIN32
// The user's documents folder as the desktop names it: XDG_DOCUMENTS_DIR, else the user-dirs
// file's entry ($HOME expanded), else $HOME/Documents.
TEST(PackageFolder, DocumentsFolderOnLinux) {
  TempDir dir;
  struct Restore {
    std::string name;
    std::string value;
    bool had;
    ~Restore() {
      if (had)
        setenv(name.c_str(), value.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  };
  std::vector<std::unique_ptr<Restore>> restore;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"}) {
    const char* value = std::getenv(name);
    restore.push_back(
        std::make_unique<Restore>(Restore{name, value ? value : "", value != nullptr}));
  }
  setenv("HOME", dir.Root().c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(UserDocumentsFolder(), dir.Path("Documents"));
  ASSERT_TRUE(CreateFolders(dir.Path(".config")));
  ASSERT_TRUE(
      WriteFileBytes(dir.Path(".config/user-dirs.dirs"),
                     "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                     "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));
  EXPECT_EQ(UserDocumentsFolder(), dir.Path("Dokumente"));
  setenv("XDG_DOCUMENTS_DIR", "/srv/docs", 1);
  EXPECT_EQ(UserDocumentsFolder(), "/srv/docs");
}
#endif

// After a run the next one is offered a name nothing of an earlier package uses: not its CSV,
// its journal or failed list, nor its picture folder.
TEST_F(FixedClockTest, AFreshPackageNameIsOneNoEarlierRunUsed) {
  TempDir dir;
  EXPECT_EQ(FreshPackagePath(dir.Root()), dir.Path("csv1385000000.csv"));
  ASSERT_TRUE(WriteFileBytes(dir.Path("csv1385000000.csv"), "older"));
  ASSERT_TRUE(CreateFolders(dir.Path("csv1385000001")));
  ASSERT_TRUE(WriteFileBytes(JournalPath(dir.Path("csv1385000002.csv")), "journal"));
  EXPECT_EQ(FreshPackagePath(dir.Root() + kPathSeparatorText.data()),
            dir.Path("csv1385000003.csv"));
}

// One copy per name: a second claim is refused while the first holds it, a wake reaches the
// first's callback, and once the first is gone the name can be claimed again and no wake lands.
TEST(SingleInstance, OneClaimPerNameAndAWakeReachesIt) {
  const std::string name = "test-" + Md5Hex(TempDir().Root(), true);
  std::mutex mutex;
  std::condition_variable woken;
  int wakes = 0;
  auto first = InstanceClaim::Claim(name, [&] {
    std::lock_guard lock(mutex);
    ++wakes;
    woken.notify_all();
  });
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(InstanceClaim::Claim(name, [] {}), nullptr);
  EXPECT_NE(InstanceClaim::Claim(name + "-other", [] {}), nullptr);
  ASSERT_TRUE(WakeRunningInstance(name));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(woken.wait_for(lock, std::chrono::seconds(30), [&] { return wakes == 1; }));
  }
  first.reset();
  EXPECT_FALSE(WakeRunningInstance(name));
  EXPECT_NE(InstanceClaim::Claim(name, [] {}), nullptr);
  EXPECT_EQ(wakes, 1);
  // One run directory is one name, however it is written.
  TempDir dir;
  EXPECT_EQ(InstanceName(dir.Root()), InstanceName(dir.Root() + kPathSeparatorText.data()));
  EXPECT_NE(InstanceName(dir.Root()), InstanceName(dir.Path("other")));
}

TEST(AppState, StartsEmpty) {
  AppState state;
  EXPECT_TRUE(state.credentialPool.empty());
  EXPECT_EQ(state.collectionMode, "");
  EXPECT_EQ(state.collection, nullptr);
  EXPECT_EQ(state.discovery->pagesTaken.load(), 0);
}

// The desktop's log on disk: lines appended whole to the file of their day, a new file when the
// day changes, and a folder that cannot be made costs the lines nothing but their copy there.
TEST(DailyLogFile, AppendsToTheFileOfTheDay) {
  TempDir dir;
  DailyLogFile log(dir.Root());
  LocalTime first;
  first.year = 2026;
  first.month = 12;
  first.day = 31;
  LocalTime next = first;
  next.year = 2027;
  next.month = 1;
  next.day = 1;
  EXPECT_EQ(log.PathFor(first), dir.Path("logs/2026-12-31.log"));
  ASSERT_TRUE(log.Append(GBK("第一行") + "\r\n", first));
  ASSERT_TRUE(log.Append("two\r\n", first));
  ASSERT_TRUE(log.Append("three\r\n", next));
  std::string text;
  ASSERT_TRUE(ReadFileBytes(dir.Path("logs/2026-12-31.log"), text));
  EXPECT_EQ(text, GBK("第一行") + "\r\ntwo\r\n");
  ASSERT_TRUE(ReadFileBytes(dir.Path("logs/2027-01-01.log"), text));
  EXPECT_EQ(text, "three\r\n");
  // Reopened later (the next start of the program), the file grows on.
  DailyLogFile again(dir.Root());
  ASSERT_TRUE(again.Append("four\r\n", next));
  ASSERT_TRUE(ReadFileBytes(dir.Path("logs/2027-01-01.log"), text));
  EXPECT_EQ(text, "three\r\nfour\r\n");

  ASSERT_TRUE(WriteFileBytes(dir.Path("blocked"), "a file where the folder would go"));
  DailyLogFile blocked(dir.Path("blocked"));
  EXPECT_FALSE(blocked.Append("lost\r\n", first));
  EXPECT_FALSE(blocked.Append("lost\r\n", first));
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

// The progress line both front ends show: figures a person can plan by, nothing before it is
// known, and the batch first when a list goes in batches.
TEST(ProgressTextTest, SaysWhatIsKnownAndNothingElse) {
  RunSnapshot now;
  now.total = 1000;
  now.finished = 172;
  now.succeeded = 160;
  now.failedSoFar = 12;
  now.picturesSaved = 800;
  EXPECT_EQ(ProgressText(now), "宝贝 172/1000  成功 160  失败 12  图片 800 张");
  now.perMinute = 35.4;
  now.secondsLeft = 23 * 60 + 10;
  now.picturesFailed = 3;
  EXPECT_EQ(ProgressText(now, 2, 3),
            "第 2 批 / 共 3 批  宝贝 172/1000  成功 160  失败 12  每分钟 35 个  剩余约 23 分  "
            "图片 800 张  图片失败 3 张");
  now.finished = now.total;  // done: no time left to give
  EXPECT_EQ(ProgressText(now).find("剩余"), std::string::npos);
  EXPECT_EQ(DurationText(40), "40 秒");
  EXPECT_EQ(DurationText(89), "1 分");
  EXPECT_EQ(DurationText(3900), "1 小时 5 分");
}

// Failures grouped by their short reason, the most frequent first, each item once.
TEST(OutcomeLinesTest, FailuresAreCountedByReason) {
  SessionOutcome outcome;
  outcome.end = SessionEnd::kWritten;
  outcome.total = 5;
  outcome.succeeded = 1;
  outcome.failed = 4;
  outcome.packagePath = "/p/a.csv";
  outcome.failedListPath = "/p/a.failed.txt";
  const auto failed = [](int n, const char* reason, const char* text) {
    return FailedItem{n, ItemRow{"t", "", "", std::to_string(n)},
                      FailureReason{Utf8ToGbk(reason), Utf8ToGbk(text)}};
  };
  outcome.failedItems = {failed(1, "签名无效", "签名无效（错误代码：25）"),
                         failed(2, "宝贝不存在或已下架", "宝贝不存在或已下架（a）"),
                         failed(3, "宝贝不存在或已下架", "宝贝不存在或已下架（b）"),
                         failed(4, "", "")};
  const std::vector<std::string> lines = OutcomeLines(outcome);
  const std::vector<std::string> tail(lines.end() - 3, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"失败 2 个： 宝贝不存在或已下架",
                                            "失败 1 个： 签名无效", "失败 1 个： 原因不明"}));
  EXPECT_EQ(lines[5], "失败列表： /p/a.failed.txt");

  SessionOutcome second = outcome;
  second.packagePath = "/p/b.csv";
  second.failedListPath.clear();
  second.failedItems.resize(1);
  second.end = SessionEnd::kNothingCollected;
  const std::vector<std::string> both = BatchOutcomeLines({outcome, second});
  EXPECT_EQ(both[0], "下载总数： 10");
  EXPECT_EQ(both[4], "第 1 批数据包： /p/a.csv");
  EXPECT_EQ(both[5], "第 1 批失败列表： /p/a.failed.txt");
  EXPECT_EQ(both[6], "第 2 批未生成数据包： /p/b.csv");
  EXPECT_EQ(both[7], "失败 2 个： 签名无效");
}

}  // namespace
}  // namespace kestrune
