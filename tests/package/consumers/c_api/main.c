/* SPDX-License-Identifier: MIT */
/* A C99 program on the timer service: counts ticks of a 5 ms event for
 * about 100 ms and checks what the tick info tells its callback. */
#define _POSIX_C_SOURCE 199309L
#include <scrollview/TimeService.h>

#include <stdatomic.h>
#include <stdio.h>
#include <time.h>

static atomic_int ticks;
static atomic_int badInfo;

static void OnTick(uint32_t Id, uint32_t Msg, uintptr_t User, uintptr_t Reserved1, uintptr_t Reserved2) {
    TIMETICKINFO info;
    (void)Id, (void)Msg, (void)User, (void)Reserved1, (void)Reserved2;
    if (timeGetTickInfo(&info, sizeof info) != TIMERR_NOERROR || info.Ticks < 1) atomic_fetch_add(&badInfo, 1);
    atomic_fetch_add(&ticks, 1);
}

int main(void) {
    TIMECAPS caps;
    struct timespec pause = {0, 105000000};
    uint32_t id;
    if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR || caps.wPeriodMin != 1) return 2;
    id = timeSetEvent(5, 1, OnTick, 0, TIME_PERIODIC);
    if (id == 0) return 3;
    nanosleep(&pause, NULL);
    if (timeKillEvent(id) != TIMERR_NOERROR || timeKillEvent(id) != TIMERR_NOCANDO) return 4;
    if (atomic_load(&badInfo) != 0) return 5;
    printf("ticks: %d\n", atomic_load(&ticks));
    return 0;
}
