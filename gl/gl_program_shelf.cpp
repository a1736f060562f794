#include "gl/gl_program_shelf.h"

#include <new>

#include "gl/gl_loader.h"

namespace fx {

struct ProgramShelf::Entry : ShelvedProgram {
    void* context = nullptr;
    std::string fragmentBody;
    std::string vertexSource;
    size_t users = 0;
};

GlProgram* ShelvedProgram::ready() {
    if (build.pending() && build.poll(program, nullptr) == GlProgramBuild::State::Failed) failed = true;
    return failed || build.pending() || !program.valid() ? nullptr : &program;
}

ProgramShelf::ProgramShelf() = default;
ProgramShelf::~ProgramShelf() = default;

ProgramShelf& ProgramShelf::instance() {
    // Built in static storage and never destroyed. A host may delete instances from its own
    // exit-time destructors, after the library's statics are gone, so the shelf must outlive them;
    // and a shelf on the heap would be lost memory at every unload. Empty, it holds no heap memory.
    alignas(ProgramShelf) static unsigned char storage[sizeof(ProgramShelf)];
    static ProgramShelf* const shelf = new (storage) ProgramShelf;
    return *shelf;
}

ShelvedProgram* ProgramShelf::acquire(void* context, const char* fragmentBody, const char* vertexSource,
                                      bool* fresh) {
    *fresh = false;
    const char* body = fragmentBody ? fragmentBody : "";
    const char* vertex = vertexSource ? vertexSource : "";
    try {
        std::lock_guard<std::mutex> guard(lock_);
        if (context) {
            for (const std::unique_ptr<Entry>& e : entries_) {
                if (e->context == context && e->fragmentBody == body && e->vertexSource == vertex) {
                    ++e->users;
                    return e.get();
                }
            }
        }
        auto entry = std::make_unique<Entry>();
        entry->context = context;
        entry->fragmentBody = body;
        entry->vertexSource = vertex;
        entry->users = 1;
        entries_.push_back(std::move(entry));
        *fresh = true;
        return entries_.back().get();
    } catch (...) {
        return nullptr;  // out of memory for the entry or its key
    }
}

std::unique_ptr<ProgramShelf::Entry> ProgramShelf::drop(ShelvedProgram* entry) {
    if (!entry) return nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].get() != entry) continue;
        if (--entries_[i]->users > 0) return nullptr;
        std::unique_ptr<Entry> last = std::move(entries_[i]);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
        if (entries_.empty()) std::vector<std::unique_ptr<Entry>>().swap(entries_);
        return last;
    }
    return nullptr;
}

void ProgramShelf::release(ShelvedProgram* entry) {
    // The GL calls run outside the lock: another context's thread never waits on this one's driver.
    std::unique_ptr<Entry> last = drop(entry);
    if (!last) return;
    // With another context current the names would delete that context's objects: they are left
    // to their own context instead.
    if (last->context && glCurrentContext() != last->context) return;
    last->program.release();
    last->build.release();
}

// GlProgram and GlProgramBuild make no GL call when destroyed: the names are forgotten.
void ProgramShelf::abandon(ShelvedProgram* entry) { drop(entry); }

size_t ProgramShelf::entries() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

size_t ProgramShelf::users() const {
    std::lock_guard<std::mutex> guard(lock_);
    size_t n = 0;
    for (const std::unique_ptr<Entry>& e : entries_) n += e->users;
    return n;
}

}  // namespace fx
