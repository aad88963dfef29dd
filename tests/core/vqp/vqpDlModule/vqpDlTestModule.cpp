// Loaded by the loader tests: two plain functions found by name.

extern "C" int vqpTestModuleAnswer(void)
{
    return 42;
}

extern "C" int vqpTestModuleTwice(int aValue)
{
    return aValue * 2;
}
