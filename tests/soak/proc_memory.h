// This process's memory use as the kernel counts it.
#ifndef TARVIK_SOAK_PROC_MEMORY_H
#define TARVIK_SOAK_PROC_MEMORY_H

struct ProcMemory {
    long rssKb = -1; // VmRSS: resident now
    long hwmKb = -1; // VmHWM: the highest resident size so far
};

// Reads /proc/<pid>/status (pid 0: this process).
ProcMemory procMemory(int pid = 0);

#endif
