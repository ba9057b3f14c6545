// Leaks that the leak checker of sanitizer builds must not report: memory that the system's GL driver
// (Mesa's DRI drivers and the LLVM they compile shaders with) keeps for the life of the process. Our
// own code is never listed here. Loaded drivers are pinned by the tests that open a GL context, so that
// these frames can still be named should the checker run at exit.
#include "support/LeakChecks.h"

#include <atomic>

namespace {
std::atomic<bool> skipAtExit{false};
}

void testing_support::skipLeakCheckAtExit() { skipAtExit = true; }

// Asked by the leak checker before it runs at exit.
extern "C" int __lsan_is_turned_off();
extern "C" int __lsan_is_turned_off() { return skipAtExit ? 1 : 0; }

extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:_dri.so\n"
           "leak:libgallium\n"
           "leak:libLLVM\n";
}
