/*
 * WMI events caught where they leave for HTC, for the tests that drive a
 * WMI service in process (WMI, its senders, the WLAN layer): install
 * k_evt_ops with wmi_evt_ops_set and every event sent lands in g_sent,
 * its bytes copied from the WMI header on.  A fixture clears g_sent in
 * SetUp and TearDown.  Also the little-endian word helpers the tests
 * build and read payloads with.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "hostif/hif/genpipe_testing.h"
#include "hostif/hif/hif.h"
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_dispatch_testing.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_svc.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "wlan/wlan_dev.h"

namespace wmi_capture {

using bytes = std::vector<uint8_t>;

inline uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline void put_le(bytes &b, uint32_t w)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(w >> (8 * i)));
}

inline bytes le_words(std::initializer_list<uint32_t> words)
{
    bytes b;
    for (uint32_t w : words)
        put_le(b, w);
    return b;
}

struct sent_evt {
    uint32_t ep;
    hif_nbuf *buf;
    bytes data; /* from the WMI header */
    uint32_t id() const { return rd32(data.data()) & 0x03FFFFFFu; }
    bytes payload() const { return bytes(data.begin() + 4, data.end()); }
};

inline std::vector<sent_evt> g_sent;

inline int fake_htc_send(uint32_t, uint32_t ep, hif_nbuf *buf)
{
    g_sent.push_back({ep, buf, bytes(buf->data, buf->data + buf->len)});
    return 0;
}
inline uint32_t evt_msg_send(uint32_t, uint32_t, uint64_t, uint32_t, uint32_t) { return 0; }
inline uint32_t as_hif_thread(void) { return 0; }
inline const wmi_evt_ops k_evt_ops = {fake_htc_send, evt_msg_send, as_hif_thread};

/* Hands every caught event back as HTC's send completion. */
inline void complete_all()
{
    for (auto &e : g_sent)
        if (e.buf) {
            e.buf->next = nullptr;
            wmi_evt_send_done(e.ep, e.buf);
            e.buf = nullptr;
        }
}

/* A WMI service over a zeroed device record, its events caught: the soc
 * arena and arena 0 in test memory, HTC and WMI fresh.  A fixture that
 * needs more arenas sets them before calling SetUp. */
class WmiSvcCatch : public ::testing::Test {
protected:
    wlan_ctx dev_{};

    void SetUp() override
    {
        alignas(64) static uint8_t soc_mem[2u << 20];
        alignas(64) static uint8_t arena0[1u << 20];
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc_mem, sizeof(soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, arena0, sizeof(arena0), 8, 0);
        /* The pipe associations of an earlier test live in arena memory
         * laid afresh here. */
        genpipe_reset();
        htc_reset();
        wmi_dispatch_reset();
        wmi_svc_reset();
        wmi_evt_ops_set(&k_evt_ops);
        g_sent.clear();
        g_pdev_p = &dev_;
        wmi_svc_init(&dev_);
        wmi_svc_ctx_get()->ep_ctrl = 1;
    }
    void TearDown() override
    {
        complete_all();
        wmi_evt_ops_set(nullptr);
        g_pdev_p = nullptr;
        wmi_svc_reset();
    }
};

}  // namespace wmi_capture
