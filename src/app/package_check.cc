/*
 * Turns the rows of a package already in memory into facts, picture lookups and problems, and
 * words those problems. Columns are found through the package's layout, so 4.X and 5.X rows take
 * the same path. CheckRowPictures looks up one row's files on disk; its results go to
 * CheckDataPackage and the text functions, which index them by row. A problem carries only a kind
 * and a row, and the texts derive the details again, so they need the same unchanged package and
 * pictures as the check.
 */
#include "app/package_check.h"

#include <unordered_map>

#include "engine/item_record.h"
#include "engine/package_format.h"
#include "engine/record_assembly.h"
#include "text/files.h"
#include "text/gbk.h"
#include "text/numbers.h"

namespace kestrune {
namespace {

// Takes 1 to 64 hex digits in either case, so dots, colons and path separators are refused.
bool IsPictureName(std::string_view name) {
  return !name.empty() && name.size() <= 64 &&
         name.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// A regular file with at least one byte, asked without reading it.
bool HasPictureBytes(const std::string& path) {
  std::string none;
  // With a limit of 0 bytes a single byte is already too large, so kTooLarge is the good answer
  // here; an empty file stays within the limit and counts as having no picture.
  return ReadRegularFile(path, 0, none) == ReadFileResult::kTooLarge;
}

// The main pictures' kind in the picture list: "NAME:0:P:|;" in 4.X, "NAME:1:P:|;" in 5.X.
std::string_view MainKind(PackageLayout layout) { return layout == PackageLayout::k4X ? "0" : "1"; }

int CountSkus(std::string_view skus) {
  // "price:quantity:outer id:properties;" per SKU and one more ";": ";" alone for none.
  int count = 0;
  std::size_t at = 0;
  while (at < skus.size()) {
    const std::size_t end = skus.find(';', at);
    const std::string_view entry = skus.substr(at, end == std::string_view::npos ? end : end - at);
    // Empty pieces do not count: "10:5:A:p;12:3:B:q;;" splits into two entries and an empty one,
    // giving 2. A last entry without its ";" is still counted.
    if (!entry.empty()) ++count;
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return count;
}

// The range reaches 999999999, wider than the 999999 named in the text for a refused edit, so a
// quantity can pass this check and still be refused as an edit.
bool WholeQuantity(std::string_view text) {
  long long value = 0;
  return ParseWholeNumber(text, 0, 999999999, value);
}

std::string Number(std::size_t n) { return std::to_string(n); }

}  // namespace

std::string_view LayoutName(PackageLayout layout) {
  return layout == PackageLayout::k4X ? "4.X" : "5.X";
}

RowPictures CheckRowPictures(const DataPackage& package, std::size_t row) {
  RowPictures pictures;
  if (row >= package.rows.size()) return pictures;
  const std::string_view list =
      RowValue(package.rows[row], PackageColumnOf(package.layout, &ItemRecord::pictures));
  const std::string folder = package.pictureFolder + std::string(kPathSeparatorText);
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find("|;", at);
    // A list that ends without "|;" still yields its last entry; at then lies past the end and the
    // loop stops.
    if (end == std::string_view::npos) end = list.size();
    const std::string_view entry = list.substr(at, end - at);
    at = end + 2;
    if (entry.empty()) continue;
    ++pictures.total;
    const std::size_t colon = entry.find(':');
    // Without a colon the whole entry is taken as the name. It is counted and looked up, but
    // cannot become the main picture because it has no kind.
    const std::string_view name = entry.substr(0, colon);
    const std::string file = std::string(name) + ".tbi";
    // Only a picture's own name is looked up: no entry may lead out of the picture folder.
    const bool present = IsPictureName(name) && HasPictureBytes(folder + file);
    if (!present) {
      ++pictures.missing;
      pictures.missingFiles.push_back(file);
    }
    // The first main picture whose file is present wins, so a later one stands in for a missing
    // first. In 5.X "AB12:1:0:|;" gives the name "AB12" and the rest "1:0:", whose text before the
    // colon, "1", matches MainKind.
    if (pictures.mainPicture.empty() && present && colon != std::string_view::npos) {
      const std::string_view rest = entry.substr(colon + 1);
      if (rest.substr(0, rest.find(':')) == MainKind(package.layout))
        pictures.mainPicture = folder + file;
    }
  }
  return pictures;
}

RowFacts FactsOf(const DataPackage& package, std::size_t row) {
  RowFacts facts;
  if (row >= package.rows.size()) return facts;
  const PackageRow& r = package.rows[row];
  const PackageLayout layout = package.layout;
  // RowValue gives "" for columns a short row lacks, so the facts below are filled in either way;
  // when whole is false they may come from the wrong columns.
  facts.whole = r.values.size() == PackageColumnCount(layout);
  facts.itemId = RowValue(r, PackageItemIdColumn(layout));
  facts.title = RowValue(r, PackageColumnOf(layout, &ItemRecord::title));
  facts.price = RowValue(r, PackageColumnOf(layout, &ItemRecord::price));
  facts.quantity = RowValue(r, PackageColumnOf(layout, &ItemRecord::num));
  facts.titleBytes = facts.title.size();
  facts.skuCount = CountSkus(RowValue(r, PackageColumnOf(layout, &ItemRecord::skus)));
  return facts;
}

std::vector<PackageProblem> CheckDataPackage(const DataPackage& package,
                                             const std::vector<RowPictures>& pictures) {
  std::vector<PackageProblem> problems;
  const auto add = [&](PackageProblemKind kind, std::size_t row) {
    problems.push_back({kind, row});
  };
  if (package.rows.empty()) add(PackageProblemKind::kNoRows, kWholePackage);
  // An empty package gets kNoRows alone; its picture folder matters only once there are rows.
  if (!package.rows.empty() && !IsFolder(package.pictureFolder))
    add(PackageProblemKind::kNoPictureFolder, kWholePackage);
  std::unordered_map<std::string, std::size_t> firstRowOfId;
  for (std::size_t i = 0; i < package.rows.size(); ++i) {
    const RowFacts facts = FactsOf(package, i);
    // With a wrong column count no value can be tied to its column, so this is the row's only
    // problem, and its id is not remembered for the repeat test either.
    if (!facts.whole) {
      add(PackageProblemKind::kColumns, i);
      continue;
    }
    // The limit counts bytes: 30 two-byte GBK characters make exactly 60 and pass, and 61 bytes is
    // the first length reported.
    if (facts.title.empty())
      add(PackageProblemKind::kEmptyTitle, i);
    else if (facts.titleBytes > kTitleLimitBytes)
      add(PackageProblemKind::kLongTitle, i);
    if (!IsPackagePrice(facts.price)) add(PackageProblemKind::kBadPrice, i);
    if (!WholeQuantity(facts.quantity)) add(PackageProblemKind::kBadQuantity, i);
    if (i < pictures.size()) {
      // A main picture whose file is missing also leaves mainPicture empty. Requiring missing == 0
      // keeps such a row to kMissingPictures instead of reporting it twice.
      if (pictures[i].mainPicture.empty() && pictures[i].missing == 0)
        add(PackageProblemKind::kNoMainPicture, i);
      if (pictures[i].missing > 0) add(PackageProblemKind::kMissingPictures, i);
    }
    // emplace keeps the first row of an id and fails for later ones, so an id in rows 0, 2 and 5
    // is reported for 2 and 5. Rows without an id are not compared.
    if (!facts.itemId.empty() && !firstRowOfId.emplace(facts.itemId, i).second)
      add(PackageProblemKind::kRepeatedId, i);
  }
  return problems;
}

std::string PackageProblemText(const DataPackage& package, const std::vector<RowPictures>& pictures,
                               const PackageProblem& problem) {
  const std::size_t row = problem.row;
  const bool inRow = row < package.rows.size();
  const RowFacts facts = inRow ? FactsOf(package, row) : RowFacts();
  switch (problem.kind) {
    case PackageProblemKind::kNoRows:
      return GBK("数据包中没有宝贝");
    case PackageProblemKind::kNoPictureFolder:
      return GBK("图片文件夹不存在：") + package.pictureFolder;
    case PackageProblemKind::kColumns:
      return GBK("这一行有") + Number(inRow ? package.rows[row].values.size() : 0) + GBK("列，") +
             std::string(LayoutName(package.layout)) + GBK("数据包每行应为") +
             Number(PackageColumnCount(package.layout)) + GBK("列");
    case PackageProblemKind::kEmptyTitle:
      return GBK("宝贝名称为空");
    case PackageProblemKind::kLongTitle:
      return GBK("宝贝名称") + Number(facts.titleBytes) + GBK("字节，超过") +
             Number(kTitleLimitBytes) + GBK("字节");
    case PackageProblemKind::kBadPrice:
      return GBK("价格无效：") + facts.price;
    case PackageProblemKind::kBadQuantity:
      return GBK("宝贝数量无效：") + facts.quantity;
    case PackageProblemKind::kNoMainPicture:
      return GBK("没有主图");
    case PackageProblemKind::kMissingPictures: {
      // The pictures may be shorter than the rows, so the text then goes without counts and file
      // names.
      if (row >= pictures.size()) return GBK("缺少图片");
      const RowPictures& p = pictures[row];
      std::string text = GBK("缺少") + Number(static_cast<std::size_t>(p.missing)) +
                         GBK("张图片（共") + Number(static_cast<std::size_t>(p.total)) +
                         GBK("张）：");
      for (std::size_t i = 0; i < p.missingFiles.size(); ++i) {
        if (i > 0) text += GBK("、");
        text += p.missingFiles[i];
      }
      return text;
    }
    case PackageProblemKind::kRepeatedId:
      // Names the topmost earlier row with this id, counted from 1, so a match at index 1 reads as
      // the second item. The fallback after the loop covers a package that changed since the
      // check.
      for (std::size_t i = 0; i < row; ++i)
        if (FactsOf(package, i).itemId == facts.itemId)
          return GBK("宝贝ID与第") + Number(i + 1) + GBK("个宝贝相同");
      return GBK("宝贝ID重复");
  }
  return "";
}

std::string PackageProblemLine(const DataPackage& package, const std::vector<RowPictures>& pictures,
                               const PackageProblem& problem) {
  std::string line;
  // kWholePackage is the largest size_t and so never below the row count: package-wide problems
  // get no row prefix.
  if (problem.row < package.rows.size()) {
    line = GBK("第") + Number(problem.row + 1) + GBK("个宝贝");
    const std::string id = FactsOf(package, problem.row).itemId;
    if (!id.empty()) line += GBK("（ID ") + id + GBK("）");
    line += GBK("：");
  }
  return line + PackageProblemText(package, pictures, problem);
}

const char* PackageEditProblemText(PackageEditProblem problem) {
  switch (problem) {
    case PackageEditProblem::kNone:
      break;
    case PackageEditProblem::kRowNotWhole:
      return "这一行的列数不对，不能修改！";
    case PackageEditProblem::kEmptyTitle:
      return "宝贝名称不能为空！";
    case PackageEditProblem::kTitleControl:
      return "宝贝名称不能包含换行符或制表符！";
    case PackageEditProblem::kBadPrice:
      return "请填写正确的价格（大于0、最多99999999.99的数字，如12.50）！";
    case PackageEditProblem::kBadQuantity:
      return "请填写正确的宝贝数量（0到999999的整数）！";
    case PackageEditProblem::kQuantityFromSkus:
      return "这个宝贝有SKU，宝贝数量是各SKU数量之和，不能单独修改！";
  }
  return "";
}

}  // namespace kestrune
