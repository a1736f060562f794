#pragma once
// Built programs shared by the effect instances that draw with one GL context.
//
// A host runs several instances of an effect on one context (layers of a composition, clips of a
// deck), and a VJ often gives them the same looks. Built per instance, every look would be
// compiled and linked once per instance: tens to hundreds of ms on the render thread each time
// on most drivers, and the compiled code kept once per instance. On the shelf, the first instance
// of a context to need a program builds it and the others of that context draw with it.
//
// Entries are keyed by the context and by the program's sources, not by a share group: a
// program's uniform values are state of the program object, so two contexts drawing with one
// program from two threads at once would race on them, while the instances of one context are
// drawn one at a time and each sets every uniform it reads before its draw. A context is named by
// glCurrentContext(); one it cannot name (null) gets entries of its own that are never shared.
//
// An entry's GL objects (and its uniform-location cache) are only ever touched on the thread its
// context is current on; the shelf's lock guards the list of entries and their counts of users.
// FFGL hosts de-initialise an instance's GL before destroying its context; a host that destroyed
// a context under live instances, then made a new one at the same address, would find their
// entries by that address with names of the lost context.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gl/gl_program.h"

namespace fx {

// One program on the shelf: built at once into `program`, or started on the driver's threads in
// `build` and moved into `program` when the driver reports it complete.
struct ShelvedProgram {
    GlProgram program;
    GlProgramBuild build;
    bool failed = false;  // the build failed: not tried again while the entry lives

    // The linked program; null while the build is pending or after it failed. Polls a pending
    // build, which never waits.
    GlProgram* ready();
};

class ProgramShelf {
public:
    ProgramShelf();
    ~ProgramShelf();
    ProgramShelf(const ProgramShelf&) = delete;
    ProgramShelf& operator=(const ProgramShelf&) = delete;

    // The process's shelf.
    static ProgramShelf& instance();

    // One more user of the program of these sources on `context`: the entry another user of that
    // context holds, or a new empty one (*fresh set) that the caller builds before anyone else of
    // the context can ask for it. Null when out of memory. Never touches GL.
    ShelvedProgram* acquire(void* context, const char* fragmentBody, const char* vertexSource, bool* fresh);
    // One user fewer; the last one deletes the program and its pending build when the entry's
    // context is current (with another one current it leaves them, as abandon does).
    void release(ShelvedProgram* entry);
    // One user fewer without any GL call, for a user whose context may be gone: the last one
    // forgets the entry and leaves its GL objects to their context.
    void abandon(ShelvedProgram* entry);

    // Entries alive, and the users of all of them (tests).
    size_t entries() const;
    size_t users() const;

private:
    struct Entry;
    // Takes the entry off the list when its last user leaves; answers it then (null otherwise).
    std::unique_ptr<Entry> drop(ShelvedProgram* entry);

    mutable std::mutex lock_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace fx
