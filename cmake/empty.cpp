// Keeps a subsystem library linkable before its first module lands.
namespace { [[maybe_unused]] int gZephEmptyUnit = 0; }
