#pragma once
// This process's id without asking the kernel: every registry change asks who owns the background saver, and a
// call into the kernel costs a few microseconds on a virtual machine. The id is taken once and taken again in
// the child of every fork (through fork's handlers), so a forked child never answers with its parent's id.
#include <sys/types.h>

namespace mx {

pid_t ThisProcessId();

}  // namespace mx
