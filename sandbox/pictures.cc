// Picture routes of the practice marketplace.
#include "sandbox/pictures.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "sandbox/marketplace.h"
#include "sandbox/routes.h"

namespace kestrune::sandbox {
namespace {

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Big32(std::string& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}

void PngChunk(std::string& out, const char* type, const std::string& data) {
  Big32(out, static_cast<std::uint32_t>(data.size()));
  std::string typed = std::string(type, 4) + data;
  out += typed;
  Big32(out, Crc32(typed));
}

// A 1 x 1 grey PNG with the path in a tEXt chunk.
std::string Png(const std::string& path) {
  std::string png("\x89PNG\r\n\x1A\n", 8);
  std::string header;
  Big32(header, 1);
  Big32(header, 1);
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
  PngChunk(png, "IHDR", header);
  PngChunk(png, "tEXt", std::string("Comment") + '\0' + path);
  // zlib stream with one stored block: filter byte 0 and one pixel.
  const std::string raw("\x00\x80", 2);
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  std::string z("\x78\x01\x01\x02\x00\xFD\xFF", 7);
  z += raw;
  Big32(z, (b << 16) | a);
  PngChunk(png, "IDAT", z);
  PngChunk(png, "IEND", "");
  return png;
}

// A 1 x 1 GIF89a with the path in a comment extension.
std::string Gif(const std::string& path) {
  std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
  gif += std::string("\xFF\xFF\xFF\x00\x00\x00", 6);
  gif += "\x21\xFE";
  for (std::size_t at = 0; at < path.size(); at += 255) {
    std::string part = path.substr(at, 255);
    gif += static_cast<char>(part.size());
    gif += part;
  }
  gif += '\0';
  gif += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 16);
  return gif;
}

// A 1 x 1 grey baseline JPEG with the path in a comment segment. Its Huffman tables hold one
// code each (DC difference 0, end of block), so the scan is a single byte.
std::string Jpeg(const std::string& path) {
  std::string j("\xFF\xD8", 2);
  j += std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  std::string comment = path.substr(0, 60000);
  j += "\xFF\xFE";
  j += static_cast<char>(((comment.size() + 2) >> 8) & 0xFF);
  j += static_cast<char>((comment.size() + 2) & 0xFF);
  j += comment;
  j += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01');
  j += std::string("\xFF\xC0\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00", 13);
  std::string table = std::string("\x01", 1) + std::string(15, '\0') + std::string("\x00", 1);
  j += std::string("\xFF\xC4\x00\x14\x00", 5) + table;
  j += std::string("\xFF\xC4\x00\x14\x10", 5) + table;
  j += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
  j += std::string("\x3F\xFF\xD9", 3);
  return j;
}

bool EndsWith(const std::string& text, const char* tail) {
  const std::string t = tail;
  return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

const char* ContentType(const std::string& path) {
  if (EndsWith(path, ".png")) return "image/png";
  if (EndsWith(path, ".gif")) return "image/gif";
  return "image/jpeg";
}

}  // namespace

std::string PictureBytes(const std::string& path) {
  std::string bytes = EndsWith(path, ".png")   ? Png(path)
                      : EndsWith(path, ".gif") ? Gif(path)
                                               : Jpeg(path);
  const std::size_t at = path.find("/padded-");
  if (at != std::string::npos) {
    const std::size_t want =
        std::min<std::size_t>(std::strtoull(path.c_str() + at + 8, nullptr, 10), kMaxPaddedBytes);
    if (want > bytes.size()) bytes.resize(want, '\0');
  }
  return bytes;
}

int PictureFaultStatus(const std::string& path) {
  static const struct {
    const char* segment;
    int status;
  } kFaults[] = {{"/broken/", 500},
                 {"/missing/", 404},
                 {"/forbidden/", 403},
                 {"/unavailable/", 503},
                 {"/softerror/", 200}};
  for (const auto& f : kFaults)
    if (path.find(f.segment) != std::string::npos) return f.status;
  return 0;
}

std::string PictureErrorPage(int status) {
  return "<!DOCTYPE html><html><head><title>" + std::to_string(status) +
         "</title></head><body>error " + std::to_string(status) + "</body></html>";
}

void RegisterPictureRoutes(Marketplace& market) {
  market.Server().Get("/(bao|imgextra|elsewhere|pic)/.*", [&market](const httplib::Request& req,
                                                                    httplib::Response& res) {
    const std::string& path = req.path;
    if (path.find("/empty/") != std::string::npos) {
      res.set_content("", ContentType(path));
    } else if (const int status = PictureFaultStatus(path); status > 0) {
      res.status = status;
      // A hidden error claims the picture's type: only the bytes tell.
      res.set_content(PictureErrorPage(status), status == 200 ? ContentType(path) : "text/html");
    } else if (path.find("/hang/") != std::string::npos) {
      for (int i = 0; i < 600 && market.Running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      res.set_content("", ContentType(path));
    } else {
      // A slow picture ends after the ones asked for just after it.
      if (path.find("/slow/") != std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
      res.set_content(PictureBytes(path), ContentType(path));
    }
  });
}

}  // namespace kestrune::sandbox
