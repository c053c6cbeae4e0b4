#pragma once
// The fuzz targets' assertion: stays on in release builds, where assert()
// is gone, and aborts so that libFuzzer and the corpus replay both report it.
#include <cstdlib>

#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            std::abort();                                                                                              \
    } while (0)
