/*
 * The EML Operating Mode Notification of a multi-link station: the frames
 * the local send puts on the air for each combination of EMLSR mode and
 * parameter update (bytes, TID 31, the vdev's sequence number) and the
 * MAC's multi-link record.  The release of the peer's module-2 block is
 * shown on the connection pause's soc (wal_emlsr_block_test.cpp).
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_mgmt_local_env.h"
#include "wlan/powersave/wlan_powersave_emlsr_protocol.h"

namespace {

using namespace wlan_test;

class EmlOmn : public MgmtLocalEnv {
protected:
    /* The one frame the air carried, checked for its header. */
    size_t seen_ = 0;
    bytes sent_body(uint32_t seq)
    {
        auto f = air();
        EXPECT_EQ(f.size(), seen_ + 1);
        if (f.size() != seen_ + 1)
            return {};
        seen_ = f.size();
        f.erase(f.begin(), f.end() - 1);
        EXPECT_EQ(f[0].tid, WLAN_EMLSR_OMN_TID);
        EXPECT_EQ(f[0].status, 0u);
        EXPECT_GE(f[0].bytes.size(), 24u);
        const bytes h(f[0].bytes.begin(), f[0].bytes.begin() + 24);
        EXPECT_EQ(h, hdr80211(0xD0, 0x00, kAp, kOwn, kAp, seq));
        return bytes(f[0].bytes.begin() + 24, f[0].bytes.end());
    }
};

TEST_F(EmlOmn, BodyCarriesTheBitmapOnlyWithEmlsrAndTheDelaysOnlyWithAnUpdate)
{
    struct row {
        uint32_t emlsr, emlmr, update;
        bytes body;
    };
    /* link bitmap 0x0203, token 9, padding delay 5, transition delay 6 (both cut to 3 bits). */
    const row rows[] = {
        {1, 0, 0, {37, 6, 9, 0x01, 0x03, 0x02}},
        {1, 1, 1, {37, 6, 9, 0x05, 0x03, 0x02, 0x35}},
        {0, 0, 1, {37, 6, 9, 0x00, 0x35}},
        {0, 1, 0, {37, 6, 9, 0x04}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "emlsr " << r.emlsr << " emlmr " << r.emlmr << " update " << r.update);
        const uint32_t seq = vdev_.mgmt_seq;
        const uint32_t mark = wlan_log_mem_written();
        ASSERT_EQ(wlan_elmsr_send_elmsr_omn_frame(&vdev_, &bss_, 0x10203, r.emlsr, r.emlmr, 9, r.update, 5, 6 + 8), 0);
        EXPECT_EQ(sent_body(seq), r.body);
        EXPECT_EQ(vdev_.mgmt_seq, (seq + 1) % 4096) << "the vdev's counter numbers the frame";
        const auto l = logs_since(
            mark, "wlan_elmsr_send_elmsr_omn_frame: eml_control_field size:%d  mode:%d link_map:%d, vdev:%d");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args, (std::vector<uint32_t>{1u, r.body[3], 0x0203u, vdev_.vdev_id}));
        const wlan_emlsr_pdev_ml *ml = wlan_emlsr_pdev_ml_get(0);
        ASSERT_NE(ml, nullptr);
        EXPECT_EQ(ml->emlsr_mode, r.emlsr);
        EXPECT_EQ(ml->link_bitmap, 0x0203u);
    }
    /* The counter wraps at 4096. */
    vdev_.mgmt_seq = 4095;
    ASSERT_EQ(wlan_elmsr_send_elmsr_omn_frame(&vdev_, &bss_, 1, 1, 0, 1, 0, 0, 0), 0);
    EXPECT_EQ(sent_body(4095).size(), 6u);
    EXPECT_EQ(vdev_.mgmt_seq, 0u);
    EXPECT_EQ(wlan_elmsr_send_elmsr_omn_frame(&vdev_, nullptr, 1, 1, 0, 1, 0, 0, 0), -1);
    EXPECT_EQ(wlan_elmsr_send_elmsr_omn_frame(nullptr, &bss_, 1, 1, 0, 1, 0, 0, 0), -1);
    EXPECT_EQ(air().size(), seen_);
}

}  // namespace
