/*
 * Counts the CPUs in the calling thread's affinity mask, clamped to 1..MaxThreadCount; returns 1
 * if the query fails.
 */
#include "QLib/QFilters.h"

#include <sched.h>

#include <algorithm>

int QLibGetThreadCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return std::clamp(CPU_COUNT(&set), 1, MaxThreadCount);
}

int TQObject::GetThreadCount()
{
    return QLibGetThreadCount();
}
