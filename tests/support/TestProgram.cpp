// CMake builds a program from at least one source of its own; a test program's tests come from its folders.
