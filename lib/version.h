// The version of the programs, as their banners, windows, log header and
// netmails show it.
#pragma once

namespace tv {

inline constexpr char tolvan_version[] = "2.06";
// The text that follows the version wherever it is shown.
inline constexpr char tolvan_version_suffix[] = " ";

}  // namespace tv
