#pragma once
// Stored indices (rims, spoilers, wraps, covers, police bars, emojis, body-kit parts, saved
// cars) outlive the lists they point into: a catalogue can shrink between versions and a
// restored save can come from a bigger one. Every reader passes them through here.
#include <cstddef>

namespace kavrel {

// `index` when it lies in [0, size), otherwise 0: a stored index beyond its catalogue or part
// group falls back to the stock item. An empty list gives 0 as well; callers check the size
// before they use the result.
constexpr int ClampIndex(int index, std::size_t size) {
    return index >= 0 && static_cast<std::size_t>(index) < size ? index : 0;
}

}  // namespace kavrel
