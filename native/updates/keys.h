// The build's compiled-in trust: the two update verification keys (each the
// base64 text of a minisign public key file, 152 characters) and the hosts of
// the update service. Set by CMake cache variables of the same names.
#pragma once

#include <array>
#include <string_view>

#include "updates/build_settings.h"

namespace bramble::updates {

inline constexpr std::string_view kUpdatePublicKey1 = BRAMBLE_UPDATE_KEY1_TEXT;
inline constexpr std::string_view kUpdatePublicKey2 = BRAMBLE_UPDATE_KEY2_TEXT;

// The service's own host first; only these may serve offers, packages and
// redirects.
inline constexpr std::array<std::string_view, 3> kUpdateHosts = {
    BRAMBLE_UPDATE_HOST_TEXT, BRAMBLE_UPDATE_WWW_HOST_TEXT, BRAMBLE_UPDATE_DOWNLOAD_HOST_TEXT};

}  // namespace bramble::updates
