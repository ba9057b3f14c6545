// Leaks that the leak checker of sanitizer builds must not report: memory that the system's GL driver
// (Mesa's DRI drivers and the LLVM they compile shaders with) keeps for the life of the process. Our
// own code is never listed here. The screenshot tests pin the loaded drivers so that these frames can
// still be named when the checker runs at exit.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:_dri.so\n"
           "leak:libgallium\n"
           "leak:libLLVM\n";
}
