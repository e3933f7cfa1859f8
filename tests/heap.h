// The heap the installer's texts come from in the native tests: malloc, which
// can be told to run out.
#pragma once

namespace heap {

// How many more allocations succeed; below zero, all of them.
extern long allowed;
// How many allocations were refused.
extern long refused;

// Lets `count` more allocations succeed, then refuses every other, for as long as it lives.
struct RunsOutAfter {
    explicit RunsOutAfter(long count) {
        allowed = count;
        refused = 0;
    }
    ~RunsOutAfter() { allowed = -1; }
};

// Every allocation succeeds for as long as it lives: for the tests' own bookkeeping, which is not the program's.
struct Unlimited {
    long was = allowed;
    Unlimited() { allowed = -1; }
    ~Unlimited() { allowed = was; }
};

}  // namespace heap
