// What ThreadSanitizer is told when it runs this binary. OpenAL is not built with it: the threads
// OpenAL starts for itself (a context's event thread; the mixing thread of a device that plays by
// itself) hand data over through atomics that ThreadSanitizer cannot see, so the copies they make
// inside the library look like races with the calls of the test's threads. Accesses made from inside
// the library are left out; every access of our own code is still checked.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libopenal.so.1\n"; }
