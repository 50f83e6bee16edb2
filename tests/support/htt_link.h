/*
 * HTT's endpoint over the fake host interface, driven as a host drives it:
 * HTC frames built and handed to the pipes, the host's connect of the HTT
 * service and its set-up complete, and the HTT messages the image sent.
 * The HTT tests of hostif/ and the host peer's tests share it.
 *
 * A fixture derives from htt_link::rig and calls start() in its SetUp and
 * stop() in its TearDown.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hostif/hif/hif.h"
#include "hostif/htc/htc.h"
#include "hostif/htt/htt_peer.h"
#include "hostif/htt/htt_peer_testing.h"
#include "hostif/htt/htt_tgt.h"
#include "hostif/htt/htt_tgt_testing.h"
#include "platform/platform_ctx.h"
#include "tests/support/htc_fake_hif.h"
#include "wal/wal_soc.h"

namespace htt_link {

/* Receive buffers HTC posts, the fake HIF's pipes, and HTT's endpoint. */
constexpr uint32_t kRxSize = 4096;
constexpr uint32_t kCtrlDown = 0, kHttUp = 1, kHttDown = 4;
constexpr uint32_t kHttEp = 1;
using htc_fake::htc_frame;
using htc_fake::kHtcHead;

/* The bytes as two hex digits each, sep after each. */
inline std::string hex(const std::vector<uint8_t> &v, const char *sep = "")
{
    std::string s;
    char t[4];
    for (uint8_t b : v) {
        snprintf(t, sizeof(t), "%02x", b);
        s += t;
        s += sep;
    }
    return s;
}

/* Word i of a little-endian message. */
inline uint32_t word(const std::vector<uint8_t> &m, uint32_t i)
{
    return (uint32_t)m[4 * i] | (uint32_t)m[4 * i + 1] << 8 | (uint32_t)m[4 * i + 2] << 16 |
           (uint32_t)m[4 * i + 3] << 24;
}

/* A peer-event record with bytes 0 to the kind's offset 0x10 + i, and the
 * given kind. */
inline std::vector<uint8_t> peer_rec(uint32_t kind)
{
    std::vector<uint8_t> r(HTT_PEER_EVT_REC_BYTES);
    for (uint32_t i = 0; i < HTT_PEER_EVT_KIND_OFF; i++)
        r[i] = (uint8_t)(0x10 + i);
    memcpy(&r[HTT_PEER_EVT_KIND_OFF], &kind, 4);
    return r;
}

struct rig {
    htc_fake::installer fake;
    htc_instance *inst = nullptr;
    uint32_t saved_mode = 0;

    /* The fake HIF in the real one's place, HTC and HTT fresh and started
     * with their receive buffers posted; with default_done, HTT's default
     * completions installed.  The host has not connected yet. */
    void start(bool default_done = true)
    {
        saved_mode = plat_hif_mode;
        plat_hif_mode = PLAT_HIF_MODE_CE;
        fake.install();
        htt_tgt_reset();
        ASSERT_EQ(htc_init(0, nullptr, kRxSize, nullptr, nullptr), 0);
        inst = htc_instance_get(0);
        htt_tgt_init();
        ASSERT_NE(htt_tgt_ctx_get(), nullptr);
        if (default_done)
            htt_tgt_default_done_install();
        htc_rx_start(0);
    }
    void stop()
    {
        htt_tgt_reset();
        fake.restore();
        plat_hif_mode = saved_mode;
    }
    /* A frame from the host on a pipe, in the buffer HTC posted there: that
     * buffer, or nullptr (and a failure) when none was posted. */
    hif_nbuf *host_frame(uint32_t pipe, const std::vector<uint8_t> &bytes)
    {
        auto &q = htc_fake::st().posted[pipe];
        EXPECT_FALSE(q.empty()) << "pipe " << pipe;
        if (q.empty())
            return nullptr;
        hif_nbuf *b = q.front();
        q.pop_front();
        memcpy(b->data, bytes.data(), bytes.size());
        b->len = (uint16_t)bytes.size();
        HifLayerRecvCallback(pipe, 0, b, inst, b->len, nullptr, 0);
        return b;
    }
    /* The host connects the HTT service (endpoint 1) and completes set-up
     * without credit flow, so sent frames carry no trailer; the answers are
     * completed and forgotten. */
    void connect()
    {
        host_frame(kCtrlDown, htc_frame(0, {2, 0, (uint8_t)HTT_SVC_ID, (uint8_t)(HTT_SVC_ID >> 8), 0, 0, 0, 0}));
        host_frame(kCtrlDown, htc_frame(0, {5, 0, 0, 0, HTC_SETUP_COMPLETE_FLAGS_DISABLE_TX_CREDIT_FLOW, 0, 0, 0}));
        settle();
    }
    /* An H2T message from the host on the HTT pipe. */
    hif_nbuf *h2t(const std::vector<uint8_t> &msg) { return host_frame(kHttDown, htc_frame(kHttEp, msg)); }
    /* The HTT messages sent so far, HTC header removed. */
    std::vector<std::vector<uint8_t>> t2h() const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto &s : htc_fake::st().sent)
            if (s.pipe == kHttUp && s.bytes.size() >= kHtcHead && s.bytes[0] == kHttEp)
                out.emplace_back(s.bytes.begin() + kHtcHead, s.bytes.end());
        return out;
    }
    /* Completes every send as the HIF would, and forgets them. */
    void settle()
    {
        htc_fake::complete_sends(inst);
        htc_fake::st().sent.clear();
    }
};

/* The rig over a WAL soc that sends peer indications in format 0 and is
 * not in WoW, connected, with the peer statistics fresh; down() puts the
 * soc back. */
struct peer_rig : rig {
    wal_soc saved_soc{};

    void up()
    {
        saved_soc = *wal_soc_get();
        wal_soc_get()->htt_peer_fmt_ver = 0;
        wal_soc_get()->wow_active = 0;
        htt_peer_stats_reset();
        start();
        connect();
        ASSERT_EQ(htt_tgt_ctx_get()->endpoint, kHttEp);
    }
    void down()
    {
        stop();
        *wal_soc_get() = saved_soc;
    }
};

}  // namespace htt_link
