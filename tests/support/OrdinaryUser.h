// Permissions do not bind the superuser, so a test of what a refused read or write does
// would prove nothing as root: there it runs again, in a process of its own, as an
// ordinary user (nobody), and passes where that run passed. POSIX only: on Windows the
// tests of refused permissions take other means.
#pragma once
#ifndef _WIN32

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tv::testbed {

// As root: runs the current test again as nobody, checks that it passed there and returns
// true (the caller returns; its checks ran in that process). Otherwise false.
inline bool RanAsAnOrdinaryUser() {
    if (geteuid() != 0) return false;
    if (std::system("command -v setpriv >/dev/null") != 0) {
        ADD_FAILURE() << "setpriv is missing: as root this test runs as an ordinary user through it";
        return true;
    }
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups /proc/" +
                                std::to_string(getpid()) + "/exe --gtest_filter=" + test->test_suite_name() +
                                "." + test->name() + " 2>&1";
    std::FILE* child = popen(command.c_str(), "r");
    if (!child) {
        ADD_FAILURE() << "could not run: " << command;
        return true;
    }
    std::string output;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, child))
        output.append(buffer, n);
    // The child's own skip marker, shown in this test's failure, would make ctest count the
    // failure as a skip.
    for (size_t at = output.find("SKIPPED"); at != std::string::npos; at = output.find("SKIPPED", at))
        output.replace(at, 7, "skipped");
    EXPECT_EQ(pclose(child), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return true;
}

} // namespace tv::testbed
#endif
