#include "text/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "child_routine.h"
#include "platform/append_file.h"
#include "platform/file_faults.h"
#include "temp_dir.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

std::string Bytes(const std::string& path) {
  std::string bytes = "<unreadable>";
  ReadFileBytes(path, bytes);
  return bytes;
}

// Says only the size of what differs: a failed write may have left megabytes.
::testing::AssertionResult Holds(const std::string& path, const std::string& expected) {
  const std::string bytes = Bytes(path);
  if (bytes == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " holds " << bytes.size() << " bytes starting \""
                                       << bytes.substr(0, 20) << "\"";
}

bool IsHiddenTemporary(const std::string& name, const std::string& target) {
  return name.rfind("." + target + ".", 0) == 0 && name.size() > 4 &&
         name.compare(name.size() - 4, 4, ".tmp") == 0;
}

TEST(WholeFiles, ReplacingKeepsModeLinksAndDevices) {
  TempDir dir;
  const std::string file = dir.Path("a.csv");
  ASSERT_TRUE(WriteFileBytes(file, "first"));
  // Windows files have no mode bits (SetPermissions there sets the read-only attribute only).
  const bool modeBits = kPathSeparator == '/';
  if (modeBits) {
    ASSERT_TRUE(SetPermissions(file, 0640));
  }
  ASSERT_TRUE(WriteFileBytes(file, "second, longer"));
  EXPECT_EQ(Bytes(file), "second, longer");
  if (modeBits) {
    EXPECT_EQ(PermissionsOf(file), 0640u);
  }

  // Written through a link, the link stays and its file changes. Wine makes no links.
  if (MakeLink("a.csv", dir.Path("link.csv"))) {
    ASSERT_TRUE(WriteFileBytes(dir.Path("link.csv"), "through the link", FileSync::kCacheOnly));
    EXPECT_EQ(Bytes(file), "through the link");
    EXPECT_EQ(KindOf(dir.Path("link.csv")), FileKind::kLink);
    EXPECT_EQ(FolderNames(dir.Root()), (std::vector<std::string>{"a.csv", "link.csv"}));
  } else {
    EXPECT_TRUE(RunsUnderWine()) << "no link made";
    std::printf("  links skipped under Wine: it makes no symbolic links\n");
  }

  // A device is written in place: a rename over it would replace the node (as root, for all).
  ASSERT_TRUE(WriteFileBytes(NullDevice(), "nothing"));
  EXPECT_EQ(KindOf(NullDevice()), FileKind::kDevice);
}

// args: the path, and "library" for a writer of another library.
KESTRUNE_CHILD_ROUTINE(WriteBigFile) {
  const std::string big(64 * 1024, 'n');
  const std::string& target = args.at(0);
  if (args.size() < 2) return WriteFileBytes(target, big);
  // A library that writes part of the file and then finds the disk full.
  return WriteFileVia(target, [&](const std::string& temp) {
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(big.data(), 1, big.size(), f) == big.size();
    return std::fclose(f) == 0 && ok;
  });
}

TEST(WholeFiles, FailedWritesLeaveTheOldFileAndNothingElse) {
  ChildFaults diskFull;
  diskFull.fileSizeLimit = 4096;
  ChildFaults nobody;
  nobody.asNobody = true;
  struct Case {
    const char* what;
    std::function<void(const std::string& folder)> parent;  // before the child starts
    ChildFaults child;
    std::string name;  // written in the folder
    bool viaName;      // WriteFileVia rather than bytes
    bool unixOnly;     // permission bits bind nobody on Windows: the folder no one may write
                       // below is the case there
  };
  const Case cases[] = {
      {"disk full", nullptr, diskFull, "old.csv", false, false},
      {"disk full, library writer", nullptr, diskFull, "old.csv", true, false},
      {"folder not writable", [](const std::string& f) { SetPermissions(f, 0555); }, nobody,
       "old.csv", false, true},
      {"path names a folder",
       [](const std::string& f) { CreateFolder(f + "/sub"); },
       {},
       "sub",
       false,
       false},
      {"folder missing", nullptr, {}, "none/new.csv", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.unixOnly && kPathSeparator != '/') continue;
    TempDir dir;
    ASSERT_TRUE(SetPermissions(dir.Root(), 0755));  // reachable for "nobody"
    const std::string folder = dir.Path("f");
    ASSERT_TRUE(CreateFolder(folder));
    ASSERT_TRUE(WriteFileBytes(folder + "/old.csv", "old package"));
    if (c.parent) c.parent(folder);
    const std::vector<std::string> before = FolderNames(folder);
    std::vector<std::string> args = {folder + "/" + c.name};
    if (c.viaName) args.push_back("library");
    const ChildEnd end = RunInChild(c.child, "WriteBigFile", args);
    SetPermissions(folder, 0755);
    ASSERT_TRUE(end.ended && !end.endedFromOutside);
    EXPECT_EQ(end.exitCode, 1) << "the write must fail and say so";
    EXPECT_TRUE(Holds(folder + "/old.csv", "old package"));
    EXPECT_EQ(FolderNames(folder), before);
  }
}

// A folder that takes no new file even from an administrator.
TEST(WholeFiles, AFolderNoOneMayWriteIsLeftAsItWas) {
  TempDir dir;
  const std::string folder = MakeUnwritableFolder(dir.Root());
  ASSERT_FALSE(folder.empty());
  const std::vector<std::string> before = FolderNames(folder);
  EXPECT_FALSE(WriteFileBytes(folder + "/new.csv", "new package"));
  EXPECT_EQ(FolderNames(folder), before);
  RemoveUnwritableFolder(folder);
}

// args: the path.
KESTRUNE_CHILD_ROUTINE(WriteEightMegabytes) {
  return WriteFileBytes(args.at(0), std::string(8 << 20, 'x'));
}

TEST(WholeFiles, DeathInTheMiddleOfAWriteLeavesTheOldFile) {
  TempDir dir;
  const std::string file = dir.Path("pkg.csv");
  ASSERT_TRUE(WriteFileBytes(file, "old package"));
  // The system ends the child inside its write once it passes 1 MB of the 8 MB.
  ChildFaults deadly;
  deadly.fileSizeLimit = 1 << 20;
  deadly.killedAtLimit = true;
  const ChildEnd end = RunInChild(deadly, "WriteEightMegabytes", {file});
  ASSERT_TRUE(end.endedFromOutside);
  EXPECT_TRUE(end.endedAtFileSizeLimit);
  EXPECT_TRUE(Holds(file, "old package"));
  // What the dead program left is a hidden ".tmp" beside it, not another package.
  const std::vector<std::string> names = FolderNames(dir.Root());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(IsHiddenTemporary(names[0], "pkg.csv")) << names[0];
  EXPECT_EQ(names[1], "pkg.csv");
}

TEST(WholeFiles, OnlyRegularFilesWithinTheLimitAreRead) {
  TempDir dir;
  const std::string fifo = MakeNamedPipe(dir.Root(), "fifo");
  ASSERT_FALSE(fifo.empty());
  ASSERT_TRUE(WriteFileBytes(dir.Path("ten"), "0123456789"));
  ASSERT_TRUE(WriteFileBytes(dir.Path("eleven"), "0123456789A"));
  struct Case {
    std::string path;
    ReadFileResult result;
  };
  const Case cases[] = {
      {dir.Path("ten"), ReadFileResult::kRead},
      {dir.Path("eleven"), ReadFileResult::kTooLarge},
      {fifo, ReadFileResult::kNotRegular},             // would wait for a writer forever
      {EndlessDevice(), ReadFileResult::kNotRegular},  // would never end
      {dir.Root(), ReadFileResult::kNotRegular},
      {dir.Path("missing"), ReadFileResult::kUnreadable},
      {"", ReadFileResult::kUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string out = "untouched";
    EXPECT_EQ(ReadRegularFile(c.path, 10, out), c.result);
    EXPECT_EQ(out, c.result == ReadFileResult::kRead ? "0123456789" : "untouched");
  }
}

// A package's pictures go straight to their names, emptied first.
TEST(PicturesInPlace, WrittenStraightToTheirNamesAndNothingBeside) {
  TempDir dir;
  const std::string file = dir.Path("a.tbi");
  ASSERT_TRUE(WriteFileInPlace(file, "an older, longer picture"));
  ASSERT_TRUE(WriteFileInPlace(file, "new"));
  EXPECT_TRUE(Holds(file, "new"));
  ASSERT_TRUE(WriteFileInPlace(dir.Path("empty.tbi"), ""));
  EXPECT_TRUE(Holds(dir.Path("empty.tbi"), ""));
  EXPECT_EQ(FolderNames(dir.Root()), (std::vector<std::string>{"a.tbi", "empty.tbi"}));
}

// args: the path.
KESTRUNE_CHILD_ROUTINE(WriteBigPictureInPlace) {
  return WriteFileInPlace(args.at(0), std::string(64 * 1024, 'p'));
}

// A picture that cannot be written whole is not left half written under its name.
TEST(PicturesInPlace, AFailedWriteLeavesNoPartOfThePicture) {
  TempDir dir;
  const std::string file = dir.Path("a.tbi");
  ASSERT_TRUE(WriteFileInPlace(file, "old picture"));
  ChildFaults diskFull;
  diskFull.fileSizeLimit = 4096;
  const ChildEnd end = RunInChild(diskFull, "WriteBigPictureInPlace", {file});
  ASSERT_TRUE(end.ended && !end.endedFromOutside);
  EXPECT_EQ(end.exitCode, 1) << "the write must fail and say so";
  EXPECT_EQ(FolderNames(dir.Root()), std::vector<std::string>{});

  ASSERT_TRUE(CreateFolder(dir.Path("sub")));
  EXPECT_FALSE(WriteFileInPlace(dir.Path("sub"), "bytes"));
  EXPECT_TRUE(IsFolder(dir.Path("sub")));
  EXPECT_FALSE(WriteFileInPlace(dir.Path("none/b.tbi"), "bytes"));
  EXPECT_FALSE(WriteFileInPlace("", "bytes"));
  // A FIFO without a reader fails at once instead of holding the worker (Linux: the pipe of
  // Windows is held open by this process).
  if (kPathSeparator == '/') {
    const std::string fifo = MakeNamedPipe(dir.Root(), "fifo");
    ASSERT_FALSE(fifo.empty());
    EXPECT_FALSE(WriteFileInPlace(fifo, "bytes"));
    EXPECT_EQ(KindOf(fifo), FileKind::kPipe);
  }
}

// args: the path.
KESTRUNE_CHILD_ROUTINE(WriteBigNewPictureInPlace) {
  return WriteNewFileInPlace(args.at(0), std::string(64 * 1024, 'p'));
}

// A picture made anew at its name: a free name is created; a name that another package's
// file shares (a hard link), a symbolic link (even one to nowhere) or a pipe holds is let go of
// first, and what it led to is never written through; a folder is left alone and refused.
TEST(PicturesInPlace, MadeAnewNeverThroughWhatHeldTheName) {
  TempDir dir;
  const std::string fresh = dir.Path("fresh.tbi");
  ASSERT_TRUE(WriteNewFileInPlace(fresh, "an older, longer picture"));
  ASSERT_TRUE(WriteNewFileInPlace(fresh, "new"));
  EXPECT_TRUE(Holds(fresh, "new"));

  const std::string earlier = dir.Path("earlier.tbi");
  const std::string linked = dir.Path("linked.tbi");
  ASSERT_TRUE(WriteFileBytes(earlier, "the earlier package's picture"));
  ASSERT_TRUE(LinkOrCopyFile(earlier, linked));
  ASSERT_TRUE(WriteNewFileInPlace(linked, "this package's own"));
  EXPECT_TRUE(Holds(linked, "this package's own"));
  EXPECT_TRUE(Holds(earlier, "the earlier package's picture"));
  std::vector<std::string> names = {"earlier.tbi", "fresh.tbi", "linked.tbi"};

  // Wine makes no symbolic links.
  if (MakeLink(dir.Path("elsewhere.tbi"), dir.Path("dangling.tbi"))) {
    ASSERT_TRUE(WriteNewFileInPlace(dir.Path("dangling.tbi"), "own"));
    EXPECT_EQ(KindOf(dir.Path("dangling.tbi")), FileKind::kRegular);
    EXPECT_TRUE(Holds(dir.Path("dangling.tbi"), "own"));
    EXPECT_EQ(KindOf(dir.Path("elsewhere.tbi")), FileKind::kMissing);
    names.push_back("dangling.tbi");
  }
  if (kPathSeparator == '/') {
    const std::string fifo = MakeNamedPipe(dir.Root(), "fifo.tbi");
    ASSERT_FALSE(fifo.empty());
    ASSERT_TRUE(WriteNewFileInPlace(fifo, "no pipe"));
    EXPECT_EQ(KindOf(fifo), FileKind::kRegular);
    names.push_back("fifo.tbi");
  }
  ASSERT_TRUE(CreateFolder(dir.Path("sub")));
  EXPECT_FALSE(WriteNewFileInPlace(dir.Path("sub"), "bytes"));
  EXPECT_TRUE(IsFolder(dir.Path("sub")));
  names.push_back("sub");
  EXPECT_FALSE(WriteNewFileInPlace(dir.Path("none/b.tbi"), "bytes"));
  EXPECT_FALSE(WriteNewFileInPlace("", "bytes"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(FolderNames(dir.Root()), names);

  // A write that fails leaves nothing under the name.
  ChildFaults diskFull;
  diskFull.fileSizeLimit = 4096;
  const ChildEnd end = RunInChild(diskFull, "WriteBigNewPictureInPlace", {fresh});
  ASSERT_TRUE(end.ended && !end.endedFromOutside);
  EXPECT_EQ(end.exitCode, 1) << "the write must fail and say so";
  EXPECT_EQ(KindOf(fresh), FileKind::kMissing);
}

// An exclusively held file's size follows its own appends and cuts; opened again, a torn tail
// that another open left counts, and the next piece lands after it.
TEST(AppendFiles, SizeFollowsAppendsCutsAndReopens) {
  TempDir dir;
  const std::string path = dir.Path("run.journal");
  {
    AppendFile file;
    ASSERT_EQ(file.OpenExclusive(path), AppendFileOpen::kOpened);
    EXPECT_EQ(file.Size(), 0);
    ASSERT_TRUE(file.Append("one"));
    ASSERT_TRUE(file.Append("two!"));
    EXPECT_EQ(file.Size(), 7);
    ASSERT_TRUE(file.Truncate(3));
    EXPECT_EQ(file.Size(), 3);
    ASSERT_TRUE(file.Append("x"));
    EXPECT_EQ(file.Size(), 4);
  }
  {
    AppendFile other;
    ASSERT_TRUE(other.Open(path));
    ASSERT_TRUE(other.Append("torn"));
  }
  AppendFile file;
  ASSERT_EQ(file.OpenExclusive(path), AppendFileOpen::kOpened);
  EXPECT_EQ(file.Size(), 8);
  ASSERT_TRUE(file.Append("next"));
  EXPECT_EQ(file.Size(), 12);
  std::string back;
  ASSERT_TRUE(file.ReadAt(8, 4, back));
  EXPECT_EQ(back, "next");
  file.Close();
  EXPECT_EQ(Bytes(path), "onextornnext");
}

// An append that the disk takes only in part is taken back whole; the size stays right and the
// next piece lands where the torn one began.
TEST(AppendFiles, APieceWrittenInPartIsTakenBack) {
  TempDir dir;
  const std::string path = dir.Path("run.journal");
  ASSERT_TRUE(WriteFileBytes(path, std::string(3000, 'a')));
  const ChildEnd end = RunInChild([] { LimitFileSize(4096); },
                                  [&path] {
                                    AppendFile file;
                                    return file.OpenExclusive(path) == AppendFileOpen::kOpened &&
                                           !file.Append(std::string(2000, 'b')) &&
                                           file.Size() == 3000 && file.Append("c") &&
                                           file.Size() == 3001;
                                  });
  if (!end.ended) GTEST_SKIP() << "no child process here (Windows)";
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_TRUE(Holds(path, std::string(3000, 'a') + "c"));
}

// The lock keeps every other writer out, so an append asks the system nothing about the file:
// with every status question refused, the size is right and each piece lands at the end.
TEST(AppendFiles, AppendsAskNoStatusOfTheFile) {
  TempDir dir;
  const std::string path = dir.Path("run.journal");
  ASSERT_TRUE(WriteFileBytes(path, "earlier"));
  const ChildEnd end =
      RunInChild([] {},
                 [&path] {
                   AppendFile file;
                   if (file.OpenExclusive(path) != AppendFileOpen::kOpened || !RefuseFileStatus())
                     return false;
                   std::string back;
                   return file.Size() == 7 && file.Append("+one") && file.Size() == 11 &&
                          file.Append("+two") && file.Size() == 15 && file.ReadAt(7, 8, back) &&
                          back == "+one+two";
                 });
  if (!end.ended) GTEST_SKIP() << "no child process here (Windows)";
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_TRUE(Holds(path, "earlier+one+two"));
}

// Chinese names must survive every step whatever the system's code page is (on Windows they
// become UTF-16 names inside the file layer; a code page without them must not matter).
TEST(ChineseNames, FolderAndFileRoundTripThroughTheFileLayer) {
  TempDir dir;
  const std::string folder = dir.Root() + kPathSeparator + GBK("数据包");
  const std::string file = folder + kPathSeparator + GBK("宝贝列表.csv");
  ASSERT_TRUE(CreateFolder(folder));
  EXPECT_TRUE(IsFolder(folder));
  EXPECT_TRUE(CanCreateFileIn(folder));
  ASSERT_TRUE(WriteFileBytes(file, GBK("第一版")));
  // The second write goes through a temporary file renamed over the first.
  ASSERT_TRUE(WriteFileBytes(file, GBK("第二版，更长")));
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(Bytes(file), GBK("第二版，更长"));
  std::string read;
  EXPECT_EQ(ReadRegularFile(file, 1024, read), ReadFileResult::kRead);
  EXPECT_EQ(read, GBK("第二版，更长"));
  EXPECT_EQ(FolderNames(dir.Root()), std::vector<std::string>{"数据包"});
  EXPECT_EQ(FolderNames(NativePath(folder)), std::vector<std::string>{"宝贝列表.csv"});
  EXPECT_EQ(PathFromNative(NativePath(file)), file);
  EXPECT_TRUE(SameFile(file, AbsolutePath(file)));
  EXPECT_FALSE(FileExists(folder + kPathSeparator + GBK("宝贝列表")));
}

// A library opens the file by a narrow name through the C library, as the workbook writer does.
TEST(ChineseNames, ALibraryWriterReachesAChineseFolder) {
  TempDir dir;
  const std::string folder = dir.Root() + kPathSeparator + GBK("导出");
  ASSERT_TRUE(CreateFolder(folder));
  const std::string target = folder + kPathSeparator + GBK("表格.xlsx");
  for (const char* content : {"first workbook", "second"}) {
    SCOPED_TRACE(content);
    ASSERT_TRUE(WriteFileVia(target, [&](const std::string& temp) {
      std::FILE* f = std::fopen(temp.c_str(), "wb");
      if (!f) return false;
      const bool ok = std::fputs(content, f) >= 0;
      return std::fclose(f) == 0 && ok;
    }));
    EXPECT_TRUE(Holds(target, content));
    EXPECT_EQ(FolderNames(NativePath(folder)), std::vector<std::string>{"表格.xlsx"});
  }
}

}  // namespace
}  // namespace kestrune
