#pragma once
// Heap allocations made by the program so far: linking heap_count.cpp
// replaces the global operator new with one that counts.

namespace tarvolink::bench {

long heapAllocations();

}  // namespace tarvolink::bench
