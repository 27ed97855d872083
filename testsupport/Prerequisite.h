// What a test needs of the machine or the build beyond itself: sound devices,
// a native reference program, a library the build may leave out. Without it
// a test skips on a developer's machine; in CI (the environment variable CI
// set, other than "0" or "false") it fails and says what is missing, so that
// a green CI run is one in which every case ran.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

inline bool InCi()
{
    char value[16] = {};
    DWORD length = GetEnvironmentVariableA("CI", value, sizeof value);
    if (length == 0 || length >= sizeof value)
        return length >= sizeof value;
    const std::string text(value, length);
    return text != "0" && text != "false";
}

}  // namespace testsupport

// Unless condition holds: skips the test (from the test body or SetUp), or in
// CI fails it, with what is missing.
#define SKIP_UNLESS_PRESENT(condition, missing)                                                         \
    do {                                                                                                \
        if (!(condition)) {                                                                             \
            if (testsupport::InCi())                                                                    \
                GTEST_FAIL() << "missing in CI, where every case must run: " << missing;                \
            GTEST_SKIP() << missing;                                                                    \
        }                                                                                               \
    } while (0)
