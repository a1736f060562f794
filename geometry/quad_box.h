#pragma once
// The band quad of one edge primitive, in the primitive's own frame: origin at its start point a,
// x along the chord b - a, y along the chord's left normal (towards the inside of the unit), px.
namespace fx {

struct QuadBox {
    float x0 = 0.0f;  // start along the chord; negative reaches beyond a
    float x1 = 0.0f;  // end along the chord: chord length plus the reach beyond b
    float y0 = 0.0f;  // outer edge; negative lies outside the outline
    float y1 = 0.0f;  // inner edge; positive lies inside
};
static_assert(sizeof(QuadBox) == 4 * sizeof(float));

// Four zeros: a quad without area, drawn as nothing.
inline bool isEmpty(const QuadBox& q) {
    return q.x0 == 0.0f && q.x1 == 0.0f && q.y0 == 0.0f && q.y1 == 0.0f;
}

}  // namespace fx
