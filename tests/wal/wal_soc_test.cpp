/*
 * The WAL soc and pdev attach, called directly with an attach configuration
 * as the WLAN layer's resource init fills it: the soc and its one pdev,
 * the register writes the model sees, the coexistence start channel, the
 * multi-link and DFS steps, the refusals of impossible configurations, the
 * soc's safe answers before any attach, and the management-buffer table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "hw/hw_model.h"
#include "phy/phyrf_ani.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_intrinf.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/latency_profile.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"
#include "platform/service/wlfw_service_v01.h"
#include "sched/sched_algo.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/dev_reset_seen.h"
#include "tests/support/hca_rig.h"
#include "tests/support/wal_rx_attach_calls_double.h"
#include "tests/support/wal_tx_setup_calls_double.h"
#include "tests/support/whal_reset_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/ar_wal_mlo_ipc.h"
#include "wal/wal_ast.h"
#include "wal/wal_dfs.h"
#include "wal/wal_intr.h"
#include "wal/wal_mlo_dev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_rc_pdev.h"
#include "wal/wal_rtt_ctxt.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_thermal.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_testing.h"
#include "wal/wal_vdev.h"
#include "wal/wal_wmac_pm.h"
#include "whal/whal_dev.h"
#include "whal/whal_intr.h"
#include "whal/whal_recv.h"
#include "wlan/wlan_coex.h"

using ::testing::ExitedWithCode;

namespace {

using namespace wal_test;

// Callers take wlan_log_mem_written() before the action and pass it here, which keeps earlier
// messages out of the result. A record that can no longer be read is left out.
std::vector<wlan_log_mem_rec> log_since(uint32_t seq)
{
    std::vector<wlan_log_mem_rec> out;
    for (uint32_t s = seq; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(s, &r))
            out.push_back(r);
    }
    return out;
}

// A record holds the index of its descriptor, not the text, so the format is looked up there.
const char *fmt_of(const wlan_log_mem_rec &r) { return wlan_log_desc_at(r.desc_index)->fmt; }

// The match is on the whole string, with leading and trailing blanks; some formats below begin or
// end with one.
std::vector<wlan_log_mem_rec> logs_with(const std::vector<wlan_log_mem_rec> &recs, const char *fmt)
{
    std::vector<wlan_log_mem_rec> out;
    for (const auto &r : recs)
        if (strcmp(fmt_of(r), fmt) == 0)
            out.push_back(r);
    return out;
}

/* The last value the model saw written at addr; false when none. */
bool last_write(const std::vector<hw_model::hw_write> &log, uint32_t addr, uint32_t *v)
{
    // The loop runs on after a hit, so of several writes to one address the last one counts. When
    // there is none, *v keeps its old value, and callers have to check the result before using it.
    bool found = false;
    for (const auto &w : log)
        if (w.addr == addr) {
            *v = w.value;
            found = true;
        }
    return found;
}

/* Signal rows the attach binds contexts to: {thread, signal}.  Each
 * thread gets a row for each of its signals with a null context. */
struct sig_binding {
    // Signals are numbered per thread, so a row is named by the pair: signal 60 appears below on
    // four threads.
    uint8_t thread;
    uint8_t sig;
};
// The attach must put the soc itself into these rows, while the rows of kPdevSigs get the pdev;
// the interrupt and pdev tests check the two sets apart.
const sig_binding kSocSig60[] = {{0, 60}, {2, 60}, {4, 60}, {3, 60}};
const sig_binding kPdevSigs[] = {
    {8, 5}, {8, 6}, {8, 13},                 /* scheduler thread */
    {1, 28}, {8, 14}, {3, 11}, {2, 15},      /* doorbell groups 0-3 */
};
const sig_binding kMloSig = {6, 2};          /* completion thread's doorbell */

// Fills the handler place of a prepared row. The tests look at the row's argument, which the
// attach replaces.
uint32_t null_row(void *) { return 0; }

/* The arenas and a small attach configuration; each test attaches itself.
 * The signal rows the attach binds stand ready with null contexts. */
class WalSoc : public ::testing::Test, protected soc_env {
protected:
    // The signal tables are global. While a test runs they point into rows and order of this
    // fixture, so TearDown has to copy the saved tables back before that memory goes away.
    cmnos_sig_tbl saved_tbls[CMNOS_THREAD_MAX_THREADS];
    // Eight rows per thread leave room to spare: thread 8 needs the most, with signals 5, 6, 13
    // and 14.
    cmnos_sig_row rows[CMNOS_THREAD_MAX_THREADS][8];
    uint32_t order[CMNOS_THREAD_MAX_THREADS][8];

    // The tables are saved first, then emptied, then filled with rows whose argument is null. An
    // argument found later can thus only come from the attach.
    void sig_rows_install()
    {
        memcpy(saved_tbls, cmnos_sig_tbls, sizeof(saved_tbls));
        for (uint32_t t = 0; t < CMNOS_THREAD_MAX_THREADS; t++)
            cmnos_sig_tbl_init(&cmnos_sig_tbls[t], nullptr, 0, rows[t], order[t], 8, nullptr, 0);
        for (const auto &b : kSocSig60)
            cmnos_sig_tbl_add(&cmnos_sig_tbls[b.thread], b.sig, null_row, nullptr);
        for (const auto &b : kPdevSigs)
            cmnos_sig_tbl_add(&cmnos_sig_tbls[b.thread], b.sig, null_row, nullptr);
        cmnos_sig_tbl_add(&cmnos_sig_tbls[kMloSig.thread], kMloSig.sig, null_row, nullptr);
    }
    // Null means either that the row is missing or that nothing was bound to it.
    static void *sig_ctx(const sig_binding &b)
    {
        const cmnos_sig_tbl *t = &cmnos_sig_tbls[b.thread];
        for (uint32_t i = 0; i < t->row_count; i++)
            if (t->rows[i].bit == b.sig)
                return t->rows[i].arg;
        return nullptr;
    }
    // The write log is cleared last, so that register writes made during preparation do not count
    // as writes of the attach.
    void SetUp() override
    {
        soc_prepare();
        sig_rows_install();
        hw_model::write_log_clear();
    }
    // The handlers removed here are those the attach binds: the three PHY assert interrupts and
    // the soc's own, 54. Left in place they would lead later tests into this fixture's soc.
    void TearDown() override
    {
        soc_restore();
        memcpy(cmnos_sig_tbls, saved_tbls, sizeof(saved_tbls));
        for (uint32_t irq : {37u, 41u, 45u, 54u})
            cmnos_intr_handler_set(irq, nullptr);
    }
    // Resets the peer state first, because many tests attach several times within one fixture.
    // Returns the attach's own status: 0 for success and 2 for a refused configuration.
    uint32_t attach(wal_soc **out)
    {
        wal_peer_state_reset();
        return wal_soc_attach(out, &hp, &cfg);
    }
};

/* ---- the soc and its pdev ------------------------------------------------------------- */

TEST_F(WalSoc, AttachBuildsTheSocAndItsOnePdev)
{
    /* MAC 0 has the PHY behind it, as the WHAL attach leaves it, and the
     * PHY is up: the first reset writes its PHY reset line. */
    whal_dev *mac0 = &whal_get_soc_ctx()[0];
    // Puts the PHY context back when the scope ends, also when an ASSERT leaves the test early.
    const struct phy_back {
        whal_dev *mac;
        phyrf_phy_ctx *phy;
        ~phy_back() { mac->phy_ctx = phy; }
    } back{mac0, mac0->phy_ctx};
    // Has to happen before the attach, whose first reset goes through this pointer to the PHY.
    mac0->phy_ctx = phyrf_GetPhyCtx(0);
    // Declared after the guard above, so it is destroyed first, while the device still points at
    // this PHY.
    const dev_reset_seen::phy_up up(mac0->phy_ctx);
    ASSERT_TRUE(up.up());
    // Both marks are taken before the attach; the checks further down compare against them, since
    // resets of earlier tests are still counted.
    const uint32_t resets = whal_reset_last()->count;
    const uint32_t seq = dev_reset_seen::mark();
    wal_soc *out = nullptr;
    ASSERT_EQ(attach(&out), 0u);
    wal_soc *soc = wal_soc_get();
    EXPECT_EQ(out, soc);
    EXPECT_EQ(g_wal_soc, soc);
    EXPECT_EQ(soc->num_pdevs, 1u);
    EXPECT_EQ(wal_soc_pdev_count(), 1u);
    EXPECT_EQ(soc->attached, 1u);
    EXPECT_EQ(soc->attach_failed, 0u);
    wal_pdev *pdev = wal_soc_get_pdev(0);
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(pdev->mac_id, 0u);
    EXPECT_EQ(pdev->soc, soc);
    // The slot just past the count and the largest index both have to give null, so the bound must
    // be an unsigned comparison.
    EXPECT_EQ(wal_soc_get_pdev(1), nullptr) << "bounded by num_pdevs";
    EXPECT_EQ(wal_soc_get_pdev(0xFFFFFFFFu), nullptr);

    /* The pdev's copies and start channel. */
    EXPECT_EQ(memcmp(pdev->mac_addr, kMac, 6), 0);
    EXPECT_EQ(memcmp(pdev->mac_addr_copy, kMac, 6), 0);
    EXPECT_EQ(pdev->bcast_addr[0], 0xFF);
    EXPECT_EQ(pdev->bcast_addr[5], 0xFF);
    EXPECT_EQ(pdev->cur_chan.mhz, 5180u);
    EXPECT_EQ(pdev->home_chan.mhz, 5180u);
    // The pools belong to the soc and the pdev holds the same pointers, not pools of its own.
    EXPECT_EQ(pdev->vdev_pool, soc->vdev_pool);
    EXPECT_EQ(pdev->vdev_sub_pool_j, soc->vdev_sub_pool_j);
    EXPECT_EQ(pdev->ast, soc->ast);
    EXPECT_EQ(pdev->vdev_tids, 32u) << "num_tids less max_peers";
    EXPECT_EQ(pdev->mac_active, 1u);
    EXPECT_EQ(pdev->flags & (WAL_PDEV_F_BIT3 | WAL_PDEV_F_BIT5 | WAL_PDEV_F_LATE_MASK),
              WAL_PDEV_F_BIT3 | WAL_PDEV_F_BIT5 | WAL_PDEV_F_LATE_MASK);
    EXPECT_EQ(pdev->flags & WAL_PDEV_F_NOT_MAC0, 0u);
    EXPECT_EQ(pdev->lim_ctx->count, 1u);
    EXPECT_EQ(pdev->lim_ctx->limit[2], 0xFFFu);
    EXPECT_EQ(pdev->thermal_ctx, wal_thermal_ctx_get(0));
    EXPECT_EQ(pdev->reset_ctx->flags, 8u);
    EXPECT_EQ(std::string(pdev->hw_cfg->compl_thread), "WLAN TAC0");
    // A word packs a multiple of 0x500 twice: divided by 8 in the low half and by 256 in the high
    // half. For 0x500 that is 0xA0 and 5, so 0x000500A0; the eighth multiple, 0x2800, gives
    // 0x00280500.
    EXPECT_EQ(pdev->step_table->word[0], (0x500u >> 3) | ((0x500u >> 8) << 16));
    EXPECT_EQ(pdev->step_table->word[7], (0x2800u >> 3) | ((0x2800u >> 8) << 16));
    EXPECT_EQ(pdev->stats_blocks[26], nullptr);
    EXPECT_NE(pdev->stats_blocks[0], nullptr);
    EXPECT_NE(pdev->stats_blocks[17], nullptr);

    /* The first hardware reset: the MAC's onto the start channel, cold
     * (cause 1, flags 1), and the PHY's with reason 81. */
    const whal_reset_rec *r = whal_reset_last();
    // Exactly one MAC reset per attach; a second one would also overwrite the record checked here.
    EXPECT_EQ(r->count, resets + 1);
    EXPECT_EQ(r->whal, pdev->whal);
    EXPECT_EQ(r->mhz, 5180u);
    EXPECT_EQ(r->cause, 1u);
    EXPECT_EQ(r->flags, 1u);
    EXPECT_EQ(dev_reset_seen::since(seq), (std::vector<dev_reset_seen::phy_reset>{{1u, 81u}}));

    /* The soc's copies and records. */
    EXPECT_NE(soc->cfg, &cfg);
    // The soc works on its own copy of the configuration. Tests can therefore lower
    // out->cfg->max_vdevs without changing the fixture's cfg, and the other way round.
    EXPECT_EQ(soc->cfg->max_vdevs, 4u);
    EXPECT_EQ(soc->cfg->ast_cfg.key[0], 0x4AB61D84u);
    EXPECT_EQ(soc->cfg->ast_cfg.key[1], 0xDAB4ADB4u);
    EXPECT_EQ(soc->cmd_pool->elem_count, 16u);
    EXPECT_EQ(soc->cmd_pool->elem_size, 20u);
    EXPECT_EQ(soc->hist_pool->elem_count, 4u) << "num_hist + 1";
    EXPECT_EQ(soc->hist_pool->elem_size, 136u);
    EXPECT_EQ(soc->vdev_sub_pool_j->elem_count, 4u);
    for (uint32_t i = 0; i < WAL_SOC_HIST_RINGS; i++) {
        ASSERT_NE(soc->hist_rings[i], nullptr);
        EXPECT_EQ(soc->hist_rings[i]->capacity, 16u);
    }
    // The peer module reaches its pools and its pdev through state of its own, so the attach has
    // to link both to the new soc.
    EXPECT_EQ(wal_soc_peer_state_get()->pools, soc->peer_pool_ctx);
    EXPECT_EQ(wal_pdev_peer_state_get(0)->pdev, pdev);
    EXPECT_EQ(pdev->peer_handle_pool, soc->peer_pool_ctx->slot[WAL_PEER_POOL_HANDLE]);
}

/* A pdev mask names pdev i by bit i + 1: only pdevs below the count. */
TEST_F(WalSoc, APdevMaskNamesPdevsFromBitOne)
{
    wal_soc *out = nullptr;
    ASSERT_EQ(attach(&out), 0u);
    wal_pdev *p0 = wal_soc_get_pdev(0);
    ASSERT_NE(p0, nullptr);
    // 0x2 is bit 1 and names pdev 0. 0x6 names pdev 1 as well, which does not exist, and pdev 0 is
    // still found. Bit 0 names no pdev at all, and 0x4 alone names just the absent pdev 1.
    const struct row {
        uint32_t mask;
        wal_pdev *want;
    } rows[] = {{0x2, p0}, {0x6, p0}, {0x1, nullptr}, {0x4, nullptr}, {0, nullptr}, {0x80000000u, nullptr}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.mask);
        EXPECT_EQ(wal_soc_pdev_by_mask(r.mask), r.want);
    }
}

TEST_F(WalSoc, ServiceClassLimitFollowsTheExtensionFlag)
{
    // Any value other than 0 raises the limit to 0xFF; 0x80 and 0xFF show that the byte is not
    // tested by its lowest bit alone.
    const struct {
        uint8_t ext;
        uint16_t want;
    } cases[] = {{0, 0x80}, {1, 0xFF}, {0x80, 0xFF}, {0xFF, 0xFF}};
    for (const auto &c : cases) {
        cfg.svc_class_ext = c.ext;
        wal_soc *out = nullptr;
        ASSERT_EQ(attach(&out), 0u);
        EXPECT_EQ(out->svc_class_max, c.want) << "svc_class_ext " << (int)c.ext;
    }
}

TEST_F(WalSoc, OptionBitsAndHardwareMode)
{
    // Modes up to 3 are stored as given, while 4 and 9 fall back to 0 without failing the attach.
    // This differs from the switch at run time, which accepts 4 to 7 and keeps the previous mode.
    const struct {
        uint32_t flags;
        uint32_t hw_mode;
        bool onchip;
        uint32_t want_mode;
        uint8_t dfs_opt;
    } cases[] = {
        {0, 0, false, 0, 0},
        {WAL_SOC_CFG_FLAG_AST_ONCHIP, 1, true, 1, 0},
        {WAL_SOC_CFG_FLAG_DFS_OPT, 3, false, 3, 1},
        {0, 4, false, 0, 0},
        {0, 9, false, 0, 0},
    };
    // The rows attach again on the same soc. The third row expects no on-chip table after the
    // second had one, so an attach may not carry the option or its pointer over.
    for (const auto &c : cases) {
        cfg.flags = c.flags;
        cfg.hw_mode = c.hw_mode;
        wal_soc *out = nullptr;
        ASSERT_EQ(attach(&out), 0u);
        EXPECT_EQ((out->options & WAL_SOC_OPT_AST_ONCHIP) != 0, c.onchip) << c.flags;
        EXPECT_EQ(out->ast_onchip != nullptr, c.onchip) << c.flags;
        EXPECT_EQ(out->hw_mode, c.want_mode) << c.hw_mode;
        ASSERT_NE(out->dfs_ctx, nullptr);
        EXPECT_EQ(out->dfs_ctx->opt, c.dfs_opt) << c.flags;
    }
}

/* ---- registers ------------------------------------------------------------------------ */

TEST_F(WalSoc, AttachWritesTheCommonMacAndDebugRegisters)
{
    // Bit 16 is set in advance so that its absence from the value written later shows a real
    // clearing. The log is emptied again afterwards and so holds the writes of the attach alone.
    hw_model::poke(0xE5930400, 0x00010000u);  /* timer control: bit 16 set before */
    hw_model::write_log_clear();
    wal_soc *out = nullptr;
    ASSERT_EQ(attach(&out), 0u);
    const std::vector<hw_model::hw_write> log = hw_model::write_log();

    /* 112 consecutive words cleared, in order, from 0xE5930100. */
    size_t first = log.size();
    // Finds the first write to the start address. When there is none, first stays at log.size()
    // and the next assertion stops the test before the log is read out of range.
    for (size_t i = 0; i < log.size(); i++)
        if (log[i].addr == 0xE5930100u) {
            first = i;
            break;
        }
    // Means first + 112 <= log.size(), so the indexing in the loop below stays within the log.
    ASSERT_LT(first + 112, log.size() + 1);
    for (uint32_t i = 0; i < 112; i++) {
        EXPECT_EQ(log[first + i].addr, 0xE5930100u + 4 * i);
        EXPECT_EQ(log[first + i].value, 0u);
    }
    // The word after the block is at 0xE5930100 + 448 = 0xE59302C0; no write to it may appear
    // anywhere in the log.
    uint32_t v = 0;
    EXPECT_FALSE(last_write(log, 0xE5930100u + 4 * 112, &v)) << "no 113th word";

    ASSERT_TRUE(last_write(log, WAL_SOC_HW_DBG_REG0, &v));
    EXPECT_EQ(v, 127u);
    ASSERT_TRUE(last_write(log, WAL_SOC_HW_DBG_REG1, &v));
    EXPECT_EQ(v, 2u);

    /* Common-MAC timers: bit 16 cleared, 0xFFFF in, two periods, routing. */
    ASSERT_TRUE(last_write(log, 0xE5930400u, &v));
    // 0xFFFF sets the low 16 bits and leaves bit 16 clear, although it was set before the attach.
    EXPECT_EQ(v, 0xFFFFu);
    ASSERT_TRUE(last_write(log, 0xE5930404u, &v));
    EXPECT_EQ(v, 500000u);
    ASSERT_TRUE(last_write(log, 0xE5930408u, &v));
    EXPECT_EQ(v, 1000000u);
    // The masks look at the fields the attach sets and ignore the other bits of these registers.
    // The five bits from bit 17 hold 10, as 10 << 17 = 0x140000.
    EXPECT_EQ(hw_model::peek(0xE593040Cu) & (0x1Fu << 17), 0x140000u);
    EXPECT_EQ(hw_model::peek(0xE5930410u) & (0x1Fu << 17), 0x140000u);
    EXPECT_EQ(hw_model::peek(0xE5930414u) & ((1u << 25) | (1u << 17)), (1u << 25) | (1u << 17));
    EXPECT_EQ(hw_model::peek(0xE5930418u) & 7u, 3u);
    EXPECT_EQ(hw_model::peek(0xE593041Cu) & 7u, 3u);
}

/* ---- coexistence, multi-link and DFS ------------------------------------------------- */

TEST_F(WalSoc, CoexistenceStartChannel)
{
    // The split lies at 3000 MHz: 2999 still gives band 0x1 and 3000 gives 0x10. Firmware mode 1
    // ignores the configured channel, so even 5180 starts coexistence on 2412 in band 0x1.
    const struct {
        uint8_t fw_mode;
        uint32_t mhz;
        uint32_t want_mhz;
        uint32_t want_band;
    } cases[] = {
        {0, 2437, 2437, 0x1}, {0, 2999, 2999, 0x1}, {0, 3000, 3000, 0x10},
        {0, 5180, 5180, 0x10}, {1, 5180, 2412, 0x1}, {1, 2437, 2412, 0x1},
    };
    for (const auto &c : cases) {
        platform_set_fw_mode(c.fw_mode);
        hp.start_chan.mhz = c.mhz;
        // Marked anew for each row, so that the single record found belongs to this attach.
        const uint32_t seq = wlan_log_mem_written();
        wal_soc *out = nullptr;
        ASSERT_EQ(attach(&out), 0u);
        const auto recs = logs_with(log_since(seq), "wal_coex_init() for Chan=%d");
        ASSERT_EQ(recs.size(), 1u) << c.mhz;
        ASSERT_EQ(recs[0].nargs, 1u);
        EXPECT_EQ(recs[0].args[0], c.want_mhz) << "mode " << (int)c.fw_mode << " " << c.mhz;
        EXPECT_EQ(wal_coex_start_mhz(), c.want_mhz);
        EXPECT_EQ(wal_coex_start_band(), c.want_band) << c.mhz;
    }
}

TEST_F(WalSoc, WithoutMultiLinkTheAttachStillEndsWithDfs)
{
    const uint32_t seq = wlan_log_mem_written();
    wal_soc *out = nullptr;
    ASSERT_EQ(attach(&out), 0u);
    const auto recs = log_since(seq);
    // Asks for at least one message, not exactly one, as the number of times it is logged does not
    // matter here.
    EXPECT_GE(logs_with(recs, "MLO : wal_mlo_soc_init return. MLO not supported!!").size(), 1u);
    EXPECT_TRUE(logs_with(recs, " WSI_REMAP MLO: num_links = %d valid_link_bmap= %d ").empty());
    EXPECT_EQ(out->mlo_flags & (WAL_MLO_F_SUPPORTED | WAL_MLO_F_SETUP_DONE), 0u);
    ASSERT_NE(out->dfs_ctx, nullptr);
    // Both DFS timers having a handler shows that the attach went on past the multi-link step
    // instead of returning there.
    EXPECT_EQ(out->dfs_ctx->nol_timer.handler != nullptr, true);
    EXPECT_EQ(out->dfs_ctx->timer2.handler != nullptr, true);
}

TEST_F(WalSoc, WithAMultiLinkGroupTheSetUpRuns)
{
    // Each optional field of this message counts only with its valid flag, so the two are set in
    // pairs. It describes two chips: chip 0, this one, has two links, and chip 1 has one, which is
    // why the second entries of chip 1 are zero.
    wlfw_host_cap_req_msg cap = {};
    cap.mlo_capable_valid = 1;
    cap.mlo_capable = 1;
    cap.mlo_chip_id_valid = 1;
    cap.mlo_chip_id = 0;
    cap.mlo_num_chips_valid = 1;
    cap.mlo_num_chips = 2;
    cap.mlo_chip_info_valid = 1;
    cap.mlo_chip_info[0] = wlfw_host_mlo_chip_info_s{0, 2, {0, 1}, {1, 1}};
    cap.mlo_chip_info[1] = wlfw_host_mlo_chip_info_s{1, 1, {3, 0}, {1, 0}};
    // The group has to be known before the attach, which decides there whether multi-link is set
    // up.
    platform_mlo_host_cap_parse(&cap);
    ASSERT_TRUE(plat_mlo_group_enabled());

    const uint32_t seq = wlan_log_mem_written();
    wal_soc *out = nullptr;
    ASSERT_EQ(attach(&out), 0u);
    const auto recs = log_since(seq);
    EXPECT_TRUE(logs_with(recs, "MLO : wal_mlo_soc_init return. MLO not supported!!").empty());
    EXPECT_EQ(logs_with(recs, " WSI_REMAP MLO: num_links = %d valid_link_bmap= %d ").size(), 1u);
    // Compares both bits at once; an attach that marked support but did not finish the set-up
    // would fail here.
    EXPECT_EQ(out->mlo_flags & (WAL_MLO_F_SUPPORTED | WAL_MLO_F_SETUP_DONE),
              WAL_MLO_F_SUPPORTED | WAL_MLO_F_SETUP_DONE);
    EXPECT_EQ(out->tsm_timer.handler != nullptr, true);
    /* No shared areas are found yet: every chip stays absent. */
    for (uint32_t c = 0; c < WAL_SOC_MAX_CHIPS; c++)
        EXPECT_EQ(out->chip_state[c], WAL_MLO_CHIP_NONE) << c;
    EXPECT_NE(out->dfs_ctx, nullptr);

    /* The doorbell context, the partner mask, the time-sync interrupt and
     * MAC 0's doorbell signal on the completion thread. */
    wal_pdev *pdev = wal_soc_get_pdev(0);
    // Stops the test on a null pointer, as the context is dereferenced just below.
    ASSERT_NE(pdev->doorbell, nullptr);
    auto *db = (wal_mlo_doorbell_ctx *)pdev->doorbell;
    EXPECT_EQ(db->pdev, pdev);
    EXPECT_NE(db->ring, nullptr);
    const whal_mac_cfg *mc = whal_mac_cfg_get(0);
    EXPECT_GE(mc->partner_mask_writes, 1u);
    EXPECT_NE(whal_mac_int_state_get(0)->requested & (1u << WAL_MLO_TS_SYNC_INTR_BIT), 0u);
    EXPECT_NE(((pdev_intr_table *)pdev->intr_ctx)->handlers[WAL_MLO_TS_SYNC_INTR_BIT], nullptr);
    // The prepared row had a null argument, so finding the pdev here proves that the attach bound
    // it.
    EXPECT_EQ(sig_ctx(kMloSig), pdev);
    // The parsed group is platform state and not part of the fixture; left behind, it would turn
    // multi-link on for later tests.
    platform_mlo_reset();
}

TEST_F(WalSoc, WithoutMultiLinkNoDoorbellContext)
{
    wal_soc *out = nullptr;
    ASSERT_EQ(attach(&out), 0u);
    EXPECT_EQ(wal_soc_get_pdev(0)->doorbell, nullptr);
    // The row exists but its argument is still the null it was prepared with.
    EXPECT_EQ(sig_ctx(kMloSig), nullptr);
}

/* ---- interrupts, signals and the late soc steps ------------------------------------- */

TEST_F(WalSoc, AttachBindsTheSocInterruptsAndSignals)
{
    /* The DMAC reset of the attach stops the receive rings of MAC 0 (its
     * receive DMA mode drops to 0) before it starts them again. */
    ASSERT_NE(whal_recv_state_get(0), nullptr);
    // Saves the mode and sets 2 in its place. The 0 read after the attach is then the work of the
    // DMAC reset and not a leftover; the old value is put back near the end of the test.
    const uint32_t rxdma_mode = whal_recv_state_get(0)->rxdma_mode;
    whal_recv_state_get(0)->rxdma_mode = 2;
    const uint32_t seq = wlan_log_mem_written();
    wal_soc *out = nullptr;
    ASSERT_EQ(attach(&out), 0u);
    EXPECT_EQ(logs_with(log_since(seq), "whalDmacReset reset_cause=0x%x reset_flags = 0x%x").size(), 1u);

    for (uint32_t irq : {37u, 41u, 45u})
        EXPECT_EQ(cmnos_intr_handler_get(irq), (void *)wal_pdev_phy_m3_assert_hdlr) << irq;
    /* Ids 37 and 41 have controller lines; the platform's table gives id
     * 45 none, so its binding stays without an interrupt behind it. */
    EXPECT_NE(cmnos_intr_cfg_get(37)->line, 0u);
    EXPECT_NE(cmnos_intr_cfg_get(41)->line, 0u);
    EXPECT_EQ(cmnos_intr_cfg_get(45)->line, 0u);
    EXPECT_EQ(cmnos_intr_handler_get(54), out) << "the soc is the DSR's argument";
    // The mask is 64 bits wide and id 54 lies beyond bit 31, so the shifted one must be 64 bits
    // too.
    EXPECT_NE(cmnos_intr_enabled_mask_get() & (1ULL << 54), 0u);
    EXPECT_EQ(out->intr_id, 54u);
    EXPECT_EQ(out->intr_word, 485u);
    for (const auto &b : kSocSig60)
        EXPECT_EQ(sig_ctx(b), out) << "thread " << (int)b.thread;

    EXPECT_EQ(latency_profile_ready(), 1u);
    EXPECT_EQ(whal_recv_state_get(0)->rxdma_mode, 0u) << "the DMAC reset stopped the receive rings";
    whal_recv_state_get(0)->rxdma_mode = rxdma_mode;
    EXPECT_EQ(phyrf_global_timer_armed(), 1u);
}

TEST_F(WalSoc, PdevAttachProgramsTheMacAndItsContexts)
{
    /* Rate control's entries start empty, so that the attach's chain-mask
     * update shows. */
    wal_pdev mac0{};
    // A local, zeroed pdev stands for MAC 0, because the real one does not exist before the
    // attach. The entries are read back further down through the attached pdev, so they must be
    // kept by MAC and not by pdev address.
    const uint8_t none[WAL_RC_TX_CHAIN_MASKS] = {0, 0};
    wal_rc_set_tx_chainmask(&mac0, 3, none);
    /* No MAC has a port to the air yet, so that the attach's shows; the
     * port's buffers need the soc's memory in a region row. */
    wal_tx_air_reset();
    // Makes sure that the readiness seen after the attach was not there before it.
    ASSERT_FALSE(wal_tx_air_ready(&mac0));
    // Must be registered before the attach, which sets up the air port's buffers; the guard below
    // removes the row again however the test ends.
    platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_arena, sizeof(g_arena));
    struct rows_back {
        ~rows_back() { platform_mem_region_reset(); }
    } rows_back;
    uint32_t ctl_before = 0;
    // Takes the call count, so that the check later shows exactly one regulatory call by this
    // attach.
    phyrf_regulatory_ctl_last(&ctl_before);
    whal_mac_cfg *mc = whal_mac_cfg_get(0);
    *mc = whal_mac_cfg{};
    mc->ext_cfg = 0x1234u;   /* the attach writes 0 over it */
    // These two values are recognised again at the end of the test: the byte as vow_cfg and the
    // flags word as carrier_cfg.
    cfg.opt_bytes[0] = 0x5A;
    cfg.flags = 0x40000000u;
    wal_soc *out = nullptr;
    ASSERT_EQ(attach(&out), 0u);
    wal_pdev *pdev = wal_soc_get_pdev(0);

    /* WHAL: current channel, receive, address filter, steps, interrupts. */
    uint16_t mhz = 0;
    // The channel is kept as raw bytes that begin with the frequency; copying two bytes out avoids
    // an access that could be misaligned.
    memcpy(&mhz, mc->cur_chan, 2);
    EXPECT_EQ(mhz, 5180u);
    EXPECT_EQ(mc->rx_enabled, 1u);
    EXPECT_EQ(mc->filter_mode, 3u);
    for (uint8_t b : mc->filter_addr)
        EXPECT_EQ(b, 0xFF);
    EXPECT_EQ(mc->ext_cfg, 0u);
    EXPECT_EQ(pdev->ext_cfg_word, 0u);
    // The base 0x2800 equals 8 * 0x500, the largest step of the table checked in the loop below.
    EXPECT_EQ(mc->step_base[0], 0x2800u);
    EXPECT_EQ(mc->step_base[1], 0x2800u);
    EXPECT_EQ(mc->step, 0x14u);
    for (uint32_t i = 0; i < WHAL_STEP_WORDS; i++) {
        // Steps count from 1, so word i describes (i + 1) * 0x500. The pdev's own table is checked
        // with the same formula for its first and eighth word in the attach test.
        const uint32_t b = (i + 1) * 0x500u;
        EXPECT_EQ(mc->step_word[i], (b >> 3) | ((b >> 8) << 16)) << i;
    }
    EXPECT_EQ(mc->cfg_rec, pdev->whal_cfg_rec);
    EXPECT_NE(whal_mac_int_state_get(0)->requested & (1u << 31), 0u);
    for (uint8_t b : pdev->ten_ff)
        EXPECT_EQ(b, 0xFF);

    uint32_t ctl_after = 0;
    const phyrf_ctl_params *ctl = phyrf_regulatory_ctl_last(&ctl_after);
    EXPECT_EQ(ctl_after, ctl_before + 1);
    EXPECT_EQ(ctl->selector, 0xFFFFu);
    EXPECT_EQ(ctl->value, 0u);

    /* Transmit path: queues 0-5, then statistics, hook, init, each once
     * for this pdev; the finish attached its port to the air. */
    const wal_tx_setup_asked tx = wal_tx_setup_asked_get();
    // One bit per queue set up: six queues, 0 to 5, give 0x3F. A missing or an extra queue changes
    // the mask.
    EXPECT_EQ(tx.queue_mask, 0x3Fu);
    EXPECT_EQ(tx.stats_init, 1u);
    EXPECT_EQ(tx.pdev_hook, 1u);
    EXPECT_EQ(tx.pdev_init, 1u);
    EXPECT_EQ(tx.pdev, pdev);
    EXPECT_TRUE(wal_tx_air_ready(pdev));
    const wal_tx_pdev_ctx *tc = (const wal_tx_pdev_ctx *)pdev->tx_ctx;
    // Limits from the attach configuration as they arrive in the transmit context. vdev_tids
    // matches the pdev's own value, the TID count less one TID per peer.
    EXPECT_EQ(tc->lim.max_a, 32u);
    EXPECT_EQ(tc->lim.max_b, 8u);
    EXPECT_EQ(tc->lim.vdev_tids, 32u);
    EXPECT_EQ(tc->lim.peer_tids, 8u);
    EXPECT_EQ(tc->lim.four, 4u);
    EXPECT_EQ(tc->lim.cfg_h[0], 8u);
    EXPECT_EQ(tc->lim.marker[0], 0xFFFFu);
    EXPECT_EQ(tc->lim.marker[1], 0xFFFFu);
    // A free slot is marked by its value, not by zero, so a context that was merely cleared would
    // not pass.
    for (const auto &slot : tc->pdg) {
        EXPECT_EQ(slot.value, WAL_TX_PDG_SLOT_FREE);
        EXPECT_EQ(slot.refcnt, 0u);
        EXPECT_EQ(slot.flags & 1u, 0u);
        EXPECT_EQ(slot.last, 0u);
    }

    /* Receive path and features: chain masks, ranging, DFS, handlers. */
    EXPECT_EQ(pdev->rx_chainmask, 1u);
    EXPECT_EQ(pdev->chainmask_default[0], g_wal_chainmask_default[0]);
    uint16_t hw_tx = 0, hw_rx = 0;
    wal_pdev_get_chainmask(pdev, &hw_tx, &hw_rx);
    // The entries were set to 0 at the start of the test. Equality with the mask the pdev reports
    // shows that the attach carried it into rate control.
    for (uint32_t e = 0; e < WAL_RC_TX_CHAIN_MASKS; e++)
        EXPECT_EQ(wal_rc_tx_chain_mask(pdev, e), (uint8_t)hw_tx) << "the chain-mask update, entry " << e;
    ASSERT_NE(wal_rtt_pdev_ctxt_get(pdev), nullptr) << "the ranging attach made the pdev's context";
    EXPECT_EQ(wal_rx_attach_calls_get()->rtt_init, 1u);
    EXPECT_EQ(wal_rx_attach_calls_get()->rtt_init_pdev, pdev);
    EXPECT_EQ(wal_dfs_pdev_ctx_get(pdev)->pdev, pdev) << "the DFS init made the pdev's context";
    const auto *ic = (const pdev_intr_table *)pdev->intr_ctx;
    // Indexes 8 and 26 are interrupt bits of this MAC, each with its own power-state handler.
    EXPECT_EQ(ic->handlers[8], wal_wmac_pm_get_state);
    EXPECT_EQ(ic->handlers[26], wal_wmac_pm_get_state_active);

    EXPECT_EQ(g_wal_pdev_def_h, 0x283Cu);
    EXPECT_EQ(g_wal_pdev_def_w, 0x1C202A36u);
    EXPECT_EQ(g_wal_pdev_def_b, 0x1Du);
    EXPECT_EQ(pdev->vow_cfg, 0x5Au);
    EXPECT_EQ(pdev->carrier_cfg, 0x40000000u);

    /* Scheduler signals and doorbell groups carry the pdev. */
    for (const auto &b : kPdevSigs)
        EXPECT_EQ(sig_ctx(b), pdev) << "thread " << (int)b.thread << " signal " << (int)b.sig;
    // The low four bits stand for doorbell groups 0 to 3, whose signals are the last four pairs of
    // kPdevSigs.
    EXPECT_EQ(wal_mlo_doorbell_enabled_mask() & 0xFu, 0xFu);
}

TEST_F(WalSoc, ExtendedMacConfigurationFollowsTheOptionByte)
{
    /* A set option byte asks the transceiver; without an answer the
     * saved word stays as it was. */
    const struct {
        uint8_t opt;
        uint32_t preset;
        uint32_t want;
    } cases[] = {{0, 0x1234u, 0u}, {1, 0x1234u, 0x1234u}};
    // The preset is not 0, so that both outcomes show: option 0 overwrites it with 0, while option
    // 1 leaves 0x1234 in place because no answer arrives.
    for (const auto &c : cases) {
        whal_mac_cfg *mc = whal_mac_cfg_get(0);
        mc->ext_cfg = c.preset;
        cfg.opt_bytes[1] = c.opt;
        wal_soc *out = nullptr;
        ASSERT_EQ(attach(&out), 0u);
        EXPECT_EQ(mc->ext_cfg, c.want) << (int)c.opt;
        // Gives the next row a fresh fixture. The calls stay paired: the SetUp of the last round
        // is matched by the TearDown that the test framework runs itself.
        TearDown();
        SetUp();
    }
}

TEST_F(WalSoc, FactoryTestModeKeepsAniOffAndDebugValueZero)
{
    // Mode 1 is the one that differs; mode 2 behaves like 0, so the attach must test for that one
    // mode and not for any value other than 0.
    const struct {
        uint8_t fw_mode;
        uint32_t ani;
        uint32_t d0d;
    } cases[] = {{0, 1, 15}, {1, 0, 0}, {2, 1, 15}};
    for (const auto &c : cases) {
        platform_set_fw_mode(c.fw_mode);
        // ANI is switched off before the attach, so a 1 read afterwards must have been set by it.
        phyrf_ani_EnableAni(phyrf_GetPhyCtx(0), 0);
        phyrf_ani_loop_reset();
        /* The baseband object as the PHY/RF attach leaves it, journal empty. */
        hca_rig::components_lay();
        wal_soc *out = nullptr;
        ASSERT_EQ(attach(&out), 0u);
        EXPECT_EQ(phyrf_ani_enabled(phyrf_GetPhyCtx(0)), c.ani) << "mode " << (int)c.fw_mode;
        const auto d0d = hca_rig::frames(HCA_COMP_BB, 0xD0D);
        ASSERT_EQ(d0d.size(), 1u) << "mode " << (int)c.fw_mode;
        // Word 1 of the frame is the value sent: 15 normally and 0 in factory test mode. The frame
        // itself is sent in both cases.
        EXPECT_EQ(d0d[0][1], c.d0d) << "mode " << (int)c.fw_mode;
        EXPECT_EQ(hca_rig::frames(HCA_COMP_BB, 0xD0B).size(), 1u);
    }
}

/* ---- vdev tables ------------------------------------------------------------------------ */

TEST_F(WalSoc, VdevTablesFollowMaxVdevs)
{
    // The bitmap takes one word per 32 vdevs, rounded up: 32 fit into 1 word and 33 need 2. Zero
    // vdevs need no word and are still a valid configuration.
    const struct {
        uint32_t max_vdevs;
        uint8_t words;
    } cases[] = {{0, 0}, {1, 1}, {32, 1}, {33, 2}};
    for (const auto &c : cases) {
        cfg.max_vdevs = c.max_vdevs;
        wal_soc *out = nullptr;
        ASSERT_EQ(attach(&out), 0u) << c.max_vdevs;
        wal_pdev *pdev = wal_soc_get_pdev(0);
        ASSERT_NE(pdev, nullptr);
        EXPECT_EQ(pdev->bss_bitmap_words, c.words) << c.max_vdevs;
        EXPECT_EQ(pdev->max_vdevs, c.max_vdevs);
        // The table has no allocation of its own; it lies right behind the pdev structure. The
        // pdev's allocation must therefore include max_vdevs pointers, and a change to its size
        // moves the table.
        EXPECT_EQ(pdev->vdev_table, (void **)(pdev + 1));
        EXPECT_EQ(out->vdev_pool->elem_count, c.max_vdevs);
        EXPECT_EQ(out->vdev_sub_pool_a->elem_count, c.max_vdevs);
    }
}

TEST_F(WalSoc, FindType4VdevWalksTheVdevTable)
{
    wal_soc *out = nullptr;
    ASSERT_EQ(attach(&out), 0u);
    EXPECT_EQ(wal_soc_find_type4_vdev(), nullptr) << "empty table";
    wal_vdev v1 = {}, v4 = {}, v4b = {};
    v1.vdev_type = 1;
    v4.vdev_type = 4;
    v4b.vdev_type = 4;
    // Slot 1 stays null, so the walk has to step over empty slots instead of ending at the first
    // one. Slot 0 holds another type, and slots 2 and 3 both match.
    out->vdev_table[0] = &v1;
    out->vdev_table[2] = &v4;
    out->vdev_table[3] = &v4b;
    EXPECT_EQ(wal_soc_find_type4_vdev(), &v4) << "the first of type 4";
    // The bound is read from the soc's copy of the configuration at the time of the call. With 2
    // the walk sees slots 0 and 1 and misses both matches, although the pointers are still in the
    // table.
    out->cfg->max_vdevs = 2;
    EXPECT_EQ(wal_soc_find_type4_vdev(), nullptr) << "only max_vdevs slots";
    out->cfg->max_vdevs = 0;
    EXPECT_EQ(wal_soc_find_type4_vdev(), nullptr);
}

/* ---- refusals ------------------------------------------------------------------------------ */

TEST_F(WalSoc, ImpossibleConfigurationsMarkTheSocFailed)
{
    // Each row damages one thing in an otherwise good configuration, so the refusal can be traced
    // to that field.
    struct bad_case {
        const char *name;
        void (*spoil)(wal_soc_attach_cfg *c);
    };
    const bad_case cases[] = {
        {"soc command pool beyond the arena", [](wal_soc_attach_cfg *c) { c->soc_cmd_count = 0x10000000u; }},
        {"pdev command pool beyond the arena", [](wal_soc_attach_cfg *c) { c->pdev_cmd_count = 0x10000000u; }},
        {"vdevs a pdev cannot count", [](wal_soc_attach_cfg *c) { c->max_vdevs = 256; }},
        {"no resource block", [](wal_soc_attach_cfg *c) { c->res_cfg = nullptr; }},
        {"short resource block", [](wal_soc_attach_cfg *c) { c->res_cfg_bytes = 16; }},
    };
    for (const auto &c : cases) {
        // Kept before the damage and written back below, since the recovery attach and the next
        // row both need the good values.
        wal_soc_attach_cfg good = cfg;
        c.spoil(&cfg);
        wal_soc *out = nullptr;
        EXPECT_EQ(attach(&out), 2u) << c.name;
        // A refused attach still publishes the soc and marks it by attach_failed. A set g_wal_soc
        // alone therefore does not mean that a pdev exists.
        EXPECT_EQ(g_wal_soc, wal_soc_get()) << c.name;
        EXPECT_EQ(wal_soc_get()->attach_failed, 1u) << c.name;
        // This holds even for failures in the pdev's own part, such as its command pool: no
        // half-built pdev may stay reachable.
        EXPECT_EQ(wal_soc_get_pdev(0), nullptr) << c.name;
        EXPECT_EQ(wal_soc_pdev_count(), 0u) << c.name;
        cfg = good;
        /* A later good attach recovers. */
        ASSERT_EQ(attach(&out), 0u) << c.name;
        EXPECT_NE(wal_soc_get_pdev(0), nullptr) << c.name;
    }
}

/* ---- before any attach -------------------------------------------------------------------- */

TEST_F(WalSoc, BeforeAttachTheSocAnswersSafelyAndAttachKeepsHostState)
{
    *wal_soc_get() = wal_soc{};
    // With a zeroed soc the count is 0, and the lookup is bounded by that count, so it gives null
    // without reading a slot.
    EXPECT_EQ(wal_soc_get_pdev(0), nullptr);
    EXPECT_EQ(wal_soc_pdev_count(), 0u);
    EXPECT_EQ(wal_soc_get()->svc_class_max, 0u);

    /* The HTT version exchange and WMI service settings come first. */
    wal_soc_get()->htt_peer_fmt_ver = 0x21;
    // These fields are filled before the attach and must survive it. The attach may therefore not
    // zero the soc as a whole, and a new field set this early needs the same care.
    wal_soc_get()->wow_active = 1;
    wal_soc_get()->mlo_recovery_mode = WAL_MLO_RECOVERY_MODE2;
    wal_soc_get()->rx_ring_ctx.opt_bits = 0x5;
    wal_soc *out = nullptr;
    ASSERT_EQ(attach(&out), 0u);
    EXPECT_EQ(out->htt_peer_fmt_ver, 0x21u);
    EXPECT_EQ(out->wow_active, 1u);
    EXPECT_EQ(out->mlo_recovery_mode, WAL_MLO_RECOVERY_MODE2);
    EXPECT_EQ(out->rx_ring_ctx.opt_bits, 0x5u);
}

/* ---- quiesce for the soc mode switch -------------------------------------------------------- */

TEST(WalSocQuiesce, ResetDecisionTable)
{
    // Results 1 and 2 for rx need no reset as long as the abort succeeded. After a failed abort,
    // rx 1 gives kind 10, while 2 gives kind 2. Results 5 and 7 reset with kind 2 even after a
    // good abort, and 7 adds 0x800000 to the flags: 0x18 becomes 0x800018.
    const struct {
        uint32_t abort_ok, rx;
        bool reset;
        uint32_t kind, flags;
    } cases[] = {
        {1, 1, false, 0, 0},        {1, 2, false, 0, 0},       {0, 1, true, 10, 0x18},
        {0, 2, true, 2, 0x18},      {1, 7, true, 2, 0x800018}, {0, 7, true, 2, 0x800018},
        {1, 5, true, 2, 0x18},
    };
    for (const auto &c : cases) {
        // The outputs start with values found in no row, so one that was not written is noticed.
        uint32_t kind = 0xAA, flags = 0xBB;
        EXPECT_EQ(wal_pdev_quiesce_reset_args(c.abort_ok, c.rx, &kind, &flags), c.reset)
            << c.abort_ok << "/" << c.rx;
        // Without a reset the two outputs carry no meaning, so they are not compared.
        if (!c.reset)
            continue;
        EXPECT_EQ(kind, c.kind) << c.abort_ok << "/" << c.rx;
        EXPECT_EQ(flags, c.flags) << c.abort_ok << "/" << c.rx;
    }
}

/* ---- management-buffer counts ------------------------------------------------------------- */

TEST_F(WalSoc, ManagementBufferCountTable)
{
    wlan_buf_cfg_init();
    ASSERT_NE(wlan_buf_cfg, nullptr);
    // Starts with zeros, and the loop at the end compares the whole table. An entry not named
    // here, such as 9, is thus required to be 0, and a count added to the table needs its line
    // here too.
    uint16_t want[WLAN_BUF_CFG_ENTRIES] = {};
    for (int i = 0; i <= 3; i++)
        want[i] = 2;
    for (int i = 4; i <= 7; i++)
        want[i] = 12;
    want[8] = 26;
    want[12] = 35;
    want[20] = 5;
    want[22] = 5;
    want[24] = 24;
    want[26] = 24;
    for (uint32_t i = 0; i < WLAN_BUF_CFG_ENTRIES; i++)
        EXPECT_EQ(wlan_buf_cfg[i], want[i]) << "entry " << i;
}

}  // namespace

namespace {

/* ---- monitor block ---------------------------------------------------------------- */

TEST_F(WalSoc, MonitorTakesThisChipsTqmCommandQueueRecord)
{
    wal_soc *out = nullptr;
    ASSERT_EQ(attach(&out), 0u);
    wal_pdev *pdev = wal_soc_get_pdev(0);
    ASSERT_NE(pdev->monitor, nullptr);
    EXPECT_EQ(pdev->monitor->pdev, pdev);
    // The single chip of this soc gets the scheduler's record by pointer. For the others null is
    // the right answer and no error, because the soc does not know them.
    for (uint32_t chip = 0; chip < WAL_MAX_CHIPS; chip++) {
        if (chip == pdev->chip_id) {
            ASSERT_NE(pdev->monitor->tqm_cmdq[chip], nullptr);
            // The first index of the scheduler's table is the MAC, here 0, and the second is the
            // chip.
            EXPECT_EQ(pdev->monitor->tqm_cmdq[chip], g_sched_tqm_cmdq_info[0][chip]);
        } else {
            EXPECT_EQ(pdev->monitor->tqm_cmdq[chip], nullptr) << "chip " << chip << " is not known";
        }
    }
}

/* Child side: chips 0 and 1 are known, only chip 0 has a record. */
void monitor_missing_record_child()
{
    // The error path has to be ready before the assertion fires, as the parent judges the child by
    // the text printed on exit and by the exit code.
    errPdInit();
    plat_test::print_desc_on_exit();
    // The objects here are static, so they start zeroed and stay valid while the child runs
    // through its exit.
    static uint8_t arena[64 << 10];
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, arena, sizeof(arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    static uint8_t area[16];
    static wal_soc soc;
    // A region that is not null is what makes a chip known; its contents do not matter, so both
    // chips share one small area.
    soc.chip_region[0] = area;
    soc.chip_region[1] = area;
    g_wal_soc = &soc;
    static wal_pdev pdev;
    pdev.mac_id = 0;
    pdev.chip_id = 0;
    pdev.soc = &soc;
    // Clears what the table may hold, so that chip 1 is certain to have no record.
    for (auto &row : g_sched_tqm_cmdq_info)
        for (auto &rec : row)
            rec = nullptr;
    // Chip 0 gets a record so that the check passes for it and the stop comes from chip 1.
    static sched_tqm_cmdq_info own = {0, 0};
    g_sched_tqm_cmdq_info[0][0] = &own;
    // Must not return: if it did, the child would not exit with the fatal code and the death test
    // would fail.
    wal_pdev_monitor_init(&pdev);
}

/* A chip the soc knows whose record is missing stops the image. */
TEST(WalMonitorDeath, KnownChipWithoutRecordStops)
{
    // In this style the child starts the test binary anew and runs just this test, so threads and
    // state of the parent do not reach it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The last argument is a regular expression, which is why the brackets are escaped. It covers
    // the whole printed descriptor, so a change to the assertion's text or place has to be
    // followed here.
    EXPECT_EXIT(monitor_missing_record_child(),
                ExitedWithCode(plat_test::EXIT_CODE_FATAL),
                "desc line=237 msg=<Assertion g_sched_tqm_cmdq_info\\[dev_id\\]\\[chip_id\\] failed> "
                "file=<wal_monitor>\n");
}

}  // namespace
