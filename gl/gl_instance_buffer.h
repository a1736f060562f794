#pragma once
// A vertex array with one buffer of per-instance float attributes: attribute i at location i, sizes
// in floats, tightly interleaved. The buffer's data store only grows.
#include <cstdint>
#include <initializer_list>

namespace fx {

// Move-only, for the reason GlTexture gives; release() runs at GL de-initialisation.
struct GlInstanceBuffer {
    uint32_t vao = 0;               // GL vertex array name
    uint32_t vbo = 0;               // GL buffer name, bound as GL_ARRAY_BUFFER
    int32_t count = 0;              // instances in the last upload
    int32_t floatsPerInstance = 0;  // sum of the attribute sizes
    int64_t capacityBytes = 0;      // size of the current data store; it only grows

    GlInstanceBuffer() = default;
    GlInstanceBuffer(const GlInstanceBuffer&) = delete;
    GlInstanceBuffer& operator=(const GlInstanceBuffer&) = delete;
    GlInstanceBuffer(GlInstanceBuffer&& other) noexcept { take(other); }
    GlInstanceBuffer& operator=(GlInstanceBuffer&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }

    // Whether the vertex array and its buffer are held.
    bool valid() const { return vao != 0 && vbo != 0; }
    // Frees what it held, then creates the vertex array and buffer for the layout (attribute sizes in
    // floats, 1..4 each) with the given instance divisor.
    // False, holding nothing, when GL gave no name or reported an error.
    bool create(const int32_t* sizes, int32_t attributeCount, uint32_t divisor);
    bool create(std::initializer_list<int32_t> layout, uint32_t divisor) {
        return create(layout.begin(), static_cast<int32_t>(layout.size()), divisor);
    }
    // Uploads n instances of floatsPerInstance floats; grows the store only when it is too small.
    void upload(const float* data, int32_t n);
    // Rewrites instances first .. last - 1 of the last upload from data, which holds every
    // instance (the same layout as that upload); a range outside it is clamped to it.
    void uploadRange(const float* data, int32_t first, int32_t last);
    // Deletes buffer and vertex array; all fields 0.
    void release();

private:
    void take(GlInstanceBuffer& other) noexcept {
        vao = other.vao;
        vbo = other.vbo;
        count = other.count;
        floatsPerInstance = other.floatsPerInstance;
        capacityBytes = other.capacityBytes;
        other.vao = other.vbo = 0;
        other.count = other.floatsPerInstance = 0;
        other.capacityBytes = 0;
    }
};

}  // namespace fx
