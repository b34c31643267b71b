/* SPDX-License-Identifier: MIT */
/* Loads the timer service at run time, as a foreign-function binding would:
 * dlopen the shared library named on the command line, find the functions
 * by their plain names, count the ticks of a 5 ms event for about 100 ms. */
#define _POSIX_C_SOURCE 199309L
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

typedef void (*Callback)(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t);
typedef uint32_t (*SetEvent)(uint32_t, uint32_t, Callback, uintptr_t, uint32_t);
typedef uint32_t (*KillEvent)(uint32_t);

static atomic_int ticks;

static void OnTick(uint32_t Id, uint32_t Msg, uintptr_t User, uintptr_t Reserved1, uintptr_t Reserved2) {
    (void)Id, (void)Msg, (void)User, (void)Reserved1, (void)Reserved2;
    atomic_fetch_add(&ticks, 1);
}

int main(int argc, char** argv) {
    struct timespec pause = {0, 105000000};
    void* library;
    SetEvent setEvent;
    KillEvent killEvent;
    uint32_t id;
    const char* names[] = {"timeGetDevCaps", "timeBeginPeriod", "timeEndPeriod",
                           "timeSetEvent",   "timeKillEvent",   "timeGetTickInfo"};
    size_t i;
    if (argc != 2) return 2;
    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 3;
    }
    for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (!dlsym(library, names[i])) {
            fprintf(stderr, "dlsym %s: %s\n", names[i], dlerror());
            return 4;
        }
    }
    /* Casts from object to function pointers: what POSIX's dlsym asks for. */
    *(void**)&setEvent = dlsym(library, "timeSetEvent");
    *(void**)&killEvent = dlsym(library, "timeKillEvent");
    id = setEvent(5, 1, OnTick, 0, 1);
    if (id == 0) return 5;
    nanosleep(&pause, NULL);
    if (killEvent(id) != 0) return 6;
    printf("ticks: %d\n", atomic_load(&ticks));
    return 0;
}
