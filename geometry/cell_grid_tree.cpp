// The cell grid's box trees: built over a run's primitive boxes, and kept between layouts for the
// runs whose boxes have not changed.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/cell_grid_work.h"

namespace fx {

namespace {

// Appends the node before its children, so the root is node 0 and a child's index is higher than
// its parent's. A node covers order[first .. first + count - 1], and the recursion permutes order
// only within that range, so nodes already stored keep their members.
int32_t buildNode(BoxTree& t, const std::vector<CellPrim>& prims, int32_t first, int32_t count) {
    BoxNode node{kGridFar, kGridFar, -kGridFar, -kGridFar, -1, -1, first, count};
    for (int32_t k = first; k < first + count; ++k) {
        const float* b = prims[size_t(t.order[size_t(k)])].box;
        node.minX = std::min(node.minX, b[0]);
        node.minY = std::min(node.minY, b[1]);
        node.maxX = std::max(node.maxX, b[2]);
        node.maxY = std::max(node.maxY, b[3]);
    }
    const int32_t index = int32_t(t.nodes.size());
    t.nodes.push_back(node);
    if (count <= kBoxTreeLeafSize) return index;

    const int32_t half = count / 2;
    const int axis = (node.maxX - node.minX) >= (node.maxY - node.minY) ? 0 : 1;
    // Twice the box's centre on the axis; the factor does not change the order. A box from x 2 to
    // x 6 has key 8.
    auto key = [&](int32_t local) {
        const float* b = prims[size_t(local)].box;
        return b[axis] + b[axis + 2];
    };
    auto begin = t.order.begin() + first;
    // A partition around the median is enough, since the order within a half does not matter to
    // the node; a count of 9 is split into 4 and 5.
    std::nth_element(begin, begin + half, begin + count,
                     [&](int32_t x, int32_t y) { return key(x) < key(y); });
    const int32_t left = buildNode(t, prims, first, half);
    const int32_t right = buildNode(t, prims, first + half, count - half);
    // Looked up by index only now, because the push_back in the recursive calls may have moved the
    // nodes.
    BoxNode& stored = t.nodes[size_t(index)];
    stored.left = left;
    stored.right = right;
    // Only leaves keep a count; an inner node's primitives are reached through its children.
    stored.count = 0;
    return index;
}

// A primitive whose box has a coordinate that is not a number is never skipped by its own box
// test; only the tree nodes above it can keep it out of a cell's search.
bool boxHasNaN(const float* box) {
    return std::isnan(box[0]) || std::isnan(box[1]) || std::isnan(box[2]) || std::isnan(box[3]);
}

}  // namespace

void BoxTree::build(const std::vector<CellPrim>& prims) {
    nodes.clear();
    order.resize(prims.size());
    for (size_t i = 0; i < prims.size(); ++i) order[i] = int32_t(i);
    nodes.reserve(prims.size() / 2 + 2);
    buildNode(*this, prims, 0, int32_t(prims.size()));
}

const KeptTree& keptTreeFor(CellGridScratch& scratch) {
    CellGridWork& work = *scratch.work;
    const std::vector<CellPrim>& prims = scratch.prims;
    const size_t n = prims.size();
    KeptTree* slot = nullptr;
    for (KeptTree& t : work.trees) {
        // buildCellGrid turns away empty runs before it calls this, so a slot with a cleared key
        // cannot match here.
        if (t.key.size() != n * 4) continue;
        bool same = true;
        // Comparing bits lets an unchanged NaN box match, which == would not; 0 and -0 count as
        // different, which costs no more than a rebuild.
        for (size_t i = 0; i < n && same; ++i) same = std::memcmp(&t.key[i * 4], prims[i].box, 4 * sizeof(float)) == 0;
        if (same) {
            slot = &t;
            break;
        }
    }
    work.uses += 1;
    if (slot != nullptr) {
        slot->lastUse = work.uses;
        return *slot;
    }
    if (work.trees.size() < size_t(kKeptTrees)) {
        slot = &work.trees.emplace_back();
    } else {
        slot = &work.trees[0];
        for (KeptTree& t : work.trees)
            if (t.lastUse < slot->lastUse) slot = &t;
    }
    KeptTree& kept = *slot;
    // No stale key may survive a build that fails half way (memory exhausted).
    kept.key.clear();
    kept.lastUse = work.uses;
    BoxTree& tree = kept.tree;
    tree.build(prims);
    std::vector<int32_t>& parentOf = kept.parentOf;
    std::vector<int32_t>& leafOf = kept.leafOf;
    std::vector<uint8_t>& nanBox = kept.nanBox;
    parentOf.assign(tree.nodes.size(), -1);
    leafOf.assign(n, -1);
    nanBox.resize(n);
    for (size_t i = 0; i < tree.nodes.size(); ++i) {
        const BoxNode& node = tree.nodes[i];
        if (node.left >= 0) {
            parentOf[size_t(node.left)] = int32_t(i);
            parentOf[size_t(node.right)] = int32_t(i);
        } else {
            for (int32_t k = node.first; k < node.first + node.count; ++k)
                leafOf[size_t(tree.order[size_t(k)])] = int32_t(i);
        }
    }
    std::vector<float>& orderBox = kept.orderBox;
    orderBox.resize(n * 4);
    // Copied in tree order so that a leaf's boxes lie side by side, starting at orderBox[first *
    // 4].
    for (size_t k = 0; k < n; ++k)
        std::memcpy(&orderBox[k * 4], prims[size_t(tree.order[k])].box, 4 * sizeof(float));
    kept.anyNanBox = false;
    for (size_t i = 0; i < n; ++i) {
        nanBox[i] = boxHasNaN(prims[i].box) ? 1 : 0;
        kept.anyNanBox = kept.anyNanBox || nanBox[i] != 0;
    }
    // Filled last: if an allocation above or this resize throws, the key is still empty and the
    // slot cannot be taken for a finished tree.
    kept.key.resize(n * 4);
    for (size_t i = 0; i < n; ++i) std::memcpy(&kept.key[i * 4], prims[i].box, 4 * sizeof(float));
    scratch.treesBuilt += 1;
    return kept;
}

}  // namespace fx
