#pragma once
// A minimal checker for the Windows test program: each failed check prints
// where and what, and the run ends with "N passed, N failed".
#include <cstdio>
#include <string>

namespace wintest {

class Checks {
  public:
    bool expect(bool ok, const char* file, int line, const std::string& what) {
        if (ok) {
            ++passed_;
        } else {
            ++failed_;
            std::printf("FAILED %s:%d: %s\n", file, line, what.c_str());
            std::fflush(stdout);
        }
        return ok;
    }
    void fail(const std::string& what) {
        ++failed_;
        std::printf("FAILED %s\n", what.c_str());
        std::fflush(stdout);
    }
    int failed() const { return failed_; }
    void printSummary() const { std::printf("%d passed, %d failed\n", passed_, failed_); }

  private:
    int passed_ = 0;
    int failed_ = 0;
};

} // namespace wintest

#define WIN_CHECK(checks, condition) (checks).expect((condition), __FILE__, __LINE__, #condition)
#define WIN_CHECK_MSG(checks, condition, message)                                                  \
    (checks).expect((condition), __FILE__, __LINE__, (message))
