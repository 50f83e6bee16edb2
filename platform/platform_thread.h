#pragma once

#include <cstdint>

#define PLAT_THREAD_NAME "wlan_platform"
#define PLAT_THREAD_PRIORITY 50
#define PLAT_THREAD_STACK_SIZE 7168

/* The platform thread's block: allocated once from the heap, never freed. */
struct plat_thread_info {
    uint32_t thread_id;
    char name[16];
    uint32_t priority;
    alignas(8) uint8_t stack[PLAT_THREAD_STACK_SIZE];
};

extern plat_thread_info *g_plat_thread_info;

void platform_thread_start(void);

/* Raises bit (0..31) of the platform thread's signal object; nothing while
 * the object does not exist. */
void cmnos_thread_signal_raise32(uint32_t bit);
/* Initialises the platform thread's signal object (the thread's first step). */
void plat_thread_signal_init(void);
/* The platform thread's signal object, or null before it exists. */
struct kora_signal_t;
kora_signal_t *plat_thread_signal_obj(void);
