#pragma once

#include <cstdlib>

namespace fuzz {

// A property that must hold for every input: when it does not, the run
// stops and libFuzzer keeps the input that broke it.
inline void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace fuzz
