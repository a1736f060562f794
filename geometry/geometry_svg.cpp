/*
 * Builds the SVG as one string in paint order: background, contours, unit boxes, then primitives
 * on top. The contours come from the caller but the boxes and primitives from the pipeline, so
 * both must stem from the same build for the layers to match.
 */
#include "geometry/geometry_svg.h"

#include <cstdio>

namespace fx {
namespace {

// Text beyond 255 characters per call is cut, so long content has to go in by pieces, as the
// polygon points do.
void append(std::string& out, const char* format, auto... args) {
    char buf[256];
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    if (n > 0) out.append(buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
}

}  // namespace

std::string geometrySvg(const GeomPipeline& geom, const std::vector<OutlineUnit>& contours, int viewW, int viewH) {
    const double h = viewH;
    std::string out;
    // Leaves a 20 px margin on every side: a 100 x 50 view gives a 140 x 90 picture.
    append(out,
           "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-20 -20 %d %d\" width=\"%d\" height=\"%d\">\n",
           viewW + 40, viewH + 40, viewW + 40, viewH + 40);
    append(out, "<rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#fafafa\" stroke=\"#ccc\"/>\n", viewW, viewH);
    for (const OutlineUnit& u : contours) {
        for (const Outline& c : u.contours) {
            out += "<polygon fill=\"none\" stroke=\"#999\" stroke-width=\"3\" stroke-opacity=\"0.5\" points=\"";
            for (Vec2 p : c) append(out, "%.3f,%.3f ", double(p.x), h - double(p.y));
            out += "\"/>\n";
        }
    }
    for (const UnitInfo& u : geom.built().units()) {
        // SVG places a rect by its top edge, hence max.y: in a view 100 high, a box from y 10 to
        // 30 starts at 70.
        append(out,
               "<rect x=\"%.3f\" y=\"%.3f\" width=\"%.3f\" height=\"%.3f\" fill=\"none\" stroke=\"#2a2\" "
               "stroke-dasharray=\"4 3\" stroke-width=\"0.7\"/>\n",
               double(u.min.x), h - double(u.max.y), double(u.max.x - u.min.x), double(u.max.y - u.min.y));
    }
    // Arcs carry large-arc flag 0, so SVG draws the shorter way between the two ends.
    for (const EdgePrim& p : geom.built().primitives()) {
        const double ax = p.a.x, ay = h - double(p.a.y), bx = p.b.x, by = h - double(p.b.y);
        if (p.isArc) {
            // Flipping y keeps the picture's sense of turning, and SVG's sweep flag 1 is clockwise
            // on screen, so a left-turning arc is drawn with flag 0.
            append(out, "<path d=\"M%.3f %.3f A%.3f %.3f 0 0 %d %.3f %.3f\" fill=\"none\" stroke=\"#d22\"/>\n", ax, ay,
                   double(p.radius), double(p.radius), p.turn > 0.0f ? 0 : 1, bx, by);
        } else {
            append(out, "<line x1=\"%.3f\" y1=\"%.3f\" x2=\"%.3f\" y2=\"%.3f\" stroke=\"#22d\"/>\n", ax, ay, bx, by);
        }
        append(out, "<circle cx=\"%.3f\" cy=\"%.3f\" r=\"1.5\" fill=\"#000\"/>\n", ax, ay);
    }
    out += "</svg>\n";
    return out;
}

}  // namespace fx
