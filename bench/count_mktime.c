/* Counts the C library's mktime calls of a program and the time spent in
 * them (summed over threads, waiting for the library's lock included), and
 * prints both to standard error when the program ends.  A preload module:
 *
 *   LD_PRELOAD=build/release/bench/libcount_mktime.so build/release/cli/ltcgroup --threads 8 FILE >/dev/null
 *
 * It sees the calls of the shared library (ltcgroup links it), not those of
 * a program linked with the static one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

static atomic_long calls;
static atomic_long nanoseconds;

time_t mktime(struct tm *local) {
    static time_t (*real_mktime)(struct tm *);
    if (real_mktime == NULL) {
        void *symbol = dlsym(RTLD_NEXT, "mktime");
        memcpy(&real_mktime, &symbol, sizeof symbol);
    }
    struct timespec before, after;
    clock_gettime(CLOCK_MONOTONIC, &before);
    const time_t t = real_mktime(local);
    clock_gettime(CLOCK_MONOTONIC, &after);
    atomic_fetch_add(&calls, 1);
    atomic_fetch_add(&nanoseconds, (after.tv_sec - before.tv_sec) * 1000000000L + (after.tv_nsec - before.tv_nsec));
    return t;
}

__attribute__((destructor)) static void report(void) {
    fprintf(stderr, "mktime: %ld calls, %.1f ms\n", (long)atomic_load(&calls), (double)atomic_load(&nanoseconds) / 1e6);
}
