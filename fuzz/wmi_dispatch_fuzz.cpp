// WMI commands as the host sends them: any bytes as one command buffer
// through the dispatcher on "WLAN RT0", with the WMI service's own tables
// and the log configuration's registered, the events they answer with
// caught before HTC, and every buffer checked to come back exactly once.
// The recovery test's deliberate stop is refused by a pre-dispatch hook:
// stopping the image is that command's purpose, not a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hostif/htc/htc.h"
#include "hostif/wmi/wmi.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"

/* The log configuration command table, registered by the log init. */
void wlan_log_cmd_register(void);

namespace {

alignas(64) uint8_t g_arena0[256u << 10];
alignas(64) uint8_t g_arena3[256u << 10];
constexpr uint32_t kCap = 2048;
alignas(64) uint8_t g_store[kCap + 64];
hif_nbuf g_buf;
uint32_t g_returned;

void returned(uint32_t, hif_nbuf *b)
{
    if (b != &g_buf)
        abort();
    g_returned++;
}

int fake_htc_send(uint32_t, uint32_t, hif_nbuf *buf)
{
    wmi_evt_send_done(1, buf);
    return 0;
}

uint32_t fake_msg_send(uint32_t, uint32_t msg_id, uint64_t p1, uint32_t p2, uint32_t p3)
{
    /* Events go to the HIF thread as message 58: run it here. */
    if (msg_id == WMI_MSG_EVT_SEND)
        wmi_evt_send_msg(nullptr, p1, p2, p3);
    else if (msg_id == WMI_MSG_EVT_DONE)
        wmi_evt_done_msg(nullptr, p1, p2, p3);
    return 1;
}

uint32_t on_rt0(void)
{
    return 1;
}

const wmi_evt_ops k_ops = {fake_htc_send, fake_msg_send, on_rt0};

uint32_t no_recovery_stop(void *, uint32_t cmd_id, uint8_t *, uint32_t)
{
    return cmd_id == WMI_RECOVERY_TEST_CMDID ? 0 : 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = [] {
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena3, sizeof(g_arena3), 8,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_thread_register_foreign(1, "WLAN RT0");
        wmi_svc_init(nullptr);
        wlan_log_cmd_register();
        wmi_evt_ops_set(&k_ops);
        wmi_dispatch_buf_return_set(returned);
        wmi_svc_ctx *c = wmi_svc_ctx_get();
        c->ep_ctrl = 1;
        c->pre_dispatch = no_recovery_stop;
        return true;
    }();
    (void)ready;
    if (size > kCap)
        return 0;
    htc_nbuf_init(&g_buf, g_store, sizeof(g_store), 0);
    /* The payload lies at the buffer's end so that any read past the
     * command runs off the buffer. */
    uint8_t *at = g_store + sizeof(g_store) - size;
    memcpy(at, data, size);
    g_buf.data = at;
    g_buf.len = (uint16_t)size;
    g_returned = 0;
    if (wmi_dispatch_cmd(1, &g_buf) == 1)
        g_returned++;
    if (g_returned != 1)
        abort();
    return 0;
}
