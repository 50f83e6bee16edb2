// HTT target services of the PCIe-radio image, driven with the host peer's
// message builders through the HTT endpoint on HTC: what each H2T message
// makes of its bytes in the pdev request WAL gets on the pdev's thread
// (kind, class, addresses, entries, flags), what is ignored (a pdev past
// the pdevs, a selection ring above 6, firmware mode 1, short messages, an
// entry size of 0), the bounded wait for the host's rings, the firmware
// flow table made once per pdev, flow-search operations into a full queue,
// FISA and 3-tuple messages, the version answer, the peer event's bytes,
// the statistics request while one is pending, and the T2H allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/htt_host.h"
#include "hw/hw_mac_stats.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/htt/htt_stats_tlv.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/util/ring_if.h"
#include "pcie_radio/wal/wal_htt_stats_src.h"
#include "pcie_radio/whal/whal_lock.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_chip.h"
#include "tests/support/pcie_htt_rig.h"
#include "tests/support/pcie_log.h"

namespace {

using bytes = std::vector<uint8_t>;

template <typename T>
T kept_as(const wal_htt_kept *k)
{
    T t{};
    if (k != nullptr)
        memcpy(&t, k->data, sizeof t < sizeof k->data ? sizeof t : sizeof k->data);
    return t;
}

uint32_t rd32(const bytes &b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

struct PcieHtt : ::testing::Test {
    htt_rig::rig r;
};

host::htt_sring_setup_fields ring(uint8_t id)
{
    host::htt_sring_setup_fields f;
    f.ring_id = id;
    f.base = 0x123456789ull;
    f.ring_size = 64;
    f.entry_size = 8;
    f.hp_addr = 0x1000000A0ull;
    f.tp_addr = 0x2000000B0ull;
    f.msi_addr = 0x30000C0Cull;
    f.msi_data = 0xD00D;
    return f;
}

/* SRING_SETUP: the request on the pdev's thread, or nothing. */
TEST_F(PcieHtt, RingSetUpBecomesThePdevRequestItsBytesSay)
{
    struct scase {
        const char *what;
        std::function<void(host::htt_sring_setup_fields &)> edit;
        std::function<void(bytes &)> raw;
        bool posted;
        uint32_t kind, cls, entries_m1, thresh;
    };
    const scase cases[] = {
        {"ring 3", nullptr, nullptr, true, 10, 6, 7, 0},
        {"pdev byte 1 addresses the only pdev", [](auto &f) { f.pdev_id = 1; }, nullptr, true, 10, 6, 7, 0},
        {"pdev byte 2 with one pdev", [](auto &f) { f.pdev_id = 2; }, nullptr, false, 0, 0, 0, 0},
        {"ring 9 has no table row", [](auto &f) { f.ring_id = 9; }, nullptr, true, 0, 0, 7, 0},
        {"ring 14", [](auto &f) { f.ring_id = 14; }, nullptr, true, 34, 1, 7, 0},
        {"ring 4", [](auto &f) { f.ring_id = 4; }, nullptr, true, 18, 1, 7, 0},
        {"a batch threshold", [](auto &f) { f.intr_batch = 5; }, nullptr, true, 14, 6, 7, 1},
        {"a timer threshold", [](auto &f) { f.intr_timer = 0x7FFF; }, nullptr, true, 14, 6, 7, 1},
        {"128 words of 4", [](auto &f) { f.ring_size = 128, f.entry_size = 4; }, nullptr, true, 10, 6, 31, 0},
        {"entry size 0 is refused", [](auto &f) { f.entry_size = 0; }, nullptr, false, 0, 0, 0, 0},
        {"a ring below one entry is refused", [](auto &f) { f.ring_size = 7; }, nullptr, false, 0, 0, 0, 0},
        {"a ring of one entry", [](auto &f) { f.ring_size = 8; }, nullptr, true, 10, 6, 0, 0},
        {"a ring of 65535 words of 255",
         [](auto &f) { f.ring_size = 65535, f.entry_size = 255; },
         nullptr,
         true,
         10,
         6,
         256,
         0},
        {"51 bytes are enough", nullptr, [](bytes &m) { m.resize(51); }, true, 10, 6, 7, 0},
        {"50 bytes are short", nullptr, [](bytes &m) { m.resize(50); }, false, 0, 0, 0, 0},
    };
    for (const scase &c : cases) {
        SCOPED_TRACE(c.what);
        htt_rig::rig x;
        host::htt_sring_setup_fields f = ring(3);
        f.misc = 0x2A;
        f.flags = 0x0B;
        if (c.edit)
            c.edit(f);
        bytes m = host::htt_sring_setup_msg(f);
        if (c.raw)
            c.raw(m);
        x.h2t(m);
        x.rt0.drain();
        const wal_htt_kept *k = wal_htt_last(HTT_MSG_PDEV_REQ);
        ASSERT_EQ(k != nullptr, c.posted);
        std::vector<bytes> sent = x.t2h();
        if (!c.posted) {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(htt_tgt.stats->sring_setup, 0u);
            continue;
        }
        auto q = kept_as<htt_pdev_sring_req>(k);
        EXPECT_EQ(q.h.pdev, 0u);
        EXPECT_EQ(q.h.kind, c.kind);
        EXPECT_EQ(q.h.ring_class, c.cls);
        EXPECT_EQ(q.entries_m1, c.entries_m1);
        EXPECT_EQ(q.thresh_word, c.thresh);
        EXPECT_EQ(q.base[0], 0x23456789u);
        EXPECT_EQ(q.base[1], 1u);
        EXPECT_EQ(q.hp_addr[0], 0xA0u);
        EXPECT_EQ(q.hp_addr[1], 1u);
        EXPECT_EQ(q.tp_addr[0], 0xB0u);
        EXPECT_EQ(q.tp_addr[1], 2u);
        EXPECT_EQ(q.msi_addr[0], 0x30000C0Cu);
        EXPECT_EQ(q.msi_data, 0xD00Du);
        EXPECT_EQ(q.ring_flags, 0x2Au | 0x3u << 6);
        EXPECT_EQ(q.flag_b50_3, 1u);
        // WAL reports the ring set up: bytes 1-3 of the set-up come back.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], (bytes{26, m[1], m[2], m[3]}));
    }
}

/* A ring-0 set-up after a host ring waits for WAL to have set one up; a
 * host ring WAL never set up ends the wait at its bound and the request
 * goes anyway. */
TEST_F(PcieHtt, RingZeroWaitsForAHostRingBoundedly)
{
    memset(&cmnos_error_trace, 0, sizeof cmnos_error_trace);
    r.h2t(host::htt_sring_setup_msg(ring(5)));
    EXPECT_EQ(htt_tgt.host_rings_pending, 1u);
    r.rt0.drain();
    r.h2t(host::htt_sring_setup_msg(ring(0)));
    EXPECT_EQ(htt_tgt.stats->host_ring_waits, 0u);

    EXPECT_EQ(cmnos_error_trace.entry[0].ret_addr, 0u);

    // Rounds past the tenth record error traces (the ring of ten fills).
    htt_rig::rig x;
    x.h2t(host::htt_sring_setup_msg(ring(6)));
    x.h2t(host::htt_sring_setup_msg(ring(0)));
    EXPECT_EQ(htt_tgt.stats->host_ring_waits, 1u);
    for (const cmnos_error_trace_entry &e : cmnos_error_trace.entry)
        EXPECT_NE(e.ret_addr, 0u);
    x.rt0.drain();
    EXPECT_EQ(kept_as<htt_pdev_sring_req>(wal_htt_last(HTT_MSG_PDEV_REQ)).ring_id, 0u);
    EXPECT_EQ(htt_tgt.stats->sring_setup, 2u);
}

/* Ring selection: ring ids above 6 are ignored; classes for 0-2 only;
 * the flags field from bytes 3, 45 and 46; offsets and the soc-wide
 * options only with byte 3 bit 2. */
TEST_F(PcieHtt, RingSelectionTakesItsFieldsAndFlags)
{
    struct rcase {
        uint8_t ring, b3, b45, b46, b24;
        bool posted;
        uint32_t cls, flags, rx_opts;
        uint16_t off0, val44;
    };
    const rcase cases[] = {
        {7, 0, 0, 0, 0, false, 0, 0, 0, 0, 0},
        {3, 0, 0, 0, 0, true, 0, 0, 0, 0, 0},
        {6, 0, 0, 0, 0, true, 0, 0, 0, 0, 0},
        {0, 0x1, 0, 0, 0, true, 2, 0x2, 0, 0, 0},
        {1, 0x2, 0, 0, 0, true, 4, 0x1, 0, 0, 0},
        {2, 0x8, 0x7F, 0x01, 0, true, 5, 0x8 | 0x1F << 4 | 0x400, 0, 0, 0x37F},
        {0, 0x4, 0x80, 0, 0x85, true, 2, 0x4 | 0x200, 0x1 | 0x2 | 0x40, 0x1234, 0},
        {0, 0x4, 0, 0, 0x3A, true, 2, 0x4, 0x4 | 0x38, 0x1234, 0},
        {1, 0x4, 0, 0, 0x85, true, 4, 0x4, 0, 0x1234, 0},
        {2, 0x0, 0, 0, 0x85, true, 5, 0, 0, 0, 0},
    };
    for (const rcase &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ring) * 1000 + c.b3 * 100 + c.b24);
        htt_rig::rig x;
        host::htt_ring_sel_fields f;
        f.ring_id = c.ring;
        f.flags = c.b3;
        f.buf_size = 2048;
        f.filter[0] = 0x11;
        f.filter[3] = 0x44;
        f.cfg_word = 0xAB00;
        f.offsets[0] = 0x1234;
        f.fpmo1 = 0x5151;
        bytes m = host::htt_ring_selection_msg(f);
        m[24] = c.b24;
        m[44] = 0x7F;
        m[45] = c.b45;
        m[46] = c.b46;
        x.h2t(m);
        x.rt0.drain();
        const wal_htt_kept *k = wal_htt_last(HTT_MSG_PDEV_REQ);
        ASSERT_EQ(k != nullptr, c.posted);
        if (!c.posted)
            continue;
        auto q = kept_as<htt_pdev_ring_sel_req>(k);
        EXPECT_EQ(q.h.kind, HTT_REQ_KIND_RING_SEL);
        EXPECT_EQ(q.h.ring_class, c.cls);
        EXPECT_EQ(q.flags, c.flags);
        EXPECT_EQ(q.offsets[0], c.off0);
        EXPECT_EQ(q.val_b44, c.val44);
        EXPECT_EQ(htt_tgt.rx_opts, c.rx_opts);
        EXPECT_EQ(q.buf_size, 2048u);
        EXPECT_EQ(q.pkt_filter[0], 0x11u);
        EXPECT_EQ(q.pkt_filter[3], 0x44u);
        EXPECT_EQ(q.tlv_filter & 0xFF00u, 0xAB00u);
        EXPECT_TRUE(x.t2h().empty());
    }
}

/* Firmware mode 1 ignores every data-path message. */
TEST_F(PcieHtt, FirmwareModeOneIgnoresAll)
{
    plat_ctx.fw_mode = 1;
    host::htt_fse_setup_fields fse;
    fse.entries = 4;
    r.h2t(host::htt_sring_setup_msg(ring(3)));
    r.h2t(host::htt_ring_selection_msg({}));
    r.h2t(host::htt_fse_setup_msg(fse));
    bytes op(HTT_FSE_OP_LEN, 0);
    op[0] = HTT_H2T_FSE_OPERATION;
    r.h2t(op);
    r.h2t({21, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    r.h2t({22, 0, 0, 0, 7});
    plat_ctx.fw_mode = 0;
    r.rt0.drain();
    EXPECT_EQ(wal_htt_log.count, 0u);
    EXPECT_TRUE(r.t2h().empty());
}

/* Each type needs its whole fixed part: one byte less is dropped and
 * counted, and nothing reaches WAL. */
TEST_F(PcieHtt, ShortMessagesAreDroppedAndCounted)
{
    const struct {
        uint8_t type;
        uint32_t need;
    } types[] = {{11, HTT_SRING_SETUP_LEN},
                 {12, HTT_RING_SEL_LEN},
                 {18, HTT_FSE_SETUP_LEN},
                 {19, HTT_FSE_OP_LEN},
                 {21, HTT_FISA_LEN},
                 {22, HTT_3TUPLE_LEN},
                 {16, 32}};
    for (const auto &t : types) {
        SCOPED_TRACE(t.type);
        htt_rig::rig x;
        bytes m(t.need - 1, 0);
        m[0] = t.type;
        x.h2t(m);
        x.rt0.drain();
        EXPECT_EQ(htt_ctx.short_msgs, 1u);
        EXPECT_EQ(wal_htt_log.count, 0u);
        EXPECT_TRUE(x.t2h().empty());
        m.push_back(0);
        if (t.type == HTT_H2T_SRING_SETUP)
            m[12] = m[14] = 8; /* a ring of one entry of 8 words */
        x.h2t(m);
        x.rt0.drain();
        EXPECT_EQ(htt_ctx.short_msgs, 1u);
        EXPECT_GT(wal_htt_log.count + x.t2h().size(), 0u);
    }
}

/* With no host table the firmware provides 128 entries from arena 5 and
 * tells the host its bus address; a later set-up takes the same table. */
TEST_F(PcieHtt, FlowSearchSetUpProvidesOneTablePerPdev)
{
    const uint32_t allocs = cmnos_allocram_arenas[5].num_allocs;
    host::htt_fse_setup_fields f;
    f.entries = 200;
    f.max_search = 0xA5;
    f.key[0] = 0x11223344;
    r.h2t(host::htt_fse_setup_msg(f));
    std::vector<bytes> sent = r.t2h();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 12u);
    const uint64_t bus = htt_rig::k_arena5_bus + (reinterpret_cast<uintptr_t>(htt_tgt.fse_table[0]) -
                                                  reinterpret_cast<uintptr_t>(htt_rig::g_arena5));
    EXPECT_EQ(rd32(sent[0], 0), 39u | 128u << 8);
    EXPECT_EQ(rd32(sent[0], 4), static_cast<uint32_t>(bus));
    EXPECT_EQ(rd32(sent[0], 8), static_cast<uint32_t>(bus >> 32));
    EXPECT_EQ(cmnos_allocram_arenas[5].num_allocs, allocs + 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(htt_tgt.fse_table[0]) % 8, 0u);
    r.rt0.drain();
    auto q = kept_as<htt_pdev_fse_req>(wal_htt_last(HTT_MSG_FSE));
    EXPECT_EQ(q.op, HTT_FSE_OP_SETUP);
    EXPECT_EQ(q.w[0], 128u | 0xA5u << 20);
    EXPECT_EQ(q.w[1], static_cast<uint32_t>(bus));
    EXPECT_EQ(q.w[3], 0x11223344u);

    f.entries = 16;
    r.h2t(host::htt_fse_setup_msg(f));
    sent = r.t2h();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(rd32(sent[0], 0), 39u | 16u << 8);
    EXPECT_EQ(rd32(sent[0], 4), static_cast<uint32_t>(bus));
    EXPECT_EQ(cmnos_allocram_arenas[5].num_allocs, allocs + 1);
    EXPECT_EQ(htt_tgt.stats->fse_fw_tables, 2u);

    // The host's own table: no firmware table, no message.
    f.base = 0xABC000;
    r.h2t(host::htt_fse_setup_msg(f));
    EXPECT_TRUE(r.t2h().empty());
    r.rt0.drain();
    EXPECT_EQ(kept_as<htt_pdev_fse_req>(wal_htt_last(HTT_MSG_FSE)).w[1], 0xABC000u);
}

/* A firmware table the arena cannot give refuses the set-up (no table,
 * no message, nothing to WAL) and the image goes on; a later set-up with
 * the memory back makes the table. */
TEST_F(PcieHtt, FlowSearchSetUpWithoutMemoryIsRefusedAndAskedAgain)
{
    cmnos_allocram_arena &a5 = cmnos_allocram_arenas[5];
    const uint32_t left = a5.remaining;
    a5.remaining = 4096; /* less than one table */
    host::htt_fse_setup_fields f;
    f.entries = 64;
    r.h2t(host::htt_fse_setup_msg(f));
    r.rt0.drain();
    EXPECT_TRUE(r.t2h().empty());
    EXPECT_EQ(wal_htt_last(HTT_MSG_FSE), nullptr);
    EXPECT_EQ(htt_tgt.fse_table[0], nullptr);
    EXPECT_EQ(htt_tgt.stats->fse_refused, 1u);
    EXPECT_EQ(htt_tgt.stats->fse_fw_tables, 0u);

    a5.remaining = left;
    r.h2t(host::htt_fse_setup_msg(f));
    r.rt0.drain();
    std::vector<bytes> sent = r.t2h();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(rd32(sent[0], 0), 39u | 64u << 8);
    ASSERT_NE(htt_tgt.fse_table[0], nullptr);
    EXPECT_EQ(kept_as<htt_pdev_fse_req>(wal_htt_last(HTT_MSG_FSE)).w[0] & 0xFFFFFu, 64u);
    EXPECT_EQ(htt_tgt.stats->fse_refused, 1u);
}

bytes fse_op(uint8_t flags)
{
    bytes m(HTT_FSE_OP_LEN, 0);
    m[0] = HTT_H2T_FSE_OPERATION;
    m[4] = flags;
    for (int i = 0; i < 16; i++) {
        m[8 + i] = static_cast<uint8_t>(0xA0 + i);
        m[24 + i] = static_cast<uint8_t>(0xB0 + i);
    }
    m[40] = 0x50, m[41] = 0x00, m[42] = 0xBB, m[43] = 0x01;
    m[44] = 6;
    return m;
}

/* A flow-search operation into a full pdev queue is tried twice more
 * 10 ms apart, then dropped and counted; with room it goes at once. */
TEST_F(PcieHtt, FlowSearchOperationRetriesAFullQueueThenDrops)
{
    r.h2t(fse_op(1));
    r.rt0.drain();
    auto q = kept_as<htt_pdev_fse_req>(wal_htt_last(HTT_MSG_FSE));
    EXPECT_EQ(q.op, HTT_FSE_OP_OPERATION);
    EXPECT_EQ(q.w[0], 1u);
    EXPECT_EQ(q.w[1], 0xA3A2A1A0u);
    EXPECT_EQ(q.w[5], 0xB3B2B1B0u);
    EXPECT_EQ(q.w[9], 0x01BB0050u);
    EXPECT_EQ(q.w[10], 6u);

    while (cmnos_thread_msg_send(&r.rt0.b, 5, 0, 0, 0) != 0) {
    }
    const uint64_t t0 = kora_timer_get_ticks();
    r.h2t(fse_op(0));
    const uint64_t took = kora_timer_get_ticks() - t0;
    EXPECT_GE(took, kora_us_to_ticks(2 * HTT_FSE_OP_RETRY_US));
    EXPECT_EQ(htt_tgt.stats->fse_op_dropped, 1u);
    EXPECT_EQ(htt_tgt.stats->fse_op, 2u);
}

/* The host can send set-ups faster than the pdev thread takes them: into
 * its full queue each is dropped and counted, the image goes on, and once
 * the queue drains the next one goes again. */
TEST_F(PcieHtt, RequestsIntoAFullPdevQueueAreDroppedAndCounted)
{
    while (cmnos_thread_msg_send(&r.rt0.b, 5, 0, 0, 0) != 0) {
    }
    while (cmnos_thread_msg_enqueue(&r.rt0.b, 5, 0) != nullptr) /* the last slots too */
        cmnos_thread_msg_post_ex(&r.rt0.b);
    host::htt_fse_setup_fields fse;
    fse.entries = 4;
    fse.base = 0xABC000;
    bytes fisa(HTT_FISA_LEN, 0);
    fisa[0] = HTT_H2T_FISA_CFG;
    const std::vector<bytes> msgs = {host::htt_sring_setup_msg(ring(3)),
                                     host::htt_ring_selection_msg({}),
                                     host::htt_fse_setup_msg(fse),
                                     fisa,
                                     {HTT_H2T_3TUPLE_CFG, 1, 0, 0, 1}};
    for (const bytes &m : msgs)
        r.h2t(m);
    EXPECT_EQ(htt_tgt.stats->posts_dropped, msgs.size());
    r.rt0.drain();
    EXPECT_EQ(wal_htt_log.count, 0u);
    EXPECT_TRUE(r.t2h().empty());
    r.h2t(host::htt_sring_setup_msg(ring(3)));
    r.rt0.drain();
    EXPECT_EQ(wal_htt_log.per_msg[0], 1u);
    EXPECT_EQ(r.t2h().size(), 1u);
    EXPECT_EQ(htt_tgt.stats->posts_dropped, msgs.size());
}

/* FISA (123) and 3-tuple (130): their bits, for the pdev or every pdev. */
TEST_F(PcieHtt, FisaAndThreeTupleReachThePdevs)
{
    bytes fisa(HTT_FISA_LEN, 0);
    fisa[0] = HTT_H2T_FISA_CFG;
    fisa[4] = 0x7D; /* bit 0, bits 2-6 */
    fisa[8] = 0x78, fisa[9] = 0x56, fisa[10] = 0x34, fisa[11] = 0x12;
    r.h2t(fisa);
    r.h2t({HTT_H2T_3TUPLE_CFG, 1, 0, 0, 0xFD});
    r.rt0.drain();
    auto f = kept_as<htt_pdev_cfg_req>(wal_htt_last(HTT_MSG_FISA));
    EXPECT_EQ(f.w1, 1u | 0x1Fu << 1);
    EXPECT_EQ(f.w2, 0x12345678u);
    auto t = kept_as<htt_pdev_cfg_req>(wal_htt_last(HTT_MSG_3TUPLE));
    EXPECT_EQ(t.w1, 5u);
    EXPECT_EQ(htt_tgt.stats->fisa_cfg, 1u);
    EXPECT_EQ(htt_tgt.stats->tuple3_cfg, 1u);

    // Two pdevs: pdev byte 0 reaches both.
    htt_rig::rig x;
    wal_htt_soc.exists = 1;
    wal_htt_soc.pdev_count = 2;
    x.h2t(fisa);
    x.h2t({HTT_H2T_3TUPLE_CFG, 0, 0, 0, 2});
    x.h2t({HTT_H2T_3TUPLE_CFG, 3, 0, 0, 2});
    x.rt0.drain();
    EXPECT_EQ(wal_htt_log.per_msg[2], 2u);
    EXPECT_EQ(wal_htt_log.per_msg[3], 2u);
    EXPECT_EQ(kept_as<htt_pdev_cfg_req>(wal_htt_last(HTT_MSG_3TUPLE)).pdev, 1u);
}

/* The version answer {0x00038800, 5, 4, value}, byte for byte. */
TEST_F(PcieHtt, VersionAnswerCarriesTheElementValue)
{
    struct vcase {
        bytes req;
        uint16_t value;
    };
    const vcase cases[] = {
        {{0, 0, 0, 0}, 1},
        {host::htt_version_req_msg(7), 21},
        {host::htt_version_req_msg(2), 2},
        {host::htt_version_req_msg(21), 21},
        {host::htt_version_req_msg(1), 1},
        {{0, 0, 0, 0, 6, 4, 2, 0}, 1},
        {{0, 0, 0, 0, 5, 4, 2}, 1},
    };
    for (const vcase &c : cases) {
        r.h2t(c.req);
        std::vector<bytes> s = r.t2h();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0], (bytes{0x00, 0x88, 0x03, 0x00, 5, 4, static_cast<uint8_t>(c.value), 0}));
        EXPECT_EQ(htt_ctx.dp_version, c.value);
    }
}

/* T2H 43 (32 bytes) only for receive events of kind 0 in event format 3. */
TEST_F(PcieHtt, PeerEventOnlyInFormatThree)
{
    htt_rx_event ev{};
    ev.event_id = 0x21;
    ev.peer_id = 0x1234;
    memcpy(ev.mac, "\x02\x11\x22\x33\x44\x55", 6);
    ev.id_a = 0xA1A2;
    ev.id_b = 0xB1B2;
    ev.v14 = 0xC1;
    ev.v15 = 0xC2;
    ev.v16 = 0xD1D2;
    ev.evt_flags = 0x5;
    ev.v24 = 0xE1E2E3;
    ev.v24_hi = 0xF1;
    /* Map formats 1, 4 and 15 have no form. */
    for (uint32_t cfg : {0x10u, 0x40u, 0xF3u}) {
        wal_htt_soc.cfg_word = cfg;
        htt_tgt_rx_event(&ev);
        EXPECT_TRUE(r.t2h().empty()) << cfg;
    }
    /* Kind 1 under unmap format 1 neither. */
    wal_htt_soc.cfg_word = 0x31;
    ev.kind = 1;
    htt_tgt_rx_event(&ev);
    EXPECT_TRUE(r.t2h().empty());
    ev.kind = 0;
    htt_tgt_rx_event(&ev);
    std::vector<bytes> s = r.t2h();
    ASSERT_EQ(s.size(), 1u);
    const bytes golden = {43,   0x21, 0x34, 0x12, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0xA2,
                          0xA1, 0xB2, 0xB1, 0xC1, 0xC2, 0xD2, 0xD1, 0x05, 0x00, 0xE3, 0xE2,
                          0xE1, 0xF1, 0,    0,    0,    0,    0,    0,    0,    0};
    EXPECT_EQ(s[0], golden);
    EXPECT_EQ(htt_tgt.stats->peer_evt_sent, 1u);
}

/* The peer map and unmap forms by the soc's event formats, byte for byte:
 * kind 0 in map format 0 (T2H 3) and 2 (T2H 30), kind 1 in unmap format 0
 * (T2H 4) and 2 (T2H 31); each is counted. */
TEST_F(PcieHtt, PeerMapFormsFollowTheEventFormats)
{
    htt_rx_event ev{};
    ev.event_id = 0x21;
    ev.peer_id = 0x1234;
    ev.vdev_id = 0x07;
    memcpy(ev.mac, "\x02\x11\x22\x33\x44\x55", 6);
    ev.id_a = 0xA1A2;
    ev.id_b = 0xB1B2;
    ev.v14 = 0xC1;
    ev.evt_flags = 0x5;
    struct tcase {
        const char *what;
        uint32_t kind, cfg;
        bytes golden;
    };
    const tcase cases[] = {
        {"map, format 0", 0, 0x02, {3, 0x07, 0x34, 0x12, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0xA2, 0xA1}},
        {"map, format 2", 0, 0x20, {30,   0x07, 0x34, 0x12, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0xA2,
                                    0xA1, 0xB2, 0xB1, 0,    0,    0,    0,    0,    0,    0,    0,
                                    0,    0,    0,    0,    0,    0,    0,    0,    0,    0}},
        {"unmap, format 0", 1, 0x30, {4, 0x07, 0x34, 0x12}},
        {"unmap, format 2", 1, 0x32, {31, 0x07, 0x34, 0x12, 0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0, 0, 0, 0,
                                      0,  0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0}},
    };
    uint32_t sent = 0;
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        wal_htt_soc.cfg_word = c.cfg;
        ev.kind = c.kind;
        htt_tgt_rx_event(&ev);
        std::vector<bytes> s = r.t2h();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0], c.golden);
        EXPECT_EQ(htt_tgt.stats->peer_map_sent, ++sent);
    }
    EXPECT_EQ(htt_tgt.stats->peer_evt_sent, 0u);
    wal_htt_soc.cfg_word = 0;
}

/* A statistics request while one is pending is answered at once with
 * status 2 and done, under its own cookie; the pending one stays. */
TEST_F(PcieHtt, SecondStatisticsRequestWhilePendingIsRefused)
{
    host::htt_ext_stats_fields f;
    f.type = 4;
    f.cookie = 0x77;
    htt_ctx.stats_pending = 1;
    r.h2t(host::htt_ext_stats_req_msg(f));
    std::vector<bytes> s = r.t2h();
    ASSERT_EQ(s.size(), 1u);
    host::htt_stats_conf c;
    ASSERT_TRUE(host::htt_stats_conf_decode(s[0].data(), s[0].size(), c));
    EXPECT_EQ(c.cookie, 0x77u);
    EXPECT_EQ(c.status, 2u);
    EXPECT_TRUE(c.done);
    EXPECT_TRUE(c.tlvs.empty());
    EXPECT_EQ(htt_ctx.stats_pending, 1u);
    htt_ctx.stats_pending = 0;
    r.h2t(host::htt_ext_stats_req_msg(f));
    s = r.t2h();
    ASSERT_EQ(s.size(), 1u);
    ASSERT_TRUE(host::htt_stats_conf_decode(s[0].data(), s[0].size(), c));
    EXPECT_EQ(c.status, 1u);
    ASSERT_EQ(c.tlvs.size(), 1u);
    EXPECT_EQ(c.tlvs[0].tag, 0x25u);
    EXPECT_EQ(htt_ctx.stats_pending, 0u);
}

/* Type 4: the lowest item of the mask gives the TLV and status 1; an item
 * above 13 gives nothing; the reset flag uploads nothing. */
/* Type 4 answers its lowest item; a mask whose lowest item is past the
 * last gets an answer without TLVs that says so, so the host does not wait
 * for one that never comes. */
TEST_F(PcieHtt, TypeFourAnswersItsLowestItem)
{
    struct mcase {
        uint32_t mask;
        uint32_t reset;
        bool answered;
        uint32_t status;
        size_t tlvs;
    };
    const mcase cases[] = {{0, 0, true, 1, 1},
                           {0x8, 0, true, 1, 1},
                           {0x2000, 0, true, 1, 1},
                           {0x4000, 0, true, 2, 0},
                           {0x80000000, 0, true, 2, 0},
                           {0xFFFFFFFF, 0, true, 1, 1},
                           {0, 1, false, 0, 0}};
    for (const mcase &c : cases) {
        SCOPED_TRACE(c.mask);
        host::htt_ext_stats_fields f;
        f.type = 4;
        f.param[0] = c.mask;
        bytes m = host::htt_ext_stats_req_msg(f);
        m[20] = static_cast<uint8_t>(c.reset);
        r.h2t(m);
        std::vector<bytes> s = r.t2h();
        ASSERT_EQ(s.size(), c.answered ? 1u : 0u);
        if (!c.answered)
            continue;
        host::htt_stats_conf conf;
        ASSERT_TRUE(host::htt_stats_conf_decode(s[0].data(), s[0].size(), conf));
        EXPECT_EQ(conf.status, c.status);
        EXPECT_TRUE(conf.done);
        ASSERT_EQ(conf.tlvs.size(), c.tlvs);
        if (c.tlvs == 0)
            continue;
        EXPECT_EQ(conf.tlvs[0].tag, 0x25u);
        EXPECT_EQ(conf.tlvs[0].len, 8u);
    }
}

/* Type 37 keeps the vdev's bit and logs its fields. */
TEST_F(PcieHtt, TransmitLatencyConfigurationIsLogged)
{
    const uint32_t from = pcie_log::mark();
    r.h2t(host::htt_tx_latency_cfg_msg(5, true, 300, 3));
    const auto recs = pcie_log::find(from, "GQL: htt cfg: enable %d interval %d grain %d vdev %d reset %d");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].args, (std::vector<uint32_t>{1, 300, 3, 5, 0}));
}

/* Messages come from ring 2 (wake) or ring 1; host-interface type 3 asks
 * 32 bytes more; a ring without room stops the image. */
TEST_F(PcieHtt, MessageAllocationTakesItsRing)
{
    const uint32_t used1 = static_cast<uint32_t>(htt_ctx.ring[1]->wr - htt_ctx.ring[1]->base);
    const uint32_t used2 = static_cast<uint32_t>(htt_ctx.ring[2]->wr - htt_ctx.ring[2]->base);
    uint8_t *a = htt_tgt_hif_svc_msg_alloc(8, 0);
    const uint32_t step1 = static_cast<uint32_t>(htt_ctx.ring[1]->wr - htt_ctx.ring[1]->base) - used1;
    uint8_t *b = htt_tgt_hif_svc_msg_alloc_wow(8);
    EXPECT_GT(static_cast<uint32_t>(htt_ctx.ring[2]->wr - htt_ctx.ring[2]->base), used2);
    const uint32_t saved = plat_host_if_type;
    plat_host_if_type = HTT_HIF_TYPE_EXTRA;
    const uint32_t before = static_cast<uint32_t>(htt_ctx.ring[1]->wr - htt_ctx.ring[1]->base);
    uint8_t *c = htt_tgt_hif_svc_msg_alloc(8, 0);
    EXPECT_EQ(static_cast<uint32_t>(htt_ctx.ring[1]->wr - htt_ctx.ring[1]->base) - before, step1 + 32);
    plat_host_if_type = saved;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);

    struct fcase {
        uint32_t wake;
        const char *function;
        uint32_t line;
    };
    for (const fcase &f :
         {fcase{1, "htt_tgt_hif_svc_msg_alloc_wow", 639}, fcase{0, "htt_tgt_hif_svc_msg_alloc", 610}}) {
        SCOPED_TRACE(f.function);
        auto s = pcie_test::fatal_child(
            [&] {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                pcie_assert::print_on_assert();
                for (;;)
                    htt_tgt_hif_svc_msg_alloc(200, f.wake);
            },
            pcie_assert::asserted("htt_tgt_hif_svc", f.function, static_cast<int>(f.line)));
        pcie_assert::expect_assert_stop(s, f.line);
    }
}

}  // namespace

namespace {

/* A ring-interface ring of entries of 32 header bytes and an H2T message. */
ring_if_hdr *msg_ring(uint32_t count, uint32_t entry_size)
{
    ring_if_params p{};
    p.entry_size = entry_size;
    p.count = count;
    p.arena = 3;
    p.align_code = 0;
    return ring_if_create(&p);
}

void put_entry(ring_if_hdr *r, uint8_t first, const bytes &msg)
{
    uint32_t n = 1;
    auto *e = static_cast<uint8_t *>(ring_if_reserve(r, &n));
    ASSERT_NE(e, nullptr);
    memset(e, 0, r->entry_size);
    e[0] = first;
    if (!msg.empty())
        memcpy(e + HTT_MSG_RING_HDR, msg.data(), msg.size() < r->entry_size - 32 ? msg.size() : r->entry_size - 32);
    ring_if_write_commit(r, 1, 0);
}

/* Per-user records: no ring, not ready (waiting or not), ready with an
 * entry handed on (bit 3 clear, word 1 zero) or kept, ready and empty. */
TEST_F(PcieHtt, PerUserRingCheckTakesEntriesWhenReady)
{
    ring_if_hdr *mr = msg_ring(4, 40);
    htt_ring_if[7] = mr;
    htt_msg_ring_rec &u = htt_msg_ring_user[1];
    u.ring_id = 34;
    EXPECT_EQ(htt_tgt_user_ring_check(1), 0u);
    u.ring_id = 8; /* no ring */
    EXPECT_EQ(htt_tgt_user_ring_check(1), 0u);
    u.ring_id = 7;
    EXPECT_EQ(htt_tgt_user_ring_check(1), 0u); /* not ready, nothing waiting */
    put_entry(mr, 0, {0, 0, 0, 0});            /* a version request after the header */
    EXPECT_EQ(htt_tgt_user_ring_check(1), 2u); /* not ready, one waiting */
    EXPECT_TRUE(r.t2h().empty());
    u.ready = 1;
    EXPECT_EQ(htt_tgt_user_ring_check(1), 2u);
    EXPECT_EQ(htt_msg_ring_handled, 1u);
    EXPECT_EQ(r.t2h().size(), 1u); /* the version answer */
    EXPECT_EQ(htt_tgt_user_ring_check(1), 0u);
    put_entry(mr, HTT_MSG_RING_F_SKIP, {0, 0, 0, 0});
    EXPECT_EQ(htt_tgt_user_ring_check(1), 2u);
    u.word1 = 1;
    put_entry(mr, 0, {0, 0, 0, 0});
    EXPECT_EQ(htt_tgt_user_ring_check(1), 2u);
    EXPECT_EQ(htt_msg_ring_handled, 1u);
    EXPECT_TRUE(r.t2h().empty());
    EXPECT_EQ(htt_tgt_user_ring_check(9), 0u);
}

/* The primary record: mode 1 answers 1 for a ring id above 33, 0 with
 * room (clearing and counting a blocked byte), else the blocked byte;
 * other modes run the common handling and answer the blocked byte. */
TEST_F(PcieHtt, PrimaryRingCheckFollowsItsMode)
{
    ring_if_hdr *mr = msg_ring(2, 40); /* three slots: two free when empty */
    htt_ring_if[3] = mr;
    htt_msg_ring_rec &p = htt_msg_ring_primary;
    p.mode = 1;
    p.ring_id = 40;
    EXPECT_EQ(htt_tgt_primary_ring_check(), 1u);
    p.ring_id = 3;
    p.blocked = 1;
    EXPECT_EQ(htt_tgt_primary_ring_check(), 0u);
    EXPECT_EQ(p.blocked, 0u);
    EXPECT_EQ(htt_tgt.ring_checks_unblocked, 1u);
    put_entry(mr, 0, {});
    p.blocked = 1;
    EXPECT_EQ(htt_tgt_primary_ring_check(), 1u); /* one free: no room */
    p.mode = 2;
    p.blocked = 0;
    EXPECT_EQ(htt_tgt_primary_ring_check(), 0u);
    EXPECT_EQ(htt_msg_ring_other_mode, 1u);
}

}  // namespace

namespace {

/* Statistics types against WAL's sources and the RF counters: what each
 * uploads (tag, length, status) or, with the reset flag, what it clears
 * and that it uploads nothing. */
TEST_F(PcieHtt, StatisticsTypesUploadOrClearTheirSources)
{
    struct tcase {
        const char *what;
        uint8_t type;
        uint32_t mask;
        uint8_t reset;
        bool source52;
        bool answered;
        uint32_t status;
        uint16_t tag;
        uint32_t len;
        uint32_t main_left, second_left, rf_cmd;
    };
    const uint32_t none = 0xFFFFFFFFu;
    const tcase cases[] = {
        {"9", 9, 0, 0, false, true, 0, 0x22, 1908, 7, 5, none},
        {"9 with a mask", 9, 2, 0, false, true, 1, 0, 0, 7, 5, none},
        {"9 reset", 9, 0, 1, false, false, 0, 0, 0, 0, 5, none},
        {"23", 23, 0, 0, false, true, 0, 0x58, 124, 7, 5, 0},
        {"23 reset", 23, 0, 1, false, false, 0, 0, 0, 7, 5, 1},
        {"46", 46, 1, 0, false, true, 0, 0x9E, 152, 7, 5, none},
        {"46 mask above 1", 46, 2, 0, false, true, 0, 0, 0, 7, 5, none},
        {"46 reset", 46, 0, 1, false, false, 0, 0, 0, 0, 0, none},
        {"52 without its source", 52, 0, 0, false, true, 0, 0, 0, 7, 5, none},
        {"52 with its source", 52, 0, 0, true, true, 0, 0xC1, 1816, 7, 5, none},
        {"4 reset clears nothing", 4, 0, 1, false, false, 0, 0, 0, 7, 5, none},
        {"unsupported 11", 11, 0, 0, false, true, 2, 0, 0, 7, 5, none},
    };
    static uint32_t block52[4];
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        htt_rig::rig x;
        wal_pdev_stats0.main[0] = 7;
        wal_pdev_stats0.second[0] = 5;
        wal_pdev_stats0.words23[0] = 0x2323;
        ftmIf_rf_counters[0] = 0x52C0;
        wal_stats52_block = c.source52 ? block52 : nullptr;
        host::htt_ext_stats_fields f;
        f.type = c.type;
        f.param[0] = c.mask;
        bytes m = host::htt_ext_stats_req_msg(f);
        m[20] = c.reset;
        x.h2t(m);
        std::vector<bytes> s = x.t2h();
        ASSERT_EQ(s.size(), c.answered ? 1u : 0u);
        EXPECT_EQ(wal_pdev_stats0.main[0], c.main_left);
        EXPECT_EQ(wal_pdev_stats0.second[0], c.second_left);
        EXPECT_EQ(ftmIf_ResetCmd_52C_last, c.rf_cmd);
        if (!c.answered)
            continue;
        host::htt_stats_conf conf;
        ASSERT_TRUE(host::htt_stats_conf_decode(s[0].data(), s[0].size(), conf));
        EXPECT_FALSE(conf.truncated);
        EXPECT_TRUE(conf.done);
        EXPECT_EQ(conf.status, c.status);
        ASSERT_EQ(conf.tlvs.size(), c.tag ? 1u : 0u);
        if (!c.tag)
            continue;
        EXPECT_EQ(conf.tlvs[0].tag, c.tag);
        EXPECT_EQ(conf.tlvs[0].len, c.len);
        if (c.type == 23) {
            EXPECT_EQ(rd32(conf.tlvs[0].value, 4), 0x2323u);
            EXPECT_EQ(rd32(conf.tlvs[0].value, 12), 0x52C0u);
        }
        if (c.type == 9)
            EXPECT_EQ(rd32(conf.tlvs[0].value, 4), 7u);
    }
}

/* Type 1 from the host: the transmit TLVs in their order with the main
 * part and the TSF in tag 0, status 0 after the last; into a buffer that
 * already holds other TLVs it stops at the first one that does not fit
 * and commits with status 1; reset clears its sources and uploads
 * nothing. */
TEST_F(PcieHtt, TransmitStatisticsComeInTagOrderAndStopWhereATlvDoesNotFit)
{
    const std::vector<uint16_t> order = {0x00, 0x01, 0x02, 0x03, 0x43, 0xC8};
    const std::vector<uint32_t> lens = {300, 12, 36, 328, 40, 640};
    {
        htt_rig::rig x;
        wal_pdev_stats0.main[0] = 0x1111;
        wal_pdev_tx_stats0.words1[1] = 0x2222;
        wal_pdev_tx_stats0.block3[80] = 0x3333;
        wal_pdev_bss_tsf = 0x0000000A0000000Bull;
        host::htt_ext_stats_fields f;
        f.type = 1;
        x.h2t(host::htt_ext_stats_req_msg(f));
        std::vector<bytes> s = x.t2h();
        ASSERT_EQ(s.size(), 1u);
        host::htt_stats_conf conf;
        ASSERT_TRUE(host::htt_stats_conf_decode(s[0].data(), s[0].size(), conf));
        EXPECT_FALSE(conf.truncated);
        EXPECT_TRUE(conf.done);
        EXPECT_EQ(conf.status, 0u);
        ASSERT_EQ(conf.tlvs.size(), order.size());
        for (size_t i = 0; i < order.size(); i++) {
            EXPECT_EQ(conf.tlvs[i].tag, order[i]) << i;
            EXPECT_EQ(conf.tlvs[i].len, lens[i]) << i;
        }
        EXPECT_EQ(rd32(conf.tlvs[0].value, 4), 0x1111u);
        EXPECT_EQ(rd32(conf.tlvs[0].value, 292), 0xBu);
        EXPECT_EQ(rd32(conf.tlvs[0].value, 296), 0xAu);
        EXPECT_EQ(wal_pdev_tx_stats0.tsf, 0x0000000A0000000Bull);
        EXPECT_EQ(rd32(conf.tlvs[1].value, 8), 0x2222u);
        EXPECT_EQ(rd32(conf.tlvs[3].value, 324), 0x3333u);
    }
    // Room already taken: {bytes used before, TLVs that still go in}.
    struct fcase {
        uint32_t used;
        size_t fit;
    };
    const fcase fits[] = {{0, 6}, {640, 6}, {645, 5}, {1380, 3}, {1700, 2}, {1720, 1}, {1721, 0}};
    for (const fcase &c : fits) {
        SCOPED_TRACE(c.used);
        htt_rig::rig x;
        htt_stats_req req{};
        req.type = 1;
        if (c.used != 0)
            ASSERT_NE(wal_htt_stats_buf_reserve(&req, c.used), nullptr);
        htt_stats_type1(&req);
        std::vector<bytes> s = x.t2h();
        ASSERT_EQ(s.size(), 1u);
        host::htt_stats_conf conf;
        ASSERT_TRUE(host::htt_stats_conf_decode(s[0].data(), s[0].size(), conf));
        EXPECT_EQ(conf.status, c.fit == order.size() ? 0u : 1u);
        EXPECT_EQ(
            conf.tlv_bytes, c.used + [&] {
                uint32_t n = 0;
                for (size_t i = 0; i < c.fit; i++)
                    n += 4 + lens[i];
                return n;
            }());
    }
    {
        htt_rig::rig x;
        wal_pdev_stats0.main[3] = 5;
        wal_pdev_stats0.tail[1] = 6;
        wal_pdev_stats0.second[0] = 7;
        wal_pdev_tx_stats0.mac_group[2] = 8;
        wal_pdev_tx_stats0.cleared[1] = 9;
        host::htt_ext_stats_fields f;
        f.type = 1;
        bytes m = host::htt_ext_stats_req_msg(f);
        m[20] = 1;
        x.h2t(m);
        EXPECT_TRUE(x.t2h().empty());
        EXPECT_EQ(wal_pdev_stats0.main[3], 0u);
        EXPECT_EQ(wal_pdev_stats0.tail[1], 0u);
        EXPECT_EQ(wal_pdev_stats0.second[0], 7u) << "the second part stays";
        EXPECT_EQ(wal_pdev_tx_stats0.mac_group[2], 0u);
        EXPECT_EQ(wal_pdev_tx_stats0.cleared[1], 0u);
        EXPECT_EQ(wal_pdev_tx_stats0.resets, 1u);
    }
}

/* Type 5 against the chip's statistics registers: the hardware-queue
 * record with the counters added, one block TLV per block whose counter
 * is set (soc list first, then the MAC's, 8-byte names), the per-MAC state
 * and the hardware counters with the receive PCU's two debug reads; a
 * buffer without room stops it with status 1; reset clears the record. */
TEST_F(PcieHtt, HardwareStatisticsReadTheChipsCountersAndListOnlyBusyBlocks)
{
    pcie_test::reset_chip();
    pcie_test::map_windows(0);
    plat_main_window = pcie_axi_base;
    hw_mac_stats::clear();
    hw_mac_stats::set_hwq(0, 3);
    hw_mac_stats::set_hwq(47, 4);
    hw_mac_stats::set_block(true, 21, 0x21, 0x2121); /* RXD1SRG: all 8 bytes */
    hw_mac_stats::set_block(false, 16, 7, 0);        /* GXI */
    hw_mac_stats::set_block(false, 2, 5, 6);         /* MEM */
    hw_mac_stats::set_block(true, 0, 8, 9);          /* CRYPTO */
    hw_mac_stats::set_block(false, 3, 0, 0x77);      /* WBM0: counter 0, no TLV */
    hw_mac_stats::set_hw_counter(0, 0x59);
    hw_mac_stats::set_hw_counter(157, 0x5A);
    hw_mac_stats::set_rxpcu_debug(0xD0, 0xD1);
    auto ask = [](htt_rig::rig &x, uint8_t reset) {
        host::htt_ext_stats_fields f;
        f.type = 5;
        bytes m = host::htt_ext_stats_req_msg(f);
        m[20] = reset;
        x.h2t(m);
        return x.t2h();
    };
    {
        htt_rig::rig x;
        wal_mac_hwq_stats0.state[9] = 0x4242;
        std::vector<bytes> s = ask(x, 0);
        ASSERT_EQ(s.size(), 1u);
        host::htt_stats_conf conf;
        ASSERT_TRUE(host::htt_stats_conf_decode(s[0].data(), s[0].size(), conf));
        EXPECT_EQ(conf.status, 0u);
        EXPECT_TRUE(conf.done);
        const std::vector<std::pair<uint16_t, uint32_t>> want = {
            {0x38, 196}, {0x36, 16}, {0x36, 16}, {0x36, 16}, {0x36, 16}, {0x42, 48}, {0x59, 644}};
        ASSERT_EQ(conf.tlvs.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) {
            EXPECT_EQ(conf.tlvs[i].tag, want[i].first) << i;
            EXPECT_EQ(conf.tlvs[i].len, want[i].second) << i;
        }
        EXPECT_EQ(rd32(conf.tlvs[0].value, 4), 3u);
        EXPECT_EQ(rd32(conf.tlvs[0].value, 4 + 47 * 4), 4u);
        // {name, second counter, counter} of MEM, GXI, CRYPTO, RXD1SRG.
        const bytes mem = {'M', 'E', 'M', 0, 0, 0, 0, 0, 6, 0, 0, 0, 5, 0, 0, 0};
        const bytes gxi = {'G', 'X', 'I', 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0};
        const bytes crypto = {'C', 'R', 'Y', 'P', 'T', 'O', 0, 0, 9, 0, 0, 0, 8, 0, 0, 0};
        const bytes rxd = {'R', 'X', 'D', '1', 'S', 'R', 'G', 0, 0x21, 0x21, 0, 0, 0x21, 0, 0, 0};
        EXPECT_EQ(conf.tlvs[1].value, mem);
        EXPECT_EQ(conf.tlvs[2].value, gxi);
        EXPECT_EQ(conf.tlvs[3].value, crypto);
        EXPECT_EQ(conf.tlvs[4].value, rxd);
        EXPECT_EQ(rd32(conf.tlvs[5].value, 40), 0x4242u);
        EXPECT_EQ(rd32(conf.tlvs[6].value, 4), 0x59u);
        EXPECT_EQ(rd32(conf.tlvs[6].value, 4 + 157 * 4), 0x5Au);
        EXPECT_EQ(rd32(conf.tlvs[6].value, 636), 0xD0u);
        EXPECT_EQ(rd32(conf.tlvs[6].value, 640), 0xD1u);
        // The record keeps adding the hardware counters.
        s = ask(x, 0);
        ASSERT_EQ(s.size(), 1u);
        ASSERT_TRUE(host::htt_stats_conf_decode(s[0].data(), s[0].size(), conf));
        EXPECT_EQ(rd32(conf.tlvs[0].value, 4), 6u);
        // Reset clears the record, counts itself and uploads nothing.
        EXPECT_TRUE(ask(x, 1).empty());
        EXPECT_EQ(wal_mac_hwq_stats0.rec[0], 0u);
        EXPECT_EQ(wal_mac_hwq_stats0.rec[47], 0u);
        EXPECT_EQ(wal_mac_hwq_stats0.resets, 1u);
    }
    {
        // Room for the queue TLV and two block TLVs only.
        htt_rig::rig x;
        htt_stats_req req{};
        req.type = 5;
        const uint32_t used = HTT_STATS_BUF_BYTES - 200 - 2 * 20 - 10;
        ASSERT_NE(wal_htt_stats_buf_reserve(&req, used), nullptr);
        htt_stats_type5(&req);
        std::vector<bytes> s = x.t2h();
        ASSERT_EQ(s.size(), 1u);
        host::htt_stats_conf conf;
        ASSERT_TRUE(host::htt_stats_conf_decode(s[0].data(), s[0].size(), conf));
        EXPECT_EQ(conf.status, 1u);
        EXPECT_EQ(conf.tlv_bytes, used + 200 + 2 * 20);
    }
    hw_mac_stats::clear();
}

/* Type 15 over rings whose TLVs need several buffers: every ring's name
 * and configuration exactly once and in ring order, status 1 on all but
 * the last buffer, the done bit on the last buffer of each request only, a hardware-owned ring's head and tail from the chip,
 * a ring without a name or record leaving out that TLV, and the sent
 * masks cleared at the end so that the next answer is whole again. */
TEST_F(PcieHtt, SrngInformationSpansBuffersWithoutRepeatingARing)
{
    pcie_test::reset_chip();
    pcie_test::map_windows(0);
    plat_main_window = pcie_axi_base;
    hw_mac_stats::clear();
    htt_rig::rig x;
    static char names[WAL_SRNG_GROUPS][WAL_SRNG_GROUP_MAX][64];
    uint32_t rings = 0;
    for (uint32_t g = 0; g < WAL_SRNG_GROUPS; g++) {
        for (uint32_t i = 0; i < wal_srng_group_rings[g]; i++) {
            wal_srng_info &r = wal_srng_tbl[g][i];
            snprintf(names[g][i],
                     sizeof names[g][i],
                     "SRNG_%u_%02u_%.*s",
                     g,
                     i,
                     static_cast<int>(40 + i % 5),
                     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
            r.name = names[g][i];
            r.present = 1;
            r.ring_id = rings;
            r.base = 0x100000000ull * g + 0x1000u * i;
            r.entries = 64;
            r.entry_size = 8;
            r.hp = 0x100 + rings;
            r.tp = 0x200 + rings;
            r.hw_owned = rings % 3 == 0;
            hw_mac_stats::set_srng_ptrs(rings, 0x900 + rings, 0xA00 + rings);
            rings++;
        }
    }
    wal_srng_tbl[1][2].name = nullptr; /* no name TLV */
    wal_srng_tbl[2][5].present = 0;    /* no configuration TLV */
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        // The answer goes on over further requests while buffers come back.
        std::vector<bytes> s;
        std::vector<bool> last_of_request;
        /* status: bits 8-10 of word 3 */
        for (int req = 0; req < 10 && (s.empty() || (s.back()[13] & 7) == 1); req++) {
            host::htt_ext_stats_fields f;
            f.type = 15;
            x.h2t(host::htt_ext_stats_req_msg(f));
            for (bytes &b : x.t2h()) {
                s.push_back(std::move(b));
                last_of_request.push_back(false);
            }
            if (!last_of_request.empty())
                last_of_request.back() = true;
        }
        ASSERT_GE(s.size(), 3u);
        std::vector<std::string> got_names;
        std::vector<uint32_t> got_cfgs;
        for (size_t b = 0; b < s.size(); b++) {
            host::htt_stats_conf conf;
            ASSERT_TRUE(host::htt_stats_conf_decode(s[b].data(), s[b].size(), conf));
            EXPECT_FALSE(conf.truncated);
            EXPECT_EQ(conf.status, b + 1 == s.size() ? 0u : 1u) << b;
            EXPECT_EQ(conf.done, last_of_request[b]) << b; /* each request's answer ends once */
            EXPECT_FALSE(conf.tlvs.empty()) << b;
            for (const host::htt_stats_tlv &t : conf.tlvs) {
                if (t.tag == 0x05) {
                    EXPECT_EQ(t.len % 4, 0u);
                    got_names.emplace_back(reinterpret_cast<const char *>(t.value.data()),
                                           strnlen(reinterpret_cast<const char *>(t.value.data()), t.len));
                    continue;
                }
                ASSERT_EQ(t.tag, 0x1Bu);
                ASSERT_EQ(t.len, 36u);
                const uint32_t id = rd32(t.value, 0);
                got_cfgs.push_back(id);
                const bool hw = id % 3 == 0;
                EXPECT_EQ(rd32(t.value, 28), hw ? 0x900 + id : 0x100 + id) << id;
                EXPECT_EQ(rd32(t.value, 32), hw ? 0xA00 + id : 0x200 + id) << id;
                EXPECT_EQ(rd32(t.value, 20), 64u);
            }
        }
        std::vector<std::string> want_names;
        std::vector<uint32_t> want_cfgs;
        for (uint32_t g = 0; g < WAL_SRNG_GROUPS; g++)
            for (uint32_t i = 0; i < wal_srng_group_rings[g]; i++) {
                const wal_srng_info &r = wal_srng_tbl[g][i];
                if (r.name != nullptr)
                    want_names.emplace_back(r.name);
                if (r.present)
                    want_cfgs.push_back(r.ring_id);
            }
        EXPECT_EQ(got_names, want_names);
        EXPECT_EQ(got_cfgs, want_cfgs);
        for (uint32_t g = 0; g < WAL_SRNG_GROUPS; g++) {
            EXPECT_EQ(wal_srng_pub.name_sent[g], 0u) << g;
            EXPECT_EQ(wal_srng_pub.cfg_sent[g], 0u) << g;
        }
    }
    // Reset uploads nothing and leaves the masks.
    wal_srng_pub.name_sent[0] = 1;
    host::htt_ext_stats_fields f;
    f.type = 15;
    bytes m = host::htt_ext_stats_req_msg(f);
    m[20] = 1;
    x.h2t(m);
    EXPECT_TRUE(x.t2h().empty());
    EXPECT_EQ(wal_srng_pub.name_sent[0], 1u);
    hw_mac_stats::clear();
}

}  // namespace

namespace {

/* The receive statistics sources, each word telling where it came from. */
void fill_rx_sources()
{
    wal_pdev_rx_stats &x = wal_pdev_rx_stats0;
    x.chainmask = 0x5; /* chains 0 and 2 */
    const uint8_t rssi[2][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    memcpy(x.rssi, rssi, sizeof rssi);
    for (uint32_t i = 0; i < WAL_PDEV_STATS_SECOND; i++)
        wal_pdev_stats0.second[i] = 0x1000 + i;
    for (uint32_t i = 0; i < 16; i++)
        x.ppdu_words[i] = 0xA300 + i;
    for (uint32_t a = 0; a < 3; a++) {
        for (uint32_t i = 0; i < WAL_RX_MCS; i++)
            x.cnt_mcs[a][i] = 0x3100 + a * 0x100 + i;
        for (uint32_t c = 0; c < WAL_RX_CHAINS; c++)
            x.cnt_chain[a][c] = 0x3400 + a * 0x10 + c;
        for (uint32_t i = 0; i < 4; i++)
            x.cnt4[a][i] = 0x3700 + a * 0x10 + i;
    }
    for (uint32_t i = 0; i < 8; i++)
        x.words8[i] = 0x3800 + i;
    for (uint32_t i = 0; i < 7; i++)
        x.words7[i] = 0x3900 + i;
    for (uint32_t i = 0; i < WAL_RX_INDEXES; i++)
        for (uint32_t w = 0; w < WAL_RX_INDEX_WORDS; w++)
            x.per_index[i][w] = 0x4000 + i * 0x100 + w;
    for (uint32_t g = 0; g < 4; g++)
        for (uint32_t w = 0; w < 6; w++)
            x.groups[g][w] = 0x4900 + g * 0x10 + w;
    x.word51 = 0x5151;
    for (uint32_t a = 0; a < 2; a++)
        for (uint32_t e = 0; e < 8; e++)
            x.arr51[a][e] = 0x5100 + a * 0x10 + e;
}

/* The receive statistics types from the host: each buffer's status and
 * TLVs, what each TLV carries from its source (RSSI by the chain mask, the
 * first two chains only, the zeroed entries), type 10's second TLV in a
 * second buffer; with the reset flag, what each clears and that nothing
 * is uploaded. */
TEST_F(PcieHtt, ReceiveStatisticsCarryTheirSourcesAndClearOnReset)
{
    struct buf {
        uint32_t status;
        bool done;
        uint16_t tag;
        uint32_t len;
    };
    struct rcase {
        uint8_t type;
        uint8_t reset;
        std::vector<buf> bufs;
        bool second_kept, counters_kept;
    };
    const rcase cases[] = {
        {10, 0, {{1, false, 0x23, 1984}, {0, true, 0xA3, 64}}, true, true},
        {30, 0, {{0, true, 0x67, 1096}}, true, true},
        {31, 0, {{0, true, 0x6C, 508}}, true, true},
        {40, 0, {{0, true, 0x80, 744}}, true, true},
        {49, 0, {{0, true, 0xA5, 296}}, true, true},
        {51, 0, {{0, true, 0xA7, 448}}, true, true},
        {10, 1, {}, false, true},
        {30, 1, {}, false, true},
        {31, 1, {}, true, false},
        {40, 1, {}, true, true},
        {49, 1, {}, true, true},
        {51, 1, {}, true, true},
    };
    for (const rcase &c : cases) {
        SCOPED_TRACE(c.type * 10 + c.reset);
        htt_rig::rig x;
        fill_rx_sources();
        host::htt_ext_stats_fields f;
        f.type = c.type;
        bytes m = host::htt_ext_stats_req_msg(f);
        m[20] = c.reset;
        x.h2t(m);
        std::vector<bytes> s = x.t2h();
        ASSERT_EQ(s.size(), c.bufs.size());
        std::vector<bytes> v;
        for (size_t i = 0; i < s.size(); i++) {
            host::htt_stats_conf conf;
            ASSERT_TRUE(host::htt_stats_conf_decode(s[i].data(), s[i].size(), conf));
            EXPECT_EQ(conf.type, c.type);
            EXPECT_EQ(conf.status, c.bufs[i].status) << i;
            EXPECT_EQ(conf.done, c.bufs[i].done) << i;
            ASSERT_EQ(conf.tlvs.size(), 1u) << i;
            EXPECT_EQ(conf.tlvs[0].tag, c.bufs[i].tag) << i;
            EXPECT_EQ(conf.tlvs[0].len, c.bufs[i].len) << i;
            v.push_back(conf.tlvs[0].value);
        }
        EXPECT_EQ(wal_pdev_stats0.second[WAL_PDEV_STATS_SECOND - 1],
                  c.second_kept ? 0x1000 + WAL_PDEV_STATS_SECOND - 1 : 0u);
        EXPECT_EQ(wal_pdev_rx_stats0.cnt_mcs[2][13], c.counters_kept ? 0x330Du : 0u);
        EXPECT_EQ(wal_pdev_rx_stats0.words7[6], c.counters_kept ? 0x3906u : 0u);
        EXPECT_EQ(wal_pdev_rx_stats0.per_index[4][36], 0x4424u);
        if (c.reset)
            continue;
        const bytes &t = v[0];
        const bytes own0 = {1, 2, 3, 4}, own1 = {5, 6, 7, 8}, none(4, 0x80), zero(4, 0);
        auto chain = [&](uint32_t ch) { return bytes(t.begin() + 4 + 4 * ch, t.begin() + 8 + 4 * ch); };
        switch (c.type) {
        case 10:
            EXPECT_EQ(chain(0), own0);
            EXPECT_EQ(chain(1), none); /* not in the chain mask */
            EXPECT_EQ(chain(2), zero); /* in the mask, past the first two */
            EXPECT_EQ(chain(3), none);
            EXPECT_EQ(rd32(t, 36), 0x1000u);
            EXPECT_EQ(rd32(t, 36 + 4 * 13), 0x100Du);
            EXPECT_EQ(rd32(t, 36 + 4 * 14), 0x100Eu);
            EXPECT_EQ(rd32(t, 36 + 4 * 21), 0x1015u);
            EXPECT_EQ(rd32(t, 36 + 4 * 22), 0u);
            EXPECT_EQ(rd32(v[1], 0), 0xA300u);
            EXPECT_EQ(rd32(v[1], 60), 0xA30Fu);
            break;
        case 30:
            EXPECT_EQ(chain(0), own0);
            EXPECT_EQ(chain(1), own1);
            for (uint32_t ch = 2; ch < 8; ch++)
                EXPECT_EQ(chain(ch), none) << ch;
            EXPECT_EQ(rd32(t, 36), 0x1000u);
            EXPECT_EQ(rd32(t, 36 + 4 * (WAL_PDEV_STATS_SECOND - 1)), 0x1000u + WAL_PDEV_STATS_SECOND - 1);
            break;
        case 31: {
            EXPECT_EQ(rd32(t, 4), 0x3100u);
            EXPECT_EQ(rd32(t, 4 + 4 * (2 * 14 + 13)), 0x330Du);
            const uint32_t ch = 4 + 168;
            EXPECT_EQ(rd32(t, ch), 0x3400u);
            EXPECT_EQ(rd32(t, ch + 4), 0x3401u);
            EXPECT_EQ(rd32(t, ch + 8), 0u); /* chains past the first two */
            EXPECT_EQ(rd32(t, ch + 32 + 4), 0x3411u);
            EXPECT_EQ(rd32(t, ch + 64 + 28), 0u);
            EXPECT_EQ(rd32(t, ch + 96), 0x3700u);
            EXPECT_EQ(rd32(t, ch + 96 + 44), 0x3723u);
            EXPECT_EQ(rd32(t, ch + 144), 0x3800u);
            EXPECT_EQ(rd32(t, ch + 144 + 32 + 24), 0x3906u);
            break;
        }
        case 40:
            EXPECT_EQ(rd32(t, 4), 0x4000u);
            EXPECT_EQ(rd32(t, 4 + 4 * WAL_RX_INDEX_WORDS), 0x4100u);
            EXPECT_EQ(rd32(t, 4 + 4 * (4 * WAL_RX_INDEX_WORDS + 36)), 0x4424u);
            break;
        case 49:
            EXPECT_EQ(rd32(t, 4), 0x4900u);
            EXPECT_EQ(rd32(t, 4 + 4 * (3 * 6 + 5)), 0x4935u);
            EXPECT_EQ(rd32(t, 4 + 4 * 24), 0u);
            break;
        case 51:
            EXPECT_EQ(rd32(t, 4), 0x5151u);
            EXPECT_EQ(rd32(t, 8), 0x5100u);
            EXPECT_EQ(rd32(t, 12), 0x5101u);
            EXPECT_EQ(rd32(t, 16), 0u); /* entries 2-7 */
            EXPECT_EQ(rd32(t, 8 + 28), 0u);
            EXPECT_EQ(rd32(t, 40), 0x5110u);
            EXPECT_EQ(rd32(t, 44), 0x5111u);
            EXPECT_EQ(rd32(t, 48), 0u);
            break;
        default: break;
        }
    }
}

/* A single-TLV receive type into a buffer without its room commits status
 * 1 without the TLV and leaves its source. */
TEST_F(PcieHtt, AReceiveTypeWithoutRoomCommitsWhatItHas)
{
    for (uint8_t type : {30, 31, 40}) {
        SCOPED_TRACE(type);
        htt_rig::rig x;
        fill_rx_sources();
        htt_stats_req q{};
        q.type = type;
        ASSERT_NE(wal_htt_stats_buf_reserve(&q, HTT_STATS_BUF_BYTES - 100), nullptr);
        htt_stats_run(&q);
        std::vector<bytes> s = x.t2h();
        ASSERT_EQ(s.size(), 1u);
        host::htt_stats_conf conf;
        ASSERT_TRUE(host::htt_stats_conf_decode(s[0].data(), s[0].size(), conf));
        EXPECT_EQ(conf.status, 1u);
        EXPECT_EQ(wal_pdev_stats0.second[0], 0x1000u);
        EXPECT_EQ(wal_pdev_rx_stats0.cnt_mcs[0][0], 0x3100u);
    }
}

/* An answer over several buffers whose next buffer cannot be had: the
 * full one ends the answer with status 1 and the done bit, and nothing of
 * it follows (no bare confirmation after the done); once the ring has room
 * again the next request's answer comes whole, done on its last buffer
 * only. */
TEST_F(PcieHtt, AnAnswerWithoutANextBufferEndsOnceWithWhatItHas)
{
    struct tcase {
        uint8_t type;
        size_t first_tlvs; /* the TLVs of the first buffer */
    };
    const tcase cases[] = {{10, 1}, {22, 3}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.type);
        htt_rig::rig x;
        // Hold the normal ring's room but for one statistics buffer.
        std::vector<uint8_t *> held;
        for (uint8_t *m; (m = htt_tgt_msg_alloc(HTT_RING_NORMAL, HTT_STATS_CONF_HDR + HTT_STATS_BUF_BYTES)) != nullptr;)
            held.push_back(m);
        ASSERT_GE(held.size(), 2u);
        htt_tgt_send(held.back(), HTT_STATS_CONF_HDR);
        held.pop_back();
        x.t2h();
        std::vector<bytes> s = x.stats(c.type);
        ASSERT_EQ(s.size(), 1u);
        host::htt_stats_conf conf;
        ASSERT_TRUE(host::htt_stats_conf_decode(s[0].data(), s[0].size(), conf));
        EXPECT_EQ(conf.status, 1u);
        EXPECT_TRUE(conf.done);
        EXPECT_EQ(conf.tlvs.size(), c.first_tlvs);
        EXPECT_EQ(htt_ctx.stats_pending, 0u);
        for (uint8_t *m : held)
            htt_tgt_send(m, HTT_STATS_CONF_HDR);
        x.t2h();
        s = x.stats(c.type);
        ASSERT_EQ(s.size(), 2u);
        size_t tlvs = 0;
        for (size_t i = 0; i < s.size(); i++) {
            ASSERT_TRUE(host::htt_stats_conf_decode(s[i].data(), s[i].size(), conf));
            EXPECT_EQ(conf.status, i == 0 ? 1u : 0u) << i;
            EXPECT_EQ(conf.done, i == 1) << i;
            tlvs += conf.tlvs.size();
        }
        EXPECT_GT(tlvs, c.first_tlvs);
    }
}

}  // namespace

namespace {

/* Type 15's walk takes the MAC's lock: while another holder has it the
 * walk waits and nothing is sent; once it is let go the answer goes out
 * and the lock is free again. */
TEST_F(PcieHtt, SrngWalkWaitsForTheMacLock)
{
    static char name[] = "SRNG_LOCKED";
    wal_srng_info &ring0 = wal_srng_tbl[0][0];
    ring0.name = name;
    ring0.present = 1;
    ring0.entries = 8;
    ring0.entry_size = 4;
    htt_stats_req q{};
    q.type = 15;
    whal_lock(0);
    std::atomic<bool> done{false};
    std::thread t([&] {
        htc_rig::thread_as hif(0);
        htt_stats_run(&q);
        done = true;
    });
    const kora_mutex_t *m = whal_lock_get(0);
    while (__atomic_load_n(&m->state, __ATOMIC_ACQUIRE) != 2 && !done)
        std::this_thread::yield();
    EXPECT_FALSE(done) << "the walk ran without the MAC's lock";
    whal_unlock(0);
    t.join();
    EXPECT_EQ(whal_lock_get(0)->state, 0u) << "free again";
    std::vector<bytes> s = r.t2h();
    ASSERT_EQ(s.size(), 1u);
    host::htt_stats_conf conf;
    ASSERT_TRUE(host::htt_stats_conf_decode(s[0].data(), s[0].size(), conf));
    EXPECT_EQ(conf.status, 0u);
    ASSERT_EQ(conf.tlvs.size(), 2u);
    EXPECT_EQ(conf.tlvs[0].tag, HTT_STATS_TAG_SRNG_NAME);
    EXPECT_EQ(conf.tlvs[1].tag, HTT_STATS_TAG_SRNG_CFG);
}

}  // namespace
