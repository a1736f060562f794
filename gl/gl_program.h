#pragma once
// A linked GL program (vertex + fragment stage, GLSL "#version 410 core") and the locations of
// its uniforms, named by a table: an array of names whose positions are the slots the callers
// use (the band program's table is shaders/uniform_table.h). Fragment sources are assembled from
// a body: the version line, the common helper block, then the body.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fx {

// The most names a uniform table may hold: the band program has 18.
inline constexpr int32_t kMaxTableUniforms = 32;

// Move-only, for the reason GlTexture gives; release() runs at GL de-initialisation.
struct GlProgram {
    uint32_t id = 0;  // GL program name; 0 = no program

    GlProgram() = default;
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;
    GlProgram(GlProgram&& other) noexcept { take(other); }
    GlProgram& operator=(GlProgram&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }

    // Whether a linked program is held.
    bool valid() const { return id != 0; }
    // Compiles both stages and links them; on failure appends one "[vs] ", "[fs] " or "[link] "
    // message to log (when given) and leaves the object without a program.
    bool link(const char* vertexSource, const char* fragmentSource, std::string* log);
    // Location of uniform `slot` of a table of names. The first call after a link, or after a
    // call with another table, asks GL for every name of the table at once; the calls after it
    // only index. A slot outside the table, a name the program lacks and a call without a program
    // answer -1, which GL's uniform calls ignore.
    template <size_t N>
    int32_t location(const char* const (&names)[N], int32_t slot) {
        static_assert(N <= size_t(kMaxTableUniforms), "a uniform table longer than kMaxTableUniforms");
        return location(names, int32_t(N), slot);
    }
    int32_t location(const char* const* names, int32_t count, int32_t slot) {
        // A frame asks every uniform of the same table once: only the first call after a link
        // leaves the header.
        if (names == table_ && count == tableCount_ && id != 0 && slot >= 0 && slot < count)
            return locations_[size_t(slot)];
        return resolve(names, count, slot);
    }
    // Deletes the program (if any) and forgets the locations.
    void release();

private:
    int32_t resolve(const char* const* names, int32_t count, int32_t slot);
    void take(GlProgram& other) {
        id = other.id;
        table_ = other.table_;
        tableCount_ = other.tableCount_;
        locations_ = other.locations_;
        other.id = 0;
        other.table_ = nullptr;
        other.tableCount_ = 0;
    }

    const char* const* table_ = nullptr;  // the table locations_ was resolved from; none yet
    int32_t tableCount_ = 0;
    std::array<int32_t, kMaxTableUniforms> locations_{};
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
    // (no locations resolved yet), or Failed, with the logs appended to log as GlProgram::link appends them.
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
