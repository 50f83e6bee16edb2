// The hardware component layer: the creation walk over descriptor tables,
// the baseband object's construction and release, its range routing and
// init commands, the byte layout of frames, rows and objects, and the
// PHY/RF start-up that binds PHY 0 and the chip layer's input record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memheap/malloc.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponentTrx.h"
#include "phy/hca_HwComponent_hwsIf.h"
#include "phy/hca_testing.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_bb_testing.h"
#include "phy/phyrf_hca.h"
#include "phy/phyrf_hca_testing.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_rtt.h"
#include "phy/phyrf_trx.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "tests/support/chip_rec_rig.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/phydev_rig.h"
#include "tests/support/trx_rec_rig.h"

namespace {

using hca_rig::le_words;

uint32_t traces_now() { return (uint32_t)cmnos_error_trace_get()->index; }
uint32_t traces_since(uint32_t before)
{
    return (traces_now() + CMNOS_ERROR_TRACE_ENTRIES - before) % CMNOS_ERROR_TRACE_ENTRIES;
}

/* The object's 32-bit words, as the target lays them out. */
const uint32_t *words_of(const void *obj) { return static_cast<const uint32_t *>(obj); }

class HcaComponents : public phydev_rig::fixture {
protected:
    void SetUp() override
    {
        phydev_rig::fixture::SetUp();
        phyRfMode = 0;
        *hcaBbReleaseLogGet() = hcaBbReleaseLog{};
        hca_rig::components_lay();
        *hcaBbReleaseLogGet() = hcaBbReleaseLog{};
        hwsBoardPtrsForget();
    }
    void TearDown() override
    {
        hcaHeapAlloc = saved_heap_;
        phyRfMode = 0;
        hca_rig::components_lay();
        phydev_rig::fixture::TearDown();
    }
    static HcaHwComponentBbSarpa_Lumo *bb() { return static_cast<HcaHwComponentBbSarpa_Lumo *>(hcaComponentTable[0]); }
    void *(*saved_heap_)(size_t) = hcaHeapAlloc;
};

/* ---- the creation walk ------------------------------------------------------------------- */

/* The order the creators ran in. */
std::vector<uint32_t> g_created;
uint32_t bb_creator(void)
{
    g_created.push_back(HCA_COMP_BB);
    return hcaCreateBbComponent();
}
uint32_t trx_creator(void)
{
    g_created.push_back(HCA_COMP_TRX);
    return hcaCreateTrxComponent();
}

constexpr hcaComponentDesc kBb = {0, 0x0D, HCA_HOST_SOC_MODEL, 0, 1, bb_creator};
constexpr hcaComponentDesc kTrx = {1, 0x72, 0xABCD, 0, 1, trx_creator};
constexpr hcaComponentDesc kEnd = {0xFFFFFFFFu, 0, 0, 0, 0, nullptr};

hcaComponentDesc with(hcaComponentDesc r, uint32_t chip, uint32_t reserved, uint32_t presence, uint32_t type)
{
    r.chipId = chip;
    r.reserved = reserved;
    r.presence = presence;
    r.componentType = type;
    return r;
}

TEST_F(HcaComponents, TheWalkCreatesWhatEachTableOrders)
{
    struct row {
        const char *what;
        std::vector<hcaComponentDesc> table;
        uint32_t result;
        std::vector<uint32_t> created; /* creators run, in order */
        bool bb, trx;                  /* slots filled after the walk */
        uint32_t invalid_logs;
        uint32_t bb_released; /* baseband sub-components destroyed */
    } rows[] = {
        {"the image's rows", {kBb, kTrx, kEnd}, 1, {0, 1}, true, true, 0, 0},
        {"a required transceiver of another chip",
         {kBb, with(kTrx, 0x1234, 0, 1, 1), kEnd},
         0,
         {0},
         false,
         false,
         0,
         HCA_BB_SUBS},
        {"a transceiver of another chip ordered anyway",
         {kBb, with(kTrx, 0x1234, 0, 2, 1), kEnd},
         1,
         {0, 1},
         true,
         true,
         0,
         0},
        {"a transceiver of the second kind", {kBb, with(kTrx, 0xABCD, 0, 1, 2), kEnd}, 1, {0, 1}, true, true, 0, 0},
        {"an optional transceiver of another chip",
         {kBb, with(kTrx, 0x1234, 0, 0, 1), kEnd},
         1,
         {0},
         true,
         false,
         0,
         0},
        {"a transceiver row with a reserved word",
         {kBb, with(kTrx, 0xABCD, 1, 1, 1), kEnd},
         0,
         {0},
         false,
         false,
         0,
         HCA_BB_SUBS},
        {"a baseband of another model", {with(kBb, 0x1111, 0, 1, 0), kTrx, kEnd}, 1, {1}, false, true, 0, 0},
        {"a baseband row with a reserved word",
         {with(kBb, HCA_HOST_SOC_MODEL, 5, 1, 0), kTrx, kEnd},
         1,
         {1},
         false,
         true,
         0,
         0},
        {"a type the walk does not know",
         {kBb, with(kTrx, 0xABCD, 0, 1, 7), kEnd},
         0,
         {0},
         false,
         false,
         1,
         HCA_BB_SUBS},
        {"the end row first", {kEnd, kBb, kTrx}, 1, {}, false, false, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        hcaComponentsRelease();
        *hcaBbReleaseLogGet() = hcaBbReleaseLog{};
        g_created.clear();
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(hcaConfigInit(r.table.data()), r.result);
        EXPECT_EQ(g_created, r.created);
        EXPECT_EQ(hcaComponentTable[0] != nullptr, r.bb);
        EXPECT_EQ(hcaComponentTable[1] != nullptr, r.trx);
        EXPECT_EQ(hcaComponentTable[2], nullptr);
        const auto invalid = log_records::of(seq, "Invalid HW component type %d\n");
        ASSERT_EQ(invalid.size(), r.invalid_logs);
        if (!invalid.empty())
            EXPECT_EQ(invalid[0], std::vector<uint32_t>{7});
        EXPECT_EQ(hcaBbReleaseLogGet()->n, r.bb_released);
        for (uint32_t id = 0; id < HCA_BB_SUBS; id++)
            EXPECT_LE(hcaBbReleaseLogGet()->count[id], 1u) << "sub-component " << id;
    }
}

TEST_F(HcaComponents, EachObjectKeepsItsRowAfterItsVirtualTable)
{
    struct row {
        uint32_t slot;
        std::vector<uint32_t> words;
    } rows[] = {
        {HCA_COMP_BB, {0, 0x0D, HCA_HOST_SOC_MODEL, 0, 1}},
        {HCA_COMP_TRX, {1, 0x72, 0xABCD, 0, 1}},
    };
    for (const row &r : rows) {
        const uint32_t *w = words_of(hcaComponentTable[r.slot]);
        ASSERT_NE(w, nullptr);
        EXPECT_NE(w[0], 0u) << "virtual-table pointer";
        EXPECT_EQ(std::vector<uint32_t>(w + 1, w + 6), r.words) << "slot " << r.slot;
    }
}

TEST_F(HcaComponents, TheImagesTransceiverRoutesFramesToItsChipsSubComponents)
{
    auto *trx = dynamic_cast<HcaHwComponentTrxKeld_Pellor *>(hcaComponentTable[HCA_COMP_TRX]);
    ASSERT_NE(trx, nullptr) << "the walk puts the routing object in the slot";
    EXPECT_NE(trx->config, nullptr);
    EXPECT_NE(trx->btcoex, nullptr);
    EXPECT_NE(trx->efuse, nullptr);
    for (uint32_t i = 0; i < HCA_TRX_PROCS; i++)
        EXPECT_NE(trx->proc[i], nullptr) << "processor " << i;
    chip_rec_rig::recording_chip chip;
    uint32_t handle_word = 0;
    struct row {
        const char *what;
        uint32_t id;
        uint32_t nargs;
        uint32_t answer;
    } rows[] = {
        {"the fast-switch query", 0x10005, 1, 255},
        {"a configuration query answered by the chip class", 0x10006, 1, 1},
        {"another one", 0x1000A, 1, 1},
        {"an id beside every interface", 0x1FFFF, 0, HCA_CMD_UNKNOWN},
        {"a baseband id", 0x0507, 0, HCA_CMD_UNKNOWN},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(hcaTrxSend(r.id, r.nargs != 0 ? &handle_word : nullptr, r.nargs), r.answer);
    }
    EXPECT_TRUE(chip.calls.empty()) << "none of these reaches the chip layer";
    /* Without its board sub-component the board-record selector reads no
     * record, so a bind keeps the board id it has. */
    EXPECT_EQ(hcaTrxCmdSel_117xx(0), 0u);
}

TEST_F(HcaComponents, ThePdevAttachsDebugCommandsAreFramesToTheBaseband)
{
    hca_rig::frame_keeper bb;
    hca_rig::slot_swap in_slot(HCA_COMP_BB, &bb);
    phyrf_phy_ctx phy = {};
    const uint32_t h = hcaPtrWord(&phy);
    hcaBbCmd_debug_D0D(&phy, 0x1A5);
    phyrf_debug_BbDebugCmdD00_k3(&phy);
    ASSERT_EQ(bb.frames.size(), 2u);
    struct row {
        uint32_t id, count;
        std::vector<uint8_t> block;
    } rows[] = {
        {0xD0D, 12, {(uint8_t)h, (uint8_t)(h >> 8), (uint8_t)(h >> 16), (uint8_t)(h >> 24), 0xA5, 0, 0, 0, 0, 0, 0, 0}},
        {0xD0B, 4, hca_rig::le_words({h})},
    };
    for (uint32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::vector<uint8_t>(bb.frames[i].frame.begin(), bb.frames[i].frame.begin() + 8),
                  hca_rig::le_words({rows[i].id, rows[i].count}));
        EXPECT_EQ(bb.frames[i].args, rows[i].block);
    }
}

/* ---- layouts ------------------------------------------------------------------------------- */

TEST_F(HcaComponents, FramesRowsAndTheBasebandObjectKeepTheirByteLayout)
{
    static_assert(sizeof(void *) == 4, "the target's pointers");
    /* A row: six little-endian words, the creator last. */
    const hcaComponentDesc &trx = hcaComponentDescTable[1];
    std::vector<uint8_t> bytes(sizeof trx);
    memcpy(bytes.data(), &trx, sizeof trx);
    EXPECT_EQ(bytes, le_words({1, 0x72, 0xABCD, 0, 1, hcaPtrWord((const void *)trx.create)}));
    EXPECT_EQ(hcaComponentDescTable[2].componentType, HCA_COMP_TYPE_END);

    /* The baseband object: descriptor, eleven sub-component words with the
     * spare at word 16, six processors, the mix-in's table and the link. */
    HcaHwComponentBbSarpa_Lumo *b = bb();
    const uint32_t *w = words_of(b);
    EXPECT_EQ(w[6], hcaPtrWord(b->ani));
    EXPECT_EQ(w[7], hcaPtrWord(b->rtt));
    EXPECT_EQ(w[8], hcaPtrWord(b->pcssIf));
    EXPECT_EQ(w[9], hcaPtrWord(b->reset));
    EXPECT_EQ(w[10], hcaPtrWord(b->init));
    EXPECT_EQ(w[11], hcaPtrWord(b->phy));
    EXPECT_EQ(w[12], hcaPtrWord(b->spectral));
    EXPECT_EQ(w[13], hcaPtrWord(b->debug));
    EXPECT_EQ(w[14], hcaPtrWord(b->spurMit));
    EXPECT_EQ(w[15], 0u) << "spare";
    EXPECT_EQ(w[16], hcaPtrWord(b->Dfs));
    for (uint32_t i = 0; i < HCA_PROCS; i++)
        EXPECT_EQ(w[17 + i], hcaPtrWord(b->proc[i]));
    EXPECT_EQ(hcaPtrWord(static_cast<HcaMemAlloc *>(b)), hcaPtrWord(b) + 23 * 4) << "mix-in part";
    EXPECT_EQ(w[24], hcaPtrWord(b->pcss));
    EXPECT_EQ(sizeof(HcaHwComponentBbSarpa_Lumo), 25u * 4u);
}

TEST_F(HcaComponents, WrappersHandOverFramesOfArgumentWords)
{
    hca_rig::frame_keeper bbk, trxk;
    hca_rig::slot_swap s0(HCA_COMP_BB, &bbk), s1(HCA_COMP_TRX, &trxk);
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    hcaBbCmdSel_reset_503(phy, 15);
    (void)hcaBbCmd_init_704();
    hcaTrxCmdSel_11667(5);
    uint8_t mac[6];
    (void)hcaTrxCmdSel_195xx(0, mac);

    ASSERT_EQ(bbk.frames.size(), 2u);
    /* id 0x547, 4 argument bytes, then the address of the words. */
    EXPECT_EQ(std::vector<uint8_t>(bbk.frames[0].frame.begin(), bbk.frames[0].frame.begin() + 8),
              (std::vector<uint8_t>{0x47, 0x05, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}));
    EXPECT_EQ(bbk.frames[0].args, le_words({hcaPtrWord(phy)}));
    /* No arguments: a count of 0 and a null argument pointer. */
    EXPECT_EQ(bbk.frames[1].frame, le_words({0x704, 0, 0}));
    ASSERT_EQ(trxk.frames.size(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(trxk.frames[0].frame.begin(), trxk.frames[0].frame.begin() + 8),
              le_words({0x11667, 4}));
    EXPECT_EQ(trxk.frames[0].args, le_words({5}));
    EXPECT_EQ(trxk.frames[1].args, le_words({hcaPtrWord(mac)})) << "an out-location is a pointer word";
}

/* ---- construction and release ------------------------------------------------------------ */

TEST_F(HcaComponents, ConstructionSetsEverySubComponentAndThePcssConfiguration)
{
    HcaHwComponentBbSarpa_Lumo *b = bb();
    const void *subs[] = {
        b->ani, b->rtt, b->pcssIf, b->reset, b->init, b->phy, b->spectral, b->debug, b->spurMit, b->Dfs, b->pcss};
    for (const void *p : subs)
        EXPECT_NE(p, nullptr);
    EXPECT_EQ(b->spare, nullptr);
    EXPECT_EQ(static_cast<HcaHwComponentBbBase_pcssIf *>(b->pcssIf)->pcss, b->pcss);
    EXPECT_EQ(words_of(b->pcssIf)[2], hcaPtrWord(b->pcss)) << "the pcss object is the third word";
    EXPECT_NE(b->pcss->ipc, nullptr);
    EXPECT_EQ(static_cast<HcaHwComponentBbSarpa_Lumo_reset *>(b->reset)->pcss, b->pcss)
        << "the current link is set before the reset constructor runs";
    EXPECT_EQ(hcaCurPcss, b->pcss);
    EXPECT_EQ(hcaPcssCfg.present, 1u);
    EXPECT_EQ(hcaPcssCfg.ringSetOffset, 1u);
    EXPECT_EQ(hcaPcssCfg.ringSet, 1u);
    EXPECT_EQ(hcaPcssCfg.bufSize1, 0x830u);
    EXPECT_EQ(hcaPcssCfg.bufSize2, 0x830u);
    EXPECT_EQ(static_cast<HcaHwComponentBbSarpa_Lumo_phy *>(b->phy)->flag, 0u);
    EXPECT_EQ(b->complete(), 1u);
}

TEST_F(HcaComponents, AReleaseDestroysEachSubComponentOnceInOrder)
{
    HcaHwComponentBbSarpa_Lumo *b = bb();
    b->releaseSubs();
    const hcaBbReleaseLog *l = hcaBbReleaseLogGet();
    const std::vector<uint32_t> order = {HCA_BB_SUB_ANI,
                                         HCA_BB_SUB_RTT,
                                         HCA_BB_SUB_RESET,
                                         HCA_BB_SUB_INIT,
                                         HCA_BB_SUB_PHY,
                                         HCA_BB_SUB_SPECTRAL,
                                         HCA_BB_SUB_DEBUG,
                                         HCA_BB_SUB_SPURMIT,
                                         HCA_BB_SUB_PCSS,
                                         HCA_BB_SUB_PCSSIF,
                                         HCA_BB_SUB_DFS};
    EXPECT_EQ(std::vector<uint32_t>(l->order, l->order + l->n), order);
    const void *fields[] = {b->ani,
                            b->rtt,
                            b->pcssIf,
                            b->reset,
                            b->init,
                            b->phy,
                            b->spectral,
                            b->debug,
                            b->spurMit,
                            b->spare,
                            b->Dfs,
                            b->pcss};
    for (const void *p : fields)
        EXPECT_EQ(p, nullptr);
    /* The object's own release finds nothing left to destroy. */
    hcaComponentsRelease();
    EXPECT_EQ(l->n, order.size());
    for (uint32_t i = 0; i < HCA_COMP_SLOTS; i++)
        EXPECT_EQ(hcaComponentTable[i], nullptr);
}

/* A heap that gives `left` more blocks, then none. */
uint32_t g_heap_left;
void *counted_heap(size_t bytes)
{
    if (g_heap_left == 0)
        return nullptr;
    g_heap_left--;
    return fw_malloc(bytes);
}

TEST_F(HcaComponents, ASpentHeapFailsTheWalkAndReleasesWhatWasMade)
{
    /* The heap gives the six command processors, then ani, reset, phy and
     * spurMit; what the arena gave before the refusal is destroyed once. */
    struct row {
        uint32_t heap_blocks;
        uint32_t released;
    } rows[] = {{0, 0}, {5, 0}, {6, 1}, {7, 3}, {8, 5}, {9, 8}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.heap_blocks);
        hcaComponentsRelease();
        *hcaBbReleaseLogGet() = hcaBbReleaseLog{};
        g_heap_left = r.heap_blocks;
        hcaHeapAlloc = counted_heap;
        EXPECT_EQ(hcaConfigInit(hcaComponentDescTable), 0u);
        hcaHeapAlloc = saved_heap_;
        for (uint32_t i = 0; i < HCA_COMP_SLOTS; i++)
            EXPECT_EQ(hcaComponentTable[i], nullptr);
        EXPECT_EQ(hcaBbReleaseLogGet()->n, r.released);
        for (uint32_t id = 0; id < HCA_BB_SUBS; id++)
            EXPECT_LE(hcaBbReleaseLogGet()->count[id], 1u);
        /* Every command then answers the unknown value with one trace. */
        const uint32_t before = traces_now();
        EXPECT_EQ(hcaBbSend(0x702, nullptr, 0), HCA_CMD_UNKNOWN);
        EXPECT_EQ(traces_since(before), 1u);
        EXPECT_EQ(hcaTrxCmd(0x11611), HCA_CMD_UNKNOWN);
        EXPECT_EQ(traces_since(before), 2u);
    }
}

/* ---- routing ---------------------------------------------------------------------------------- */

TEST_F(HcaComponents, TheBasebandRoutesEachIdByItsRange)
{
    struct row {
        uint32_t id;
        std::vector<uint32_t> args;
        uint32_t answer;
    } rows[] = {
        {0x1300, {}, HCA_CMD_UNKNOWN},
        {0x100, {}, HCA_CMD_UNKNOWN},
        {0x102, {}, HCA_CMD_UNKNOWN},
        {0x70B, {}, HCA_CMD_UNKNOWN},
        {0x0FF, {}, HCA_CMD_UNKNOWN},
        {0x1700, {}, HCA_CMD_UNKNOWN},
        {0x10000, {}, HCA_CMD_UNKNOWN},
        {0x702, {}, 2},
        {0x704, {}, 0},
        {0x705, {}, 1},
        {0x70A, {0}, 0},
        {0x707, {8, 0}, 0},
        {0x707, {0, 8}, 0},
        {0x707, {3, 0}, 1},
        {0x707, {3, 1}, 0},
        {0x706, {}, (2u << 8) | 8u},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(::testing::Message() << std::hex << r.id);
        std::vector<uint32_t> a = r.args;
        EXPECT_EQ(hcaBbSend(r.id, a.empty() ? nullptr : a.data(), (uint32_t)a.size()), r.answer);
    }
    /* The version answer comes from the chip layer's operation. */
    phyDevOpTable t = *phydev_ops_build();
    t.op[356] = nullptr;
    phydev_ops_install(&t);
    EXPECT_EQ(hcaBbSend(0x706, nullptr, 0), 0u);
    phydev_ops_install(nullptr);
    /* The two-output query of both objects. */
    for (uint32_t slot : {HCA_COMP_BB, HCA_COMP_TRX}) {
        uint32_t o0 = 0xAA, o1 = 0xBB;
        EXPECT_EQ(hcaComponentTable[slot]->queryPair(3, &o0, &o1), 1u);
        EXPECT_EQ(o0, 0u);
        EXPECT_EQ(o1, 0u);
    }
}

TEST_F(HcaComponents, AnUnnamedResetIdIsLogged)
{
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(hcaBbSend(0x5FE, nullptr, 0), HCA_CMD_UNKNOWN);
    EXPECT_EQ(hcaBbSend(0x6A0, nullptr, 0), HCA_CMD_UNKNOWN);
    EXPECT_EQ(log_records::of(seq, "Error: processCmd ID of %u, unknown state"),
              (std::vector<std::vector<uint32_t>>{{0x5FE}, {0x6A0}}));
}

TEST_F(HcaComponents, TheResetSelectorNamesItsIdByKind)
{
    struct row {
        uint32_t kind, id;
    } rows[] = {{15, 0x547}, {1, 0x570}, {20, 0x53A}, {24, 0x508}, {0, 0x503}, {25, 0x503}, {11, 0x54D}};
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    for (const row &r : rows) {
        SCOPED_TRACE(r.kind);
        *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
        hcaBbCmdSel_reset_503(phy, r.kind);
        const hcaJournal *j = hcaJournalGet(HCA_COMP_BB);
        ASSERT_EQ(j->n, 1u);
        EXPECT_EQ(j->f[0].cmdId, r.id);
        EXPECT_EQ(j->f[0].argBytes, 4u);
        EXPECT_EQ(j->f[0].w[0], hcaPtrWord(phy));
    }
}

TEST_F(HcaComponents, EachBasebandWrapperSendsItsWordsAndKeepsWhatItsCallerReadsBack)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    const uint32_t p = hcaPtrWord(phy);
    const uint8_t rtt_rec[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t cur[PHYRF_PEER_PARAM_WORDS];
    /* Word 2 of the per-peer values set as the WAL's parameter 2 sets it. */
    phyrf_bb_peer_param_reset();
    const uint32_t none[PHYRF_PEER_PARAM_WORDS] = {};
    phyrf_SetPeerParam(phy, none, 1, 2, 0x77);
    phyrf_ucode_counter_set(9, 0x1234);
    hca_rig::scripted_answer bb(HCA_COMP_BB);
    bb.answer(hcaBbResetSel503Id(11), 1);
    struct row {
        const char *what;
        void (*send)(phyrf_phy_ctx *, const uint8_t *, uint32_t *);
        uint32_t id;
        std::vector<uint32_t> words; /* 0xFFFFFFFF: the PHY context, 0xFFFFFFFE: the record */
    } rows[] = {
        {"platform reset", [](phyrf_phy_ctx *, const uint8_t *, uint32_t *) { hcaBbCmd_reset_52E(); }, 0x52E, {}},
        {"reset interface", [](phyrf_phy_ctx *, const uint8_t *, uint32_t *) { hcaBbCmdSel_reset_539(4); }, 0x539, {4}},
        {"spatial-reuse colour",
         [](phyrf_phy_ctx *x, const uint8_t *, uint32_t *) { hcaBbCmd_reset_51F(x, 1, 0x50, 9); },
         0x51F,
         {0xFFFFFFFFu, 1, 0x50, 9}},
        {"spatial-reuse flag",
         [](phyrf_phy_ctx *x, const uint8_t *, uint32_t *) { phyrf_reset_BbResetCmd501_k5(x, 1); },
         0x545,
         {0xFFFFFFFFu, 1}},
        {"association id",
         [](phyrf_phy_ctx *x, const uint8_t *, uint32_t *) { hcaBbCmd_phy_907(x, 6); },
         0x907,
         {0xFFFFFFFFu, 6}},
        {"transmit control",
         [](phyrf_phy_ctx *x, const uint8_t *, uint32_t *) { hcaBbCmd_phy_90A(x, 0, 0, 64); },
         0x90A,
         {0xFFFFFFFFu, 0, 0, 64}},
        {"ranging",
         [](phyrf_phy_ctx *x, const uint8_t *r, uint32_t *) { hcaBbCmdSel_rtt_305(x, r, 2); },
         0x305,
         {0xFFFFFFFFu, 0xFFFFFFFEu, 2}},
        {"microcode counter",
         [](phyrf_phy_ctx *x, const uint8_t *, uint32_t *) { EXPECT_EQ(phyrf_reset_BbResetCmd55F_k0(x, 9), 0x1234u); },
         0x528,
         {0xFFFFFFFFu, 9}},
        {"PHY reset off",
         [](phyrf_phy_ctx *x, const uint8_t *, uint32_t *) { EXPECT_EQ(phyrf_reset_BbResetCmd503_k11(x), 1u); },
         0x54D,
         {0xFFFFFFFFu}},
        {"per-peer values",
         [](phyrf_phy_ctx *x, const uint8_t *, uint32_t *c) {
             hcaBbCmd_phy_908(x, c);
             EXPECT_EQ(c[2], 0x77u) << "the values the layer set last";
         },
         0x908,
         {0xFFFFFFFFu, 0}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        *hcaJournalGet(HCA_COMP_BB) = hcaJournal{};
        r.send(phy, rtt_rec, cur);
        std::vector<uint32_t> want;
        for (uint32_t w : r.words)
            want.push_back(w == 0xFFFFFFFFu ? p : w == 0xFFFFFFFEu ? hcaPtrWord(rtt_rec) : w);
        if (r.id == 0x908)
            want[1] = hcaPtrWord(cur);
        EXPECT_EQ(hca_rig::frames(HCA_COMP_BB, r.id), (hca_rig::words{want}));
        EXPECT_EQ(hcaJournalGet(HCA_COMP_BB)->n, 1u);
    }
    phyrf_bb_peer_param_reset();
}

/* ---- the init commands ------------------------------------------------------------------------ */

TEST_F(HcaComponents, PhyBasesFollowTheModeIndex)
{
    struct row {
        uint32_t mode;
        uint32_t base, pcss, mode_after;
    } rows[] = {{0, 0xE5300000u, 0xE5300C30u, 0}, {9, 0xE5300000u, 0xE5300C30u, 0}, {3, 0, 0xC30u, 3}};
    /* The mode index, the PCSS base and the global input are the process's:
     * the rows leave them as they found them for the tests after. */
    const uint32_t saved_mode = phyRfMode;
    const uint32_t saved_pcss = hcaPcssBase;
    const phyInput saved_in = *phyDevGetGlobalInput();
    for (const row &r : rows) {
        SCOPED_TRACE(r.mode);
        phyRfMode = r.mode;
        phyrf_phy_ctx h = {0, 0, 0x1111, 0x2222};
        (void)hcaBbCmd_init_700(&h);
        EXPECT_EQ(h.regs, r.base);
        EXPECT_EQ(h.phyBaseExt, 0u);
        EXPECT_EQ(hcaPcssBase, r.pcss);
        EXPECT_EQ(phyRfMode, r.mode_after);

        phyInput *in = phyDevGetGlobalInput();
        memset(in, 0x5A, sizeof *in);
        const uint32_t before = traces_now();
        (void)hcaBbCmd_init_703();
        EXPECT_EQ(phyInBase(in), r.base);
        EXPECT_EQ(phyInBaseExt(in), 0u);
        EXPECT_EQ(phyRd16(in->boardId), 0x00FFu);
        EXPECT_EQ(in->phyId, 0u);
        EXPECT_EQ(traces_since(before), r.base == 0 ? 1u : 0u) << "a base of 0 leaves an error trace";
    }
    phyRfMode = saved_mode;
    hcaPcssBase = saved_pcss;
    *phyDevGetGlobalInput() = saved_in;
}

TEST_F(HcaComponents, TheStartUpBindsPhyZeroAndTheChipLayer)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    const phyrf_phy_ctx saved = *phy;
    memset(phyDevGetGlobalInput(), 0, sizeof(phyInput));
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(phyrf_init_Init(), phyrf_hds_Attach()) << "the start-up returns the settings engine's attach";
    EXPECT_NE(hcaComponentTable[0], nullptr);
    EXPECT_NE(hcaComponentTable[1], nullptr);
    EXPECT_EQ(phyrf_init_GetPhyRfMode(), 0u);
    EXPECT_EQ(phyrf_init_GetNumPhys(), 1u);
    EXPECT_EQ(phy->regs, 0xE5300000u);
    EXPECT_EQ(phy->phyBaseExt, 0u);
    const phyInput *in = phyDevGetGlobalInput();
    EXPECT_EQ(phyInBase(in), 0xE5300000u);
    EXPECT_EQ(phyInBaseExt(in), 0u);
    EXPECT_EQ(phyRd16(in->boardId), 0x00FFu);
    uint8_t wlan[4] = {};
    EXPECT_EQ(phyDevGetParam(wlan), 1u);
    EXPECT_EQ(phyRd32(wlan), 0xE5000000u);
    EXPECT_EQ(log_records::of(seq, "SetHdlWlanBase: WLAN_VESK_BASE PA= 0x%x VA=0x%x"),
              (std::vector<std::vector<uint32_t>>{{0x0C000000u, 0xE5000000u}}));
    /* The layer's two mutexes are usable once it is up. */
    phyrf_LockPhyCtxMutex();
    phyrf_UnlockPhyCtxMutex();
    phyrf_LockCalMutex();
    phyrf_UnlockCalMutex();
    *phy = saved;
}

TEST_F(HcaComponents, AStartUpWhoseWalkFailsKeepsModeZeroAndAnswersUnknown)
{
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    const phyrf_phy_ctx saved = *phy;
    memset(phyDevGetGlobalInput(), 0, sizeof(phyInput));
    hcaComponentsRelease();
    hcaHeapAlloc = [](size_t) -> void * { return nullptr; };
    phyRfMode = 3;
    const uint32_t before = traces_now();
    const uint32_t seq = log_records::mark();
    (void)phyrf_init_Init();
    hcaHeapAlloc = saved_heap_;
    for (uint32_t i = 0; i < HCA_COMP_SLOTS; i++)
        EXPECT_EQ(hcaComponentTable[i], nullptr);
    EXPECT_EQ(phyrf_init_GetPhyRfMode(), 0u) << "the unknown answer is no mode index";
    EXPECT_EQ(phyrf_init_GetNumPhys(), 0u);
    EXPECT_EQ(phy->regs, 0u);
    EXPECT_EQ(phy->phyBaseExt, 0u);
    EXPECT_EQ(phyInBase(phyDevGetGlobalInput()), 0u) << "no init object filled the chip layer's input";
    EXPECT_TRUE(log_records::of(seq, "SetHdlWlanBase: WLAN_VESK_BASE PA= 0x%x VA=0x%x").empty());
    EXPECT_GE(traces_since(before), 5u) << "each init command to the empty slot leaves a trace";
    /* A later mode change on the empty layer stays in range too. */
    phyrf_init_SetPhyRfMode(0);
    EXPECT_EQ(phyrf_init_GetPhyRfMode(), 0u);
    *phy = saved;
    memset(phyDevGetGlobalInput(), 0, sizeof(phyInput));
}

/* ---- the hardware-recipe interface ------------------------------------------------------------- */

TEST_F(HcaComponents, ChannelsClassifyIntoBandwidthAndModeCodes)
{
    struct row {
        const char *what;
        uint32_t mode;
        uint16_t flags, freq2;
        uint32_t bw;
    } rows[] = {
        {"legacy flag bit 0 over a wide mode", 28, 1, 0, 0},
        {"a 20 MHz mode", 0, 0, 0, 0},
        {"mask 0x024212C0", 6, 0, 0, 1},
        {"mask 0x024212C0, high word", 32, 0, 0, 1},
        {"mask 0x04842400", 10, 0, 0, 2},
        {"mask 0x10108000, one segment", 20, 0, 0, 4},
        {"mask 0x08084000", 14, 0, 0, 3},
        {"mode 15 with a second segment", 15, 0, 5775, 4},
        {"mask 0x60000000", 29, 0, 0, 9},
        {"mask 0x10108000 with the 320 MHz sub-mode", 28, 0x2000, 0, 7},
        {"an index past every mask", 63, 0, 0, 0},
        {"an index of 64", 64, 0, 0, 0},
        {"an index far past the masks", 200, 0x3000, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const hwsChannel ch = {5180, 5210, r.freq2, r.mode, r.flags};
        EXPECT_EQ(hwsSetBwCode(&ch), r.bw);
        EXPECT_EQ(phyDevGetGlobalInput()->bwCode, r.bw);
    }
    struct mode_row {
        uint32_t flags, mode;
    } modes[] = {{0x3000, 16}, {0x2000, 8}, {0x1000, 4}, {2, 2}, {3, 1}, {0x3002, 2}, {0, 0}};
    for (const mode_row &m : modes) {
        EXPECT_EQ(hwsSetPhyMode(m.flags), m.mode) << m.flags;
        EXPECT_EQ(phyDevGetGlobalInput()->phy_mode, m.mode);
    }
    const uint32_t index_bytes[] = {1, 2, 3, 0, 4, 2, 4, 0, 1, 1};
    for (uint32_t mode = 0; mode < 10; mode++) {
        SCOPED_TRACE(mode);
        phyRfMode = mode;
        EXPECT_EQ(hwsSetModeIndex(), index_bytes[mode]);
        EXPECT_EQ(phyDevGetGlobalInput()->mode20, index_bytes[mode]);
        phyRfMode = mode;
        EXPECT_EQ(hwsSetMode2(), mode == 2 || mode == 4 ? 1u : 0u);
        EXPECT_EQ(phyDevGetGlobalInput()->isSBS, mode == 2 || mode == 4 ? 1u : 0u);
    }
}

TEST_F(HcaComponents, BindingFollowsTheHandleAndLoadsTheBoardOnce)
{
    uint8_t board[128] = {};
    board[64] = 0x34;
    board[65] = 0x12;
    trx_rec_rig::install();
    trx_rec_rig::answer_set(0x11724, hcaPtrWord(board));
    const uint32_t recs[4] = {0x1175A, 0x1175B, 0x1175C, 0x1175D}; /* kinds 4, 3, 2, 1 */
    for (uint32_t i = 0; i < 4; i++)
        trx_rec_rig::answer_set(recs[i], 0x1000u * (i + 1));
    phyInput *in = phyDevGetGlobalInput();
    memset(in, 0, sizeof *in);
    /* The binds leave the board records' made-up addresses in the global
     * input: the next test finds it empty. */
    struct input_forget {
        ~input_forget() { memset(phyDevGetGlobalInput(), 0, sizeof(phyInput)); }
    } forget;
    phyWr32(in->phyBase, 0xE5300000u);
    in->boardId[0] = 0xFF;

    struct row {
        const char *what;
        uint32_t mode, base, ext;
        bool mismatch;
        uint32_t ext_after;
    } rows[] = {
        {"matching handle", 0, 0xE5300000u, 0x40, false, 0x40},
        {"another base", 0, 0xE5400000u, 0x80, true, 0x80},
        {"mode index 2", 2, 0xE5300000u, 0x80, false, 0},
        {"mode index 4, another base", 4, 0x1000u, 0x80, true, 0},
        {"mode index 9", 9, 0xE5300000u, 0x44, false, 0x44},
    };
    *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        phyRfMode = r.mode;
        const uint32_t ext_before = phyInBaseExt(in);
        phyrf_phy_ctx h = {0, 0, r.base, r.ext};
        const uint32_t seq = log_records::mark();
        hwsBind(&h, 1);
        const auto logs =
            log_records::of(seq, "pHandle: phyBase 0x%x, phyBaseExt 0x%x - phyInput: phyBase 0x%x, phyBaseExt 0x%x");
        const bool ext_differs = r.ext != ext_before && ext_before != 0;
        ASSERT_EQ(logs.size(), r.mismatch || ext_differs ? 1u : 0u);
        if (!logs.empty())
            EXPECT_EQ(logs[0], (std::vector<uint32_t>{r.base, r.ext, 0xE5300000u, ext_before}));
        EXPECT_EQ(phyInBaseExt(in), r.ext_after);
        EXPECT_EQ(phyRd16(in->boardId), 0x1234u);
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(phyRd32(reinterpret_cast<uint8_t *>(in) + 60 + 4 * i), 0x1000u * (i + 1));
        /* Without the check nothing is logged. */
        const uint32_t seq2 = log_records::mark();
        hwsBindNoCheck(&h);
        EXPECT_TRUE(log_records::formats(seq2).empty());
    }
    /* Each board query went out once for all the binds. */
    const hcaJournal *j = hcaJournalGet(HCA_COMP_TRX);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; i < j->n; i++)
        ids.push_back(j->f[i].cmdId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x11724, 0x1175A, 0x1175B, 0x1175C, 0x1175D}));
}

}  // namespace
