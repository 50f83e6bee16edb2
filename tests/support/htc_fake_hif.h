/*
 * A fake HIF for the HTC tests: an operation table whose slots record
 * pipe set-ups, sends and receive posts, and a fixed pipe map (control:
 * down 0, up 1; WMI 0x100: down 3, up 2; HTT 0x300: down 4, up 1).  No
 * pipe has an owner thread, so HTC sends control messages in place.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "hostif/hif/hif.h"
#include "hostif/htc/htc.h"
#include "hostif/htc/htc_testing.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/hostdata/platform_ce.h"
#include "platform/hostdata/platform_ce_internal.h"

namespace htc_fake {

struct sent_rec {
    uint32_t pipe;
    hif_nbuf *buf;
    std::vector<uint8_t> bytes;
    bool done;
};

struct state {
    int ctx_word;
    hif_callbacks cb;
    std::vector<std::pair<uint32_t, uint32_t>> setups;  /* (pipe, dir) */
    std::vector<sent_rec> sent;
    std::deque<hif_nbuf *> posted[12];
    uint32_t post_cnt[12];
    uint32_t rx_limit[12]; /* the bound each receive pipe was given */
    int send_result;
};

inline state &st()
{
    static state s;
    return s;
}

inline void *fake_init(void) { return &st().ctx_word; }
inline void fake_cb_register(void *, const hif_callbacks *cb) { st().cb = *cb; }
inline int fake_pipe_setup(void *, uint32_t pipe, uint32_t dir)
{
    st().setups.emplace_back(pipe, dir);
    return 0;
}
inline void fake_pipe_rx_limit(void *, uint32_t pipe, uint32_t bytes)
{
    if (pipe < 12)
        st().rx_limit[pipe] = bytes;
}
inline int fake_send(void *, uint32_t pipe, hif_nbuf *buf)
{
    if (st().send_result != 0)
        return st().send_result;
    st().sent.push_back({pipe, buf, std::vector<uint8_t>(buf->data, buf->data + buf->len), false});
    return 0;
}
inline int fake_recv_post(void *, uint32_t pipe, hif_nbuf *buf)
{
    if (pipe >= 12)
        return 3;
    st().posted[pipe].push_back(buf);
    st().post_cnt[pipe]++;
    return 0;
}
inline int fake_lookup(uint32_t svc, uint32_t dir)
{
    struct row {
        uint32_t svc, up, down;
    } map[] = {{0x0001, 1, 0}, {0x0100, 2, 3}, {0x0300, 1, 4}};
    for (const row &r : map)
        if (r.svc == svc)
            return dir & 1 ? (int)r.up : dir & 2 ? (int)r.down : -1;
    return -1;
}
inline uint32_t fake_pipe_max_msg(uint32_t) { return 2048; }

/* One soc arena for the whole process; re-selected when another test
 * file moved the arena elsewhere. */
inline void arena_select()
{
    alignas(64) static uint8_t arena[8u << 20];
    const cmnos_allocram_arena *a = cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA);
    if (a == nullptr || a->start < (uint32_t)(uintptr_t)arena ||
        a->start >= (uint32_t)(uintptr_t)(arena + sizeof(arena)) || a->remaining < (1u << 20))
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, arena, sizeof(arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
}

/* Installs the fake table; restore() puts the saved one back. */
struct installer {
    hif_ops saved;
    void install()
    {
        arena_select();
        saved = g_hif_ops;
        st().setups.clear();
        st().sent.clear();
        for (auto &q : st().posted)
            q.clear();
        memset(st().post_cnt, 0, sizeof(st().post_cnt));
        memset(st().rx_limit, 0, sizeof(st().rx_limit));
        st().send_result = 0;
        st().cb = {};
        hif_ops t = {};
        t.init = fake_init;
        t.callbacks_register = fake_cb_register;
        t.pipe_setup = fake_pipe_setup;
        t.pipe_rx_limit = fake_pipe_rx_limit;
        t.send = fake_send;
        t.recv_post = fake_recv_post;
        t.lookup = fake_lookup;
        t.pipe_max_msg = fake_pipe_max_msg;
        g_hif_ops = t;
        /* No pipe names an owner thread. */
        plat_ce_tables_clear();
        htc_reset();
    }
    void restore()
    {
        htc_reset();
        g_hif_ops = saved;
        plat_ce_defaults_set();
    }
};

/* An HTC frame as a host puts it on a pipe: the 8-byte header (endpoint,
 * flags, little-endian payload length, four zero bytes) and the payload. */
constexpr size_t kHtcHead = 8;
inline std::vector<uint8_t> htc_frame(uint8_t ep, const std::vector<uint8_t> &payload, uint8_t flags = 0)
{
    std::vector<uint8_t> f = {ep, flags, (uint8_t)payload.size(), (uint8_t)(payload.size() >> 8), 0, 0, 0, 0};
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

/* Completes every recorded send not completed yet, as the HIF would. */
inline void complete_sends(void *instance)
{
    for (size_t i = 0; i < st().sent.size(); i++) {
        if (st().sent[i].done)
            continue;
        st().sent[i].done = true;
        htc_send_done(st().sent[i].buf, instance);
    }
}

} // namespace htc_fake
