/*
 * The 802.11az ranging core: which role a received FTM request, FTM or
 * LMR reaches under the vdev's security configuration, the packet-number
 * check of protected frames, ranging NDPAs and triggers, the sequence
 * status of the initiator's sounding, and the radio's shared pools,
 * settings and timers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chips/int/mac.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "tests/support/rtt_frames.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_rtt_ftm_env.h"
#include "whal/whal_dev.h"
#include "whal/whal_rtt.h"
#include "wlan/offldmgr.h"
#include "wlan/rtt/wlan_rtt_11az_api.h"

namespace {

using namespace wlan_test;
using rtt_frames::bytes;

// Locally administered unicast address (0x02 sets bit 1 of the first octet and leaves bit 0
// clear). It serves both as the unassociated peer's address and as the peer of the hand-made
// responder context.
const uint8_t kSta[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
// A subelement as it lies in the frame: id 0, length 6, then six body bytes. The length must keep
// matching the number of bytes after it.
const bytes kNtb = {0, 6, 1, 2, 3, 4, 5, 6};

// The link doubles as the armed flag: the sentinel in next means the timer is on no list, so a
// test can see whether a timer was started without running the clock.
bool listed(const cmnos_timer *t) { return t->next != CMNOS_TIMER_NOT_LISTED; }

// Adds to the FTM environment a peer that is not associated and a hardware layer for register
// access. Contexts are written straight into slot 0 of the initiator and responder pools instead
// of being negotiated, so each test chooses the exact state a frame meets.
class Az11Core : public FtmEnv {
protected:
    wlan_peer unassoc_{};
    whal_dev whal_{};

    void SetUp() override
    {
        FtmEnv::SetUp();
        // A fatal assertion inside the base set-up returns from that function alone, so without
        // this check the lines below would run on a half-built environment.
        if (HasFatalFailure())
            return;
        memcpy(unassoc_.mac, kSta, 6);
        unassoc_.vdev = &vdev_;
        unassoc_.peer_type = WLAN_PEER_TYPE_PASN;
        whal_.regs = WHAL_PMAC0_REGS;
        wal_.whal = &whal_;
    }
    void TearDown() override
    {
        // The tests marked these slots as used by hand, so they are unmarked by hand before the
        // base class takes the environment down.
        rtt_->init_ctxt_usage_flags = 0;
        for (resp_ctxt &rc : rtt_->resp)
            rc.ftm_state = 0;
        // whal_ belongs to this derived fixture and is destroyed before the base class's members,
        // so the WAL must let go of the pointer here.
        wal_.whal = nullptr;
        FtmEnv::TearDown();
    }
    // Fills slot 0 and marks it used in both places, in_use and bit 0 of the usage flags. Fields
    // not set here, such as the receive counters, keep their values from an earlier call, which is
    // why the tests compare differences or clear them first.
    init_ctxt *add_init(const uint8_t *mac, uint32_t subtype, uint32_t state = 0)
    {
        init_ctxt *ic = &rtt_->init[0];
        ic->in_use = 1;
        rtt_->init_ctxt_usage_flags |= 1u;
        memcpy(ic->dest_mac, mac, 6);
        ic->az_subtype = (uint8_t)subtype;
        ic->vdev = &vdev_;
        ic->curr_state = state;
        return ic;
    }
    // A responder slot has no usage bit here: a nonzero ftm_state is what marks it as taken, and
    // writing 0 there releases it. az_last_pn is left as it was.
    resp_ctxt *add_resp(const uint8_t *mac, uint32_t subtype)
    {
        resp_ctxt *rc = &rtt_->resp[0];
        rc->ftm_state = 1;
        memcpy(rc->peer_mac, mac, 6);
        rc->az_subtype = (uint8_t)subtype;
        rc->vdev = &vdev_;
        return rc;
    }
    // Takes a frame through the same entry point for every class, management or control. The
    // buffer borrows the vector's bytes without a copy, so f has to outlive the call.
    uint32_t rx(wlan_peer *peer, uint32_t cls, const bytes &f)
    {
        offldmgr_rxbuf buf{};
        buf.frame = f.data();
        buf.len = (uint32_t)f.size();
        return wlan_rtt_nondata_rx_handler(peer, cls, &buf);
    }
    // Returns the live record, not a snapshot. A caller that wants a value from before a frame
    // must copy it first.
    rtt_11az_vdev &stats() { return *wlan_rtt_11az_vdev_rec(rtt_, &vdev_); }
};

/* The counters a frame may move. */
struct counts {
    // The rows below fill these by position, so the order matters: {0, 0, 0, 0, 1, 0} is one
    // security drop and {} means that no counter moves.
    uint32_t ftm, ftmr, ista_lmr, rsta_lmr, sec_drop, rx_drop;
    bool operator==(const counts &o) const
    {
        return ftm == o.ftm && ftmr == o.ftmr && ista_lmr == o.ista_lmr && rsta_lmr == o.rsta_lmr &&
               sec_drop == o.sec_drop && rx_drop == o.rx_drop;
    }
};

// Each row sets up the contexts and the security value, passes one frame in and compares all six
// counters, so a frame that reaches the wrong role fails even when the handler's result is right.
TEST_F(Az11Core, FramesReachTheirRoleOrAreDroppedByTheSecurityRules)
{
    // Dialog token 0 and no elements. Such a frame does not show by itself whether it is 802.11az,
    // so the initiator context of its sender decides.
    const bytes ftm_no_rp = rtt_frames::build({kOwn, kAp, 0, 0, 0, 0, 0, 0, {}});
    const bytes ftm_token5 = rtt_frames::build({kOwn, kAp, 5, 0, 0, 0, 0, 0, {}});
    const bytes ftmr_rp = rtt_frames::ftmr(kOwn, kSta, 1, rtt_frames::ranging_params(kNtb));
    const bytes ftmr_rp_ap = rtt_frames::ftmr(kOwn, kAp, 1, rtt_frames::ranging_params(kNtb));
    const bytes lmr = rtt_frames::action(kOwn, kAp, 4, 47, bytes(30, 0));
    const bytes prot_dual_open = rtt_frames::action(kOwn, kAp, 34, 2, bytes(30, 0));
    const bytes self_addressed = rtt_frames::action(kOwn, kOwn, 4, 47, bytes(30, 0));
    // 25 bytes are the 24-byte management header and the category; the action byte is missing.
    const bytes short_action = bytes(lmr.begin(), lmr.begin() + 25);
    enum peer_kind { NONE, UNASSOC, BSS };
    struct row {
        const char *what;
        peer_kind peer;
        const bytes *frame;
        // In the rows, 1 refuses the open FTM request of an unassociated or unknown peer but
        // admits an associated peer's, while 4 refuses the associated peer's and admits the
        // unassociated one's.
        uint32_t sec; /* wlan_rtt_11az_set_security_config's value */
        bool init_ntb, resp_ntb;
        // The result is 1 for frames dropped by the security rules too, so it cannot tell
        // acceptance from a drop; the counters do that.
        uint32_t ret;
        counts moved;
    } rows[] = {
        {"an FTM without Ranging Parameters from an NTB initiator's peer",
         BSS,
         &ftm_no_rp,
         0,
         true,
         false,
         1,
         {1, 0, 0, 0, 0, 0}},
        {"the same FTM without an initiator context is 802.11mc", BSS, &ftm_no_rp, 0, false, false, 0, {}},
        {"an FTM with a nonzero dialog token is 802.11mc", BSS, &ftm_token5, 0, true, false, 0, {}},
        {"an unassociated FTM request under URNM_MFPR", UNASSOC, &ftmr_rp, 1, false, false, 1, {0, 0, 0, 0, 1, 0}},
        {"an unassociated FTM request without it", UNASSOC, &ftmr_rp, 0, false, false, 1, {0, 1, 0, 0, 0, 0}},
        {"an unassociated FTM request under MFPR only", UNASSOC, &ftmr_rp, 4, false, false, 1, {0, 1, 0, 0, 0, 0}},
        {"an associated peer's unprotected FTM request under MFPR",
         BSS,
         &ftmr_rp_ap,
         4,
         false,
         false,
         1,
         {0, 0, 0, 0, 1, 0}},
        {"an associated peer's FTM request under URNM_MFPR", BSS, &ftmr_rp_ap, 1, false, false, 1, {0, 1, 0, 0, 0, 0}},
        {"a peer nobody knows under URNM_MFPR", NONE, &ftmr_rp, 1, false, false, 1, {0, 0, 0, 0, 1, 0}},
        {"an LMR from the initiator's peer", BSS, &lmr, 0, true, false, 1, {0, 0, 1, 0, 0, 0}},
        {"an LMR from a responder's peer", BSS, &lmr, 0, false, false, 1, {0, 0, 0, 1, 0, 0}},
        {"an unprotected protected-dual FTM", BSS, &prot_dual_open, 0, true, false, 1, {0, 0, 0, 0, 0, 1}},
        {"a frame whose A1 is its A2", BSS, &self_addressed, 0, true, false, 0, {}},
        {"a frame too short for an action", BSS, &short_action, 0, true, false, 0, {}},
    };
    for (const row &r : rows) {
        // Both pools are emptied first, or a row that expects no context would inherit the one of
        // the row before.
        rtt_->init_ctxt_usage_flags = 0;
        rtt_->resp[0].ftm_state = 0;
        if (r.init_ntb)
            add_init(kAp, RTT_11AZ_SUB_NTB);
        if (r.resp_ntb)
            add_resp(kSta, RTT_11AZ_SUB_NTB);
        wlan_rtt_11az_set_security_config(&vdev_, r.sec);
        // A copy is needed here: the reference taken after the frame names the same record, and
        // two references would always give differences of 0.
        const rtt_11az_vdev before = stats();
        const uint32_t drop0 = rtt_->az.rx_drop;
        wlan_peer *p = r.peer == NONE ? nullptr : r.peer == UNASSOC ? &unassoc_ : &bss_;
        EXPECT_EQ(rx(p, OFLD_FRM_ACTION, *r.frame), r.ret) << r.what;
        const rtt_11az_vdev &now = stats();
        // Listed in the field order of counts. The counters run on through all rows, so only their
        // differences mean anything.
        const counts moved = {now.ista.ftm_rx - before.ista.ftm_rx,
                              now.rsta.ftmr_rx - before.rsta.ftmr_rx,
                              now.ista.lmr_rx - before.ista.lmr_rx,
                              now.rsta.lmr_rx - before.rsta.lmr_rx,
                              now.rsta.sec_drop - before.rsta.sec_drop,
                              rtt_->az.rx_drop - drop0};
        EXPECT_TRUE(moved == r.moved) << r.what << ": ftm " << moved.ftm << " ftmr " << moved.ftmr << " lmr "
                                      << moved.ista_lmr << "/" << moved.rsta_lmr << " sec " << moved.sec_drop
                                      << " drop " << moved.rx_drop;
    }
}

// The rows share one responder context and depend on their order: a packet number accepted in one
// row is what the next row is compared with.
TEST_F(Az11Core, ProtectedFramesNeedANewerPacketNumber)
{
    resp_ctxt *rc = add_resp(kSta, RTT_11AZ_SUB_NTB);
    // The value lies above 32 bits so that the whole number has to be compared. Later
    // 0x20000000000 must count as newer than 0x10000000006, although its low 32 bits are 0 and
    // those of the stored number are 6.
    rc->az_last_pn = 0x10000000005ull;
    // Category 34 with the Protected Frame bit (0x40) and an 8-byte CCMP header that carries pn.
    // Actions 1, 2 and 3 stand for the FTM request, the FTM and the LMR in the rows.
    const auto frame = [](const uint8_t *from, uint32_t act, uint64_t pn) {
        return rtt_frames::action(kOwn, from, 34, (uint8_t)act, bytes(8, 0), 0x40, 8, pn);
    };
    struct row {
        const char *what;
        bytes f;
        uint32_t type;
        // A request without a responder context yields 0, as there is no stored number to compare
        // with, while an FTM without an initiator context gets a status of its own, distinct from
        // the -1 of a replay.
        int32_t st;
        uint64_t stored; /* the responder context's PN afterwards */
    } rows[] = {
        {"the last accepted PN again", frame(kSta, 1, 0x10000000005ull), RTT_11AZ_FT_FTMR, -1, 0x10000000005ull},
        {"an older PN", frame(kSta, 1, 0x10000000004ull), RTT_11AZ_FT_FTMR, -1, 0x10000000005ull},
        {"a newer PN", frame(kSta, 1, 0x10000000006ull), RTT_11AZ_FT_FTMR, 0, 0x10000000006ull},
        {"an FTM request of a peer without a responder context",
         frame(kAp, 1, 1),
         RTT_11AZ_FT_FTMR,
         0,
         0x10000000006ull},
        {"an FTM without an initiator context",
         frame(kAp, 2, 9),
         RTT_11AZ_FT_FTM,
         (int32_t)RTT_11AZ_NO_CTXT,
         0x10000000006ull},
        {"an LMR goes to the responder context",
         frame(kSta, 3, 0x20000000000ull),
         RTT_11AZ_FT_LMR,
         0,
         0x20000000000ull},
        {"an unknown type", frame(kSta, 1, 0x30000000000ull), 7, -1, 0x20000000000ull},
    };
    for (const row &r : rows) {
        const uint32_t s0 = wlan_log_mem_written();
        EXPECT_EQ(wlan_rtt_11az_validate_pn(rtt_, r.f.data(), (uint32_t)r.f.size(), r.type), r.st) << r.what;
        EXPECT_EQ(rc->az_last_pn, r.stored) << r.what;
        const auto logs = logs_since(s0, "wlan_rtt_11az_validate_pn: status:%d");
        ASSERT_EQ(logs.size(), 1u) << r.what;
        // Log arguments are unsigned words; the cast turns 0xFFFFFFFF back into -1.
        EXPECT_EQ((int32_t)logs[0].args[0], r.st) << r.what;
    }
    const bytes cut = frame(kSta, 1, 0x40000000000ull);
    // The 24-byte header and the 8-byte CCMP header need 32 bytes, so 31 is one short. The packet
    // number is newer than the stored one, which leaves the length as the reason for the refusal.
    EXPECT_EQ(wlan_rtt_11az_validate_pn(rtt_, cut.data(), 31, RTT_11AZ_FT_FTMR), -1) << "the CCMP header is cut";
    /* Through the admission: a replay is dropped and counted; the test
     * setting refuses protected frames whatever their PN. */
    wlan_rtt_11az_set_security_config(&vdev_, 0);
    // Equal to the number the LMR row stored, since the unknown type after it stored nothing.
    // Equal counts as a replay, not just lower.
    const bytes replay = frame(kSta, 1, 0x20000000000ull);
    const uint32_t pn0 = stats().rsta.pn_drop;
    EXPECT_EQ(wlan_rtt_11az_check_security_config(
                  &unassoc_, 1, rtt_, replay.data(), (uint32_t)replay.size(), RTT_11AZ_FT_FTMR, 0, &vdev_),
              RTT_11AZ_DROP);
    EXPECT_EQ(stats().rsta.pn_drop, pn0 + 1);
    const bytes fresh = frame(kSta, 1, 0x20000000001ull);
    rtt_->az.cfg_flags = 0x02;
    EXPECT_EQ(wlan_rtt_11az_check_security_config(
                  &unassoc_, 1, rtt_, fresh.data(), (uint32_t)fresh.size(), RTT_11AZ_FT_FTMR, 0, &vdev_),
              RTT_11AZ_DROP);
    rtt_->az.cfg_flags = 0;
    // The very frame refused under the test setting passes now. The refusal therefore must not
    // have stored 0x20000000001, or this call would see a replay.
    EXPECT_EQ(wlan_rtt_11az_check_security_config(
                  &unassoc_, 1, rtt_, fresh.data(), (uint32_t)fresh.size(), RTT_11AZ_FT_FTMR, 0, &vdev_),
              0u);
    EXPECT_EQ(wlan_rtt_11az_check_security_config(
                  &unassoc_, 1, rtt_, fresh.data(), (uint32_t)fresh.size(), RTT_11AZ_FT_FTMR, 1, &vdev_),
              RTT_11AZ_DROP)
        << "a decrypt error";
    EXPECT_EQ(wlan_rtt_11az_check_security_config(
                  &bss_, 1, rtt_, fresh.data(), (uint32_t)fresh.size(), RTT_11AZ_FT_FTMR, 0, &vdev_),
              RTT_11AZ_DROP)
        << "an associated peer without keys";
}

// Each row checks five results at once, because a frame can be recognised and still be dropped, or
// be ignored without counting as a drop.
TEST_F(Az11Core, RangingNdpasAndTriggersAreReadOnlyWhereTheyReach)
{
    init_ctxt *ic = add_init(kAp, RTT_11AZ_SUB_TB, 19);
    const bytes ndpa = rtt_frames::ranging_ndpa(kOwn, kAp, 7);
    bytes vht_ndpa = ndpa;
    // Byte 16 comes after frame control, duration and two addresses (2 + 2 + 6 + 6). It holds the
    // token in bits 2-7 and the kind of NDPA in bits 0-1, so 7 << 2 = 0x1C is token 7 of a VHT
    // NDPA and 0x1E the same token of an HE one.
    vht_ndpa[16] = (uint8_t)(7 << 2); /* bits 0-1 = 0 */
    bytes he_ndpa = ndpa;
    he_ndpa[16] = (uint8_t)(7 << 2 | 2u);
    // 17 bytes end right after the token byte, so the kind can be read but no STA info follows.
    const bytes short_ndpa(ndpa.begin(), ndpa.begin() + 17);
    bytes trig = {0x24, 0, 0, 0};
    trig.insert(trig.end(), kOwn, kOwn + 6);
    trig.insert(trig.end(), kAp, kAp + 6);
    bytes ranging_trig = trig;
    // These 14 bytes start at offset 16, where the low bits hold the trigger type (8 is ranging, 0
    // is basic). Offset 24 holds the ranging subtype, and the whole frame is 30 bytes long.
    ranging_trig.insert(ranging_trig.end(), {8, 0, 0, 0, 0, 0, 0, 0, 1, 0x05, 0x01, 3, 9, 0x44});
    bytes basic_trig = ranging_trig;
    basic_trig[16] = 0;
    bytes secure_trig = ranging_trig;
    secure_trig[24] = 2;
    // Subtype 2 needs fields up to the last of the 30 bytes, so 29 are too few for it.
    const bytes secure_trig_cut(secure_trig.begin(), secure_trig.end() - 1);
    // 24 bytes stop just before the subtype at offset 24.
    const bytes short_trig(ranging_trig.begin(), ranging_trig.begin() + 24);
    struct row {
        const char *what;
        const bytes *f;
        // ctrl and drop are not exclusive: the cut secure-sounding trigger is counted as a ranging
        // control frame before its length fails, so it moves both, while the cuts at 17 and 24
        // bytes move drop alone.
        uint32_t ret, ndpa, trig, ctrl, drop;
    } rows[] = {
        {"a ranging NDPA", &ndpa, 1, 1, 0, 1, 0},
        {"a VHT NDPA", &vht_ndpa, 0, 0, 0, 0, 0},
        {"an HE NDPA", &he_ndpa, 0, 0, 0, 0, 0},
        {"an NDPA cut before its STA info", &short_ndpa, 0, 0, 0, 0, 1},
        {"a ranging trigger", &ranging_trig, 1, 0, 1, 1, 0},
        {"a basic trigger", &basic_trig, 0, 0, 0, 0, 0},
        {"a trigger cut before its subtype", &short_trig, 0, 0, 0, 0, 1},
        {"a secure-sounding trigger", &secure_trig, 1, 0, 1, 1, 0},
        {"a secure-sounding trigger cut before its fields", &secure_trig_cut, 0, 0, 0, 1, 1},
    };
    for (const row &r : rows) {
        const uint32_t n0 = ic->az_ndpa_rx, t0 = ic->az_trig_rx, c0 = rtt_->az.ctrl_rx, d0 = rtt_->az.rx_drop;
        EXPECT_EQ(rx(&bss_, OFLD_FRM_CTRL, *r.f), r.ret) << r.what;
        EXPECT_EQ(ic->az_ndpa_rx - n0, r.ndpa) << r.what;
        EXPECT_EQ(ic->az_trig_rx - t0, r.trig) << r.what;
        EXPECT_EQ(rtt_->az.ctrl_rx - c0, r.ctrl) << r.what;
        EXPECT_EQ(rtt_->az.rx_drop - d0, r.drop) << r.what;
    }
    /* The frame-count watch counts the expected kind down. */
    ic->curr_state = 19;
    rtt_->az.watch_active = 1;
    rtt_->az.watch_type = 1;
    // Two matching triggers follow, each worth one: 2, 1, 0.
    rtt_->az.watch_left = 2;
    bytes sub1 = ranging_trig;
    sub1[24] = 1;
    rx(&bss_, OFLD_FRM_CTRL, sub1);
    rx(&bss_, OFLD_FRM_CTRL, ranging_trig); /* subtype 1 as well */
    EXPECT_EQ(rtt_->az.watch_left, 0u);
}

TEST_F(Az11Core, TheSyncedTsfIsReadOnlyFromFramesLongEnoughToCarryIt)
{
    // Eight different bytes, so a wrong offset or byte order changes the value. On the air the
    // lowest byte goes first: 08, 07, down to 01.
    const uint64_t tsf = 0x0102030405060708ull;
    // Borrows the addresses of an action frame, cuts it back to the 24-byte header, rewrites the
    // frame type and appends what precedes the TSF and then the TSF itself.
    const auto with_tsf = [&](uint8_t fc0, const bytes &before) {
        bytes f = rtt_frames::action(kOwn, kAp, 0, 0, {});
        f.resize(24);
        f[0] = fc0;
        f.insert(f.end(), before.begin(), before.end());
        for (int i = 0; i < 8; i++)
            f.push_back((uint8_t)(tsf >> (8 * i)));
        return f;
    };
    const bytes beacon = with_tsf(0x80, {});
    const bytes probe_rsp = with_tsf(0x50, {});
    // Four bytes stand before the TSF here, so it starts at offset 28 and the frame needs 36
    // bytes; in a beacon it starts at 24 and 32 are enough.
    const bytes fils = with_tsf(0xD0, {4, 34, 0, 0});
    struct row {
        const char *what;
        uint32_t cls;
        bytes f;
        uint64_t got;
    } rows[] = {
        {"a beacon", OFLD_FRM_BEACON, beacon, tsf},
        {"a probe response", OFLD_FRM_PROBE_RESP, probe_rsp, tsf},
        {"a FILS discovery frame", OFLD_FRM_ACTION, fils, tsf},
        {"a beacon cut inside its TSF", OFLD_FRM_BEACON, bytes(beacon.begin(), beacon.end() - 1), 0},
        {"a FILS discovery frame cut inside its TSF", OFLD_FRM_ACTION, bytes(fils.begin(), fils.end() - 1), 0},
    };
    init_ctxt *ic = add_init(kAp, RTT_11AZ_SUB_TB, 19);
    for (const row &r : rows) {
        // A row that delivers a TSF ends the registration, so every row has to register again.
        rtt_11az_tsf_sync &reg = rtt_11az_tsf_sync_rec();
        reg.registered = 1;
        memcpy(reg.src, kAp, 6);
        reg.owner = ic;
        // A value no row expects. A cut frame must leave 0, and this shows that the 0 was written
        // and not simply left over.
        ic->az_peer_tsf = 0xEEEE;
        ic->az_probe_pending = 1;
        rx(&bss_, r.cls, r.f);
        EXPECT_EQ(ic->az_peer_tsf, r.got) << r.what;
        EXPECT_EQ(ic->az_probe_pending, 0u) << r.what;
        // A frame too short for the TSF clears the pending probe but keeps the registration, so a
        // later frame can still supply the time.
        EXPECT_EQ(reg.registered, r.got != 0 ? 0u : 1u) << r.what << ": the registration ends with a TSF";
    }
    // The record is reached without the radio's context and holds a pointer to this test's
    // initiator slot, so it is emptied before that slot goes away.
    rtt_11az_tsf_sync_rec() = {};
}

// Only success in the waiting state moves the context on and arms the LMR timer. Statuses of a
// known peer are counted by slot in any state, and a failure also raises the radio's count, even
// when no context matches.
TEST_F(Az11Core, TheInitiatorsSequenceStatusWaitsForTheLmrOnlyInItsState)
{
    struct row {
        const char *what;
        uint32_t state, status;
        bool ctxt;
        uint32_t state_after;
        bool timer;
        // The slot is the status itself up to 7, and 8 for anything higher: status 3 goes to slot
        // 3, status 12 to slot 8. Success counts in slot 0.
        uint32_t failed, slot;
    } rows[] = {
        {"success while waiting for the sequence", RTT_11AZ_ST_WAIT_SEQ, 0, true, RTT_11AZ_ST_WAIT_LMR, true, 0, 0},
        {"success in another state", 19, 0, true, 19, false, 0, 0},
        {"success without a context", 0, 0, false, 0, false, 0, 0},
        {"a failure", RTT_11AZ_ST_WAIT_SEQ, 3, true, RTT_11AZ_ST_WAIT_SEQ, false, 1, 3},
        {"a failure above 7 counts in slot 8", 19, 12, true, 19, false, 1, 8},
        {"a failure without a context", 0, 5, false, 0, false, 1, 0},
    };
    for (const row &r : rows) {
        rtt_->init_ctxt_usage_flags = 0;
        init_ctxt *ic = &rtt_->init[0];
        // The first row leaves the timer armed and the second expects it idle, so it is stopped
        // between rows.
        cmnos_timer_disarm(&ic->az_lmr_timer);
        memset(ic->az_seq_status, 0, sizeof ic->az_seq_status);
        ic->curr_state = r.state;
        if (r.ctxt)
            add_init(kAp, RTT_11AZ_SUB_NTB, r.state);
        const uint32_t f0 = rtt_->az.ntb_failed;
        rtt_11az_seq_ind rec{};
        memcpy(rec.peer_mac, kAp, 6);
        rec.status = (uint8_t)r.status;
        wlan_rtt_11az_process_sequence_status(RTT_11AZ_IND_ISTA, rtt_, &rec);
        EXPECT_EQ(ic->curr_state, r.state_after) << r.what;
        EXPECT_EQ(listed(&ic->az_lmr_timer), r.timer) << r.what;
        EXPECT_EQ(rtt_->az.ntb_failed - f0, r.failed) << r.what;
        if (r.ctxt)
            EXPECT_EQ(ic->az_seq_status[r.slot], 1u) << r.what;
    }
    cmnos_timer_disarm(&rtt_->init[0].az_lmr_timer);
    const uint32_t s0 = wlan_log_mem_written();
    wlan_rtt_11az_process_sequence_status(RTT_11AZ_IND_ISTA, rtt_, nullptr);
    EXPECT_EQ(logs_since(s0, "rtt_11az_process_ntb_sequence_completion: NULL arg").size(), 1u);
}

TEST_F(Az11Core, PoolsAndRegistersKeepTheirBounds)
{
    /* Virtual-register indexes. */
    uint8_t idx = 0;
    // The lowest free index is handed out first, so an empty pool yields 0 to 15 in order.
    for (uint32_t i = 0; i < 16; i++) {
        ASSERT_EQ(rtt_11az_alloc_vreg_index(rtt_, &idx), 0u);
        EXPECT_EQ(idx, i);
    }
    // 99 is outside the pool: finding it unchanged afterwards shows that a full pool does not
    // write the output.
    idx = 99;
    EXPECT_EQ(rtt_11az_alloc_vreg_index(rtt_, &idx), RTT_11AZ_VREG_FULL);
    EXPECT_EQ(rtt_->az.used_vreg_index_bmap, 0xFFFFu);
    EXPECT_EQ(idx, 99u);
    // This call gives an index back, although its name does not say so. 16 and 255 have no bit in
    // the 16-bit map and must change nothing.
    wlan_rtt_11az_vreg_index(rtt_, 16);
    wlan_rtt_11az_vreg_index(rtt_, 255);
    EXPECT_EQ(rtt_->az.used_vreg_index_bmap, 0xFFFFu);
    wlan_rtt_11az_vreg_index(rtt_, 5);
    ASSERT_EQ(rtt_11az_alloc_vreg_index(rtt_, &idx), 0u);
    EXPECT_EQ(idx, 5u);

    /* RSIDs: the range setter keeps at most 32; pdev ids naming no MAC are
     * refused after the error trace. */
    struct pdev_row {
        // value packs the count in the upper half and the base in the lower: 40 << 16 | 100 asks
        // for 40 ids from 100 and gets 32. The refused rows expect 200 and 7, the range left by
        // the row before them, and the last row sets 100 and 32 again for the allocations below.
        uint32_t pdev, value, ret, base, count;
        bool trace;
    } pdevs[] = {
        {1, 40u << 16 | 100u, 0, 100, 32, false},
        {2, 7u << 16 | 200u, 0, 200, 7, true},
        {0, 3u << 16 | 300u, RTT_11AZ_BAD_PDEV, 200, 7, true},
        {3, 3u << 16 | 300u, RTT_11AZ_BAD_PDEV, 200, 7, true},
        {0xFFFFFFFFu, 3u << 16 | 300u, RTT_11AZ_BAD_PDEV, 200, 7, true},
        {1, 40u << 16 | 100u, 0, 100, 32, false},
    };
    for (const pdev_row &p : pdevs) {
        const uint32_t t0 = trace_idx();
        EXPECT_EQ(wlan_rtt_11az_set_rsid_range(p.pdev, p.value), p.ret) << p.pdev;
        EXPECT_EQ(rtt_->az.rsid_base, p.base) << p.pdev;
        EXPECT_EQ(rtt_->az.rsid_count, p.count) << p.pdev;
        EXPECT_EQ(traces_since(t0) != 0, p.trace) << p.pdev;
    }
    uint16_t rsid = 0;
    for (uint32_t i = 0; i < 32; i++) {
        ASSERT_EQ(rtt_11az_alloc_rsid(rtt_, &rsid), 0u);
        EXPECT_EQ(rsid, 100u + i);
    }
    EXPECT_NE(rtt_11az_alloc_rsid(rtt_, &rsid), 0u);
    // The range is 100 to 131, so 99 and 132 are its nearest neighbours on either side. An id
    // below the base would make a huge unsigned offset if it were not refused.
    for (uint32_t outside : {0u, 99u, 132u, 0xFFFFu}) {
        wlan_rtt_11az_free_rsid(rtt_, outside);
        EXPECT_EQ(rtt_->az.used_rsid_bmap, 0xFFFFFFFFu) << outside;
    }
    // 131 - 100 = 31, the top bit of the map, which leaves 0x7FFFFFFF.
    wlan_rtt_11az_free_rsid(rtt_, 131);
    EXPECT_EQ(rtt_->az.used_rsid_bmap, 0x7FFFFFFFu);
    ASSERT_EQ(rtt_11az_alloc_rsid(rtt_, &rsid), 0u);
    EXPECT_EQ(rsid, 131u);

    /* The per-radio ranging setting reaches the MAC's configuration row. */
    EXPECT_EQ(wlan_rtt_11az_set_ranging_setting(1, 0x1A5, 1), 0u);
    EXPECT_EQ(rtt_->az.pdev_setting, 0x1A5u);
    EXPECT_EQ(whal_rtt_pdev_cfg_get(WHAL_PMAC0_REGS), 0xA5u | 1u << 8);
    // A refused pdev id must leave both copies alone, the stored setting and the MAC's row.
    EXPECT_EQ(wlan_rtt_11az_set_ranging_setting(0, 0x33, 0), RTT_11AZ_BAD_PDEV);
    EXPECT_EQ(rtt_->az.pdev_setting, 0x1A5u);
    EXPECT_EQ(whal_rtt_pdev_cfg_get(WHAL_PMAC0_REGS), 0xA5u | 1u << 8);

    /* The peer table's flags are cleared one at a time, inside the table. */
    whal_rtt_peer_tbl_row_set(WHAL_PMAC0_REGS, 3, 0x3FFu);
    whal_rtt_peer_tbl_clear_flag(WHAL_PMAC0_REGS, 3, 1);
    EXPECT_EQ(whal_rtt_peer_tbl_row_get(WHAL_PMAC0_REGS, 3), 0x1FFu);
    whal_rtt_peer_tbl_clear_flag(WHAL_PMAC0_REGS, 3, 0);
    EXPECT_EQ(whal_rtt_peer_tbl_row_get(WHAL_PMAC0_REGS, 3), 0x0FFu);
    // The row count is the first index past the table; the clear is ignored there and a read gives
    // 0.
    whal_rtt_peer_tbl_clear_flag(WHAL_PMAC0_REGS, MAC_RTT11AZ_PEER_TBL_ROWS, 1);
    EXPECT_EQ(whal_rtt_peer_tbl_row_get(WHAL_PMAC0_REGS, MAC_RTT11AZ_PEER_TBL_ROWS), 0u);

    /* Bandwidth indexes to rate nodes. */
    const uint32_t nodes[] = {0, 0, 1, 2, 3};
    for (uint32_t bw = 0; bw < 5; bw++)
        EXPECT_EQ(wlan_rtt_11az_bw_to_rate_node(bw), nodes[bw]) << bw;
    const uint32_t t0 = trace_idx();
    EXPECT_EQ(wlan_rtt_11az_bw_to_rate_node(5), 0u);
    EXPECT_EQ(traces_since(t0), 1u);
}

uint32_t g_fired;
// Adds the argument instead of counting calls, so a total of 3 proves one firing and the right
// argument together.
void count_fire(cmnos_timer *, uint32_t arg) { g_fired += arg; }

TEST_F(Az11Core, ElevenAzTimersFireAtOnceForZeroAndRefuseMissingParts)
{
    cmnos_timer t;
    g_fired = 0;
    const uint32_t s0 = wlan_log_mem_written();
    wlan_rtt_11az_init_timer(nullptr, count_fire, 1);
    wlan_rtt_11az_init_timer(&t, nullptr, 1);
    EXPECT_EQ(logs_since(s0, "wlan_rtt_11az_init_timer: ERR: Invalid timer").size(), 2u);
    wlan_rtt_11az_init_timer(&t, count_fire, 3);
    // A delay of 0 runs the callback inside this call: the total is already 3 though no clock has
    // moved, and the timer is not put on the list.
    wlan_rtt_11az_start_timer(&t, 0);
    EXPECT_EQ(g_fired, 3u);
    EXPECT_FALSE(listed(&t));
    wlan_rtt_11az_start_timer(&t, 5);
    EXPECT_EQ(g_fired, 3u);
    EXPECT_TRUE(listed(&t));
    // The timer lives on the stack, so it must leave the list before the function returns, or the
    // list would keep a pointer to dead memory.
    cmnos_timer_disarm(&t);
}

}  // namespace
