// Shared builders of the transmit data engine's tests: a soc attached with
// the WHAL's UMAC rings up on the SRNG, TCL, TQM and WBM models; an
// access-point vdev (id 1) with an associated, authorized station peer and
// a bss peer, and a station vdev (id 2); a builder of ring-2 entries as the
// classifier writes them; the release entries the WBM took from ring 16;
// and what reached the TID enqueue.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "hostif/htt/htt_tgt.h"
#include "hw/hw_model.h"
#include "hw/hw_srng.h"
#include "hw/hw_tcl.h"
#include "hw/hw_tqm.h"
#include "hw/hw_wbm.h"
#include "hw/hwio.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/platform_ctx.h"
#include "platform/platform_mlo.h"
#include "tests/support/wal_tx_enque_entry_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/tx_cong_ctrl.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_tx_block.h"
#include "wal/wal_tx_block_testing.h"
#include "wal/wal_tx_de.h"
#include "wal/wal_tx_de_mgmt.h"
#include "wal/wal_tx_de_mgmt_testing.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_enque_testing.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_sring.h"
#include "whal/whal_tcl.h"
#include "whal/whal_wbm.h"

namespace wal_tx_de_test {

using namespace wal_test;

inline const uint8_t kApMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
inline const uint8_t kStaVdevMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x02};
inline const uint8_t kPeerMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
inline const uint8_t kApPeerMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x77};
inline const uint8_t kBcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

constexpr uint32_t kFifo = 513;
constexpr uint32_t kAssoc = 1u << 21, kAuth = 1u << 3, kMlLink = 1u << 29;
constexpr uint32_t kTcl2Fw = TCL_STATUS_GROUP1;

/* A ring-2 entry as the classifier writes it (80 words). */
struct tcl_entry {
    uint32_t w[80] = {};
    uint8_t *b() { return reinterpret_cast<uint8_t *>(w); }

    tcl_entry &buf(uint32_t lo, uint32_t hi = 0)
    {
        w[0] = lo;
        w[1] = (w[1] & ~0xFFu) | (hi & 0xFFu);
        return *this;
    }
    /* Word 2: metadata bits 0-16, encapsulation 17-18, kind 23-26, TID 27-30. */
    tcl_entry &meta(uint32_t md)
    {
        w[2] = (w[2] & ~0x1FFFFu) | (md & 0x1FFFFu);
        return *this;
    }
    tcl_entry &encap(uint32_t t)
    {
        w[2] = (w[2] & ~(3u << 17)) | (t & 3u) << 17;
        return *this;
    }
    tcl_entry &kind(uint32_t k)
    {
        w[2] = (w[2] & ~(0xFu << 23)) | (k & 0xFu) << 23;
        return *this;
    }
    tcl_entry &tid(uint32_t t)
    {
        w[2] = (w[2] & ~(0xFu << 27)) | (t & 0xFu) << 27;
        return *this;
    }
    tcl_entry &ethertype(uint32_t et, uint32_t proto = 0)
    {
        w[4] = (w[4] & 0x00FF0000u) | (et & 0xFFFFu) | proto << 24;
        return *this;
    }
    tcl_entry &ports(uint32_t v)
    {
        w[7] = v;
        return *this;
    }
    tcl_entry &len(uint32_t n)
    {
        w[25] = (w[25] & ~(0xFFFFu << 9)) | (n & 0xFFFFu) << 9;
        return *this;
    }
    tcl_entry &host_owned()
    {
        w[18] = (w[18] & ~(3u << 22)) | 1u << 22;
        return *this;
    }
    tcl_entry &group()
    {
        w[14] |= 1u << 8;
        return *this;
    }
    tcl_entry &frame(const std::vector<uint8_t> &f)
    {
        memcpy(b() + WAL_TX_DE_FRAME_OFFSET, f.data(), std::min<size_t>(f.size(), WAL_TX_DE_FRAME_COPY_BYTES));
        return len((uint32_t)f.size());
    }
};

/* Version-1 metadata: a peer, or a vdev (with or without a valid peer). */
inline uint32_t md_peer(uint32_t sw_peer_id) { return (sw_peer_id & 0x3FFFu) << 2; }
inline uint32_t md_vdev(uint32_t vdev_id, bool peer = false)
{
    return 1u | (vdev_id & 0xFFu) << 2 | (peer ? 1u << 12 : 0u);
}

/* An Ethernet II frame: destination, source, ethertype, payload. */
inline std::vector<uint8_t> eth(const uint8_t *da, uint32_t et, std::vector<uint8_t> payload = {})
{
    std::vector<uint8_t> f(da, da + 6);
    f.insert(f.end(), kApMac, kApMac + 6);
    f.push_back((uint8_t)(et >> 8));
    f.push_back((uint8_t)et);
    f.insert(f.end(), payload.begin(), payload.end());
    while (f.size() < 60)
        f.push_back(0);
    return f;
}

/* An ARP payload with this opcode. */
inline std::vector<uint8_t> arp(uint16_t op)
{
    return {0, 1, 8, 0, 6, 4, (uint8_t)(op >> 8), (uint8_t)op, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 10, 0, 0, 1};
}

/* One release entry of ring 16. */
using rel = std::array<uint32_t, 8>;

class TxDeTest : public WalSocTest {
protected:
    wal_vdev *ap = nullptr;
    wal_vdev *sta = nullptr;
    wal_peer *peer = nullptr;    /* station of the access point */
    wal_peer *bss = nullptr;     /* the access point's bss peer */
    wal_peer *ap_peer = nullptr; /* the station vdev's access point */
    std::vector<wal_peer *> made;
    uint32_t log_seq = 0;

    void configure() override
    {
        peer_create_configure(*this);
        wal_tx_block_reset();
        hw_model::reset();
        hw_srng::install();
        hw_tcl::install();
        hw_tqm::install();
        hw_wbm::install();
        hw_tcl::clear();
        hw_tqm::clear();
        hw_wbm::clear();
        whal_detach();
        platform_whal_cfg_pmac_set(0);
        whal_attach(nullptr, nullptr);
    }
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{0, "fake", kFifo},
                {2, "fake", kFifo},
                {3, "fake", kFifo},
                {7, "fake", kFifo},
                {kPauseOwner, "fake", kFifo}};
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(whal_ring_table_get(WAL_TX_DE_RING_TCL2FW)->base, 0u);
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, kApMac, WAL_VDEV_TYPE_AP, 1, 0, 1), 0u);
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &sta, kStaVdevMac, WAL_VDEV_TYPE_STA, 2, 0, 1), 0u);
        wlan_dbg_trace_init();
        wal_tx_de_reset();
        wal_tx_de_mgmt_reset();
        tx_q_enque_state_reset();
        peer = create(ap, kPeerMac);
        bss = create(ap, kApMac);
        ap_peer = create(sta, kApPeerMac);
        ASSERT_TRUE(peer != nullptr && bss != nullptr && ap_peer != nullptr);
        ap->bss_peer = bss;
        sta->bss_peer = ap_peer;
        for (wal_peer *p : {peer, bss, ap_peer})
            set_state(p, kAssoc | kAuth);
        drain();
        pause_pump(threads, {2, 3, 7}, false);
        log_seq = wlan_log_mem_written();
    }
    void TearDown() override
    {
        htt_version(1);
        wal_tx_block_reset();
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            destroy(*it);
        for (wal_vdev *v : {sta, ap}) {
            if (v != nullptr) {
                v->bss_peer = nullptr;
                v->peer_head = v->peer_tail = nullptr;
                wal_vdev_detach(v);
            }
        }
        WalSocTest::TearDown();
        /* A ring a test held fills up in the next test otherwise. */
        for (uint32_t g : hw_srng::known_groups())
            hw_srng::hold(g, false);
        hw_tcl::uninstall();
        hw_tqm::uninstall();
        hw_wbm::uninstall();
        whal_detach();
        peer_create_restore();
    }
    wal_peer *create(wal_vdev *v, const uint8_t *mac)
    {
        wal_peer *p = nullptr;
        if (wal_peer_alloc(v, &p, mac, nullptr, this, 0, pdev) != 0 || p == nullptr)
            return nullptr;
        made.push_back(p);
        return p;
    }
    void destroy(wal_peer *p)
    {
        wal_peer_unregister_all_events(p);
        wal_vdev *v = p->vdev;
        wal_peer_free_ast_entries(p);
        wal_peer *prev = nullptr;
        for (wal_peer *q = v->peer_head; q != nullptr; prev = q, q = q->next) {
            if (q == p) {
                (prev ? prev->next : v->peer_head) = q->next;
                if (v->peer_tail == q)
                    v->peer_tail = prev;
                break;
            }
        }
        while (p->tid_head != nullptr)
            wal_peer_tid_free_mem(p, p->tid_head);
        wal_peer_free_resources(p);
        wal_peer_free_records(p);
    }
    void drain()
    {
        for (uint32_t t : {0u, 2u, 3u, 7u})
            take(t);
    }
    static qcache_peer *qp(wal_peer *p) { return _wal_get_qcache_peer(p->sw_peer_id); }
    static void set_state(wal_peer *p, uint32_t bits)
    {
        __atomic_fetch_or(&qp(p)->qpeer_flags, bits, __ATOMIC_SEQ_CST);
    }
    static void clear_state(wal_peer *p, uint32_t bits)
    {
        __atomic_fetch_and(&qp(p)->qpeer_flags, ~bits, __ATOMIC_SEQ_CST);
    }

    /* The host's version message with this metadata version. */
    static void htt_version(uint16_t v)
    {
        uint8_t msg[8] = {0, 0, 0, 0, 5, 0, (uint8_t)v, (uint8_t)(v >> 8)};
        htt_tgt_h2t_version_req(msg, sizeof(msg));
    }

    /* The classifier writes entries to ring 2; the number written. */
    static uint32_t post(std::vector<tcl_entry> es)
    {
        std::vector<uint32_t> words;
        for (const tcl_entry &e : es)
            words.insert(words.end(), e.w, e.w + 80);
        return hw_tcl::output(words.data(), (uint32_t)es.size());
    }
    static uint32_t post(const tcl_entry &e) { return post(std::vector<tcl_entry>{e}); }
    static uint32_t run() { return wal_tx_de_tcl2fw_handler(nullptr); }

    /* Release entries the WBM took from ring 16 since the last call. */
    std::vector<rel> releases()
    {
        std::vector<uint32_t> all = hw_wbm::fw_entries();
        std::vector<rel> out;
        for (size_t i = taken_ * 8; i + 8 <= all.size(); i += 8) {
            rel r;
            std::copy(all.begin() + (long)i, all.begin() + (long)i + 8, r.begin());
            out.push_back(r);
        }
        taken_ = all.size() / 8;
        return out;
    }
    /* What reached the enqueue and the discard since the last call (their
     * entries' double). */
    std::vector<tx_q_enque_asked> enqueued()
    {
        std::vector<tx_q_enque_asked> out;
        for (uint32_t i = 0; i < tx_q_enque_asked_count(); i++)
            out.push_back(*tx_q_enque_asked_at(i));
        tx_q_enque_asked_clear();
        return out;
    }
    /* Argument words of the log records with this format since the set-up
     * or the last call. */
    std::vector<std::vector<uint32_t>> logs(const char *fmt)
    {
        std::vector<std::vector<uint32_t>> out;
        for (const wlan_log_mem_rec &r : logs_since(log_seq, fmt))
            out.emplace_back(r.args, r.args + r.nargs);
        return out;
    }
    /* The interrupt enable of ring 2's hardware end. */
    static bool ring2_irq_on()
    {
        whal_sring *r = whal_ring_table_get(WAL_TX_DE_RING_TCL2FW);
        return (hwio_read((uint32_t)r->ep[0].hw.regs + SRNG_R_PROD_INT) & WHAL_SRING_IRQ_ENABLE) != 0;
    }
    /* Free entries of a ring for its producer. */
    static uint32_t free_of(uint32_t ring_no)
    {
        return whal_sring_free_space(ring_no) / 4u / whal_ring_table_get(ring_no)->entry_size;
    }
    /* Leaves exactly n free entries in a ring the firmware produces into,
     * its consumer held. */
    static void fill_to_free(uint32_t ring_no, uint32_t group, uint32_t n)
    {
        hw_srng::hold(group, false);
        hw_srng::hold(group, true);
        whal_sring *r = whal_ring_table_get(ring_no);
        const uint32_t bytes = (uint32_t)r->entry_size * 4u;
        while (free_of(ring_no) > n) {
            whal_sring_start_write(r);
            void *e = whal_sring_write_nocopy(r, bytes);
            ASSERT_NE(e, nullptr);
            memset(e, 0, bytes);
            whal_sring_end_write(r);
        }
    }

private:
    size_t taken_ = 0;
};

}  // namespace wal_tx_de_test
