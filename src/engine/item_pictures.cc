#include "engine/item_pictures.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/picture_type.h"
#include "text/files.h"
#include "text/gbk.h"
#include "text/md5.h"
#include "text/text_search.h"

namespace kestrune {
namespace {

// A whole picture tag; its attributes are read by TagPicture.
constexpr std::string_view kTagPattern = "<IMG\\s[^>]*>";
// Group 1 is the scheme prefix as written ("http://", "https://" or a bare "//"), group 2 the
// address after it.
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

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
    if (AsciiLower(text[i]) != lowerPrefix[i]) return false;
  return true;
}

// A character that may go on an address (RFC 3986's, without the quote and the brackets that
// close it in styles): an occurrence followed by one is the head of a longer address.
bool ContinuesAddress(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~:/?#[]@!$&*+,;=%").find(c) != std::string_view::npos;
}

// Position of the first whole occurrence of address in text at or after from, ASCII letter case
// ignored; npos when there is none.
std::size_t FindAddress(std::string_view text, std::string_view address, std::size_t from) {
  // A scheme-less "//host/path" stands alone only where no scheme's colon precedes it; the tail
  // of a "http://" or "https://" address of the same picture is another address.
  const bool schemeless = address.substr(0, 2) == "//";
  while (from <= text.size()) {
    std::size_t at = FindGbk(text.substr(from), address, 0, true);
    if (at == std::string_view::npos) return at;
    at += from;
    const std::size_t end = at + address.size();
    const bool longer = end < text.size() && ContinuesAddress(text[end]);
    const bool tail = schemeless && at > 0 && text[at - 1] == ':';
    if (!longer && !tail) return at;
    from = at + GbkCharLength(text, at);  // the next character boundary
  }
  return std::string_view::npos;
}

}  // namespace

std::string ReplaceIgnoringCase(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  std::size_t pos = 0;
  for (std::size_t at; (at = FindAddress(text, from, pos)) != std::string_view::npos;) {
    out.append(text.substr(pos, at - pos));
    out.append(to);
    pos = at + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

namespace {

// A picture address as a description writes it: the scheme part as written ("http://",
// "https://" or "//", any letter case) and the rest.
struct PictureAddress {
  std::string scheme;
  std::string rest;
};

bool SplitPictureAddress(std::string_view value, PictureAddress& out) {
  const std::string v = Trim(value);
  for (std::string_view scheme : {"http://", "https://", "//"}) {
    if (v.size() > scheme.size() && StartsWithIgnoringCase(v, scheme)) {
      out.scheme = v.substr(0, scheme.size());
      out.rest = v.substr(scheme.size());
      return true;
    }
  }
  return false;
}

bool IsTagSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

struct TagAttribute {
  std::string name;  // lower case
  std::string_view value;
};

// The value at tag[i] after "=", with i moved past it. Descriptions double every quote, so a
// value is usually enclosed in "" ... ""; plain quotes and bare values are read too.
std::string_view AttributeValue(std::string_view tag, std::size_t& i) {
  const std::size_t n = tag.size();
  auto upTo = [&](std::size_t open, std::string_view close) {
    std::size_t end = tag.find(close, open);
    if (end == std::string_view::npos) end = tag.back() == '>' ? n - 1 : n;
    i = std::min(n, end + close.size());
    return tag.substr(open, end - open);
  };
  if (tag.substr(i, 2) == "\"\"") {
    const std::size_t open = i + 2;
    // src="" in plain quotes: an empty value.
    if (open >= n || IsTagSpace(tag[open]) || tag[open] == '>' || tag.substr(open) == "/>") {
      i = open;
      return {};
    }
    return upTo(open, "\"\"");
  }
  if (i < n && (tag[i] == '"' || tag[i] == '\'')) return upTo(i + 1, tag.substr(i, 1));
  const std::size_t open = i;
  while (i < n && !IsTagSpace(tag[i]) && tag[i] != '>') ++i;
  return tag.substr(open, i - open);
}

// The attributes of a tag "<name ...>", in order.
std::vector<TagAttribute> TagAttributes(std::string_view tag) {
  std::vector<TagAttribute> out;
  const std::size_t n = tag.size();
  std::size_t i = 1;
  while (i < n && !IsTagSpace(tag[i]) && tag[i] != '>') ++i;  // the tag's own name
  while (i < n) {
    while (i < n && (IsTagSpace(tag[i]) || tag[i] == '/')) ++i;
    if (i >= n || tag[i] == '>') break;
    const std::size_t start = i;
    while (i < n && !IsTagSpace(tag[i]) &&
           std::string_view("=>/\"'").find(tag[i]) == std::string_view::npos)
      ++i;
    if (i == start) {  // a stray quote or "="
      ++i;
      continue;
    }
    TagAttribute attribute{AsciiLower(tag.substr(start, i - start)), {}};
    std::size_t j = i;
    while (j < n && IsTagSpace(tag[j])) ++j;
    if (j < n && tag[j] == '=') {
      i = j + 1;
      while (i < n && IsTagSpace(tag[i])) ++i;
      attribute.value = AttributeValue(tag, i);
    }
    out.push_back(std::move(attribute));
  }
  return out;
}

}  // namespace

bool IsPlaceholderPicture(std::string_view address) {
  const std::string a = AsciiLower(Trim(address));
  if (a.empty()) return true;
  for (std::string_view scheme : {"data:", "about:", "javascript:"})
    if (a.rfind(scheme, 0) == 0) return true;
  const std::string path = a.substr(0, a.find_first_of("?#"));
  const std::string name = path.substr(path.rfind('/') + 1);
  const std::string stem = name.substr(0, name.rfind('.'));
  for (std::string_view word : {"spaceball", "blank", "grey", "gray", "pixel", "1x1", "spacer",
                                "transparent", "clear", "empty"})
    if (stem == word) return true;
  for (std::string_view start :
       {"placeholder", "loading", "lazyload", "lazy-load", "spaceball", "blank"})
    if (stem.rfind(start, 0) == 0) return true;
  return false;
}

namespace {

// The picture a tag shows: its src, unless src is missing or a placeholder and a lazy-load
// attribute holds an address. False when that is no http, https or scheme-less address.
bool TagPicture(std::string_view tag, PictureAddress& out) {
  const std::vector<TagAttribute> attributes = TagAttributes(tag);
  auto find = [&attributes](std::string_view name) -> const TagAttribute* {
    for (const TagAttribute& a : attributes)
      if (a.name == name) return &a;
    return nullptr;
  };
  const TagAttribute* src = find("src");
  if (!src || IsPlaceholderPicture(src->value)) {
    for (std::string_view lazy : {"data-ks-lazyload", "data-src", "data-original"}) {
      const TagAttribute* a = find(lazy);
      if (a && SplitPictureAddress(a->value, out)) return true;
    }
  }
  return src && SplitPictureAddress(src->value, out);
}

// Letter case ignored as the replacement ignores it.
bool SameAddress(std::string_view a, std::string_view b) {
  return a.size() == b.size() && FindGbk(a, b, 0, true) == 0;
}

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
  // A description picture is one address, whatever number of tags show it. Addresses left
  // remote after a failed download count only once both passes are done: a later tag of the
  // same address whose download succeeds makes them local after all.
  std::vector<std::string> keptRemote;
  auto forget = [&keptRemote](const std::string& remote) {
    std::erase_if(keptRemote, [&](const std::string& kept) { return SameAddress(kept, remote); });
  };
  for (int pass = 1; pass <= 2; ++pass) {
    // The addresses and K stay fixed for the whole pass, though the pass rewrites the text.
    RegexMatcher& first = pass == 1 ? matchers.tags : matchers.backgrounds;
    EnsureCompiled(first, pass == 1 ? kTagPattern : kBackgroundPattern);
    const int matches = first.Execute(record.desc);
    std::vector<PictureAddress> addresses;
    for (int m = 1; m <= matches; ++m) {
      PictureAddress address;
      if (pass == 1) {
        if (TagPicture(first.GetMatch(m), address)) addresses.push_back(std::move(address));
      } else {
        addresses.push_back({first.GetSubMatch(m, 1), first.GetSubMatch(m, 2)});
      }
    }
    const int K = static_cast<int>(addresses.size());
    if (K <= 0) continue;
    const std::string folderName = DescriptionFolderName(record.title, itemId);
    const std::string folder = pictureFolder + std::string(kPathSeparatorText) + folderName;
    if (!ctx.Continue()) return false;
    CreateFolder(folder);
    // The pass's downloads announced in the order the loop asks for them (a retry is not).
    for (const PictureAddress& address : addresses) {
      if (!ctx.fetcher) break;
      if (ctx.settings->taobaoPicturesOnly) {
        if (Contains(address.rest, "taobao"))
          ctx.Ahead(FetchScheme(address.scheme) + WithoutAmp(address.rest));
      } else {
        ctx.Ahead(FetchScheme(address.scheme) +
                  PercentEncodeChinese(WithoutAmp(address.rest), second));
      }
    }
    for (int k = 1; k <= K; ++k) {
      const std::string& prefix = addresses[k - 1].scheme;
      const std::string& a = addresses[k - 1].rest;
      const std::string kk = std::to_string(k) + "/" + std::to_string(K);
      const std::string remote = prefix + a;
      const std::string scheme = FetchScheme(prefix);
      const std::string shortName = Md5Hex(a, true);
      // The address downloaded from, which the manifest keeps.
      const std::string source =
          scheme + (ctx.settings->taobaoPicturesOnly ? WithoutAmp(a)
                                                     : PercentEncodeChinese(WithoutAmp(a), second));
      auto localAddress = [&](const std::string& file) {
        // Quotes of the save folder doubled, as every quote of the description is.
        return ReplaceAll(std::string(kLocalAddressPrefix) + ctx.saveDirectory + ctx.csvBaseName +
                              std::string(kPathSeparatorText) + folderName +
                              std::string(kPathSeparatorText) + file,
                          "\"", "\"\"");
      };
      // Whether the description still names this picture remotely: a tag of the same address
      // handled before may have made it local or removed it already.
      auto namedRemotely = [&] {
        return FindAddress(record.desc, remote, 0) != std::string_view::npos;
      };
      // One download per attempt: the saved bytes give the file its type. A picture that could
      // not be saved keeps its remote address, so the description never names a missing file.
      auto save = [&](const std::string& bytes) {
        std::string file = shortName + "." + DetectPictureType(bytes);
        bool written = false;
        if (!ctx.SavePicture(folder + std::string(kPathSeparatorText) + file, bytes, &written))
          return false;
        if (written) {
          record.desc = ReplaceIgnoringCase(record.desc, remote, localAddress(file));
          if (!bytes.empty()) forget(remote);
          if (!bytes.empty())
            ctx.NoteDescriptionPicture(source, folder + std::string(kPathSeparatorText) + file);
        }
        return true;
      };
      // The earlier package compared with may hold it already: linked instead of downloaded.
      auto fromEarlier = [&] {
        std::string file;
        if (!ctx.DescriptionFromEarlier(source, folder + std::string(kPathSeparatorText), shortName,
                                        file))
          return false;
        record.desc = ReplaceIgnoringCase(record.desc, remote, localAddress(file));
        forget(remote);
        return true;
      };
      // A failed picture leaves the description: counted when some tag still named it.
      auto remove = [&] {
        std::string without = ReplaceIgnoringCase(record.desc, remote, "");
        if (without != record.desc) {
          forget(remote);
          ctx.CountFailedPictures();
        }
        record.desc = std::move(without);
      };
      if (ctx.settings->taobaoPicturesOnly) {
        if (!Contains(a, "taobao")) {
          if (!ctx.Log(head + GBK("  正在下载第:") + of + GBK(" 个宝贝 描述图片 ") + kk +
                       GBK("  非淘宝空间图片 已跳过")))
            return false;
          continue;
        }
        if (!ctx.Log(head + GBK("  正在下载第:") + of + GBK(" 个宝贝 描述图片 ") + kk))
          return false;
        if (fromEarlier()) continue;
        std::string bytes = ctx.Download(source);
        if (!ctx.Continue()) return false;
        // No failure handling here: the description then names an empty file.
        const bool lacking = bytes.empty() && namedRemotely();
        if (!save(bytes)) return false;
        if (lacking) ctx.CountFailedPictures();
        continue;
      }
      if (!ctx.Log(head + GBK("  正在下载第:") + of + GBK(" 个宝贝 描述图片 ") + kk)) return false;
      if (fromEarlier()) continue;
      std::string bytes = ctx.Download(source);
      if (!ctx.Continue()) return false;
      if (!bytes.empty()) {
        if (!save(bytes)) return false;
        continue;
      }
      const PictureFailureMode mode = ctx.settings->pictureFailureMode;
      if (mode == PictureFailureMode::kDelete) {
        remove();
        if (!ctx.Log(head + GBK("  第:") + of + GBK(" 个宝贝 描述图片 字节集为0 已经删除 ") + kk))
          return false;
      } else if (mode == PictureFailureMode::kRetryThenDelete) {
        if (!ctx.Log(head + GBK("  第:") + of + GBK(" 个宝贝 描述图片 字节集为0 正在重新下载 ") +
                     kk))
          return false;
        bytes = ctx.Download(source);
        if (!ctx.Continue()) return false;
        if (!bytes.empty()) {
          if (!save(bytes)) return false;
        } else {
          remove();
          if (pass == 2 &&
              !ctx.Log(head + GBK("  第:") + of +
                       GBK(" 个宝贝 描述图片 字节集为0 重新下载失败===已经删除图片 ") + kk))
            return false;
        }
      } else if (namedRemotely()) {
        forget(remote);
        keptRemote.push_back(remote);
      }
    }
  }
  ctx.CountFailedPictures(static_cast<int>(keptRemote.size()));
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
  // Both kinds' downloads announced at once, in the order the loops below ask for them.
  for (const Kind& kind : kinds) {
    if (!ctx.fetcher) break;
    const std::string list = kind.list;
    const int count = doc.ChildCount(list);
    for (int i = 1; i <= count; ++i)
      ctx.Ahead(doc.GetText(list + "/@" + std::to_string(i) + "/url"));
  }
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
        record.pictures += file + (ctx.Layout() == PackageLayout::k4X ? ":0:" : ":1:") +
                           std::to_string(i - 1) + ":|;";
      } else {
        record.pictures += file + (ctx.Layout() == PackageLayout::k4X ? ":1:0:" : ":2:0:") +
                           doc.GetText(node + "/properties") + "|;";
      }
      const std::string address = doc.GetText(node + "/url");
      // The earlier package compared with may hold it already.
      if (ctx.FromEarlier(address, folder + file + ".tbi")) continue;
      std::string bytes = ctx.Download(address);
      if (!ctx.Continue()) return false;
      // Still listed, with an empty file: the package lacks this picture.
      if (bytes.empty()) ctx.CountFailedPictures();
      if (!ctx.SavePicture(folder + file + ".tbi", bytes)) return false;
    }
    if (!ctx.Log(GBK("  下载完毕 第：") + of + GBK("  个宝贝   ") + name + GBK("！"))) return false;
  }
  return true;
}

}  // namespace kestrune
