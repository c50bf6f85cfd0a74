// A small module for the tests of platform::load_module_entry.
extern "C" __attribute__((visibility("default"))) int morvanta_test_module_answer() { return 42; }
