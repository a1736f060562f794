/*
 * Turns counted pixel colours into a small palette by median cut. Pixels are tallied under 15-bit
 * keys together with their exact 8-bit sums, so the cutting works on coarse keys while the final
 * entries are averaged from full-precision values. The palette step lists the used keys once, and
 * boxes are ranges of that shared list, so splitting a box only reorders keys inside its own
 * range. Once splitting ends, the boxes' order gives the entry numbers.
 */
#include "tools/colour_quantise.h"

#include <algorithm>

namespace fx::tools {

namespace {

// c is 0 for red, 1 for green, 2 for blue, matching the bit order of colourKey: c = 1 shifts by 5
// and yields bits 5 to 9.
int channel(uint16_t key, int c) { return (key >> (10 - 5 * c)) & 31; }

struct Box {
    size_t first = 0;   // range of keys in the shared key list
    size_t last = 0;    // one past the end
    uint64_t pixels = 0;
    int widest = 0;     // channel with the largest range of keys
    int range = 0;      // that range, in 5-bit steps
};

}  // namespace

ColourHistogram::ColourHistogram() : count_(kColourKeys, 0), sum_(kColourKeys, {0, 0, 0}) {}

void ColourHistogram::add(uint8_t r, uint8_t g, uint8_t b) {
    const uint16_t k = colourKey(r, g, b);
    ++count_[k];
    sum_[k][0] += r;
    sum_[k][1] += g;
    sum_[k][2] += b;
}

ColourHistogram::Palette ColourHistogram::palette(int maxColours) const {
    maxColours = std::clamp(maxColours, 1, 256);
    std::vector<uint16_t> keys;
    for (int k = 0; k < kColourKeys; ++k)
        if (count_[k] > 0) keys.push_back(static_cast<uint16_t>(k));

    // Must be called again whenever first or last changes, since the other fields are derived from
    // that range. On equal ranges the lower channel number wins.
    auto measure = [&](Box& b) {
        int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
        b.pixels = 0;
        for (size_t i = b.first; i < b.last; ++i) {
            b.pixels += count_[keys[i]];
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], channel(keys[i], c));
                hi[c] = std::max(hi[c], channel(keys[i], c));
            }
        }
        b.widest = 0;
        for (int c = 1; c < 3; ++c)
            if (hi[c] - lo[c] > hi[b.widest] - lo[b.widest]) b.widest = c;
        b.range = hi[b.widest] - lo[b.widest];
    };

    std::vector<Box> boxes;
    if (!keys.empty()) {
        boxes.push_back({0, keys.size()});
        measure(boxes[0]);
    }
    while (static_cast<int>(boxes.size()) < maxColours) {
        // The box to split: the widest, and of equally wide ones the most populous; a box of one
        // key cannot be split.
        int pick = -1;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const Box& b = boxes[i];
            if (b.last - b.first < 2) continue;
            if (pick < 0 || b.range > boxes[pick].range ||
                (b.range == boxes[pick].range && b.pixels > boxes[pick].pixels))
                pick = static_cast<int>(i);
        }
        if (pick < 0) break;
        Box b = boxes[static_cast<size_t>(pick)];
        const int c = b.widest;
        // Ties on the channel are broken by the key itself, so the order is total and equal input
        // gives an equal palette.
        std::sort(keys.begin() + static_cast<std::ptrdiff_t>(b.first), keys.begin() + static_cast<std::ptrdiff_t>(b.last),
                  [&](uint16_t x, uint16_t y) { return channel(x, c) < channel(y, c) || (channel(x, c) == channel(y, c) && x < y); });
        // Weighted median, kept off both ends so that each half holds at least one key.
        uint64_t seen = 0;
        size_t cut = b.first + 1;
        // With counts 1, 5, 1, 1 (8 pixels), seen is 1, then 6; 6 * 2 reaches 8, so the cut falls
        // after the second key.
        for (size_t i = b.first; i + 1 < b.last; ++i) {
            seen += count_[keys[i]];
            cut = i + 1;
            if (seen * 2 >= b.pixels) break;
        }
        Box lower{b.first, cut}, upper{cut, b.last};
        measure(lower);
        measure(upper);
        boxes[static_cast<size_t>(pick)] = lower;
        boxes.push_back(upper);
    }

    Palette p;
    for (size_t e = 0; e < boxes.size(); ++e) {
        uint64_t n = 0, s[3] = {0, 0, 0};
        for (size_t i = boxes[e].first; i < boxes[e].last; ++i) {
            const uint16_t k = keys[i];
            n += count_[k];
            for (int c = 0; c < 3; ++c) s[c] += sum_[k][static_cast<size_t>(c)];
            p.index[k] = static_cast<uint8_t>(e);
        }
        // Adding n / 2 rounds the mean to nearest. n is not zero here, because a box holds at
        // least one key and listed keys have a count above zero.
        for (int c = 0; c < 3; ++c) p.rgb.push_back(static_cast<uint8_t>((s[c] + n / 2) / n));
    }
    return p;
}

}  // namespace fx::tools
