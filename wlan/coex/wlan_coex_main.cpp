/*
 * The WLAN coex policy's module init (see wlan_coex_main.h).
 *
 * The policy's callback slots of the coex device stay empty: every coex
 * operation tests a slot before it calls it.  Message 12 carries the
 * policy's deferred calls; none is defined, so each is dropped.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wlan_coex_main"

#include "wlan/coex/wlan_coex_main.h"

#include "platform/cmnos/cmnos_thread.h"
#include "wlan/coex/wal_coex_dev.h"
#include "wlan/coex/wal_coex_main.h"

namespace {

uint8_t g_enabled;

}  // namespace

void wlan_coex_module_init(void)
{
    g_enabled = 1;
    if (wal_coex_dev_get() != nullptr)
        wal_coex_dev_get()->coex_enabled = g_enabled;
    cmnos_thread_msg_data_handler_set(WLAN_COEX_DEFERRED_MSG, wlan_coex_deferred_dispatch, nullptr);
}

uint32_t wlan_coex_enabled(void) { return g_enabled; }

void wlan_coex_deferred_dispatch(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    (void)payload;
    (void)length;
}
