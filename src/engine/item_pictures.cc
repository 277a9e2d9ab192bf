#include "engine/item_pictures.h"

#include <algorithm>

#include "engine/picture_type.h"
#include "text/files.h"
#include "text/gbk.h"
#include "text/md5.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

// Group 1 is the scheme prefix as written ("http://", "https://" or a bare "//"), group 2 the
// address after it.
constexpr std::string_view kTagPattern = "<IMG .*?\"((?:https?:)?//)(.*?)\".*?>";
constexpr std::string_view kBackgroundPattern = "background=\"\"((?:https?:)?//)(.*?)\"\"";
constexpr std::string_view kChinesePattern = "([\\u4e00-\\u9fa5])";

std::string WithoutAmp(std::string_view a) { return ReplaceAll(a, "amp;", ""); }

// The scheme a picture is fetched with: its own, in lower case; a bare "//" goes over https.
// written is one of the three prefixes the patterns allow, in any letter case.
std::string FetchScheme(std::string_view written) {
  return written.size() == std::string_view("http://").size() ? "http://" : "https://";
}

// Compiling costs more than a whole match: a matcher keeps its pattern once compiled.
void EnsureCompiled(RegexMatcher& matcher, std::string_view pattern) {
  if (matcher.GetPattern() != pattern) matcher.Compile(pattern);
}

}  // namespace

std::string ReplaceIgnoringCase(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  // A scheme-less "//host/path" stands alone only where no scheme's colon precedes it; the tail
  // of a "http://" or "https://" address of the same picture is another address.
  const bool schemeless = from.substr(0, 2) == "//";
  std::string out;
  std::size_t pos = 0;
  std::size_t searchFrom = 0;
  while (true) {
    // searchFrom is always a character boundary (just past a match or a skipped "/"), so the
    // walk starts there.
    std::size_t at = FindGbk(text.substr(searchFrom), from, 0, true);
    if (at == std::string_view::npos) break;
    at += searchFrom;
    if (schemeless && at > 0 && text[at - 1] == ':') {
      searchFrom = at + 1;
      continue;
    }
    out.append(text.substr(pos, at - pos));
    out.append(to);
    pos = searchFrom = at + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

namespace {

// A character that has no place in a folder name: separators and characters the file systems or
// file:// addresses give a meaning to, and control characters.
bool DropFromFolderName(unsigned char c) {
  return c < 0x20 || c == 0x7F ||
         std::string_view("/\\.% :\"#?*<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

// The characters of text that may name a folder, at most kMaxDescriptionFolderBytes bytes, cut
// at a character boundary. A lead byte without a proper trail byte is dropped.
std::string FolderNameCharacters(std::string_view text) {
  std::string f;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t len = 1;
    if (IsGbkLeadByte(c)) {
      const auto t = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
      if (t < 0x40 || t == 0x7F || t == 0xFF) {
        ++i;
        continue;
      }
      len = 2;
    } else if (DropFromFolderName(c)) {
      ++i;
      continue;
    }
    if (f.size() + len > kMaxDescriptionFolderBytes) break;
    f.append(text.substr(i, len));
    i += len;
  }
  return f;
}

}  // namespace

std::string DescriptionFolderName(std::string_view title, std::string_view itemId) {
  std::string f = FolderNameCharacters(title);
  if (f.empty()) f = FolderNameCharacters(itemId);
  return f;
}

std::string PercentEncodeChinese(std::string_view text, RegexMatcher& matcher) {
  // Plain ASCII (nearly every address) holds no Chinese character: no search needed.
  if (std::none_of(text.begin(), text.end(), [](char c) { return c & 0x80; }))
    return std::string(text);
  EnsureCompiled(matcher, kChinesePattern);
  int m = matcher.Execute(text);
  std::string result(text);
  static const char kHex[] = "0123456789ABCDEF";
  for (int j = 1; j <= m; ++j) {
    std::string c = matcher.GetSubMatch(j, 1);
    if (c.empty()) continue;
    std::string e;
    for (unsigned char b : c) {
      e += '%';
      e += kHex[b >> 4];
      e += kHex[b & 0x0F];
    }
    result = ReplaceAll(result, c, e);
  }
  return result;
}

bool ProcessDescriptionPictures(ItemRecord& record, std::string_view itemId,
                                const WorkerContext& ctx, int n, int N,
                                DescriptionMatchers& matchers) {
  RegexMatcher& second = matchers.chinese;
  const std::string head = std::string(" ") + GBK("线程：") + std::to_string(ctx.worker);
  const std::string of = std::to_string(n) + "/" + std::to_string(N);
  const std::string pictureFolder = ctx.PictureFolder();
  for (int pass = 1; pass <= 2; ++pass) {
    // The matches and K stay fixed for the whole pass, though the pass rewrites the text.
    RegexMatcher& first = pass == 1 ? matchers.tags : matchers.backgrounds;
    EnsureCompiled(first, pass == 1 ? kTagPattern : kBackgroundPattern);
    const int K = first.Execute(record.desc);
    if (K <= 0) continue;
    const std::string folderName = DescriptionFolderName(record.title, itemId);
    const std::string folder = pictureFolder + std::string(kPathSeparatorText) + folderName;
    if (!ctx.Continue()) return false;
    CreateFolder(folder);
    for (int k = 1; k <= K; ++k) {
      const std::string prefix = first.GetSubMatch(k, 1);  // the scheme part as written
      const std::string a = first.GetSubMatch(k, 2);
      const std::string kk = std::to_string(k) + "/" + std::to_string(K);
      const std::string remote = prefix + a;
      const std::string scheme = FetchScheme(prefix);
      const std::string shortName = Md5Hex(a, true);
      auto localAddress = [&](const std::string& file) {
        // Quotes of the save folder doubled, as every quote of the description is.
        return ReplaceAll(std::string(kLocalAddressPrefix) + ctx.saveDirectory + ctx.csvBaseName +
                              std::string(kPathSeparatorText) + folderName +
                              std::string(kPathSeparatorText) + file,
                          "\"", "\"\"");
      };
      // One download per attempt: the saved bytes give the file its type. A picture that could
      // not be saved keeps its remote address, so the description never names a missing file.
      auto save = [&](const std::string& bytes) {
        std::string file = shortName + "." + DetectPictureType(bytes);
        bool written = false;
        if (!ctx.SavePicture(folder + std::string(kPathSeparatorText) + file, bytes, &written))
          return false;
        if (written) record.desc = ReplaceIgnoringCase(record.desc, remote, localAddress(file));
        return true;
      };
      if (ctx.settings->TaobaoPicturesOnly()) {
        if (!Contains(a, "taobao")) {
          if (!ctx.Log(head + GBK("  正在下载第:") + of + GBK(" 个宝贝 描述图片 ") + kk +
                       GBK("  非淘宝空间图片 已跳过")))
            return false;
          continue;
        }
        if (!ctx.Log(head + GBK("  正在下载第:") + of + GBK(" 个宝贝 描述图片 ") + kk))
          return false;
        std::string bytes = ctx.Download(scheme + WithoutAmp(a));
        if (!ctx.Continue()) return false;
        if (!save(bytes)) return false;
        continue;
      }
      if (!ctx.Log(head + GBK("  正在下载第:") + of + GBK(" 个宝贝 描述图片 ") + kk)) return false;
      const std::string fetchAddress = scheme + PercentEncodeChinese(WithoutAmp(a), second);
      std::string bytes = ctx.Download(fetchAddress);
      if (!ctx.Continue()) return false;
      if (!bytes.empty()) {
        if (!save(bytes)) return false;
        continue;
      }
      const int mode = ctx.PictureFailureMode();
      if (mode == 2) {
        record.desc = ReplaceIgnoringCase(record.desc, remote, "");
        if (!ctx.Log(head + GBK("  第:") + of + GBK(" 个宝贝 描述图片 字节集为0 已经删除 ") + kk))
          return false;
      } else if (mode == 3) {
        if (!ctx.Log(head + GBK("  第:") + of + GBK(" 个宝贝 描述图片 字节集为0 正在重新下载 ") +
                     kk))
          return false;
        bytes = ctx.Download(scheme + PercentEncodeChinese(WithoutAmp(a), second));
        if (!ctx.Continue()) return false;
        if (!bytes.empty()) {
          if (!save(bytes)) return false;
        } else {
          record.desc = ReplaceIgnoringCase(record.desc, remote, "");
          if (pass == 2 &&
              !ctx.Log(head + GBK("  第:") + of +
                       GBK(" 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 ") + kk))
            return false;
        }
      }
    }
  }
  return true;
}

bool DownloadItemPictures(ItemRecord& record, const XmlDocument& doc, std::string_view itemId,
                          const WorkerContext& ctx, int n, int N) {
  const std::string of = std::to_string(n) + "/" + std::to_string(N);
  const std::string folder = ctx.PictureFolder() + std::string(kPathSeparatorText);
  record.pictures.clear();
  struct Kind {
    const char* list;
    const char* name;
  };
  const Kind kinds[2] = {{"item_get_response/item/item_imgs", "宝贝主图数据"},
                         {"item_get_response/item/prop_imgs", "销售属性图片数据"}};
  for (int kind = 0; kind < 2; ++kind) {
    const std::string& name = Utf8ToGbk(kinds[kind].name);
    if (!ctx.Log(GBK("  开始下载 第：") + of + GBK("  个宝贝   ") + name + GBK("！"))) return false;
    const std::string list = kinds[kind].list;
    const int count = doc.ChildCount(list);
    for (int i = 1; i <= count; ++i) {
      if (!ctx.Log(GBK("  正在下载 第：") + std::to_string(i) + "/" + std::to_string(count) +
                   GBK("  张 ") + name + "... "))
        return false;
      const std::string file = Md5Hex(PictureTimeText() + record.title + std::string(itemId));
      const std::string node = list + "/@" + std::to_string(i);
      if (kind == 0) {
        record.pictures +=
            file + (ctx.PackageFormat() == 4 ? ":0:" : ":1:") + std::to_string(i - 1) + ":|;";
      } else {
        record.pictures += file + (ctx.settings->Format4X() ? ":1:0:" : ":2:0:") +
                           doc.GetText(node + "/properties") + "|;";
      }
      std::string bytes = ctx.Download(doc.GetText(node + "/url"));
      if (!ctx.Continue()) return false;
      if (!ctx.SavePicture(folder + file + ".tbi", bytes)) return false;
    }
    if (!ctx.Log(GBK("  下载完毕 第：") + of + GBK("  个宝贝   ") + name + GBK("！"))) return false;
  }
  return true;
}

}  // namespace kestrune
