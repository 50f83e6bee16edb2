/*
 * What the diag message, event, log and command tests share: an open diag
 * channel on the stand-in driver and a diag buffer of the test's own, whose
 * records the tests read straight from the ring.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/diag/diag_lsm.h"
#include "core/diag/diag_msg.h"
#include "core/diag/diagbuf_mpd.h"
#include "core/diag/diagpkt.h"
#include "core/diag/event.h"
#include "core/diag/log.h"
#include "kora/kora.h"
#include "rootpd/diag_drv.h"

namespace diag_test {

constexpr uint64_t kStamp = 0x1122334455667788ull;
constexpr uint32_t kDataOffset = 128;

inline void fixed_time(time_type *ts) { *ts = kStamp; }

inline std::string hex(const std::vector<uint8_t> &b)
{
    std::string s;
    char t[3];
    for (uint8_t c : b) {
        snprintf(t, sizeof t, "%02x", c);
        s += t;
    }
    return s;
}

inline uint32_t u32_at(const std::vector<uint8_t> &b, size_t o)
{
    return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | (uint32_t)b[o + 3] << 24;
}

/* A record of the ring: its header word and its payload. */
struct ring_record {
    uint16_t hdr;
    std::vector<uint8_t> payload;
};

/* The channel open, a fresh 32 KiB ring with no drains, the clock fixed. */
class DiagChannel : public ::testing::Test {
protected:
    alignas(8) static inline uint8_t area[32768];

    void SetUp() override
    {
        rootpd_diag_reset();
        diag_kvi_handle = kora_kvi_open("/dev/diag", nullptr, 0);
        ASSERT_GE(diag_kvi_handle, 0);
        memset(area, 0, sizeof area);
        cb()->base = (uint32_t)(uintptr_t)(area + kDataOffset);
        cb()->iSize = sizeof area - kDataOffset;
        cb()->threshold = 0xFFFFFFFFu;
        diagmpd_buf = cb();
        saved_time_ = diag_time_fn;
        diag_time_fn = fixed_time;
        rootpd_diag_take_packets();
    }

    void TearDown() override
    {
        kora_kvi_close(diag_kvi_handle);
        diag_kvi_handle = -1;
        diagmpd_buf = nullptr;
        diag_time_fn = saved_time_;
        for (auto &row : msg_mask_tbl)
            for (int i = 0; i <= row.ssid_last - row.ssid_first; i++)
                row.rt_mask[i] = row.rt_mask_s2[i] = 0;
        msg_any_enabled = 0;
        msg_drop_count = msg_drop_total = 0;
        diag_ts_hook = nullptr;
        f3_trace_deinit();
        memset(diag_event_mask, 0, sizeof diag_event_mask);
        memset(diag_log_mask, 0, sizeof diag_log_mask);
        diag_mask_change_flags = 0;
        rootpd_diag_reset();
    }

    static diagbuf_mpd_type *cb() { return reinterpret_cast<diagbuf_mpd_type *>(area); }

    /* Every record from position 0 up to the head, holes and wrap markers
     * left out. */
    static std::vector<ring_record> records()
    {
        std::vector<ring_record> out;
        const uint8_t *data = area + kDataOffset;
        uint32_t head = cb()->iHead % cb()->iSize;
        for (uint32_t at = 0; at < head;) {
            uint16_t hdr = (uint16_t)(data[at] | data[at + 1] << 8);
            uint16_t len = (uint16_t)(data[at + 2] | data[at + 3] << 8);
            uint32_t total = (len + 9u) & ~3u;
            if ((hdr & 0xF) == DIAGBUF_MPD_WRAP)
                break;
            if ((hdr & 0xF) != DIAGBUF_MPD_HOLE)
                out.push_back({hdr, std::vector<uint8_t>(data + at + 4, data + at + 4 + len)});
            if ((hdr & 0xF) == DIAGBUF_MPD_HOLE)
                total = len + 4u;
            at += total;
        }
        return out;
    }

    /* Enables level bits of a subsystem id on stream 1. */
    static void enable_msg(uint16_t ss_id, uint32_t bits)
    {
        for (auto &row : msg_mask_tbl) {
            if ((int16_t)ss_id >= row.ssid_first && (int16_t)ss_id <= row.ssid_last) {
                row.rt_mask[ss_id - row.ssid_first] = bits;
                break;
            }
        }
        diag_lsm_msg_update_any(1);
    }

    /* Payloads of the type-3 packets written since the last call. */
    static std::vector<std::vector<uint8_t>> responses()
    {
        std::vector<std::vector<uint8_t>> out;
        for (auto &p : rootpd_diag_take_packets()) {
            EXPECT_GE(p.size(), 34u);
            if (p.size() < 34)
                continue;
            EXPECT_EQ(u32_at(p, 0), 3u);
            EXPECT_EQ(u32_at(p, 12), 0xDEADD00Du);
            uint32_t used = u32_at(p, 20);
            EXPECT_EQ(p.size(), used + 34u);
            EXPECT_EQ(p[32 + used], 0xDE);
            EXPECT_EQ(p[33 + used], 0xAD);
            out.emplace_back(p.begin() + 32, p.begin() + 32 + used);
        }
        return out;
    }

private:
    diag_time_fn_type saved_time_ = nullptr;
};

}  // namespace diag_test
