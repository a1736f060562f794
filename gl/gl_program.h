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

// Whether programs can be built off the frame: the context offers GL_KHR_parallel_shader_compile
// or GL_ARB_parallel_shader_compile (the loader then holds its entry point).
bool parallelShaderCompile();

// A program the driver compiles and links on its own threads while the frame goes on. Started
// without any query, then polled with GL_COMPLETION_STATUS, which never waits; the link status
// and the logs, which wait for the build, are asked only once the driver reports it complete.
// Move-only, like GlProgram, and like it released by its owner at GL de-initialisation.
struct GlProgramBuild {
    enum class State { Idle, Pending, Linked, Failed };

    uint32_t program = 0, vertexShader = 0, fragmentShader = 0;

    GlProgramBuild() = default;
    GlProgramBuild(const GlProgramBuild&) = delete;
    GlProgramBuild& operator=(const GlProgramBuild&) = delete;
    GlProgramBuild(GlProgramBuild&& other) noexcept { take(other); }
    GlProgramBuild& operator=(GlProgramBuild&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }

    bool pending() const { return program != 0; }
    // Issues both compiles and the link. False when GL made no shader or program (nothing pending).
    bool start(const char* vertexSource, const char* fragmentSource);
    // Pending until the driver reports completion; then Linked, with the program handed to `out`
    // (an empty cache), or Failed, with the logs appended to log as GlProgram::link appends them.
    // Idle when nothing was started. Either end leaves this object empty.
    State poll(GlProgram& out, std::string* log);
    // Deletes what is still pending (GL allows deleting a program whose build has not finished).
    void release();

private:
    void take(GlProgramBuild& other) {
        program = other.program;
        vertexShader = other.vertexShader;
        fragmentShader = other.fragmentShader;
        other.program = other.vertexShader = other.fragmentShader = 0;
    }
};

// buildProgram's sources, started on the driver's threads instead of built at once.
bool startBuildProgram(GlProgramBuild& build, const char* fragmentBody, const char* vertexSource = nullptr);

}  // namespace fx
