// The leak checker's suppressions for these tests: fontconfig, which pango loads for the readable
// PDF, keeps its configuration and font caches for the life of the process and never frees them
// (a plug-in cannot end fontconfig for a host that may use it too); pixman, which cairo loads,
// keeps its implementation tables likewise, lost from sight once the plug-in is unloaded. Nothing
// of ours is suppressed.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpixman-1.so\n";
}
