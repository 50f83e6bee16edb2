// The component command stubs: the bytes of the frames they build (id,
// byte count, block) in golden form, the ids their selectors pick, the
// narrowing of their results, and what a stub answers when its object is
// missing or does not take the id.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_bb.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "tests/support/hca_rig.h"
#include "tests/support/hca_route_rig.h"
#include "tests/support/log_records.h"

namespace {

using hca_rig::frame_keeper;
using hca_rig::slot_swap;

struct sent {
    uint32_t slot, id, bytes;
    std::vector<uint8_t> block;
};

/* Runs call with a keeper in both slots: the one frame it sent. */
sent one_frame(const std::function<void()> &call, uint32_t answer = 0)
{
    frame_keeper bb, trx;
    bb.answer = trx.answer = answer;
    slot_swap s0(HCA_COMP_BB, &bb), s1(HCA_COMP_TRX, &trx);
    call();
    EXPECT_EQ(bb.frames.size() + trx.frames.size(), 1u);
    const frame_keeper &k = bb.frames.empty() ? trx : bb;
    if (k.frames.empty())
        return {};
    const auto &f = k.frames[0];
    uint32_t w[3];
    memcpy(w, f.frame.data(), sizeof w);
    return {bb.frames.empty() ? HCA_COMP_TRX : HCA_COMP_BB, w[0], w[1], f.args};
}

TEST(HcaCmdStubs, FramesCarryTheIdTheCountAndTheBlockFieldByField)
{
    const struct {
        const char *what;
        std::function<void()> call;
        sent want;
    } rows[] = {
        {"six parameters, one word and five bytes",
         [] { hcaBbCmd_debug_D07(0x11223344, 1, 2, 3, 4, 5); },
         {HCA_COMP_BB, 0xD07, 12, {0x44, 0x33, 0x22, 0x11, 1, 2, 3, 4, 5, 0, 0, 0}}},
        {"a halfword after a word: six bytes counted eight",
         [] { hcaBbCmd_phy_907(reinterpret_cast<phyrf_phy_ctx *>(0x12345678u), 0xBEEF); },
         {HCA_COMP_BB, 0x907, 8, {0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0, 0}}},
        {"nine bytes counted twelve",
         [] { hcaBbCmd_debug_D0A(0xA1A2A3A4, 0xB1B2, 0xC1, 0xC2, 0xC3); },
         {HCA_COMP_BB, 0xD0A, 12, {0xA4, 0xA3, 0xA2, 0xA1, 0xB2, 0xB1, 0xC1, 0xC2, 0xC3, 0, 0, 0}}},
        {"a one-byte block counted one", [] { hcaBbCmdSel_ani_115(0x1FF, 0); }, {HCA_COMP_BB, 0x115, 1, {0xFF}}},
        {"a two-byte block counted two", [] { hcaBbCmd_reset_55B(7, 9); }, {HCA_COMP_BB, 0x55B, 2, {7, 9}}},
        {"a fixed word between the parameters",
         [] { hcaBbCmd_reset_529(1, 2); },
         {HCA_COMP_BB, 0x529, 12, {1, 0, 0, 0, 0x5D, 0, 0, 0, 2, 0, 0, 0}}},
        {"no block", [] { hcaBbCmd_reset_55A(); }, {HCA_COMP_BB, 0x55A, 0, {}}},
        {"a byte placed after three words",
         [] { hcaTrxCmd_10A00(0x10, 0x21, 0x32, 0x43); },
         {HCA_COMP_TRX, 0x10A00, 16, {0x10, 0, 0, 0, 0x32, 0, 0, 0, 0x43, 0, 0, 0, 0x21, 1, 0, 0}}},
        {"a wrapper passes its parameters around a fixed zero",
         [] { hcaBbCmd_debug_D26(5, 6); },
         {HCA_COMP_BB, 0xD26, 12, {5, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0}}},
        {"a raw calSms stub",
         [] { hcaTrxCmd_11002(0xAABBCCDD, 3); },
         {HCA_COMP_TRX, 0x11002, 8, {0xDD, 0xCC, 0xBB, 0xAA, 3, 0, 0, 0}}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const sent got = one_frame(r.call);
        EXPECT_EQ(got.slot, r.want.slot);
        EXPECT_EQ(got.id, r.want.id);
        EXPECT_EQ(got.bytes, r.want.bytes);
        EXPECT_EQ(got.block, r.want.block);
    }
}

TEST(HcaCmdStubs, SelectorsSendTheIdOfTheirKindAndTheDefaultForAnyOther)
{
    const struct {
        const char *what;
        std::function<void()> call;
        uint32_t slot, id, bytes;
    } rows[] = {
        {"kind 0", [] { hcaBbCmdSel_ani_103(1, 0); }, HCA_COMP_BB, 0x103, 4},
        {"kind 1", [] { hcaBbCmdSel_ani_103(1, 1); }, HCA_COMP_BB, 0x112, 4},
        {"kind 3", [] { hcaBbCmdSel_ani_103(1, 3); }, HCA_COMP_BB, 0x10D, 4},
        {"an unlisted kind", [] { hcaBbCmdSel_ani_103(1, 4); }, HCA_COMP_BB, 0x103, 4},
        {"a huge kind", [] { hcaBbCmdSel_ani_103(1, 0xFFFFFFFF); }, HCA_COMP_BB, 0x103, 4},
        {"ani 0x115 kind 1 goes to the transceiver", [] { hcaBbCmdSel_ani_115(2, 1); }, HCA_COMP_TRX, 0x11414, 1},
        {"ani 0x115 kind 2 stays", [] { hcaBbCmdSel_ani_115(2, 2); }, HCA_COMP_BB, 0x115, 1},
        {"init 0x706 kind 2 goes to the transceiver", [] { hcaBbCmdSel_init_706(2); }, HCA_COMP_TRX, 0x10009, 0},
        {"bdf 0x11606 kind 2 drops its byte", [] { hcaTrxCmdSel_11606(1, 2, 3, 2); }, HCA_COMP_TRX, 0x1178F, 8},
        {"bdf 0x11606 kind 1 keeps it", [] { hcaTrxCmdSel_11606(1, 2, 3, 1); }, HCA_COMP_TRX, 0x11621, 12},
        {"bdf 0x11603 kind 24 sends one word", [] { phyrf_TrxCmd195xx_k(1, 2, 24); }, HCA_COMP_TRX, 0x1164F, 4},
        {"bdf 0x11603 kind 1 is unlisted", [] { phyrf_TrxCmd195xx_k(1, 2, 1); }, HCA_COMP_TRX, 0x11603, 8},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const sent got = one_frame(r.call);
        EXPECT_EQ(got.slot, r.slot);
        EXPECT_EQ(got.id, r.id);
        EXPECT_EQ(got.bytes, r.bytes);
    }
}

TEST(HcaCmdStubs, NarrowedResultsKeepTheirLowBits)
{
    uint32_t u8 = 0, s16 = 0;
    one_frame([&] { u8 = hcaBbCmd_ani_116(); }, 0x12345678);
    one_frame([&] { s16 = (uint32_t)(int32_t)hcaBbCmdSel_reset_555(1, 2, 1); }, 0x0001FFFE);
    EXPECT_EQ(u8, 0x78u);
    EXPECT_EQ(s16, 0xFFFFFFFEu) << "sign-extended";
    uint32_t unknown = 0;
    one_frame([&] { unknown = hcaBbCmd_ani_116(); }, HCA_CMD_UNKNOWN);
    EXPECT_EQ(unknown, 0xDEu) << "the unknown value is handed on narrowed";
}

TEST(HcaCmdStubs, FtmReceiverStubsNameThemselvesThenSend)
{
    const uint32_t mark = log_records::mark();
    const sent got = one_frame([] { ftmIf_SetRxListen(0x42); });
    EXPECT_EQ(log_records::formats(mark), std::vector<std::string>{"ftmIf_SetRxListen"});
    EXPECT_EQ(got.id, 0x10C05u);
    EXPECT_EQ(got.block, (std::vector<uint8_t>{0x42, 0, 0, 0}));
    const sent deaf = one_frame([] { ftmIf_SetRxDeaf(1, 2); });
    EXPECT_EQ(deaf.id, 0x10C03u);
    EXPECT_EQ(deaf.bytes, 8u);
}

TEST(HcaCmdStubs, TheTransceiverAnswersUnknownToABasebandIdAndAnEmptySlotLeavesATrace)
{
    hca_route_rig::call_log log;
    HcaHwComponentTrx trx;
    hca_route_rig::trx_fill(trx, &log);
    {
        slot_swap s(HCA_COMP_TRX, &trx);
        EXPECT_EQ(hcaTrxCmdRaw(0x903, 1, 2), HCA_CMD_UNKNOWN);
        EXPECT_EQ(hcaTrxCmdRaw(0xFFFF, 1, 2), HCA_CMD_UNKNOWN);
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(hcaTrxCmd_11002(7, 8), hca_route_rig::k_answer_tag | 3);
    }
    slot_swap empty(HCA_COMP_BB, nullptr);
    const int before = cmnos_error_trace_get()->index;
    EXPECT_EQ(hcaBbCmd_debug_D07(1, 2, 3, 4, 5, 6), HCA_CMD_UNKNOWN);
    EXPECT_EQ((cmnos_error_trace_get()->index - before + CMNOS_ERROR_TRACE_ENTRIES) % CMNOS_ERROR_TRACE_ENTRIES, 1);
}

}  // namespace
