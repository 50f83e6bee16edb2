/*
 * Helpers of the debug-service tests: WMI events caught where they leave
 * for HTC (the test plays "WLAN_HIF", so each event goes out at once), log
 * records read back with their format texts, and little-endian words.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hostif/htc/htc.h"
#include "hostif/wmi/wmi.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/wmi_evt_capture.h"
#include "wlan/wlan_dev.h"

namespace debugsvc_test {

using wmi_capture::g_sent;
using wmi_capture::k_evt_ops;
using wmi_capture::sent_evt;

inline uint32_t le32(const std::vector<uint8_t> &b, size_t off)
{
    return (uint32_t)b[off] | (uint32_t)b[off + 1] << 8 | (uint32_t)b[off + 2] << 16 | (uint32_t)b[off + 3] << 24;
}
inline uint32_t le32(const uint8_t *b)
{
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}
inline std::vector<uint8_t> le_words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> v;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            v.push_back((uint8_t)(w >> (8 * i)));
    return v;
}
inline uint32_t id_of(const sent_evt &e) { return le32(e.data, 0) & 0x03FFFFFFu; }
inline std::vector<uint8_t> payload_of(const sent_evt &e) { return {e.data.begin() + 4, e.data.end()}; }

inline uint32_t log_mark() { return wlan_log_mem_written(); }
/* Records since mark with exactly this format text. */
inline std::vector<std::vector<uint32_t>> logs_of(uint32_t mark, const std::string &fmt)
{
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t seq = mark; seq < wlan_log_mem_written(); seq++) {
        wlan_log_mem_rec r{};
        if (wlan_log_mem_read(seq, &r) && fmt == wlan_log_desc_at(r.desc_index)->fmt)
            out.emplace_back(r.args, r.args + r.nargs);
    }
    return out;
}

alignas(64) inline uint8_t g_arena0[1u << 20];
alignas(64) inline uint8_t g_arena1[1u << 20];

/* Arenas 0, 1 and 3 and a WMI service whose events are caught. */
class WmiCatch : public wmi_capture::WmiSvcCatch {
protected:
    void SetUp() override
    {
        cmnos_allocram_arena_set(1, g_arena1, sizeof(g_arena1), 8, 1);
        WmiSvcCatch::SetUp();
    }
    static void complete_all() { wmi_capture::complete_all(); }
    std::vector<sent_evt> sent_with_id(uint32_t id)
    {
        std::vector<sent_evt> v;
        std::copy_if(g_sent.begin(), g_sent.end(), std::back_inserter(v),
                     [&](const sent_evt &e) { return id_of(e) == id; });
        return v;
    }
};

}  // namespace debugsvc_test
