// The hardware scheduler's context and its smaller operations against the
// chip model: the attach's context from arena 3 with its initial values,
// the schedule id read back from a ring entry, the queue status, the
// per-queue option, the queue configuration word and indirect command
// under the MAC's lock, the option registers, the time-out switch, the
// error re-injection bit and the back-pressure check's log.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "kora/kora.h"
#include "pcie_radio/whal/whal_hwsch.h"
#include "pcie_radio/whal/whal_lock.h"
#include "pcie_radio/whal/whal_txq.h"
#include "tests/support/pcie_attach.h"
#include "tests/support/pcie_log.h"
#include "tests/support/pcie_mac.h"

namespace {

using words = std::vector<uint32_t>;

uint32_t mac(uint32_t reg) { return hw_chip::reg_read(MAC_WINDOW + reg); }
void set(uint32_t reg, uint32_t v) { hw_chip::reg_write(MAC_WINDOW + reg, v); }

/* The registers these tests write, restored after each. */
std::vector<uint32_t> touched()
{
    std::vector<uint32_t> r = {MAC_HWSCH_PENDING,
                               MAC_HWSCH_QUEUE_CFG,
                               MAC_HWSCH_INDIRECT_CTRL,
                               MAC_HWSCH_INDIRECT_ARG0,
                               MAC_HWSCH_INDIRECT_ARG1,
                               MAC_HWSCH_OPT_A,
                               MAC_HWSCH_OPT_B,
                               MAC_HWSCH_OPT_C,
                               MAC_HWSCH_OPT_D0,
                               MAC_HWSCH_OPT_D1,
                               MAC_HWSCH_OPT_D2,
                               MAC_HWSCH_OPT_D3,
                               MAC_HWSCH_TIMEOUT,
                               MAC_HWSCH_ERR_REINJECT,
                               MAC_HWSCH_HYS,
                               MAC_HWSCH_FES_TAIL,
                               MAC_HWSCH_FES_HEAD,
                               MAC_HWSCH_TXOP_SEL + 4};
    // Head and tail registers are 4 bytes apart per queue, while the two queue words take 8 bytes
    // per queue.
    for (uint32_t q = 0; q < 18; q++)
        for (uint32_t a : {MAC_HWSCH_HEAD + 4 * q,
                           MAC_HWSCH_TAIL + 4 * q,
                           MAC_HWSCH_QUEUE_WORDS + 8 * q,
                           MAC_HWSCH_QUEUE_WORDS + 8 * q + 4})
            r.push_back(a);
    return r;
}

struct WhalHwschOps : ::testing::Test {
    void SetUp() override
    {
        dev_ = pcie_mac::fresh_mac0();
        // The values are read before the reset and the zeroing below, so the tear-down puts back
        // what the fresh MAC held. They are stored in the order of touched(), and the restore
        // pairs them by index, so that list must come out the same on both calls.
        for (uint32_t r : touched())
            saved_.push_back(mac(r));
        whal_hwsch_reset();
        for (uint32_t q = 0; q < 18; q++) {
            set(MAC_HWSCH_HEAD + 4 * q, 0);
            set(MAC_HWSCH_TAIL + 4 * q, 0);
        }
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        whal_hwsch_reset();
        const std::vector<uint32_t> regs = touched();
        // The second bound keeps the restore within what was saved if set-up stopped part-way.
        for (size_t i = 0; i < regs.size() && i < saved_.size(); i++)
            set(regs[i], saved_[i]);
    }
    whal_dev *dev_ = nullptr;
    std::vector<uint32_t> saved_;
};

/* Whether arena 3 holds [p, p + bytes). */
bool in_arena3(const void *p, uint32_t bytes)
{
    const cmnos_allocram_arena &a = cmnos_allocram_arenas[3];
    // The arena's bounds are compared as 32-bit addresses. A start of 0 means that the arena is
    // not in use, and current is the exclusive end of the part handed out so far, so a block
    // beyond it was not allocated from here.
    const auto x = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    return a.start != 0 && x >= a.start && x + bytes <= a.current;
}

using HwschAttach = pcie_attach::Attach;

TEST_F(HwschAttach, TheAttachGivesTheSchedulerItsContextFromArenaThreeWithItsInitialValues)
{
    struct row {
        uint8_t fw_mode;
        uint32_t hwsch_mode;
    } const rows[] = {{0, 1}, {1, 0}, {2, 1}};
    const whal_hwsch_ctx *attached = nullptr;
    for (const row &r : rows) {
        SCOPED_TRACE(r.fw_mode);
        // Forgetting the previous attach first makes the context read next the one in use without
        // an attach, so the later comparison proves that the attach brought its own. The mode has
        // to be set before the attach, which derives hwsch_mode from it: 1 gives 0, while 0 and 2
        // give 1.
        whal_attach_forget();
        const whal_hwsch_ctx *before = whal_hwsch_ctx_get();
        plat_ctx.fw_mode = r.fw_mode;
        whal_soc_attach(phyrf_GetPhyCtx(0), nullptr);
        whal_hwsch_ctx *c = whal_hwsch_ctx_get();
        ASSERT_NE(c, before) << "the attach's own context is in use";
        EXPECT_TRUE(in_arena3(c, WHAL_HWSCH_CTX_BYTES));
        EXPECT_TRUE(in_arena3(c->sched_status, WHAL_HWSCH_SCHED_REC_BYTES));
        EXPECT_TRUE(in_arena3(c->fes, WHAL_HWSCH_FES_REC_BYTES));
        EXPECT_TRUE(in_arena3(c->rings, 18 * WHAL_HWSCH_RING_REC_BYTES));
        EXPECT_EQ(c->hwsch_mode, r.hwsch_mode);
        EXPECT_EQ(c->timeout, 0u);
        EXPECT_EQ(words(c->opt, c->opt + 4), (words{3, 255, 0, 32}));
        // Joining the fields with OR lets one comparison with 0 check them all, as a single set
        // bit in either field would show.
        EXPECT_EQ(c->queue_mode_enabled | c->queue_mode_mask, 0u);
        EXPECT_EQ(c->consec_fes_bkpressure_cnt | c->last_in_hys_cnt | c->last_exit_hys_cnt | c->last_fes_tail, 0u);
        /* The WAL's ring set-up and the FES set-up fill the attached records. */
        uint8_t ring_mem[4 * WHAL_HWSCH_CMD_BYTES];
        // The attached records keep the addresses of these locals, which last for one pass only.
        // The attach is therefore forgotten at the top of the next pass and once more after the
        // loop.
        uint32_t fes_mem[8];
        uint32_t shadow = 0;
        whal_hwsch_ring_setup(5, ring_mem, 4);
        whal_hwsch_fes_setup(fes_mem, 8, &shadow);
        EXPECT_EQ(whal_hwsch_ring(5), &c->rings[5]);
        EXPECT_EQ(c->rings[5].base, ring_mem);
        EXPECT_EQ(c->rings[5].size, 4u);
        EXPECT_EQ(whal_hwsch_fes(), c->fes);
        EXPECT_EQ(c->fes->base, fes_mem);
        attached = c;
    }
    whal_attach_forget();
    // The old context's address is only compared here, not followed, since its attach has been
    // forgotten.
    EXPECT_NE(whal_hwsch_ctx_get(), attached);
    EXPECT_EQ(whal_hwsch_fes()->size, 0u) << "forgetting the attach leaves the module's cleared records";
}

TEST_F(WhalHwschOps, TheScheduleIdComesBackFromItsRingEntry)
{
    uint8_t ring_mem[4 * WHAL_HWSCH_CMD_BYTES] = {};
    whal_hwsch_ring_setup(3, ring_mem, 4);
    words posted;
    // Three commands go into a ring of four entries, so no entry is reused and each index still
    // holds its own id when it is read back.
    for (uint32_t i = 0; i < 3; i++) {
        whal_hwsch_cmd c{};
        (void)whal_hwsch_make_sched_id(&c, dev_, 3, 1, 9, 0, false);
        whal_hwsch_post_cmd(dev_, 3, &c, 1u << 1);
        posted.push_back(c.hw[0]);
    }
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(whal_hwsch_get_schedule_id(0, 3, i), posted[i]) << i;
    // The id carries the queue in bits 8-12 and the sequence in the low byte. The sequence starts
    // at 0, so the third command has 2.
    EXPECT_EQ((posted[2] >> 8) & 0x1Fu, 3u);
    EXPECT_EQ(posted[2] & 0xFFu, 2u) << "kind 1 counted its own sequence";
}

TEST_F(WhalHwschOps, QueueStatusReadsHeadTailAndThePendingBit)
{
    set(MAC_HWSCH_HEAD + 4 * 6, 0x12345);
    set(MAC_HWSCH_TAIL + 4 * 6, 0xABCDE);
    set(MAC_HWSCH_PENDING, 1u << 6 | 1u << 2);
    uint16_t head = 0, tail = 0;
    // The outputs are 16 bits wide, so 0x12345 comes back as 0x2345. The return value is the
    // queue's own bit of the pending register, and either output pointer may be null.
    EXPECT_EQ(whal_hwsch_queue_status(dev_, 6, &head, &tail), 1u);
    EXPECT_EQ(head, 0x2345u);
    EXPECT_EQ(tail, 0xBCDEu);
    EXPECT_EQ(whal_hwsch_queue_status(dev_, 5, nullptr, nullptr), 0u);
    EXPECT_EQ(whal_hwsch_queue_status(dev_, 2, nullptr, &tail), 1u);
    // Both outputs start at 7 so that a write of any other value, 0 included, would show for a
    // queue out of range.
    head = tail = 7;
    EXPECT_EQ(whal_hwsch_queue_status(dev_, 18, &head, &tail), 0u);
    EXPECT_EQ(head, 7u);
    EXPECT_EQ(tail, 7u) << "a queue above 17 reads nothing";
}

TEST_F(WhalHwschOps, ThePerQueueOptionGoesToQueuesOfTypesOneAndEightAndTheMasksQueues)
{
    whal_txq_table *t = whal_txq_table_get();
    // Queues 7 and 9 have the same type, which does not qualify by itself. Only queue 9 is in the
    // mask, so a bit set there can come from nowhere else.
    t->q[0].type = 1;
    t->q[4].type = 8;
    t->q[7].type = 3;
    t->q[9].type = 3;
    whal_hwsch_queue_opt_mask = 1u << 9;
    for (uint32_t q = 0; q < 18; q++)
        set(MAC_HWSCH_QUEUE_WORDS + 8 * q + 4, 0x000E0003u);
    ASSERT_EQ(whal_hwsch_set_queue_opt(dev_, 1), 1u);
    for (uint32_t q = 0; q < 18; q++) {
        SCOPED_TRACE(q);
        const bool chosen = q == 0 || q == 4 || q == 9;
        // The option is bit 16 of the queue's second word: 0x000E0003 becomes 0x000F0003 for a
        // chosen queue. The bits next to it are set beforehand so that a write of the whole field
        // would be noticed.
        const uint32_t v = mac(MAC_HWSCH_QUEUE_WORDS + 8 * q + 4);
        EXPECT_EQ((v >> 16) & 1u, chosen ? 1u : 0u);
        EXPECT_EQ(v & ~(1u << 16), 0x000E0003u) << "the word's other bits kept";
        if (chosen)
            EXPECT_EQ(t->q[q].saved_second, v) << "the saved copy follows";
    }
    EXPECT_EQ(whal_hwsch_set_queue_opt(dev_, 0), 1u);
    EXPECT_EQ(mac(MAC_HWSCH_QUEUE_WORDS + 8 * 4 + 4), 0x000E0003u);
    /* With no such queue nothing is written. */
    whal_txq_reset();
    // With the types reset and the mask empty no queue qualifies, and the return value changes
    // from 1 to 0.
    whal_hwsch_queue_opt_mask = 0;
    hw_model::write_log_clear();
    EXPECT_EQ(whal_hwsch_set_queue_opt(dev_, 1), 0u);
    EXPECT_FALSE(pcie_mac::wrote_window());
}

/* Runs op on another thread while this one holds MAC 0's lock: true when
 * op waited on the lock and had written nothing to reg before the lock
 * was let go. */
bool waits_on_the_lock(const std::function<void()> &op, uint32_t reg)
{
    // The lock is taken before the thread exists, so op cannot slip through ahead of it.
    whal_lock(0);
    std::atomic<bool> done{false};
    std::thread th([&] {
        op();
        done = true;
    });
    const kora_mutex_t *m = whal_lock_get(0);
    bool contended = false;
    // The loop ends when the mutex state reads 2, taken here as a thread waiting, or when op
    // finishes. Without the second condition an operation that ignored the lock would keep this
    // spinning for ever.
    while (!done && !contended) {
        contended = __atomic_load_n(&m->state, __ATOMIC_ACQUIRE) == 2;
        std::this_thread::yield();
    }
    // The log has to be read while the lock is still held, because op may write as soon as it is
    // released. The join then makes sure that the write is done before the caller checks the
    // register, and that the thread no longer uses done.
    const bool untouched = pcie_mac::writes_to(reg).empty();
    whal_unlock(0);
    th.join();
    return contended && untouched;
}

TEST_F(WhalHwschOps, QueueConfigurationAndIndirectCommandWaitForTheLockHolder)
{
    EXPECT_TRUE(waits_on_the_lock([&] { whal_hwsch_set_queue_cfg(dev_, 0xABCD1234u, 0x77u); }, MAC_HWSCH_QUEUE_CFG));
    // The low half of the first value and the second value shifted up by 16 form the word: 0x1234
    // and 0x77 give 0x00771234, and 0xABCD is dropped.
    EXPECT_EQ(mac(MAC_HWSCH_QUEUE_CFG), 0x00771234u);
    set(MAC_HWSCH_INDIRECT_CTRL, 0x80000F0Eu);
    // The control register was just written by the test, and the helper expects no earlier write
    // to it in the log.
    hw_model::write_log_clear();
    const uint32_t args[2] = {0x11112222u, 0x33334444u};
    EXPECT_TRUE(waits_on_the_lock([&] { whal_hwsch_indirect_cmd(dev_, args); }, MAC_HWSCH_INDIRECT_CTRL));
    EXPECT_EQ(mac(MAC_HWSCH_INDIRECT_ARG0), args[0]);
    EXPECT_EQ(mac(MAC_HWSCH_INDIRECT_ARG1), args[1]);
    EXPECT_EQ(pcie_mac::writes_to(MAC_HWSCH_INDIRECT_CTRL), words{0x80000001u}) << "bit 31 kept, start bit set";
    set(MAC_HWSCH_INDIRECT_CTRL, 0x0000F0Eu);
    hw_model::write_log_clear();
    whal_hwsch_indirect_cmd(dev_, args);
    EXPECT_EQ(pcie_mac::writes_to(MAC_HWSCH_INDIRECT_CTRL), words{1u});
}

TEST_F(WhalHwschOps, OptionRegistersAllQueuesAndTheTimeoutSwitch)
{
    for (uint32_t r : {MAC_HWSCH_OPT_A, MAC_HWSCH_OPT_B, MAC_HWSCH_OPT_C, MAC_HWSCH_OPT_D1, MAC_HWSCH_OPT_D3})
        set(r, 0xFFFFFFFFu);
    set(MAC_HWSCH_OPT_D0, 5);
    hw_model::write_log_clear();
    whal_hwsch_clear_options(dev_);
    // This register is cleared in two steps, so the log is compared instead of the final value.
    // From all ones, the first write drops bits 18-19 and 27-31, and the second drops bit 26 as
    // well.
    EXPECT_EQ(pcie_mac::writes_to(MAC_HWSCH_OPT_C), (words{0x07F3FFFFu, 0x03F3FFFFu}));
    for (uint32_t r : {MAC_HWSCH_OPT_A, MAC_HWSCH_OPT_B, MAC_HWSCH_OPT_D1, MAC_HWSCH_OPT_D3})
        EXPECT_EQ(mac(r), 0u) << std::hex << r;
    EXPECT_EQ(mac(MAC_HWSCH_OPT_D0), 5u) << "the clearing form leaves the two values";
    whal_hwsch_set_options(dev_, 0xA1u, 0xB2u);
    EXPECT_EQ(mac(MAC_HWSCH_OPT_D0), 0xA1u);
    EXPECT_EQ(mac(MAC_HWSCH_OPT_D2), 0xB2u);

    whal_hwsch_set_all_queues(dev_, 0x5A5A0001u);
    for (uint32_t q = 0; q < 18; q++)
        EXPECT_EQ(mac(MAC_HWSCH_QUEUE_WORDS + 8 * q), 0x5A5A0001u) << q;

    set(MAC_HWSCH_TIMEOUT, 0xBEEF0000u);
    whal_hwsch_enable_timeout(dev_, 1);
    // Only the low half takes the time-out: 50000 is 0xC350, so the register reads 0xBEEFC350.
    EXPECT_EQ(mac(MAC_HWSCH_TIMEOUT), 0xBEEF0000u | 50000u);
    EXPECT_EQ(whal_hwsch_ctx_get()->timeout, 50000u);
    whal_hwsch_enable_timeout(dev_, 0);
    EXPECT_EQ(mac(MAC_HWSCH_TIMEOUT), 0xBEEF0000u) << "off keeps 0xFFFF and writes 0";
    EXPECT_EQ(whal_hwsch_ctx_get()->timeout, 0xFFFFu);
}

TEST_F(WhalHwschOps, ErrorReinjectionBitIsLoggedAndReturned)
{
    // The threshold is global, so it is saved, set to 0 to let the message through, and put back
    // at the end.
    const uint32_t saved = cmnos_dbg_msg_threshold;
    cmnos_dbg_msg_threshold = 0;
    for (uint32_t on : {1u, 0u}) {
        set(MAC_HWSCH_ERR_REINJECT, on << 31 | 0x1234u);
        // The search starts at this mark, so the second pass does not find the first pass's
        // message again. The low bits 0x1234 must not show in the result, which is bit 31 alone.
        const uint32_t m = pcie_log::mark();
        EXPECT_EQ(whal_hwsch_err_reinject(dev_->base), on);
        const auto l = pcie_log::find(m, " HW_ERR_REINJECTION : PDG Latency Error : ENABLE_LATENCY_MITIGATION : %d");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args, words{on});
    }
    cmnos_dbg_msg_threshold = saved;
}

TEST_F(WhalHwschOps, TheBackPressureCheckLogsLastAndCurrentValues)
{
    const uint32_t saved = cmnos_dbg_msg_threshold;
    cmnos_dbg_msg_threshold = 0;
    const char *fmt =
        "detect_fes_back_pressure: in_hys_cnt (last:0x%x curr: 0x%x), exit_hys_cnt (last:0x%x curr: 0x%x) "
        "fes_status_ring_tail_idx (last:0x%x curr: 0x%x) consec_fes_bkpressure_cnt %d";
    const uint32_t m = pcie_log::mark();
    set(MAC_HWSCH_HYS, 0x0403);
    set(MAC_HWSCH_FES_TAIL, 0x10);
    whal_hwsch_detect_fes_back_pressure(dev_);
    whal_hwsch_detect_fes_back_pressure(dev_);
    set(MAC_HWSCH_FES_TAIL, 0x11);
    whal_hwsch_detect_fes_back_pressure(dev_);
    const auto l = pcie_log::find(m, fmt);
    ASSERT_EQ(l.size(), 3u);
    // Each line is logged with the values remembered from the check before, and these are replaced
    // only afterwards. The first therefore shows 0 as every last value, and 0x0403 splits into an
    // in count of 3 and an exit count of 4.
    EXPECT_EQ(l[0].args, (words{0, 3, 0, 4, 0, 0x10, 0}));
    EXPECT_EQ(l[1].args, (words{3, 3, 4, 4, 0x10, 0x10, 1})) << "nothing moved inside an episode";
    EXPECT_EQ(l[2].args, (words{3, 3, 4, 4, 0x10, 0x11, 0})) << "a moving tail resets the count";
    const whal_hwsch_ctx *c = whal_hwsch_ctx_get();
    EXPECT_EQ(c->last_fes_tail, 0x11u);
    EXPECT_EQ(c->last_in_hys_cnt, 3u);
    EXPECT_EQ(c->last_exit_hys_cnt, 4u);
    cmnos_dbg_msg_threshold = saved;
}

TEST_F(WhalHwschOps, TheFesTailAndTheLifetimeFlagAsTheyStand)
{
    uint32_t fes_mem[16] = {};
    uint32_t shadow = 0;
    whal_hwsch_fes_setup(fes_mem, 16, &shadow);
    fes_mem[0] = 8u << 10;  /* a TLV of 8 bytes: 3 words */
    fes_mem[3] = 20u << 10; /* one of 20 bytes: 6 words */
    shadow = 9;
    uint32_t *tlv = nullptr;
    // An entry takes one header word plus its payload, with the byte count held from bit 10 up: 1
    // + 8 / 4 = 3 words, then 1 + 20 / 4 = 6 more, which brings the tail to 9, the value in
    // shadow.
    for (uint32_t want : {3u, 9u}) {
        ASSERT_EQ(whal_hwsch_fes_status_peek(dev_, &tlv), 0u);
        ASSERT_NE(tlv, nullptr);
        ASSERT_EQ(whal_hwsch_fes_status_advance(0, tlv), 0u);
        EXPECT_EQ(whal_hwsch_fes_status_tail(0), want);
    }
    set(MAC_HWSCH_TXOP_SEL + 4, 0);
    EXPECT_FALSE(whal_hwsch_is_lifetime_exp_in_txop_sel_configured(dev_, 5));
    whal_hwsch_config_lifetime_exp_in_txop_sel(dev_, 5, 1);
    EXPECT_TRUE(whal_hwsch_is_lifetime_exp_in_txop_sel_configured(dev_, 5));
    // Queue 4 shares the register with queue 5, so this shows that the queue's own bit is tested
    // and not the whole word.
    EXPECT_FALSE(whal_hwsch_is_lifetime_exp_in_txop_sel_configured(dev_, 4));
}

TEST_F(WhalHwschOps, TheScheduleIdsCopyGoesToItsTypesSlotOfTheDescriptor)
{
    // The slot depends on the type and, for type 6, on the kind too: kind 1 goes to 1968 and kind
    // 2 to 1548, both counted from byte 128.
    struct kase {
        uint32_t type, kind, slot;
    } const cases[] = {{0, 0, 128 + 1548},
                       {6, 1, 128 + 1968},
                       {10, 0, 128 + 1780},
                       {6, 2, 128 + 1548},
                       {9, 3, 128 + 1548},
                       {1, 1, 128 + 1768},
                       {7, 0, 128 + 1692}};
    for (const kase &c : cases) {
        SCOPED_TRACE(c.type * 10 + c.kind);
        // The highest slot ends at 128 + 1968 + 4 = 2100, so every slot fits in 2200 bytes.
        std::vector<uint8_t> desc(2200, 0xEE);
        whal_hwsch_cmd cmd{};
        cmd.type = static_cast<uint8_t>(c.type);
        cmd.desc = desc.data();
        cmd.desc_bytes = static_cast<uint32_t>(desc.size());
        const uint32_t id = whal_hwsch_make_sched_id(&cmd, dev_, 3, c.kind, 0x15, 0, false);
        uint32_t copy;
        memcpy(&copy, &desc[c.slot], 4);
        EXPECT_EQ(copy, id) << "the copy without its check value";
        // The first command word carries the check value, whereas the returned id and the copy in
        // the descriptor do not.
        EXPECT_NE(cmd.hw[0], id);
        size_t touched = 0;
        for (uint8_t b : desc)
            touched += b != 0xEE ? 1u : 0u;
        // The bound is not an exact 4, because a byte of the id that happens to be 0xEE looks the
        // same as the fill.
        EXPECT_LE(touched, 4u) << "nothing but the slot";
    }
    /* A descriptor too short for the slot, or none, gets no copy. */
    std::vector<uint8_t> shortdesc(128 + 1548 + 3, 0xEE);
    // The zeroed command has type 0, whose slot needs 128 + 1548 + 4 = 1680 bytes. The buffer has
    // 1679, so one missing byte is enough to suppress the whole copy.
    whal_hwsch_cmd cmd{};
    cmd.desc = shortdesc.data();
    cmd.desc_bytes = static_cast<uint32_t>(shortdesc.size());
    (void)whal_hwsch_make_sched_id(&cmd, dev_, 3, 0, 0, 0, false);
    for (uint8_t b : shortdesc)
        ASSERT_EQ(b, 0xEE);
    cmd.type = 11;
    shortdesc.assign(4000, 0xEE);
    cmd.desc_bytes = 4000;
    (void)whal_hwsch_make_sched_id(&cmd, dev_, 3, 0, 0, 0, false);
    for (uint8_t b : shortdesc)
        ASSERT_EQ(b, 0xEE) << "no slot for a type above the last";
}

}  // namespace
