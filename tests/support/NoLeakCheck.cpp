// Programs that run Mesa's software GL driver: the dlopened driver leaves allocations the leak
// checker cannot attribute, so leak checking is off for these programs only.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
