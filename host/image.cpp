/*
 * Paints the test card pixel by pixel; the frame test comes first and so wins over the pattern
 * beneath it.
 */
#include "host/image.h"

namespace fx::host {

Image makeTestCard(int width, int height) {
    if (width <= 0 || height <= 0) return Image();
    Image img(width, height);
    static const uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                        {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {16, 16, 16}};
    // Checker squares in pixels: large enough to read by eye at preview sizes.
    constexpr int kChecker = 16;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = img.pixel(x, y);
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
                p[0] = p[1] = p[2] = 255;
            } else if (y < height / 2) {
                // Integer division maps x to one of eight bars: at width 640, x = 100 gives 800 /
                // 640 = 1, yellow. As x stays below width, the index never exceeds 7.
                const uint8_t* c = kBars[(x * 8) / width];
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
            } else if (y < (3 * height) / 4) {
                // Dividing by width - 1 scales the ramp to 0..255 over the full width: at width
                // 256, x = 128 gives 128.
                const uint8_t v = static_cast<uint8_t>((255 * x) / (width > 1 ? width - 1 : 1));
                p[0] = p[1] = p[2] = v;
            } else {
                const uint8_t v = ((x / kChecker + y / kChecker) % 2) ? 200 : 55;
                p[0] = p[1] = p[2] = v;
            }
            p[3] = 255;
        }
    }
    return img;
}

}  // namespace fx::host
