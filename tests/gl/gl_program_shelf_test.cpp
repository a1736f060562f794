// The shelf's bookkeeping: which users share an entry and when an entry goes. The contexts are
// plain addresses here, since the shelf only compares them; the programs stay empty, so releasing
// one makes no GL call.
#include <gtest/gtest.h>

#include "gl/gl_program_shelf.h"

namespace fx {
namespace {

int contextA, contextB;

TEST(ProgramShelf, OneEntryPerContextAndSourcesWithACountOfItsUsers) {
    ProgramShelf shelf;
    bool fresh = false;
    ShelvedProgram* first = shelf.acquire(&contextA, "body 1", "vertex", &fresh);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(fresh);
    const struct {
        const char* what;
        void* context;
        const char* body;
        const char* vertex;
        bool shared;
    } cases[] = {
        {"same context and sources", &contextA, "body 1", "vertex", true},
        {"another context", &contextB, "body 1", "vertex", false},
        {"another fragment body", &contextA, "body 2", "vertex", false},
        {"a body that only starts the same", &contextA, "body 1 and more", "vertex", false},
        {"another vertex stage", &contextA, "body 1", "vertex 2", false},
        {"a context the platform cannot name", nullptr, "body 1", "vertex", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShelvedProgram* e = shelf.acquire(c.context, c.body, c.vertex, &fresh);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e == first, c.shared);
        EXPECT_EQ(fresh, !c.shared);
    }
    EXPECT_EQ(shelf.entries(), 6u);
    EXPECT_EQ(shelf.users(), 7u);
    // Two null contexts never share, even with the same sources.
    ShelvedProgram* unnamed = shelf.acquire(nullptr, "body 1", "vertex", &fresh);
    EXPECT_TRUE(fresh);
    EXPECT_EQ(shelf.entries(), 7u);
    shelf.release(unnamed);
    EXPECT_EQ(shelf.entries(), 6u);
}

TEST(ProgramShelf, TheLastUserTakesTheEntryAwayAndALaterUserStartsAgain) {
    ProgramShelf shelf;
    bool fresh = false;
    ShelvedProgram* a = shelf.acquire(&contextA, "body", "vertex", &fresh);
    ShelvedProgram* b = shelf.acquire(&contextA, "body", "vertex", &fresh);
    ASSERT_EQ(a, b);
    a->failed = true;  // what the first user's build left
    shelf.release(a);
    EXPECT_EQ(shelf.entries(), 1u);
    EXPECT_TRUE(b->failed) << "the remaining user sees the same entry";
    shelf.abandon(b);
    EXPECT_EQ(shelf.entries(), 0u);
    // A failure is forgotten with its entry: the next user builds again.
    ShelvedProgram* c = shelf.acquire(&contextA, "body", "vertex", &fresh);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(fresh);
    EXPECT_FALSE(c->failed);
    EXPECT_EQ(c->ready(), nullptr) << "nothing built yet";
    shelf.release(nullptr);
    EXPECT_EQ(shelf.users(), 1u);
    shelf.release(c);
    EXPECT_EQ(shelf.entries(), 0u);
}

}  // namespace
}  // namespace fx
