#pragma once

#include <sched.h>

namespace jukora::test {

// The CPUs the calling thread may run on.
inline cpu_set_t allowedCpus()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        CPU_ZERO(&allowed);
    return allowed;
}

// The lowest (or highest) of them; -1 if none is known.
inline int firstAllowedCpu()
{
    const cpu_set_t allowed = allowedCpus();
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed))
            return cpu;
    }
    return -1;
}

inline int lastAllowedCpu()
{
    const cpu_set_t allowed = allowedCpus();
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (CPU_ISSET(cpu, &allowed))
            return cpu;
    }
    return -1;
}

inline cpu_set_t onlyCpu(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return set;
}

// The calling thread (and the threads it starts later) on `cpu` only.
inline bool pinThreadTo(int cpu)
{
    const cpu_set_t set = onlyCpu(cpu);
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

} // namespace jukora::test
