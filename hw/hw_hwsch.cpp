/*
 * Hardware scheduler model.  The real scheduler fetches commands and writes
 * its reports on its own clock; here a head write or a test call does one
 * batch of that work on the caller's thread.  Registers live in the plain
 * store (peek/poke): the ones the model answers or reacts to are claimed
 * by small blocks.
 */
#include "hw/hw_hwsch.h"

#include "chips/int/mac.h"
#include "hw/hw_mac_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "chips/int/tx_ppdu_desc.h"
#include "hw/hw_mac_tsf.h"
#include "hw/hw_mac_xmit.h"
#include "hw/hw_model.h"
#include "hw/hw_srng.h"
#include "hw/hw_thread.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace hw_hwsch {

namespace {

constexpr uint32_t R_HEAD0 = MAC_HWSCH_HEAD0_OFF;
constexpr uint32_t R_TAIL0 = MAC_HWSCH_TAIL0_OFF;
constexpr uint32_t R_BASE_LO = MAC_HWSCH_BASE_LO0_OFF;
constexpr uint32_t R_BASE_HI = MAC_HWSCH_BASE_HI0_OFF;
constexpr uint32_t R_SIZE = MAC_HWSCH_SIZE0_OFF;
constexpr uint32_t R_QUEUE = MAC_HWSCH_QUEUE0_OFF;
constexpr uint32_t R_PENDING0 = MAC_HWQ_PENDING0_OFF;
constexpr uint32_t R_FES_HEAD = MAC_HWSCH_FES_HEAD_OFF;
constexpr uint32_t R_FES_TAIL = MAC_HWSCH_FES_TAIL_OFF;
constexpr uint32_t R_CS_TAIL = MAC_HWSCH_CS_TAIL_OFF;
constexpr uint32_t R_FES_BASE_LO = MAC_HWSCH_FES_BASE_LO_OFF;
constexpr uint32_t R_FES_BASE_HI = MAC_HWSCH_FES_BASE_HI_OFF;
constexpr uint32_t R_FES_SIZE = MAC_HWSCH_FES_SIZE_OFF;
constexpr uint32_t R_FES_HP_LO = MAC_HWSCH_FES_HP_LO_OFF;
constexpr uint32_t R_FES_HP_HI = MAC_HWSCH_FES_HP_HI_OFF;
constexpr uint32_t R_CMD = MAC_HWSCH_CMD_OFF;
constexpr uint32_t R_CMD_STATUS = MAC_HWSCH_CMD_STATUS_OFF;
constexpr uint32_t R_BLOCK_CMD = MAC_HWSCH_BLOCK_CMD_OFF;
constexpr uint32_t R_TX_INTR = MAC_TX_INTR_OFF;
constexpr uint32_t R_TX_INTR_EN = MAC_TX_INTR_EN_OFF;
constexpr uint32_t PAGE_WORDS = 128;
constexpr uint32_t FES_TLV_WORDS = 8; /* 64-bit header + 24 payload bytes */
constexpr uint32_t TAG_PPDU_START = TX_TLV_PPDU_TX_START;
/* The width TLV's code: payload byte 15 bits 0-2; 4 the widest (320 MHz). */
constexpr uint32_t ED_BW_WORD = 3, ED_BW_SHIFT = 24, ED_BW_MASK = 7;
constexpr uint8_t BW_WIDEST = 4;
constexpr uint32_t LOST_RESULT = 1;   /* a command whose MPDUs were lost: not acknowledged */

struct held {
    uint32_t id;
    uint32_t taken_idx;
    /* Held for a paused peer (MAC peer command 5): neither sent nor
     * completed until the peer's in-SP command; its receivers' peer ids. */
    bool parked = false;
    std::vector<uint16_t> peers;
    /* Held for its start time (the descriptor's start bit and time word),
     * or behind such a command on its sub-ring: not sent until the
     * global TSF reaches the time. */
    bool waiting = false;
    bool timed = false;
    uint32_t start = 0; /* low word of the global TSF */
};

/* The command's start time, from its copy of the descriptor header
 * (bytes 24 on): false when it has none. */
constexpr uint32_t START_CTL_WORD = (TX_PPDU_DESC_START_CTL_OFF - TX_PPDU_DESC_ID_OFF) / 4;
constexpr uint32_t START_TIME_WORD = (TX_PPDU_DESC_START_TIME_OFF - TX_PPDU_DESC_ID_OFF) / 4;
bool start_of(const uint32_t *words, uint32_t *start)
{
    if (((words[START_CTL_WORD] >> TX_PPDU_DESC_START_GIVEN_SHIFT) & 1u) == 0)
        return false;
    *start = words[START_TIME_WORD];
    return true;
}

/* Whether the global TSF reached a start (its low word, compared across
 * the wrap). */
bool start_reached(uint32_t start) { return (int32_t)(start - (uint32_t)hw_mac_xmit::global_tsf()) <= 0; }

/* Commands FIRST..LAST taken on RING fail PCT % of each user's MPDUs. */
struct fail_rule {
    uint32_t ring, first, last, pct;
};

struct state {
    bool installed = false;
    bool auto_complete = true;
    result res;
    uint64_t sub1_base[RINGS] = {};
    std::deque<held> held_cmds[RINGS][2];
    std::vector<command> taken;
    uint32_t refused = 0;
    uint32_t head_writes[RINGS][2] = {};
    uint32_t overflows = 0;
    uint32_t fes_head = 0;
    bool block_done = true;
    uint32_t block_reads = 0;
    uint32_t cmd_status = 0;
    std::vector<sched_cmd> cmds;
    /* Peers the MAC holds (MAC peer command 5 until command 3). */
    std::vector<uint16_t> paused;
    uint32_t parked_total = 0; /* commands parked since install or mac_reset */
    status_writer writer = nullptr;
    void *writer_ctx = nullptr;
    void (*intr_hook)(void *) = nullptr;
    void *intr_ctx = nullptr;
    /* The lost-command script (HW_HWSCH_LOSE): ring and ordinal of each
     * command to complete as failed, the commands taken per ring since
     * install, and the schedule ids of those picked. */
    std::vector<std::pair<uint32_t, uint32_t>> lose;
    uint32_t ring_taken[RINGS] = {};
    std::vector<uint32_t> lost_ids;
    /* The MPDU-failure script (HW_HWSCH_FAIL). */
    std::vector<fail_rule> fail;
    uint32_t timed_total = 0;        /* commands held for their start since install or mac_reset */
    uint32_t intr_line = UINT32_MAX; /* the controller line of the transmit interrupt */
};

std::mutex g_lock;
state g;

/* The MPDUs of a user the air fails and the bitmap of those acknowledged. */
uint32_t failed_mpdus(uint32_t sent, uint32_t pct) { return pct >= 100 ? sent : (sent * pct + 99) / 100; }

uint64_t acked_bitmap(uint32_t sent, uint32_t failed)
{
    uint64_t m = 0;
    for (uint32_t i = failed; i < sent && i < 64; i++)
        m |= 1ull << i;
    return m;
}

/* Work done under the lock and handed to the callers' hooks after it. */
struct deferred {
    std::vector<std::pair<command, result>> done;
    std::vector<command> air; /* commands whose MPDUs go on the air */
    bool intr = false;
};

uint32_t reg(uint32_t off) { return hw_model::peek(MAC_WINDOW + off); }
void set_reg(uint32_t off, uint32_t v) { hw_model::poke(MAC_WINDOW + off, v); }

uint32_t ring_size(uint32_t r, uint32_t s) { return (reg(R_SIZE + 4 * r) >> (8 * s)) & 0xFFu; }
uint64_t ring_base(uint32_t r, uint32_t s)
{
    if (s == 1)
        return g.sub1_base[r];
    return reg(R_BASE_LO + 4 * r) | (uint64_t)(reg(R_BASE_HI + 4 * r) & 0xFFu) << 32;
}

void update_queue_word(uint32_t r)
{
    const uint32_t n = (uint32_t)(g.held_cmds[r][0].size() + g.held_cmds[r][1].size());
    set_reg(R_QUEUE + 0x80 * r, (n > 0x1F ? 0x1Fu : n) | (n ? 0x180u : 0u));
}

uint32_t *fes_ring(uint32_t *size_words)
{
    const uint32_t size = reg(R_FES_SIZE);
    const uint64_t bus = reg(R_FES_BASE_LO) | (uint64_t)(reg(R_FES_BASE_HI) & 0xFFu) << 32;
    if (size == 0 || size % PAGE_WORDS != 0 || (bus & 7) != 0)
        return nullptr;
    *size_words = size;
    return reinterpret_cast<uint32_t *>(hw_model::region_mem(bus, size * 4));
}

void publish_fes_head()
{
    const uint64_t bus = reg(R_FES_HP_LO) | (uint64_t)reg(R_FES_HP_HI) << 32;
    if (auto *hp = reinterpret_cast<uint32_t *>(hw_model::region_mem(bus, 4)))
        __atomic_store_n(hp, g.fes_head, __ATOMIC_RELEASE);
    set_reg(R_FES_HEAD, g.fes_head);
}

/* Room for n more words before the consumer's tail (one word kept free). */
bool fes_room(uint32_t size, uint32_t n)
{
    const uint32_t tail = reg(R_FES_TAIL) % size;
    const uint32_t used = (g.fes_head + size - tail) % size;
    return used + n < size;
}

/* Writes one TLV of FES_TLV_WORDS words at the head (the caller checked
 * the room; TLVs of eight words never cross a page). */
void fes_put(uint32_t *ring, uint32_t size, uint32_t tag, uint32_t inst, const uint32_t payload[6])
{
    uint32_t *e = ring + g.fes_head;
    e[0] = tag << TX_TLV_HDR_TAG_SHIFT | (FES_TLV_WORDS * 4 - 8) << TX_TLV_HDR_LEN_SHIFT |
           (inst & TX_TLV_HDR_USER_MASK) << TX_TLV_HDR_USER_SHIFT;
    e[1] = 0;
    memcpy(e + 2, payload, 24);
    g.fes_head = (g.fes_head + FES_TLV_WORDS) % size;
}

/* Users of a command: its descriptor's user count (at least one). */
uint32_t users_of(const command &c)
{
    const uint32_t n = c.users;
    return n == 0 ? 1u : (n > MAX_USERS ? MAX_USERS : n);
}

/* No MPDU of the command is acknowledged (it sent some). */
/* The MPDUs of user u of c that are not acknowledged: all of them when
 * the air does not answer its receiver, else the scripted share. */
uint32_t user_failed(const command &c, uint32_t u, uint32_t sent)
{
    return u < 64 && ((c.unacked >> u) & 1u) ? sent : failed_mpdus(sent, c.fail_pct);
}

bool all_failed(const command &c)
{
    if (c.fail_pct == 0 && c.unacked == 0)
        return false;
    uint32_t sent = 0, acked = 0;
    for (uint32_t u = 0; u < users_of(c); u++) {
        const uint32_t n = user_mpdus(c, u);
        sent += n;
        acked += n - user_failed(c, u, n);
    }
    return sent != 0 && acked == 0;
}

/* Reports one command: a train from the next page on (FES start, one user
 * TLV per user, FES end), the head at the page after it, CMD_STATUS, then
 * the status writer and the transmit interrupt (deferred).  False when a
 * report ring has no room: the command stays outstanding. */
bool complete(const command &c, const result &res, deferred *out)
{
    const uint32_t id = c.words[0];
    const uint32_t users = users_of(c);
    uint32_t size = 0;
    uint32_t *ring = fes_ring(&size);
    const uint32_t save_head = g.fes_head;
    const uint32_t start = (g.fes_head + PAGE_WORDS - 1) / PAGE_WORDS * PAGE_WORDS % (size ? size : 1);
    const bool dpd = c.dpd();
    /* While the MAC's width rule narrows anything (its limit in force, or
     * the air's noise on a secondary part), the PPDU's width TLV says
     * what it went out at. */
    const bool width_rule = air_bw(BW_WIDEST) < BW_WIDEST;
    const bool ppdu_start = dpd || width_rule;
    const uint32_t words = FES_TLV_WORDS * (users + 2 + (ppdu_start ? 1u : 0u));
    const uint32_t pages = (words + PAGE_WORDS - 1) / PAGE_WORDS;
    const uint32_t skip = (start + size - g.fes_head) % (size ? size : 1);
    if (ring == nullptr || g.fes_head >= size || start + pages * PAGE_WORDS > size ||
        !fes_room(size, skip + pages * PAGE_WORDS)) {
        g.overflows++;
        return false;
    }
    g.fes_head = start;
    uint32_t start_pl[6] = {};
    start_pl[TX_FES_START_SCHED_ID_WORD] = id;
    start_pl[TX_FES_START_QUEUE_WORD] = (c.ring & ((1u << TX_FES_START_QUEUE_WIDTH) - 1u)) << TX_FES_START_QUEUE_SHIFT;
    start_pl[TX_FES_START_USERS_WORD] = users << TX_FES_START_USERS_SHIFT;
    fes_put(ring, size, TAG_FES_START, 0, start_pl);
    if (ppdu_start) {
        /* The PPDU's start: payload word 0 the TSF at which it started
         * (for a DPD training PPDU the PHY's DPD start), byte 15 bits 0-2
         * the width code it went out at. */
        uint32_t start_ed[6] = {(uint32_t)hw_mac_tsf::tsf(0)};
        start_ed[ED_BW_WORD] = (uint32_t)(air_bw(asked_bw(c)) & ED_BW_MASK) << ED_BW_SHIFT;
        fes_put(ring, size, TAG_PPDU_START, 0, start_ed);
    }
    for (uint32_t u = 0; u < users; u++) {
        const uint32_t sent = user_mpdus(c, u);
        const uint32_t failed = user_failed(c, u, sent);
        const uint64_t acked = acked_bitmap(sent, failed);
        if (c.pull)
            for (pulled_user &pu : c.pull->users)
                if (pu.user == u)
                    pu.failed = failed;
        uint32_t user_pl[6] = {id, u};
        user_pl[TX_FES_USER_MPDUS_WORD] = (sent & 0xFFFFu) | (sent - failed) << TX_FES_USER_ACKED_SHIFT;
        user_pl[TX_FES_USER_BITMAP_WORD] = (uint32_t)acked;
        user_pl[TX_FES_USER_BITMAP_WORD + 1] = (uint32_t)(acked >> 32);
        fes_put(ring, size, TAG_FES_USER, u, user_pl);
    }
    const uint32_t end = g.fes_head;
    const uint32_t end_pl[6] = {id, res.cmd_result, res.flush_reason, 0, 0, 0};
    fes_put(ring, size, TAG_FES_END, 0, end_pl);
    uint32_t cs[CMD_STATUS_WORDS] = {};
    cs[0] = TAG_CMD_STATUS << TX_TLV_HDR_TAG_SHIFT | (CMD_STATUS_WORDS * 4 - 8) << TX_TLV_HDR_LEN_SHIFT;
    uint32_t *cs_pl = cs + TX_STATUS_PAYLOAD_WORD;
    cs_pl[TX_CMD_STATUS_SCHED_ID_WORD] = id;
    cs_pl[TX_CMD_STATUS_QUEUE_WORD] = (c.ring & ((1u << TX_CMD_STATUS_QUEUE_WIDTH) - 1u)) << TX_CMD_STATUS_QUEUE_SHIFT;
    cs_pl[TX_CMD_STATUS_RESULT_WORD] = (res.cmd_result & 0x1Fu) << TX_CMD_STATUS_RESULT_SHIFT |
                                       (res.flush_reason & ((1u << TX_CMD_STATUS_REASON_WIDTH) - 1u))
                                           << TX_CMD_STATUS_REASON_SHIFT |
                                       (users & ((1u << TX_CMD_STATUS_USERS_WIDTH) - 1u)) << TX_CMD_STATUS_USERS_SHIFT;
    cs_pl[TX_CMD_STATUS_RANGE_WORD] = (start & 0xFFFFu) | (end & 0xFFFFu) << 16;
    cs_pl[TX_CMD_STATUS_SLOT_WORD] = (c.entry & 0xFFu) | (c.entry & 0xFFu) << 16; /* slot and its echo */
    cs_pl[TX_CMD_STATUS_SUB_WORD] = c.sub != 0 ? 1u << TX_CMD_STATUS_SUB_BIT : 0u;
    cs_pl[TX_CMD_STATUS_PAGES_WORD] = pages | (start / PAGE_WORDS) << 16; /* block count, start block */
    const uint32_t tp = reg(R_CS_TAIL);
    if (hw_srng::room(hw_srng::HWSCH_STATUS_GROUP, tp) == 0) {
        g.fes_head = save_head;
        g.overflows++;
        return false;
    }
    /* The train's pages are the hardware's finished pages; a pad TLV (tag
     * 0) covers the rest of the last one.  The head that covers them is
     * published before the command status that names them: a reader of
     * the status finds its whole train behind the head. */
    const uint32_t left = PAGE_WORDS - g.fes_head % PAGE_WORDS;
    if (left != PAGE_WORDS) {
        ring[g.fes_head] = (left * 4 - 8) << TX_TLV_HDR_LEN_SHIFT;
        ring[g.fes_head + 1] = 0;
    }
    g.fes_head = (start + pages * PAGE_WORDS) % size;
    publish_fes_head();
    if (hw_srng::produce(hw_srng::HWSCH_STATUS_GROUP, cs, 1, tp) != 1)
        g.overflows++; /* the room was there: only a ring turned off since */
    out->done.emplace_back(c, res);
    set_reg(R_TX_INTR, reg(R_TX_INTR) | 3u);
    if (reg(R_TX_INTR) & reg(R_TX_INTR_EN) & 3u)
        out->intr = true;
    return true;
}

uint32_t complete_held(uint32_t r, uint32_t s, uint32_t n, const result &res, deferred *out)
{
    uint32_t done = 0;
    auto &q = g.held_cmds[r][s];
    /* The ring completes in order: a parked command holds those behind it. */
    while (done < n && !q.empty() && !q.front().parked && !q.front().waiting) {
        if (!complete(g.taken[q.front().taken_idx], res, out))
            break;
        q.pop_front();
        done++;
    }
    update_queue_word(r);
    return done;
}

bool any_paused(const std::vector<uint16_t> &peers)
{
    for (uint16_t p : peers)
        if (std::find(g.paused.begin(), g.paused.end(), p) != g.paused.end())
            return true;
    return false;
}

void auto_drain(uint32_t r, uint32_t s, deferred *out);
void timed_kick();

/* Whether a command of sub-ring s of ring r waits for its start. */
bool sub_waits(uint32_t r, uint32_t s)
{
    for (const held &h : g.held_cmds[r][s])
        if (h.waiting)
            return true;
    return false;
}

/* Lock held: a held command goes on the air now, its receivers taken
 * awake or asleep as it goes; one every user of which is lost is counted
 * lost once. */
void air_now(command &c, deferred *out)
{
    uint64_t lost = 0;
    c.asleep = asleep_users(c, &lost);
    if (lost != 0) {
        c.unacked |= lost;
        if (all_failed(c) && std::find(g.lost_ids.begin(), g.lost_ids.end(), c.words[0]) == g.lost_ids.end())
            g.lost_ids.push_back(c.words[0]);
    }
    out->air.push_back(c);
}

/* Lock held: a command that waited goes now: to its paused peer's hold,
 * or on the air, what is acknowledged decided as it goes. */
void timed_go(held &h, deferred *out)
{
    h.waiting = false;
    command &c = g.taken[h.taken_idx];
    if (!g.paused.empty() && any_paused(h.peers = receiver_peers(c))) {
        h.parked = true;
        g.parked_total++;
        return;
    }
    air_now(c, out);
}

/* Lock held: each sub-ring's waiting commands whose start the global TSF
 * reached go, in ring order up to the first whose start lies ahead; a
 * command behind it without a start of its own goes with the one before.
 * *next is the first start still ahead (false: none waits). */
bool timed_release(deferred *out, uint32_t *next)
{
    bool any = false;
    for (uint32_t r = 0; r < RINGS; r++)
        for (uint32_t s = 0; s < 2; s++) {
            bool moved = false;
            for (held &h : g.held_cmds[r][s]) {
                if (!h.waiting)
                    continue;
                if (h.timed && !start_reached(h.start)) {
                    const uint32_t now = (uint32_t)hw_mac_xmit::global_tsf();
                    if (!any || (int32_t)(h.start - now) < (int32_t)(*next - now))
                        *next = h.start;
                    any = true;
                    break;
                }
                timed_go(h, out);
                moved = true;
            }
            if (moved)
                auto_drain(r, s, out);
        }
    return any;
}

/* Takes the entries from the tail to head of sub-ring s of ring r. */
void take(uint32_t r, uint32_t s, uint32_t head, deferred *out)
{
    const uint32_t size = ring_size(r, s);
    uint32_t tail = reg(R_TAIL0 + 8 * r + 4 * s) & 0xFFu;
    const uint8_t *mem = size ? hw_model::region_mem(ring_base(r, s), size * ENTRY_LEN) : nullptr;
    if (mem == nullptr || head >= size || tail >= size) {
        if (head != tail)
            g.refused++;
        return;
    }
    while (tail != head) {
        command c;
        c.ring = r;
        c.sub = s;
        c.entry = tail;
        memcpy(c.words, mem + tail * ENTRY_LEN, ENTRY_LEN);
        if (ring_of(c.words) != r) {
            g.refused++;
            break;
        }
        const uint64_t area = area_of(c.words);
        c.desc = hw_ppdu_desc::read_area(area, area_len_of(c.words));
        /* The block's type, from its header just before the area. */
        if (const uint8_t *hdr = area >= 128 ? hw_model::region_mem(area - 128, 128) : nullptr) {
            c.desc.type = hdr[hw_ppdu_desc::TYPE_OFF];
            c.users = hdr[hw_ppdu_desc::USERS_OFF];
        }
        pull_users(c);
        /* A command parked for its paused peer meets the peer's TWT sleep
         * only as it goes on the air (peer_serve).  A command whose start
         * lies ahead waits for it, and so does every command behind a
         * waiting one on its sub-ring; whether its peer is paused or
         * asleep is decided as it goes (timed_go). */
        uint32_t start = 0;
        const bool timed = start_of(c.words, &start);
        const bool waiting = (timed && !start_reached(start)) || sub_waits(r, s);
        std::vector<uint16_t> peers;
        const bool parked = !waiting && !g.paused.empty() && any_paused(peers = receiver_peers(c));
        uint64_t lost = 0;
        c.asleep = parked || waiting ? 0u : asleep_users(c, &lost);
        c.unacked = unacked_users(c) | lost;
        g.taken.push_back(c);
        const uint32_t ord = ++g.ring_taken[r];
        for (const auto &[lr, lo] : g.lose)
            if (lr == r && lo == ord)
                g.lost_ids.push_back(c.words[0]);
        for (const fail_rule &f : g.fail)
            if (f.ring == r && ord >= f.first && ord <= f.last)
                g.taken.back().fail_pct = c.fail_pct = f.pct;
        if (all_failed(c))
            g.lost_ids.push_back(c.words[0]);
        held h{c.words[0], (uint32_t)g.taken.size() - 1};
        h.peers = std::move(peers);
        h.parked = parked;
        h.waiting = waiting;
        h.timed = timed;
        h.start = start;
        if (h.waiting) {
            g.timed_total++;
            if (kora_sim::trace_on())
                kora_sim::trace("hw_hwsch: ring %u entry %u waits for its start %u", r, tail, start);
        } else if (h.parked) {
            g.parked_total++;
            if (kora_sim::trace_on())
                kora_sim::trace("hw_hwsch: ring %u entry %u held: its peer is paused", r, tail);
        } else {
            out->air.push_back(c);
        }
        g.held_cmds[r][s].push_back(std::move(h));
        tail = tail + 1 == size ? 0 : tail + 1;
        set_reg(R_TAIL0 + 8 * r + 4 * s, tail);
    }
    update_queue_word(r);
    auto_drain(r, s, out);
    if (sub_waits(r, s))
        timed_kick();
}

/* The automatic completions of a sub-ring, from its front up to a parked
 * or waiting command. */
void auto_drain(uint32_t r, uint32_t s, deferred *out)
{
    if (!g.auto_complete)
        return;
    /* A scripted loss completes its command as failed: no acknowledgement. */
    auto &q = g.held_cmds[r][s];
    while (!q.empty()) {
        const uint32_t id = q.front().id;
        const auto lost = std::find(g.lost_ids.begin(), g.lost_ids.end(), id);
        result res = g.res;
        if (lost != g.lost_ids.end())
            res.cmd_result = LOST_RESULT;
        if (complete_held(r, s, 1, res, out) == 0)
            break;
        if (lost != g.lost_ids.end())
            g.lost_ids.erase(lost);
    }
}

void run_deferred(const deferred &d);

/* The start-time thread: started with the first command that waits for
 * its start, it sends each waiting command once the global TSF reaches
 * its start, waiting for that time on the Kora clock (a kernel timer of
 * the Kora stand-in, so that a step of the virtual clock stops at it).
 * uninstall() stops it. */
constexpr uint32_t TS_KICK = 1u << 0, TS_STOP = 1u << 1, TS_TIMER = 1u << 2;
kora_signal_t g_ts_sig;
kora_timer_t g_ts_timer = -1;
hw_model::host_thread *g_ts_thread = nullptr; /* under g_lock; never destroyed at exit while it runs */
bool g_ts_stop = false;             /* under g_lock */

/* The Kora clock's tick at which the global TSF reaches start (its low
 * word, less than 2^31 µs ahead). */
uint64_t tick_of(uint32_t start)
{
    const uint64_t ticks = kora_timer_get_ticks();
    const int32_t ahead = (int32_t)(start - (uint32_t)hw_mac_xmit::global_tsf());
    if (ahead <= 0)
        return ticks;
    static_assert(KORA_TICKS_PER_SEC == 19200000u, "96 ticks per 5 us");
    const uint64_t us = ticks * 1000000ull / KORA_TICKS_PER_SEC + (uint32_t)ahead;
    return us / 5 * 96 + (us % 5 * 96 + 4) / 5;
}

/* Arms the thread's timer for the tick at which start is reached,
 * starting it again when the virtual clock moved between the reading and
 * the start (the kernel timer is relative). */
void timed_arm(uint32_t start)
{
    for (;;) {
        const uint64_t now = kora_timer_get_ticks();
        const uint64_t at = tick_of(start);
        if (at <= now) {
            kora_timer_stop(g_ts_timer);
            kora_signal_set(&g_ts_sig, TS_TIMER);
            return;
        }
        kora_timer_start(g_ts_timer, at - now, 0);
        if (!kora_sim::virtual_clock() || kora_timer_get_ticks() == now)
            return;
    }
}

void timed_thread_fn()
{
    for (;;) {
        deferred d;
        uint32_t next = 0;
        bool waits;
        {
            std::lock_guard<std::mutex> l(g_lock);
            if (g_ts_stop)
                return;
            waits = timed_release(&d, &next);
        }
        run_deferred(d);
        if (waits)
            timed_arm(next);
        else
            kora_timer_stop(g_ts_timer);
        (void)kora_signal_wait(&g_ts_sig, TS_KICK | TS_TIMER | TS_STOP);
        kora_signal_clear(&g_ts_sig, TS_KICK | TS_TIMER);
    }
}

/* Lock held: a command waits; the thread looks again (started with the
 * first). */
void timed_kick()
{
    if (g_ts_thread == nullptr) {
        kora_signal_init(&g_ts_sig);
        if (g_ts_timer < 0)
            (void)kora_timer_create(&g_ts_timer, &g_ts_sig, TS_TIMER);
        g_ts_stop = false;
        g_ts_thread = new hw_model::host_thread(hw_model::start_worker(timed_thread_fn));
    }
    kora_signal_set(&g_ts_sig, TS_KICK);
}

/* Stops the start-time thread (lock not held). */
void timed_stop()
{
    hw_model::host_thread *t;
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (g_ts_thread == nullptr)
            return;
        g_ts_stop = true;
        t = g_ts_thread;
        g_ts_thread = nullptr;
    }
    kora_signal_set(&g_ts_sig, TS_STOP);
    t->join();
    delete t;
    kora_timer_stop(g_ts_timer);
}

void run_deferred(const deferred &d)
{
    status_writer w;
    void *wctx;
    void (*hook)(void *);
    void *hctx;
    uint32_t line;
    {
        std::lock_guard<std::mutex> l(g_lock);
        line = g.intr_line;
        w = g.writer;
        wctx = g.writer_ctx;
        hook = g.intr_hook;
        hctx = g.intr_ctx;
    }
    for (const command &c : d.air)
        air_send(c);
    if (w != nullptr)
        for (const auto &p : d.done)
            w(p.first, p.second, wctx);
    /* The completed commands' pulled MSDUs go back to the host, each
     * user's once, the unacknowledged ones as given up. */
    std::vector<const pulled_user *> rel;
    {
        std::lock_guard<std::mutex> l(g_lock);
        for (const auto &p : d.done)
            if (p.first.pull)
                for (pulled_user &pu : p.first.pull->users)
                    if (!pu.settled) {
                        pu.settled = true;
                        rel.push_back(&pu);
                    }
    }
    for (const pulled_user *pu : rel) {
        std::vector<bool> done(pu->msdus.size());
        for (size_t i = 0; i < done.size(); i++)
            done[i] = i >= pu->failed;
        (void)hw_tqm_msduq::settle(pu->msdus, done);
    }
    if (d.intr && hook != nullptr)
        hook(hctx);
    if (d.intr && line != UINT32_MAX)
        hw_model::assert_line(line);
}

bool head_write(uint32_t addr, uint32_t value, void *)
{
    const uint32_t off = addr - MAC_WINDOW - R_HEAD0;
    if (off % 4 != 0)
        return false;
    deferred d;
    {
        /* The entries are taken before the head reads back: whoever sees
         * the new head also sees the tail that follows it. */
        std::lock_guard<std::mutex> l(g_lock);
        g.head_writes[off / 8][(off / 4) & 1u]++;
        take(off / 8, (off / 4) & 1u, value & 0xFFu, &d);
        hw_model::poke(addr, value);
    }
    run_deferred(d);
    return true;
}

/* Write-one-to-clear status registers: pending bits and the transmit
 * interrupt status. */
bool w1c_write(uint32_t addr, uint32_t value, void *)
{
    hw_model::poke(addr, hw_model::peek(addr) & ~value);
    return true;
}

/* The transmit interrupt status: bits 0-1 stay set while command statuses
 * wait unread, and the line follows the enabled bits. */
bool tx_intr_write(uint32_t addr, uint32_t value, void *)
{
    uint32_t line;
    bool up;
    {
        std::lock_guard<std::mutex> l(g_lock);
        uint32_t v = hw_model::peek(addr) & ~value;
        if (hw_srng::head(hw_srng::HWSCH_STATUS_GROUP) != reg(R_CS_TAIL))
            v |= 3u;
        hw_model::poke(addr, v);
        line = g.intr_line;
        up = (v & reg(R_TX_INTR_EN) & 3u) != 0;
    }
    if (line != UINT32_MAX) {
        if (up)
            hw_model::assert_line(line);
        else
            hw_model::deassert_line(line);
    }
    return true;
}

bool cmd_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> l(g_lock);
    const uint32_t off = addr - MAC_WINDOW;
    if (off == R_CMD_STATUS) {
        *value = (hw_model::peek(addr) & ~(3u << 17)) | g.cmd_status;
        return true;
    }
    if (off == R_BLOCK_CMD) {
        g.block_reads++;
        *value = (hw_model::peek(addr) & ~(1u << 31)) | (g.block_done ? 1u << 31 : 0u);
        return true;
    }
    return false;
}

/* MAC peer command 3: the peer is inside its service period.  Its parked
 * commands go on the air in the order they were taken, and each ring
 * completes up to its next parked command. */
void peer_serve(uint16_t peer, deferred *out)
{
    const auto it = std::find(g.paused.begin(), g.paused.end(), peer);
    if (it == g.paused.end())
        return;
    g.paused.erase(it);
    std::vector<uint32_t> order;
    for (auto &ring : g.held_cmds)
        for (auto &q : ring)
            for (held &h : q)
                if (h.parked && !any_paused(h.peers)) {
                    h.parked = false;
                    order.push_back(h.taken_idx);
                }
    std::sort(order.begin(), order.end());
    /* What is acknowledged is decided as they go on the air now. */
    for (uint32_t i : order) {
        air_now(g.taken[i], out);
    }
    if (kora_sim::trace_on())
        kora_sim::trace("hw_hwsch: peer %u in its service period, %u commands sent", peer, (uint32_t)order.size());
    for (uint32_t r = 0; r < RINGS; r++)
        for (uint32_t s = 0; s < 2; s++)
            auto_drain(r, s, out);
}

/* A scheduler command: code in bits 16-31, argument in bits 0-15.  The
 * MAC peer commands 5 (pause) and 3 (in SP) name a peer id. */
bool cmd_write(uint32_t addr, uint32_t value, void *)
{
    deferred d;
    {
        std::lock_guard<std::mutex> l(g_lock);
        const uint32_t code = value >> 16;
        const uint16_t arg = (uint16_t)(value & 0xFFFFu);
        g.cmds.push_back({code, arg});
        hw_model::poke(addr, value);
        if (code == PEER_CMD_PAUSE) {
            if (std::find(g.paused.begin(), g.paused.end(), arg) == g.paused.end())
                g.paused.push_back(arg);
            if (kora_sim::trace_on())
                kora_sim::trace("hw_hwsch: peer %u paused", arg);
        } else if (code == PEER_CMD_SP) {
            peer_serve(arg, &d);
        }
    }
    run_deferred(d);
    return true;
}

/* Pending bits of sub-ring 0 share their address with the MAC's idle
 * word, which the MAC state model serves right after a status read. */
bool pending_read(uint32_t addr, uint32_t *value, void *) { return hw_mac_state::idle_read(addr, value); }

struct claim {
    uint32_t off;
    uint32_t size;
    bool (*read)(uint32_t, uint32_t *, void *);
    bool (*write)(uint32_t, uint32_t, void *);
};
const claim k_claims[] = {
    {R_HEAD0, 8 * RINGS, nullptr, head_write},
    {R_PENDING0, 8, pending_read, w1c_write},
    {R_TX_INTR, 4, nullptr, tx_intr_write},
    {R_BLOCK_CMD, 4, cmd_read, nullptr},
    {R_CMD_STATUS, 4, cmd_read, nullptr},
    {R_CMD, 4, nullptr, cmd_write},
};

/* "RING:ORDINAL[,RING:ORDINAL...]": the ORDINAL-th command (from 1) taken
 * on command ring RING since install completes as failed. */
std::vector<std::pair<uint32_t, uint32_t>> parse_lose(const char *text)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const char *p = text; p != nullptr && *p != 0;) {
        char *end = nullptr;
        const unsigned long ring = std::strtoul(p, &end, 10);
        if (end == p || *end != ':')
            break;
        const char *q = end + 1;
        const unsigned long ord = std::strtoul(q, &end, 10);
        if (end == q)
            break;
        if (ring < RINGS && ord != 0)
            out.emplace_back((uint32_t)ring, (uint32_t)ord);
        p = *end == ',' ? end + 1 : end;
    }
    return out;
}

/* "RING:FIRST[-LAST]:PERCENT[,...]". */
std::vector<fail_rule> parse_fail(const char *text)
{
    std::vector<fail_rule> out;
    for (const char *p = text; p != nullptr && *p != 0;) {
        char *end = nullptr;
        fail_rule f{};
        f.ring = (uint32_t)std::strtoul(p, &end, 10);
        if (end == p || *end != ':')
            break;
        const char *q = end + 1;
        f.first = (uint32_t)std::strtoul(q, &end, 10);
        if (end == q)
            break;
        f.last = f.first;
        if (*end == '-') {
            q = end + 1;
            f.last = (uint32_t)std::strtoul(q, &end, 10);
            if (end == q)
                break;
        }
        if (*end != ':')
            break;
        q = end + 1;
        f.pct = (uint32_t)std::strtoul(q, &end, 10);
        if (end == q)
            break;
        if (f.ring < RINGS && f.first != 0 && f.last >= f.first && f.pct != 0)
            out.push_back({f.ring, f.first, f.last, f.pct > 100 ? 100u : f.pct});
        p = *end == ',' ? end + 1 : end;
    }
    return out;
}

/* The pulled users of the commands still outstanding, marked settled:
 * a MAC reset gives their MSDUs up (give_up), never keeps a host's buffer. */
using pull_ref = std::pair<std::shared_ptr<pulled>, size_t>;
std::vector<pull_ref> outstanding_pulls_locked()
{
    std::vector<pull_ref> v;
    for (auto &ring : g.held_cmds)
        for (auto &q : ring)
            for (const auto &h : q) {
                const command &c = g.taken[h.taken_idx];
                if (!c.pull)
                    continue;
                for (size_t i = 0; i < c.pull->users.size(); i++)
                    if (!c.pull->users[i].settled) {
                        c.pull->users[i].settled = true;
                        v.emplace_back(c.pull, i);
                    }
            }
    return v;
}

void give_up(const std::vector<pull_ref> &v)
{
    for (const pull_ref &r : v) {
        const pulled_user &pu = r.first->users[r.second];
        (void)hw_tqm_msduq::settle(pu.msdus, std::vector<bool>(pu.msdus.size(), false));
    }
}

void reset_locked()
{
    air_refused_clear();
    for (auto &ring : g.held_cmds)
        for (auto &q : ring)
            q.clear();
    g.taken.clear();
    g.refused = 0;
    memset(g.head_writes, 0, sizeof(g.head_writes));
    g.overflows = 0;
    g.fes_head = 0;
    g.block_done = true;
    g.cmd_status = 0;
    g.cmds.clear();
    g.paused.clear();
    g.parked_total = 0;
    g.timed_total = 0;
    g.auto_complete = true;
    g.res = result{};
    for (uint32_t r = 0; r < RINGS; r++) {
        set_reg(R_TAIL0 + 8 * r, 0);
        set_reg(R_TAIL0 + 8 * r + 4, 0);
        set_reg(R_QUEUE + 0x80 * r, 0);
    }
    set_reg(R_FES_HEAD, 0);
}

}  // namespace

void install()
{
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (g.installed)
            return;
        g.installed = true;
        for (auto &b : g.sub1_base)
            b = 0;
        g.block_reads = 0;
        g.writer = mac_status_writer;
        g.writer_ctx = nullptr;
        g.lose = parse_lose(std::getenv("HW_HWSCH_LOSE"));
        g.fail = parse_fail(std::getenv("HW_HWSCH_FAIL"));
        memset(g.ring_taken, 0, sizeof(g.ring_taken));
        g.lost_ids.clear();
        g.intr_hook = nullptr;
        g.intr_line = UINT32_MAX;
        reset_locked();
    }
    for (const claim &c : k_claims)
        hw_model::add_block({"hwsch", MAC_WINDOW + c.off, c.size, c.read, c.write, nullptr});
}

void uninstall()
{
    {
        std::lock_guard<std::mutex> l(g_lock);
        if (!g.installed)
            return;
        g.installed = false;
    }
    timed_stop();
    for (const claim &c : k_claims)
        hw_model::remove_block(MAC_WINDOW + c.off);
}

void mac_reset()
{
    std::vector<pull_ref> left;
    {
        std::lock_guard<std::mutex> l(g_lock);
        left = outstanding_pulls_locked();
        reset_locked();
    }
    give_up(left);
}

void set_sub1_base(uint32_t ring, uint64_t bus)
{
    std::lock_guard<std::mutex> l(g_lock);
    if (ring < RINGS)
        g.sub1_base[ring] = bus;
}

void set_auto_complete(bool on)
{
    std::lock_guard<std::mutex> l(g_lock);
    g.auto_complete = on;
}

void set_result(const result &r)
{
    std::lock_guard<std::mutex> l(g_lock);
    g.res = r;
}

uint32_t release(uint32_t ring, uint32_t sub, uint32_t n, const result &res)
{
    if (ring >= RINGS || sub > 1)
        return 0;
    deferred d;
    uint32_t done;
    {
        std::lock_guard<std::mutex> l(g_lock);
        done = complete_held(ring, sub, n, res, &d);
    }
    run_deferred(d);
    return done;
}

uint32_t release_oldest(uint32_t n, const result &res)
{
    deferred d;
    uint32_t done = 0;
    {
        std::lock_guard<std::mutex> l(g_lock);
        while (done < n) {
            uint32_t best_r = RINGS, best_s = 0;
            for (uint32_t r = 0; r < RINGS; r++)
                for (uint32_t s = 0; s < 2; s++) {
                    const auto &q = g.held_cmds[r][s];
                    if (!q.empty() &&
                        (best_r == RINGS || q.front().taken_idx < g.held_cmds[best_r][best_s].front().taken_idx))
                        best_r = r, best_s = s;
                }
            if (best_r == RINGS || complete_held(best_r, best_s, 1, res, &d) == 0)
                break;
            done++;
        }
    }
    run_deferred(d);
    return done;
}

uint32_t held_total()
{
    std::lock_guard<std::mutex> l(g_lock);
    uint32_t n = 0;
    for (const auto &ring : g.held_cmds)
        for (const auto &q : ring)
            n += (uint32_t)q.size();
    return n;
}

uint32_t end_held(uint32_t ring, uint32_t sub, const result &res)
{
    if (ring >= RINGS || sub > 1)
        return 0;
    deferred d;
    uint32_t done;
    {
        std::lock_guard<std::mutex> l(g_lock);
        /* A flush or abort also ends the commands that wait for their
         * start: they never go on the air. */
        for (held &h : g.held_cmds[ring][sub])
            h.waiting = false;
        done = complete_held(ring, sub, UINT32_MAX, res, &d);
        set_reg(R_PENDING0 + 4 * sub, reg(R_PENDING0 + 4 * sub) | 1u << ring);
    }
    run_deferred(d);
    return done;
}

uint32_t outstanding(uint32_t ring, uint32_t sub)
{
    std::lock_guard<std::mutex> l(g_lock);
    return ring < RINGS && sub < 2 ? (uint32_t)g.held_cmds[ring][sub].size() : 0u;
}

std::vector<command> taken()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g.taken;
}

uint32_t head_writes(uint32_t ring, uint32_t sub)
{
    std::lock_guard<std::mutex> l(g_lock);
    return ring < RINGS && sub < 2 ? g.head_writes[ring][sub] : 0u;
}

uint32_t refused()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g.refused;
}

uint32_t report_overflows()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g.overflows;
}

uint32_t fes_head()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g.fes_head;
}

bool inject_fes(const uint32_t *words, uint32_t n)
{
    std::lock_guard<std::mutex> l(g_lock);
    uint32_t size = 0;
    uint32_t *ring = fes_ring(&size);
    if (ring == nullptr || g.fes_head >= size || !fes_room(size, n))
        return false;
    for (uint32_t i = 0; i < n; i++)
        ring[(g.fes_head + i) % size] = words[i];
    g.fes_head = (g.fes_head + n) % size;
    publish_fes_head();
    return true;
}

void force_shadow(uint32_t shadow, uint32_t head_reg)
{
    std::lock_guard<std::mutex> l(g_lock);
    const uint64_t bus = reg(R_FES_HP_LO) | (uint64_t)reg(R_FES_HP_HI) << 32;
    if (auto *hp = reinterpret_cast<uint32_t *>(hw_model::region_mem(bus, 4)))
        __atomic_store_n(hp, shadow, __ATOMIC_RELEASE);
    set_reg(R_FES_HEAD, head_reg);
}

void set_cmd_status(bool busy, bool err)
{
    std::lock_guard<std::mutex> l(g_lock);
    g.cmd_status = (busy ? 1u << 17 : 0u) | (err ? 1u << 18 : 0u);
}

void set_block_done(bool done)
{
    std::lock_guard<std::mutex> l(g_lock);
    g.block_done = done;
}

std::vector<sched_cmd> sched_cmds()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g.cmds;
}

bool peer_paused(uint32_t peer)
{
    std::lock_guard<std::mutex> l(g_lock);
    return std::find(g.paused.begin(), g.paused.end(), peer) != g.paused.end();
}

namespace {

/* The held commands whose flag (parked or waiting) is set. */
uint32_t held_count(bool held::*flag)
{
    std::lock_guard<std::mutex> l(g_lock);
    uint32_t n = 0;
    for (const auto &ring : g.held_cmds)
        for (const auto &q : ring)
            for (const held &h : q)
                n += h.*flag ? 1u : 0u;
    return n;
}

}  // namespace

uint32_t parked() { return held_count(&held::parked); }

uint32_t waiting() { return held_count(&held::waiting); }

uint32_t timed_since_reset()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g.timed_total;
}

uint32_t parked_since_reset()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g.parked_total;
}

uint32_t block_reads()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g.block_reads;
}

void mac_status_writer(const command &cmd, const result &, void *)
{
    const uint64_t area = area_of(cmd.words);
    if (area < hw_ppdu_desc::HDR_LEN)
        return;
    hw_mac_xmit::ppdu_end(area - hw_ppdu_desc::HDR_LEN);
}

void set_status_writer(status_writer fn, void *ctx)
{
    std::lock_guard<std::mutex> l(g_lock);
    g.writer = fn;
    g.writer_ctx = ctx;
}

void set_tx_intr_line(uint32_t line)
{
    std::lock_guard<std::mutex> l(g_lock);
    g.intr_line = line;
}

void set_tx_intr_hook(void (*fn)(void *ctx), void *ctx)
{
    std::lock_guard<std::mutex> l(g_lock);
    g.intr_hook = fn;
    g.intr_ctx = ctx;
}

uint32_t tx_intr_pending() { return reg(R_TX_INTR) & reg(R_TX_INTR_EN) & 3u; }

}  // namespace hw_hwsch
