#pragma once
// The sizes the save snapshot packs: car ids 0..kMaxCarIds-1 and, on each, that many rims,
// spoilers and wraps. A catalogue entry beyond them would not survive a cloud restore, so the
// catalogues are bounded by them.

namespace kavrel {

inline constexpr int kMaxCarIds = 47;
inline constexpr int kRimCount = 28;
inline constexpr int kSpoilerCount = 10;
inline constexpr int kWrapCount = 13;

}  // namespace kavrel
