#pragma once
// fx::BoxTree: a bounding-box tree over the primitives of a run, nodes in a flat list with the
// root first, and the one depth-first walk every search over it takes.
#include <cstdint>
#include <vector>

#include "geometry/cell_prim.h"

namespace fx {

struct BoxNode {
    float minX, minY, maxX, maxY;  // union of the boxes of its primitives
    int32_t left, right;           // child node numbers; -1 in a leaf
    int32_t first, count;          // range of the order list; count 0 in an inner node
};

// Leaves hold at most this many primitives: few enough that a leaf is checked one by one cheaply.
inline constexpr int32_t kBoxTreeLeafSize = 4;
// Trees over at most kMaxPrimitives (49152) primitives with leaves of 4 are at most ~14 levels
// deep; the stack of pending nodes never holds more than one sibling per level plus the current node.
inline constexpr int32_t kBoxTreeStackDepth = 64;

struct BoxTree {
    std::vector<BoxNode> nodes;
    std::vector<int32_t> order;  // local primitive numbers 0 .. n - 1
    // Split at the median of the boxes' centres along the longer side of each node.
    void build(const std::vector<CellPrim>& prims);
};

// Walks the tree depth first, the right child first: into every node that enter(node) keeps, and
// visit(k) for every position k of the order list in a kept leaf. The order of the visits is part
// of the cell grid's tables, so every search walks this way. The tree has a root: it is built
// over at least one primitive.
template <class Enter, class Visit>
FX_HOT_INLINE void walkBoxTree(const BoxTree& tree, Enter&& enter, Visit&& visit) {
    int32_t stack[kBoxTreeStackDepth];
    int32_t top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const BoxNode& node = tree.nodes[size_t(stack[--top])];
        if (!enter(node)) continue;
        if (node.left >= 0) {
            if (top + 2 > kBoxTreeStackDepth) continue;  // cannot happen with a balanced tree
            stack[top++] = node.left;
            stack[top++] = node.right;
            continue;
        }
        for (int32_t k = node.first; k < node.first + node.count; ++k) visit(k);
    }
}

}  // namespace fx
