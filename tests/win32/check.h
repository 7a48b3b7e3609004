#pragma once
// A small test runner for the Windows programs that run under Wine (GoogleTest
// is not part of the cross toolchain). Each case is a function; CHECK records a
// failure with its place and goes on; SKIP ends a case with a reason. The
// program's exit code is 0 when no case failed.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace quorvel::wintest {

struct Case {
    const char *name;
    std::function<void()> run;
};

inline std::vector<Case> &cases()
{
    static std::vector<Case> all;
    return all;
}

inline int &failures()
{
    static int count = 0;
    return count;
}

struct Skipped {
    std::string why;
};

struct Register {
    Register(const char *name, std::function<void()> run) { cases().push_back({name, std::move(run)}); }
};

inline bool check(bool ok, const char *what, const char *file, int line, const std::string &detail = {})
{
    if (!ok) {
        ++failures();
        std::printf("  FAILED %s:%d: %s%s%s\n", file, line, what, detail.empty() ? "" : " -- ", detail.c_str());
        std::fflush(stdout);
    }
    return ok;
}

// Runs the cases whose name contains `filter` (all when empty); 0 when none failed.
inline int runAll(const std::string &filter = {})
{
    int skipped = 0;
    int run = 0;
    for (const Case &c : cases()) {
        if (!filter.empty() && std::string(c.name).find(filter) == std::string::npos)
            continue;
        ++run;
        const int before = failures();
        std::printf("[ RUN  ] %s\n", c.name);
        std::fflush(stdout);
        try {
            c.run();
            std::printf("[ %s ] %s\n", failures() == before ? " OK " : "FAIL", c.name);
        } catch (const Skipped &s) {
            ++skipped;
            std::printf("[ SKIP ] %s: %s\n", c.name, s.why.c_str());
        } catch (const std::exception &e) {
            ++failures();
            std::printf("[ FAIL ] %s: exception %s\n", c.name, e.what());
        }
        std::fflush(stdout);
    }
    std::printf("%d cases, %d failed checks, %d skipped\n", run, failures(), skipped);
    return failures() == 0 && run > 0 ? 0 : 1;
}

} // namespace quorvel::wintest

#define WINTEST_CAT2(a, b) a##b
#define WINTEST_CAT(a, b) WINTEST_CAT2(a, b)
#define TEST_CASE(name)                                                                                      \
    static void WINTEST_CAT(wintest_case_, __LINE__)();                                                      \
    static const ::quorvel::wintest::Register WINTEST_CAT(wintest_reg_, __LINE__)(                           \
        name, &WINTEST_CAT(wintest_case_, __LINE__));                                                        \
    static void WINTEST_CAT(wintest_case_, __LINE__)()
#define CHECK(cond) ::quorvel::wintest::check(bool(cond), #cond, __FILE__, __LINE__)
#define CHECK_MSG(cond, detail) ::quorvel::wintest::check(bool(cond), #cond, __FILE__, __LINE__, (detail))
#define SKIP(why) throw ::quorvel::wintest::Skipped{why}
