/*
 * The platform thread "wlan_platform".
 *
 * The last init group starts it; it is the first WLAN-side thread and the
 * only one that exists before the host asks for a WLAN mode.  It serves the
 * firmware service and the park sequence through its own signal dispatcher
 * for the life of the image.
 *
 * This form creates the thread exactly as start-up needs it (heap block,
 * stack filled with 0x5A, priority 50, name "wlan_platform") and lets it wait
 * on its signal object; the platform layer fills in the thread's start steps
 * and dispatcher.
 */
#include "platform/platform_thread.h"

#include <cstring>

#include "core/memheap/malloc.h"
#include "core/startup/init_fns.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"

plat_thread_info *g_plat_thread_info;

static void platform_thread_main(void *arg)
{
    (void)arg;
    plat_thread_signal_init();
    kora_signal_t *sig = plat_thread_signal_obj();
    for (;;) {
        uint32_t bits = kora_signal_wait(sig, 0xFFFFFFFFu);
        kora_signal_clear(sig, bits);
    }
}

void platform_thread_start(void)
{
    g_plat_thread_info = (plat_thread_info *)fw_malloc(sizeof(plat_thread_info));
    A_ASSERT(g_plat_thread_info);

    memset(g_plat_thread_info->stack, 0x5A, sizeof(g_plat_thread_info->stack));
    memcpy(g_plat_thread_info->name, PLAT_THREAD_NAME, sizeof(PLAT_THREAD_NAME));
    g_plat_thread_info->priority = PLAT_THREAD_PRIORITY;

    kora_thread_attr attr;
    kora_thread_attr_init(&attr);
    kora_thread_attr_set_name(&attr, g_plat_thread_info->name);
    kora_thread_attr_set_stack(&attr, g_plat_thread_info->stack, PLAT_THREAD_STACK_SIZE);
    kora_thread_attr_set_priority(&attr, PLAT_THREAD_PRIORITY);

    kora_thread_t tid = 0;
    int status = kora_thread_create(&tid, &attr, platform_thread_main, g_plat_thread_info);
    A_ASSERT(KORA_EOK == status);
    g_plat_thread_info->thread_id = (uint32_t)tid;
}
