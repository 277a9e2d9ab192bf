// Data packages read back, edited, written again and checked: what the package viewer and
// kestrune-cli check stand on.
#include "app/data_package.h"

#include <gtest/gtest.h>

#include "app/package_check.h"
#include "child_process.h"
#include "csv_reader.h"
#include "engine/package_format.h"
#include "run_support.h"
#include "temp_dir.h"
#include "text/files.h"
#include "text/gbk.h"

namespace kestrune {
namespace {

// Any number but 4 gives the 5.X layout, so the tests can loop over plain ints and use the same
// int in SCOPED_TRACE.
PackageLayout L(int layout) { return layout == 4 ? PackageLayout::k4X : PackageLayout::k5X; }

// A file that cannot be read fails the test through EXPECT, not ASSERT: a function that returns a
// value cannot use ASSERT, so the caller carries on with whatever text was filled in.
std::string Bytes(const std::string& path) {
  std::string text;
  EXPECT_TRUE(ReadFileBytes(path, text)) << path;
  return text;
}

// A package made by a real run over the practice marketplace, in the layout given.
struct RunPackage {
  RunFixture run;
  // Items are taken from the front of the marketplace's list by index, so the count asked for must
  // not exceed what the marketplace holds. The layout has to be set before Start, and Wait must
  // return before savePath is read, or the tests could see a half-written package. EXPECT is used
  // because googletest's ASSERT macros cannot be used in a constructor.
  explicit RunPackage(int layout, int items = 4) {
    run.settings.layout = L(layout);
    for (int i = 0; i < items; ++i)
      run.AddRow(run.market->Items().Items()[static_cast<std::size_t>(i)].numIid);
    EXPECT_EQ(run.Start(), StartRunResult::kStarted);
    EXPECT_TRUE(run.Wait());
  }
};

TEST(DataPackage, ARunsPackageAndTheGoldenOnesReadBackAndWriteBackByteForByte) {
  std::vector<std::string> paths = {std::string(KESTRUNE_TEST_DATA_DIR) + "/package_4x.csv",
                                    std::string(KESTRUNE_TEST_DATA_DIR) + "/package_5x.csv"};
  // Both runs stay alive for the whole test: their files are read in the loop, and the 4.X one
  // again after it.
  RunPackage four(4), five(5);
  paths.push_back(four.run.savePath);
  paths.push_back(five.run.savePath);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string original = Bytes(path);
    DataPackage package;
    ASSERT_EQ(ReadDataPackage(path, package).status, PackageReadStatus::kRead);
    // Serialising in memory is checked apart from writing the file, so a failure tells a wrong row
    // or header from a wrong write.
    EXPECT_EQ(PackageBytes(package), original);
    // The values are those a strict reader gives.
    const auto records = ReadCsv(original);
    // The header may take more than one CSV record and the number depends on the layout, so row i
    // is record i plus the header's count. This is an ASSERT because the loop below indexes
    // records on the strength of it.
    ASSERT_EQ(records.size(), PackageHeaderLineCount(package.layout) + package.rows.size());
    for (std::size_t i = 0; i < package.rows.size(); ++i)
      EXPECT_EQ(package.rows[i].values, records[i + PackageHeaderLineCount(package.layout)]);
    // WriteDataPackage writes to package.path, so the path is pointed at a temporary folder first;
    // otherwise the golden files themselves would be rewritten.
    TempDir out;
    package.path = out.Path("again.csv");
    ASSERT_TRUE(WriteDataPackage(package));
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole packages.
    EXPECT_TRUE(Bytes(package.path) == original);
  }
  DataPackage package;
  ASSERT_EQ(ReadDataPackage(four.run.savePath, package).status, PackageReadStatus::kRead);
  EXPECT_EQ(package.layout, PackageLayout::k4X);
  EXPECT_EQ(package.pictureFolder, four.run.PictureFolder());
  // A run's package is clean, and its pictures are where its rows say.
  std::vector<RowPictures> pictures;
  // CheckDataPackage takes the pictures in row order, entry i for row i, so they are pushed one
  // per row with none skipped.
  for (std::size_t i = 0; i < package.rows.size(); ++i) {
    pictures.push_back(CheckRowPictures(package, i));
    EXPECT_GT(pictures.back().total, 0);
    EXPECT_EQ(pictures.back().missing, 0);
    EXPECT_TRUE(FileExists(pictures.back().mainPicture)) << pictures.back().mainPicture;
  }
  EXPECT_TRUE(CheckDataPackage(package, pictures).empty());
}

TEST(DataPackage, AnEditChangesExactlyItsFieldAndReadsBackAsTyped) {
  for (int layout : {4, 5}) {
    SCOPED_TRACE(layout);
    // Three rows give the edited one, index 1, a neighbour on each side, so a change that spills
    // either way shows up.
    RunPackage made(layout, 3);
    const std::string original = Bytes(made.run.savePath);
    DataPackage package;
    ASSERT_EQ(ReadDataPackage(made.run.savePath, package).status, PackageReadStatus::kRead);
    // A full copy, taken before the edits, because ApplyPackageEdit changes the rows of the
    // package in place.
    const std::vector<PackageRow> before = package.rows;
    // Quotes, commas and a marker of the old quoting: read back byte for byte.
    const std::string title = GBK("新标题，\"引号\",逗号 |*| 编码|*");
    ASSERT_TRUE(ApplyPackageEdit(package, 1, PackageEditField::kTitle, title));
    ASSERT_TRUE(ApplyPackageEdit(package, 1, PackageEditField::kPrice, "12.50"));
    ASSERT_TRUE(WriteDataPackage(package));

    // The package was read from savePath and its path was not changed, so the write replaced the
    // run's own file.
    const std::string saved = Bytes(made.run.savePath);
    std::string error;
    const auto records = ReadCsv(saved, &error);
    ASSERT_EQ(error, "");
    const std::size_t headerLines = PackageHeaderLineCount(package.layout);
    ASSERT_EQ(records.size(), headerLines + 3);
    const auto& edited = records[headerLines + 1];
    // Starting from the old values and replacing just two columns means that any other column that
    // moved or changed fails the comparison.
    std::vector<std::string> expected = before[1].values;
    expected[static_cast<std::size_t>(
        PackageEditColumn(package.layout, PackageEditField::kTitle))] = title;
    expected[static_cast<std::size_t>(
        PackageEditColumn(package.layout, PackageEditField::kPrice))] = "12.50";
    EXPECT_EQ(edited, expected);
    // The rows nobody edited, and the header, are the run's bytes.
    EXPECT_EQ(saved.substr(0, package.header.size()), original.substr(0, package.header.size()));
    // The edited row's length has changed, so offsets are added up from parts: the header, then
    // row 0 at its old length, then row 1 at its new length. The last substr runs to the end of
    // the file, so it also shows that nothing follows row 2.
    const std::size_t secondRow = package.header.size() + before[0].bytes.size();
    EXPECT_EQ(saved.substr(package.header.size(), before[0].bytes.size()), before[0].bytes);
    EXPECT_EQ(saved.substr(secondRow + package.rows[1].bytes.size()), before[2].bytes);
  }
}

// One row in each layout made from a record, for the edit and check cases below.
DataPackage MadePackage(int layout, std::vector<ItemRecord> records, const TempDir& dir) {
  std::string rows;
  for (std::size_t i = 0; i < records.size(); ++i)
    rows += FormatPackageRow(records[i], std::to_string(100 + i), L(layout));
  const std::string path = dir.Path("made.csv");
  EXPECT_TRUE(WritePackageFile(path, rows, L(layout)));
  DataPackage package;
  EXPECT_EQ(ReadDataPackage(path, package).status, PackageReadStatus::kRead);
  return package;
}

// The default skus value stands for an item without SKUs: its quantity can be edited, while a
// record with a SKU entry has that edit refused.
ItemRecord Record(const std::string& title, const std::string& skus = ";") {
  ItemRecord r;
  r.title = title;
  r.price = "10.00";
  r.num = "5";
  r.skus = skus;
  return r;
}

TEST(DataPackage, EditsAreCheckedAsTheSettingsPageChecksItsBoxes) {
  TempDir dir;
  DataPackage package = MadePackage(5, {Record("a"), Record("b", "10.00:5::1:2;;")}, dir);
  // The limits are tried from both sides: 99999999.99 is accepted as a price and 100000000 is not;
  // 999999 is accepted as a quantity and 1000000 is not. Zero is a valid quantity but not a valid
  // price, and a leading zero, as in 01, is refused.
  const struct {
    std::size_t row;
    PackageEditField field;
    std::string value;
    PackageEditProblem problem;
  } cases[] = {
      {0, PackageEditField::kTitle, "", PackageEditProblem::kEmptyTitle},
      {0, PackageEditField::kTitle, "a\r\nb", PackageEditProblem::kTitleControl},
      {0, PackageEditField::kTitle, "a\tb", PackageEditProblem::kTitleControl},
      {0, PackageEditField::kTitle, GBK("男装 T恤"), PackageEditProblem::kNone},
      {0, PackageEditField::kPrice, "0", PackageEditProblem::kBadPrice},
      {0, PackageEditField::kPrice, "1e2", PackageEditProblem::kBadPrice},  // no exponent
      {0, PackageEditField::kPrice, "12abc", PackageEditProblem::kBadPrice},
      {0, PackageEditField::kPrice, "-3", PackageEditProblem::kBadPrice},
      {0, PackageEditField::kPrice, "100000000", PackageEditProblem::kBadPrice},  // above the cap
      {0, PackageEditField::kPrice, "99999999.99", PackageEditProblem::kNone},
      {0, PackageEditField::kQuantity, "01", PackageEditProblem::kBadQuantity},
      {0, PackageEditField::kQuantity, "1000000", PackageEditProblem::kBadQuantity},
      {0, PackageEditField::kQuantity, "1.5", PackageEditProblem::kBadQuantity},
      {0, PackageEditField::kQuantity, "0", PackageEditProblem::kNone},
      {0, PackageEditField::kQuantity, "999999", PackageEditProblem::kNone},
      // With SKUs the item's quantity is theirs together.
      {1, PackageEditField::kQuantity, "7", PackageEditProblem::kQuantityFromSkus},
      {1, PackageEditField::kPrice, "7", PackageEditProblem::kNone},
  };
  // The cases share one package, so accepted edits pile up: each case runs on the row as the
  // earlier ones left it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CheckPackageEdit(package, c.row, c.field, c.value), c.problem);
    const std::string bytes = package.rows[c.row].bytes;
    // ApplyPackageEdit must agree with CheckPackageEdit, and a refused edit must leave the row's
    // bytes as they were, not partly changed.
    EXPECT_EQ(ApplyPackageEdit(package, c.row, c.field, c.value),
              c.problem == PackageEditProblem::kNone);
    if (c.problem != PackageEditProblem::kNone)
      EXPECT_EQ(package.rows[c.row].bytes, bytes);
    else
      EXPECT_EQ(RowValue(package.rows[c.row], PackageEditColumn(package.layout, c.field)), c.value);
  }
  // A row of another width is not edited at all: which field is which is unknown.
  package.rows[0].values.pop_back();
  // The value 5 would pass as a price, so the refusal can come only from the row being one value
  // short.
  EXPECT_EQ(CheckPackageEdit(package, 0, PackageEditField::kPrice, "5"),
            PackageEditProblem::kRowNotWhole);
}

TEST(DataPackage, WhatCannotBeReadAsAPackageSaysWhy) {
  TempDir dir;
  const std::string header = PackageHeader(PackageLayout::k4X);
  const struct {
    std::string name;
    std::string bytes;  // "" with folder: a folder of that name
    bool folder;
    PackageReadStatus status;
    std::string why;  // a piece of the reason
  } cases[] = {
      {"missing.csv", "", false, PackageReadStatus::kCannotRead, GBK("不存在")},
      {"folder.csv", "", true, PackageReadStatus::kCannotRead, GBK("不是普通文件")},
      {"list.csv", "t||1||2||http://x/1\r\n", false, PackageReadStatus::kNotPackage, GBK("表头")},
      {"empty.csv", "x", false, PackageReadStatus::kNotPackage, GBK("第1行")},
      {"open.csv", header + "\"a,b\r\n", false, PackageReadStatus::kNotPackage,
       GBK("第2行：引号没有结束")},
      {"lf.csv", header + "a,b\n", false, PackageReadStatus::kNotPackage, GBK("第2行")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Path(c.name);
    // A case with neither folder nor bytes creates nothing, which is how the missing file is made.
    if (c.folder) {
      ASSERT_TRUE(CreateFolder(path));
    } else if (!c.bytes.empty()) {
      ASSERT_TRUE(WriteFileBytes(path, c.bytes));
    }
    DataPackage package;
    package.path = "untouched";
    // A failed read must leave the caller's package alone, so a viewer can keep showing what it
    // had; the marker path set above would be overwritten otherwise.
    const PackageReadResult read = ReadDataPackage(path, package);
    EXPECT_EQ(read.status, c.status);
    // The reason is GBK, so it is searched with GBK text and turned into UTF-8 only for the
    // failure message.
    EXPECT_NE(read.why.find(c.why), std::string::npos) << GbkToUtf8(read.why);
    EXPECT_EQ(package.path, "untouched");
  }
}

TEST(PackageCheck, NamesEveryProblemOnceWithTheRowItIsIn) {
  TempDir dir;
  const std::string longTitle(61, 'a');  // one byte above the marketplace's limit
  ItemRecord badPrice = Record("p");
  badPrice.price = "abc";
  ItemRecord pictured = Record("pictured");
  // Four entries, each ended by a semicolon, with the picture's name before the first colon. Only
  // the first gets a file with content below.
  pictured.pictures =
      "0123456789abcdef0123456789abcdef:1:0:|;"
      "11111111111111111111111111111111:1:1:|;"
      "22222222222222222222222222222222:2:0:1:2|;"
      "../../etc/passwd:1:2:|;";
  ItemRecord fine = Record(std::string(60, 'b'));  // at the limit: no problem
  fine.pictures = "0123456789abcdef0123456789abcdef:1:0:|;";
  DataPackage package =
      MadePackage(5, {Record(longTitle), badPrice, pictured, fine, Record("again")}, dir);
  // The fifth row repeats the fourth's id.
  ASSERT_TRUE(ApplyPackageEdit(package, 4, PackageEditField::kTitle, "again"));
  const std::size_t idColumn = static_cast<std::size_t>(PackageItemIdColumn(package.layout));
  // The id is not changed through ApplyPackageEdit, so both copies are changed by hand: the raw
  // bytes, at the half-open span [begin, end), and the parsed value. 103 is as long as the 104 it
  // replaces, so the spans of later columns still hold.
  const auto [begin, end] = package.rows[4].spans[idColumn];
  package.rows[4].bytes.replace(begin, end - begin, "103");
  package.rows[4].values[idColumn] = "103";
  ASSERT_TRUE(CreateFolder(package.pictureFolder));
  const std::string folder = package.pictureFolder + std::string(kPathSeparatorText);
  // Three bytes are enough for a picture to count as present; the check does not need a complete
  // image.
  ASSERT_TRUE(WriteFileBytes(folder + "0123456789abcdef0123456789abcdef.tbi", "\xff\xd8\xff"));
  ASSERT_TRUE(WriteFileBytes(folder + "11111111111111111111111111111111.tbi", ""));  // failed

  std::vector<RowPictures> pictures;
  for (std::size_t i = 0; i < package.rows.size(); ++i)
    pictures.push_back(CheckRowPictures(package, i));
  EXPECT_EQ(pictures[2].total, 4);
  // The three are the empty file, the name with no file at all, and the name with path parts in
  // it, which is reported as it stands.
  EXPECT_EQ(pictures[2].missing, 3);
  EXPECT_EQ(pictures[2].mainPicture, folder + "0123456789abcdef0123456789abcdef.tbi");
  EXPECT_EQ(FactsOf(package, 0).titleBytes, 61u);

  std::vector<std::string> lines;
  // The whole list is compared, so the order counts: by row, and within a row title or price
  // first, then pictures, then the repeated id. A repeated id is reported on the later row and
  // names the earlier one. The fourth row yields nothing: 60 bytes is within the limit and its
  // picture exists.
  for (const PackageProblem& problem : CheckDataPackage(package, pictures))
    lines.push_back(GbkToUtf8(PackageProblemLine(package, pictures, problem)));
  const std::vector<std::string> expected = {
      "第1个宝贝（ID 100）：宝贝名称61字节，超过60字节",
      "第1个宝贝（ID 100）：没有主图",
      "第2个宝贝（ID 101）：价格无效：abc",
      "第2个宝贝（ID 101）：没有主图",
      "第3个宝贝（ID 102）：缺少3张图片（共4张）：11111111111111111111111111111111.tbi、"
      "22222222222222222222222222222222.tbi、../../etc/passwd.tbi",
      "第5个宝贝（ID 103）：没有主图",
      "第5个宝贝（ID 103）：宝贝ID与第4个宝贝相同",
  };
  EXPECT_EQ(lines, expected);

  // A row of another width, no picture folder, no rows.
  package.rows[0].values.pop_back();
  std::filesystem::remove_all(NativePath(package.pictureFolder));
  lines.clear();
  // An empty picture list is accepted even though the package has rows.
  for (const PackageProblem& problem : CheckDataPackage(package, {}))
    lines.push_back(GbkToUtf8(PackageProblemLine(package, {}, problem)));
  // At least two, not exactly two, because the other rows still have problems of their own; only
  // the first two lines are pinned. The folder comes before any row, and the short row still shows
  // its id because the value removed was the last one.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "图片文件夹不存在：" + GbkToUtf8(package.pictureFolder));
  EXPECT_EQ(lines[1], "第1个宝贝（ID 100）：这一行有47列，5.X数据包每行应为48列");
  package.rows.clear();
  // The picture folder is still gone, yet a package without rows gives just the one problem.
  ASSERT_EQ(CheckDataPackage(package, {}).size(), 1u);
  EXPECT_EQ(GbkToUtf8(PackageProblemText(package, {}, CheckDataPackage(package, {})[0])),
            "数据包中没有宝贝");
}

// kestrune-cli check as a shell runs it.
struct Checked {
  // Starts at a value none of the tests expect.
  int exitCode = -1;
  std::string out, err;
};
// The home folder is a temporary one, so the command does not use the user's own. Output goes to
// files there under fixed names, and they are read only after the exit code is in, when the child
// has finished writing.
Checked RunCheck(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {KESTRUNE_CLI_PATH, "--home", dir.Root(), "check"});
  Checked c;
  c.exitCode = ChildExitCode(StartChild(args, dir.Path("out.txt"), dir.Path("err.txt")));
  ReadFileBytes(dir.Path("out.txt"), c.out);
  ReadFileBytes(dir.Path("err.txt"), c.err);
  return c;
}

TEST(CheckCommand, ExitsZeroCleanThreeForProblemsOneUnreadableTwoUsage) {
  RunPackage made(5, 2);
  TempDir home;
  Checked clean = RunCheck(home, {made.run.savePath});
  EXPECT_EQ(clean.exitCode, 0) << clean.out << clean.err;
  EXPECT_NE(clean.out.find("没有发现问题"), std::string::npos) << clean.out;
  EXPECT_NE(clean.out.find("宝贝数： 2"), std::string::npos) << clean.out;

  // A picture goes missing: named on stdout with the viewer's text.
  DataPackage package;
  ASSERT_EQ(ReadDataPackage(made.run.savePath, package).status, PackageReadStatus::kRead);
  // The path is taken while the file still exists, then used to delete it.
  const RowPictures pictures = CheckRowPictures(package, 1);
  ASSERT_TRUE(RemoveFile(pictures.mainPicture));
  // Both rows are checked again after the deletion, since a RowPictures holds the counts from when
  // it was made.
  std::vector<RowPictures> all = {CheckRowPictures(package, 0), CheckRowPictures(package, 1)};
  const std::vector<PackageProblem> problems = CheckDataPackage(package, all);
  // Exactly one problem, so the line looked for in the command's output is the one for the deleted
  // picture.
  ASSERT_EQ(problems.size(), 1u);
  Checked missing = RunCheck(home, {made.run.savePath});
  EXPECT_EQ(missing.exitCode, 3) << missing.out << missing.err;
  EXPECT_NE(missing.out.find(GbkToUtf8(PackageProblemLine(package, all, problems[0]))),
            std::string::npos)
      << missing.out;

  Checked unreadable = RunCheck(home, {home.Path("none.csv")});
  // A file that cannot be read is reported on stderr with code 1, while problems found inside a
  // package go to stdout with code 3.
  EXPECT_EQ(unreadable.exitCode, 1);
  EXPECT_NE(unreadable.err.find("无法读取数据包"), std::string::npos) << unreadable.err;
  EXPECT_EQ(RunCheck(home, {}).exitCode, 2);
  // Neither file is created here, yet the code is 2 and not 1: the number of arguments is judged
  // before a file is opened.
  EXPECT_EQ(RunCheck(home, {"a.csv", "b.csv"}).exitCode, 2);
  EXPECT_EQ(RunCheck(home, {"--strict"}).exitCode, 2);
}

}  // namespace
}  // namespace kestrune
