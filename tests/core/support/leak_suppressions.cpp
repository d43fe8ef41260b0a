// fontconfig 2.14 loses a few hundred bytes while it loads its configuration on the first font listing
// (unreachable from its own globals, so LeakSanitizer reports them); the program cannot free them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
