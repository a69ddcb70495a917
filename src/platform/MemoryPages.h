#pragma once

namespace ondrel::platform {

// Gives the memory of the whole pages inside [begin, end) back to the system at once; the range
// stays valid and reads as zeros afterwards. For large buffers read once, front to back, whose
// owner keeps them until the end: what is behind the reader need not stay resident.
void releasePages(char *begin, char *end);

// Asks for the memory of [begin, end), not touched yet, in large pages where the system allows it:
// a large buffer then costs one page fault every 2 MiB instead of every 4 KiB. Only a hint.
void preferLargePages(void *begin, void *end);

// Asks the allocator to give the free memory it keeps for itself back to the system: after a
// large working set is freed, small blocks that stay alive scattered among it would otherwise
// hold its pages.
void returnFreeMemory();

} // namespace ondrel::platform
