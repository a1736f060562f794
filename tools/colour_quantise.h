#pragma once
// A palette of at most 256 colours for a set of pictures, by median cut over a histogram of 15-bit
// colours (5 bits a channel). Colours are 8-bit RGB; alpha is not looked at (the host's images are
// premultiplied, so their RGB is already the picture over black).
#include <array>
#include <cstdint>
#include <vector>

namespace fx::tools {

// The 15-bit key of a colour: r, g, b each cut to their top 5 bits.
inline uint16_t colourKey(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}
constexpr int kColourKeys = 1 << 15;

// Counts and colour sums per key, accumulated over any number of pictures.
class ColourHistogram {
public:
    ColourHistogram();
    void add(uint8_t r, uint8_t g, uint8_t b);

    struct Palette {
        std::vector<uint8_t> rgb;                // 3 bytes per entry
        std::array<uint8_t, kColourKeys> index{};  // entry of every key that was added; 0 for the others
    };
    // At most maxColours (1..256) entries. Keys that were added are split into boxes at the count-
    // weighted median of the box's widest channel until there are maxColours boxes or no box holds
    // more than one key; an entry is the mean of the exact colours added to its box, so a set of
    // pictures with at most maxColours distinct keys keeps the mean colour of each key.
    Palette palette(int maxColours) const;

private:
    std::vector<uint32_t> count_;
    std::vector<std::array<uint64_t, 3>> sum_;
};

}  // namespace fx::tools
