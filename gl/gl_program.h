#pragma once
// A linked GL program (vertex + fragment stage, GLSL "#version 410 core") with a cache of the
// uniform locations asked for so far. Fragment sources are assembled from a body: the version line,
// the common helper block, then the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fx {

// Move-only, for the reason GlTexture gives; release() runs at GL de-initialisation.
struct GlProgram {
    struct CachedUniform {
        std::string name;
        int32_t location;
    };

    uint32_t id = 0;                          // GL program name; 0 = no program
    std::vector<CachedUniform> uniformCache;  // in lookup order, -1 answers included
    size_t nextUniform = 0;                   // where the next lookup starts searching the cache

    GlProgram() = default;
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;
    GlProgram(GlProgram&& other) noexcept
        : id(other.id), uniformCache(std::move(other.uniformCache)), nextUniform(other.nextUniform) {
        other.id = 0;
        other.uniformCache.clear();
        other.nextUniform = 0;
    }
    GlProgram& operator=(GlProgram&& other) noexcept {
        if (this != &other) {
            release();
            id = other.id;
            uniformCache = std::move(other.uniformCache);
            nextUniform = other.nextUniform;
            other.id = 0;
            other.uniformCache.clear();
            other.nextUniform = 0;
        }
        return *this;
    }

    // Whether a linked program is held.
    bool valid() const { return id != 0; }
    // Compiles both stages and links them; on failure appends one "[vs] ", "[fs] " or "[link] "
    // message to log (when given) and leaves the object without a program.
    bool link(const char* vertexSource, const char* fragmentSource, std::string* log);
    // Location of a uniform: asks GL once per name, then answers from the cache.
    int32_t uniform(const char* name);
    // Deletes the program (if any) and empties the cache.
    void release();
};

// Assembles "#version 410 core\n" + the common helper block + fragmentBody and links it with
// vertexSource, or with the default full-screen triangle shader when vertexSource is null.
bool buildProgram(GlProgram& program, const char* fragmentBody, const char* vertexSource = nullptr,
                  std::string* log = nullptr);

}  // namespace fx
