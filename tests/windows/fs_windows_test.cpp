#include <gtest/gtest.h>
#include <windows.h>
TEST(WindowsPlaceholder, RunsUnderWine) { EXPECT_NE(GetCurrentProcessId(), 0u); }
