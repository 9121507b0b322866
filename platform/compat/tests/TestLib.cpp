// A tiny library for the loading tests: what a client library exports, in miniature.
extern "C" {

__attribute__((visibility("default"))) int FreePtr(int x) { return x + 1; }

__attribute__((visibility("default"))) int Version() { return 42; }
}
