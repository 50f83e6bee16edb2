/*
 * The WLAN WMI service: least working form.
 *
 * What stands here is what the binary log needs: the two log events,
 * which write their headers exactly as the transport will and hand the
 * call to an observer instead of the host.
 * The log-buffer event keeps its completion until someone who plays the
 * host calls it; the flush-complete event completes at once, as a send
 * without a host to wait for.
 */
#include "hostif/wmi/wmi.h"

static wmi_dbglog_observer_t wmi_dbglog_observer;
static wmi_flush_observer_t wmi_flush_observer;
static wmi_svc_ctx *g_wmi_svc_ctx;

wmi_svc_ctx *wmi_svc_ctx_get(void)
{
    return g_wmi_svc_ctx;
}

void wmi_svc_ctx_set(wmi_svc_ctx *ctx)
{
    g_wmi_svc_ctx = ctx;
}

void wmi_dbglog_event(wlan_log_done_fn_t done, wlan_log_buf_desc *desc, uint32_t bytes,
                      uint32_t dropped)
{
    /* The host gets words 3 on: the TLV counts from word 4 to the end of
     * the records. */
    uint32_t payload = bytes > 16 ? bytes - 16 : 0;
    payload = (payload + 3) & ~3u;
    desc->buf[3] = (WMI_TLV_TAG_DBGLOG_ARRAY << 16) | (payload & 0xFFFFu);
    desc->buf[4] = dropped;
    wmi_dbglog_call c = {done, desc, bytes, dropped};
    wmi_dbglog_observer_t fn = __atomic_load_n(&wmi_dbglog_observer, __ATOMIC_ACQUIRE);
    if (fn)
        fn(&c);
}

void wlan_debug_mesg_flush_complete(uint32_t reason, uint8_t *evt_buf)
{
    uint32_t wire = reason == 0 ? 0 : 0x1000u + reason;
    if (evt_buf) {
        for (uint32_t i = 0; i < 64; i++)
            evt_buf[i] = 0;
        for (uint32_t i = 0; i < 4; i++)
            evt_buf[i] = (uint8_t)(wire >> (8 * i));
    }
    wmi_flush_observer_t fn = __atomic_load_n(&wmi_flush_observer, __ATOMIC_ACQUIRE);
    if (fn)
        fn(reason, wire);
    wlan_log_flush_complete_done(reason);
}

void wmi_dbglog_observer_set(wmi_dbglog_observer_t fn)
{
    __atomic_store_n(&wmi_dbglog_observer, fn, __ATOMIC_RELEASE);
}

void wmi_flush_observer_set(wmi_flush_observer_t fn)
{
    __atomic_store_n(&wmi_flush_observer, fn, __ATOMIC_RELEASE);
}
