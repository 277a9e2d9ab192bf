// Where a TLS client finds the authorities it trusts when no file of them is named. On Windows
// that is the system's certificate store, which the TLS library reads only when told to; on Linux
// it is the library's own default bundle, found without being asked.
#pragma once

namespace kestrune {

#ifdef _WIN32
inline constexpr bool kAskForSystemCertificateStore = true;
#else
inline constexpr bool kAskForSystemCertificateStore = false;
#endif

}  // namespace kestrune
