// The picture hosts of the practice marketplace: real JPEG, PNG and GIF bytes (1 x 1 pixel,
// each carrying its path in a comment so no two addresses give the same bytes), chosen by the
// address's extension. Paths with a fault segment misbehave:
//   ".../empty/..."   200 with an empty body
//   ".../broken/..."      500 with an HTML error page
//   ".../missing/..."     404 with an HTML error page
//   ".../forbidden/..."   403 with an HTML error page
//   ".../unavailable/..." 503 with an HTML error page
//   ".../softerror/..."   200 with an HTML error page (a host that hides its errors)
//   ".../hang/..."    no answer until the marketplace stops (at most 30 s)
//   ".../slow/..."    the picture, 150 ms late
//   ".../padded-N/..." the picture followed by zero bytes up to N bytes (big pictures; at most
//                      kMaxPaddedBytes)
// Served prefixes: /bao/, /imgextra/, /elsewhere/, /pic/.
#pragma once

#include <cstddef>
#include <string>

namespace kestrune::sandbox {

inline constexpr std::size_t kMaxPaddedBytes = std::size_t{256} << 20;

// The body the picture route answers for a decoded path without fault segments.
std::string PictureBytes(const std::string& path);
// The status of the error-page fault segment in a decoded path, 0 when it has none.
int PictureFaultStatus(const std::string& path);
// The error page those segments answer with.
std::string PictureErrorPage(int status);

}  // namespace kestrune::sandbox
