// The signalling common field of a downlink multi-user PPDU: the firmware
// writes it into the PPDU's PHY TLV payload of a type-one descriptor, and
// the bytes are matched against the field written out by hand (subfields
// at payload byte 480, the control word at 488: count in bits 0-3, the
// centre 26-tone bits in 8-9, the MCS in 16-19, bit 8 of each subfield in
// 20-27, EHT in bit 28, valid in bit 31).  A field with no subfield or more
// than the eight it holds leaves the payload as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sched/sched_algo_cmd.h"
#include "wal/tx_send/wal_tx_send_ppdu.h"
#include "whal/whal_xmit_desc.h"

namespace {

/* The type-one descriptor's PHY TLV payload: the TLV sits at TLV offset 656. */
constexpr uint32_t kPhyPayload = WHAL_PPDU_DESC_HDR_LEN + 656 + WHAL_TLV_HDR_LEN;

TEST(TxSendSig, TheCommonFieldLandsAsItsBytes)
{
    struct row {
        const char *what;
        sched_ru_sig sig;
        bool written;
        uint8_t ctrl[4];
    };
    const row rows[] = {
        {"EHT, three subfields", {3, 2, 5, 1, {1, 2, 3, 4, 5, 6, 7, 8}, 0x81, {}}, true, {0x03, 0x02, 0x15, 0x98}},
        {"HE, eight subfields, fields cut to their widths",
         {8, 7, 0x1F, 0, {9, 9, 9, 9, 9, 9, 9, 9}, 0xFF, {}},
         true,
         {0x08, 0x03, 0xFF, 0x8F}},
        {"no subfield", {0, 1, 1, 1, {1}, 1, {}}, false, {}},
        {"nine subfields", {9, 1, 1, 1, {1}, 1, {}}, false, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> blk(4096, 0xEE);
        blk[WHAL_PPDU_DESC_TYPE_OFF] = WHAL_PPDU_DESC_TYPE_1;
        const std::vector<uint8_t> before = blk;
        tx_send_ru_sig_write(blk.data(), &r.sig);
        if (!r.written) {
            EXPECT_EQ(blk, before);
            continue;
        }
        EXPECT_EQ(memcmp(blk.data() + kPhyPayload + 480, r.sig.sub, 8), 0);
        EXPECT_EQ(memcmp(blk.data() + kPhyPayload + 488, r.ctrl, 4), 0);
        /* Nothing else of the block changes. */
        for (uint32_t i = 0; i < blk.size(); i++)
            if (i < kPhyPayload + 480 || i >= kPhyPayload + 492)
                ASSERT_EQ(blk[i], before[i]) << "byte " << i;
    }
}

}  // namespace
