// The peer command table's handlers of TID queues: the host's reorder
// queue set-up, removal and list set-up (0x6013, 0x6014, 0x6026) and the
// per-TID host drop thresholds (0x6018), each command built by the host
// peer's encoder and parsed by the image's WMI parser, on peers that
// creation made with their address entries.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/wmi_host_peer_cmds.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

namespace {

using namespace wal_test;

// The access point's own peer carries the same address as its vdev, which together with the self
// type makes it the own peer that the queue depth command refuses.
const uint8_t kApMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};
const uint8_t kStaVdevMac[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x02};
const uint8_t kStaMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kApPeerMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x77};
constexpr uint32_t kApVdev = 1, kStaVdev = 2;
// The thread on which the WMI parser is run.
constexpr uint32_t kRt0 = 1;
constexpr uint32_t kFifo = 513;

// These are looked up by their text, so the trailing blanks and the long runs of spaces are part
// of the key and must stay as logged.
const char *const kSetupNull = "WMI_PEER_REORDER_QUEUE_SETUP_CMDID vdev NULL ";
const char *const kRemoveNull = "WMI_PEER_REORDER_QUEUE_REMOVE_CMDID vdev NULL ";
const char *const kSaving = "Hw error injection: Saving DESC for tid:%d Q:%d Lo:%x Hi:%x WS:%d WSV:%d";
const char *const kQtype = "qdepth_thresh_update_cmd_handler:                        qtype:%d host_drop_th:%d ";
const char *const kSelf = "qdepth_thresh_update_cmd_handler:                    is_self_peer or bss_peer";
const char *const kNoKey = "qdepth_thresh_update_cmd_handler:                     Invalid sw_peer_key";
const char *const kBadTid = "qdepth_thresh_update_cmd_handler:                    not valid TID give tidno:%d";
const char *const kNoTqm = "qdepth_thresh_update_cmd_handler:                   not valid tqm tid tidno:%d";

// Builds an access point vdev with its own peer and one station, and a station vdev with the peer
// of its access point. The two vdev types matter because the descriptor for error injection is
// saved on the station vdev and not on the other.
class WalPeerControl : public WalSocTest {
protected:
    wal_vdev *ap = nullptr;
    wal_vdev *sta_vdev = nullptr;
    wal_peer *sta = nullptr;      /* a station on the access point */
    wal_peer *own = nullptr;      /* the access point's own peer */
    wal_peer *ap_peer = nullptr;  /* the access point seen from the station vdev */
    std::vector<wal_peer *> made;

    void configure() override
    {
        peer_create_configure(*this);
        // Saved descriptors are kept apart from the peers, so they are cleared before and after a
        // test; one test expects an entry that is not valid.
        wal_reo_err_inj_reset();
    }
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{0, "fake", kFifo}, {kRt0, "WLAN RT0"}, {2, "fake", kFifo}};
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        // send() depends on the parser's table, so this comes before any command.
        wmi_tlv_parsed_tbl_setup();
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &ap, kApMac, WAL_VDEV_TYPE_AP, kApVdev, 0, 1), 0u);
        ASSERT_EQ(wal_vdev_attach_ex(pdev, &sta_vdev, kStaVdevMac, WAL_VDEV_TYPE_STA, kStaVdev, 0, 1), 0u);
        // Peers are created after the vdevs they belong to. create() also notes them for TearDown.
        ASSERT_EQ(create(ap, kApMac, WAL_PEER_TYPE_SELF, &own), 0u);
        ASSERT_EQ(create(ap, kStaMac, 0, &sta), 0u);
        ASSERT_EQ(create(sta_vdev, kApPeerMac, 0, &ap_peer), 0u);
        take(0);
        take(2);
    }
    void TearDown() override
    {
        // Frees the peers in the reverse order of their creation. The list holds successful
        // creations only, so this also works after a set-up that stopped halfway.
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            destroy(*it);
        for (wal_vdev *v : {sta_vdev, ap}) {
            // gtest runs TearDown after a fatal failure in SetUp too, so a vdev may never have
            // been attached.
            if (v != nullptr) {
                // The peers on this list were freed just above. Clearing both ends lets the detach
                // find an empty list and not freed records.
                v->peer_head = v->peer_tail = nullptr;
                wal_vdev_detach(v);
            }
        }
        wal_reo_err_inj_reset();
        WalSocTest::TearDown();
        peer_create_restore();
    }
    void destroy(wal_peer *p)
    {
        // The order matters: address entries, TIDs and resources are released through the peer, so
        // its records go last.
        wal_peer_free_ast_entries(p);
        // Each pass has to take the head off the list, since the loop ends when the head is null.
        while (p->tid_head != nullptr)
            wal_peer_tid_free_mem(p, p->tid_head);
        wal_peer_free_resources(p);
        wal_peer_free_records(p);
    }
    uint32_t create(wal_vdev *v, const uint8_t *mac, uint32_t type, wal_peer **out)
    {
        const uint32_t st = wal_peer_alloc(v, out, mac, nullptr, this, type, pdev);
        // A failed creation is not noted, because TearDown would otherwise free a peer that does
        // not exist.
        if (st == 0 && *out != nullptr)
            made.push_back(*out);
        return st;
    }
    /* Parses the command as the image does and hands it to the handler of
     * the peer command table. */
    void send(uint32_t cmd_id, std::vector<uint8_t> cmd)
    {
        // The length is taken before the vector grows. The parser is told both the command's
        // length and the larger room of the buffer, and the handler gets the original length.
        const uint32_t len = (uint32_t)cmd.size();
        cmd.resize(len + 256);
        wmi_parsed_ent *tl = nullptr;
        // Starts at a failure value, so the check below fails if the parse does not run.
        int rc = -2;
        on_thread(kRt0, [&] { rc = wmi_tlv_parse_cmd(cmd.data(), len, (uint32_t)cmd.size(), cmd_id, &tl); });
        // A fatal failure ends this helper alone; the calling test goes on with its own
        // expectations.
        ASSERT_EQ(rc, 0) << std::hex << cmd_id;
        ASSERT_NE(tl, nullptr);
        // The threshold command has a handler of its own. The set-up, removal and list commands
        // share one handler, which is told the command id.
        if (cmd_id == 0x6018)
            qdepth_thresh_update_cmd_handler(nullptr, cmd_id, tl, len);
        else
            wal_peer_reorder_queue_cmd_handler(nullptr, cmd_id, tl, len);
    }
    /* The reorder queue address low word of the peer's TID, as the
     * hardware peer record holds it. */
    uint32_t reo_lo(const wal_peer *p, uint32_t tid)
    {
        // Each TID takes 8 bytes, the low address word first: TID 2 starts 16 bytes into the
        // pairs. The read is volatile, so it is made anew on every call.
        const auto *w = (const volatile uint32_t *)((const uint8_t *)p->sw_peer_key + WAL_SW_PEER_KEY_REO_PAIRS + 8 * tid);
        return w[0];
    }
    host::wmi_reo_queue q(uint32_t tid, uint32_t lo)
    {
        host::wmi_reo_queue r;
        r.tid = tid;
        r.addr_lo = lo;
        r.addr_hi = 0;
        // The queue number follows from the TID, so TID 6 gives 0x106 and a saved descriptor can
        // be matched to its TID.
        r.queue_no = 0x100 + tid;
        r.ba_win = 64;
        r.ba_win_valid = 1;
        return r;
    }
};

TEST_F(WalPeerControl, SetupGivesTheStationsAddressEntryItsReorderQueue)
{
    const uint32_t seq = wlan_log_mem_written();
    send(0x6013, host::wmi_peer_reorder_queue_setup_tlvs(kApVdev, kStaMac, q(0, 0x12345600)));
    EXPECT_EQ(reo_lo(sta, 0), 0x12345600u);
    // The neighbouring TID stays zero, so the command wrote the one pair it named.
    EXPECT_EQ(reo_lo(sta, 1), 0u);
    /* Only a station vdev saves the descriptor. */
    EXPECT_EQ(log_count(seq, kSaving), 0u);
    EXPECT_EQ(wal_reo_err_inj_desc_get(kApVdev, 0)->valid, 0u);
}

TEST_F(WalPeerControl, ListSetupTakesWholeEntriesAndRemovalClearsTheMask)
{
    // TID 0 is set through the single command and TIDs 1 and 2 through the list, so the removal
    // below has to clear entries made in both ways.
    send(0x6013, host::wmi_peer_reorder_queue_setup_tlvs(kApVdev, kStaMac, q(0, 0x1000)));
    /* 27 bytes: not even one entry. */
    send(0x6026, host::wmi_peer_reorder_queue_list_tlvs(kApVdev, kStaMac, 27, {q(1, 0x2000)}));
    // An entry takes 28 bytes. 27 / 28 is 0 entries, so TID 1 stays unset although an entry was
    // sent; 56 / 28 is 2, and both are taken.
    EXPECT_EQ(reo_lo(sta, 1), 0u);
    send(0x6026, host::wmi_peer_reorder_queue_list_tlvs(kApVdev, kStaMac, 56, {q(1, 0x2000), q(2, 0x3000)}));
    EXPECT_EQ(reo_lo(sta, 1), 0x2000u);
    EXPECT_EQ(reo_lo(sta, 2), 0x3000u);
    // Mask 0x7 has bits 0, 1 and 2 set, one for each TID to remove.
    send(0x6014, host::wmi_peer_reorder_queue_remove_tlvs(kApVdev, kStaMac, 0x7));
    for (uint32_t t = 0; t < 3; t++)
        EXPECT_EQ(reo_lo(sta, t), 0u) << t;
}

TEST_F(WalPeerControl, ListLengthBeyondTheEntriesSentReadsOnlyWhatArrived)
{
    /* The length claims 10 entries; one arrived. */
    send(0x6026, host::wmi_peer_reorder_queue_list_tlvs(kApVdev, kStaMac, 280, {q(3, 0x4000)}));
    // 280 / 28 gives 10 claimed entries. The one that arrived is used, and TID 4 shows that
    // nothing was made up for the next place.
    EXPECT_EQ(reo_lo(sta, 3), 0x4000u);
    EXPECT_EQ(reo_lo(sta, 4), 0u);
}

TEST_F(WalPeerControl, HostTidsAboveSixteenAndUnknownVdevsAreRefused)
{
    const uint32_t seq = wlan_log_mem_written();
    // No vdev 40 was attached. Both commands log their own line once and leave the station's
    // queues alone, even though the peer address is a real one.
    send(0x6013, host::wmi_peer_reorder_queue_setup_tlvs(40, kStaMac, q(0, 0x1000)));
    send(0x6014, host::wmi_peer_reorder_queue_remove_tlvs(40, kStaMac, 1));
    EXPECT_EQ(log_count(seq, kSetupNull), 1u);
    EXPECT_EQ(log_count(seq, kRemoveNull), 1u);
    EXPECT_EQ(reo_lo(sta, 0), 0u);
    // 17 is the first TID past the limit. 32 and 0xFFFFFFFF are also too large to be a shift count
    // for a 32-bit mask.
    for (uint32_t tid : {17u, 31u, 32u, 0xFFFFFFFFu})
        send(0x6013, host::wmi_peer_reorder_queue_setup_tlvs(kApVdev, kStaMac, q(tid, 0x5000)));
    // 28 bytes are exactly one entry, so the TID of 200 is the reason this one is refused.
    send(0x6026, host::wmi_peer_reorder_queue_list_tlvs(kApVdev, kStaMac, 28, {q(200, 0x5000)}));
    // The limit is inclusive, as 16 is itself a valid TID.
    for (uint32_t t = 0; t <= WAL_REO_MAX_TID; t++)
        EXPECT_EQ(reo_lo(sta, t), 0u) << t;
    /* A removal mask naming a TID above 16 changes nothing. */
    send(0x6013, host::wmi_peer_reorder_queue_setup_tlvs(kApVdev, kStaMac, q(5, 0x6000)));
    send(0x6014, host::wmi_peer_reorder_queue_remove_tlvs(kApVdev, kStaMac, 0x20020));
    // 0x20020 has bits 5 and 17 set. TID 5 is valid and in use, yet it is kept, since one bad bit
    // refuses the whole mask.
    EXPECT_EQ(reo_lo(sta, 5), 0x6000u);
}

TEST_F(WalPeerControl, StationVdevSavesTheDescriptorForErrorInjection)
{
    const uint32_t seq = wlan_log_mem_written();
    // Queue values unlike the helper's defaults, so the log and the saved descriptor show that the
    // high address word and the window size were carried over.
    host::wmi_reo_queue r = q(6, 0xABCD00);
    r.addr_hi = 0x12;
    r.ba_win = 256;
    send(0x6013, host::wmi_peer_reorder_queue_setup_tlvs(kStaVdev, kApPeerMac, r));
    EXPECT_EQ(reo_lo(ap_peer, 6), 0xABCD00u);
    const auto logs = logs_since(seq, kSaving);
    ASSERT_EQ(logs.size(), 1u);
    // The arguments follow the format: TID, queue number, low and high address word, window size
    // and whether that size is valid.
    EXPECT_EQ(logs[0].args[0], 6u);
    EXPECT_EQ(logs[0].args[1], 0x106u);
    EXPECT_EQ(logs[0].args[2], 0xABCD00u);
    EXPECT_EQ(logs[0].args[3], 0x12u);
    EXPECT_EQ(logs[0].args[4], 256u);
    EXPECT_EQ(logs[0].args[5], 1u);
    // The descriptor is filed under the vdev id and the TID, and it keeps the peer's address as
    // well.
    const wal_reo_err_inj_desc *d = wal_reo_err_inj_desc_get(kStaVdev, 6);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->valid, 1u);
    EXPECT_EQ(d->queue_no, 0x106u);
    EXPECT_EQ(d->addr_hi, 0x12u);
    EXPECT_EQ(0, memcmp(d->mac, kApPeerMac, 6));
}

TEST_F(WalPeerControl, QueueDepthRefusesOwnPeerUnknownAddressAndBadTids)
{
    const uint32_t seq = wlan_log_mem_written();
    // The address resolves to the access point's own peer, so the command is refused before its
    // entry is looked at.
    send(0x6018, host::wmi_peer_qdepth_thresh_tlvs(kApVdev, kApMac, {{0, 1, 5}}));
    EXPECT_EQ(log_count(seq, kSelf), 1u);
    // An address for which no peer was created, so there is no peer key to find.
    const uint8_t stranger[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x99};
    send(0x6018, host::wmi_peer_qdepth_thresh_tlvs(kApVdev, stranger, {{0, 1, 5}}));
    EXPECT_EQ(log_count(seq, kNoKey), 1u);
    /* The station has no TIDs yet: every entry names a TID that is not there. */
    send(0x6018, host::wmi_peer_qdepth_thresh_tlvs(kApVdev, kStaMac, {{32, 1, 5}, {0xFFFFFFFFu, 1, 5}, {0, 1, 5}}));
    // One line per entry: a bad TID does not end the walk through the list. TID 0 is within range
    // and is refused because the peer has no such TID yet.
    EXPECT_EQ(log_count(seq, kBadTid), 3u);
    (void)kNoTqm;
    EXPECT_EQ(log_count(seq, kQtype), 0u);
}

/* ---- security lengths ---------------------------------------------------------------------- */

TEST_F(WalPeerControl, SecurityLengthsFollowTheTransmitCipherCode)
{
    qcache_peer *e = _wal_get_qcache_peer(sta->sw_peer_id);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->data, nullptr);
    // Replaces just the cipher field in the peer's transmit record and keeps the other bits of
    // that word. memcpy is used because the record is a byte array.
    auto set_code = [&](uint32_t code) {
        uint32_t w;
        memcpy(&w, e->data + WAL_TXE_CIPHER_OFF, 4);
        w = (w & ~WAL_TXE_CIPHER_MASK) | code << WAL_TXE_CIPHER_SHIFT;
        memcpy(e->data + WAL_TXE_CIPHER_OFF, &w, 4);
    };
    // The overhead includes the header. Code 6 gives 8 and 16, which are the 8-byte header and
    // 8-byte MIC of CCMP-128. Codes 7 and 12 to 15 have no key type and add no bytes.
    const struct {
        uint32_t code, kind, hdr, overhead;
    } cases[] = {
        {0, 3, 4, 8},   {1, 2, 4, 8},   {2, 5, 8, 12},  {3, 1, 4, 8},   {4, 4, 8, 20},  {5, 7, 18, 34},
        {6, 6, 8, 16},  {7, 0, 0, 0},   {8, 8, 8, 24},  {9, 9, 8, 24},  {10, 10, 8, 24}, {11, 11, 18, 34},
        {12, 0, 0, 0},  {13, 0, 0, 0},  {14, 0, 0, 0},  {15, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        set_code(c.code);
        EXPECT_EQ(wal_key_type_of_cipher_code(c.code), c.kind);
        EXPECT_EQ(wal_peer_sec_hdr_len(sta->sw_peer_id), c.hdr);
        EXPECT_EQ(wal_peer_sec_overhead_len(sta->sw_peer_id), c.overhead);
    }
    /* A WAPI peer, a CCMP-128 peer. */
    set_code(wal_key_cipher_code[WAL_KEY_TYPE_WAPI]);
    // Here the code comes from the key type table, the way a key would set it, so the table and
    // the lengths are checked against each other.
    EXPECT_EQ(wal_peer_sec_overhead_len(sta->sw_peer_id), 34u);
    set_code(wal_key_cipher_code[WAL_KEY_TYPE_AES_CCM]);
    EXPECT_EQ(wal_peer_sec_overhead_len(sta->sw_peer_id), 16u);
    // An id without a peer, be it the reserved one or one not in use, gives length 0.
    EXPECT_EQ(wal_peer_sec_hdr_len(WAL_SW_PEER_ID_NONE), 0u);
    EXPECT_EQ(wal_peer_sec_hdr_len(0x7FFF), 0u);
}

TEST_F(WalPeerControl, SpecialPeersByLocationAndTypeBits)
{
    qcache_peer *e = _wal_get_qcache_peer(sta->sw_peer_id);
    ASSERT_NE(e, nullptr);
    // The entry belongs to the live peer, which TearDown still has to free, so the changed words
    // are saved here and restored at the end.
    const uint32_t loc = e->location, type = e->type_flags;
    // All special bits are cleared first, so each answer below depends on a single bit.
    e->location &= ~WAL_PEER_SPECIAL_LOC_MASK;
    e->type_flags &= ~WAL_PEER_SPECIAL_TYPE_MASK;
    EXPECT_EQ(wal_peer_is_special(sta->sw_peer_id), 0u);
    for (uint32_t bit : {9u, 10u, 25u}) {
        e->location |= 1u << bit;
        EXPECT_EQ(wal_peer_is_special(sta->sw_peer_id), 1u) << bit;
        e->location &= ~(1u << bit);
    }
    // The location bits are all clear again at this point, so the type bit alone has to be enough.
    e->type_flags |= 1u << 1;
    EXPECT_EQ(wal_peer_is_special(sta->sw_peer_id), 1u);
    e->location = loc;
    e->type_flags = type;
}

/* ---- link state and lookups ------------------------------------------------------------------ */

TEST_F(WalPeerControl, SingleLinkPeerIsItsOwnPrimaryOnThisChip)
{
    // For a peer without a multi-link record every kind answers 1, including 4 and 0xFFFFFFFF,
    // which lie outside the four named states.
    for (uint32_t kind : {0u, 1u, 2u, 3u, 4u, 0xFFFFFFFFu})
        EXPECT_EQ(wal_peer_link_state_get(sta, kind), 1u) << kind;
    // 7 is the value this set-up gives for the chip's own link; the multi-link test sees it again
    // once no valid primary is left.
    EXPECT_EQ(wal_peer_get_primary_link_id(sta->sw_peer_id), 7u);
    EXPECT_EQ(wal_peer_is_ml(sta->sw_peer_id), 0u);
    EXPECT_EQ(wal_qcache_peer_get_ml_link(sta->sw_peer_id), nullptr);
}

TEST_F(WalPeerControl, MultiLinkPeerAnswersFromItsOwnLinkRecord)
{
    qcache_peer *e = _wal_get_qcache_peer(sta->sw_peer_id);
    ASSERT_NE(e, nullptr);
    // A local record, zeroed so that links 0 and 3 are not valid. The peer's entry points at it
    // during the test and must be given its old pointer back before it goes out of scope.
    wal_ml_peer ml{};
    /* Own link index 2: anchor and master; link 1 valid primary on hw link 5. */
    ml.links[2].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_ANCHOR | WAL_ML_LINK_MASTER | 3u << WAL_ML_LINK_HW_SHIFT |
                            2u << WAL_ML_LINK_IDX_SHIFT | 1u << WAL_ML_LINK_CHIP_SHIFT;
    ml.links[2].peer_word = sta->sw_peer_id;
    ml.links[1].link_word = WAL_ML_LINK_VALID | WAL_ML_LINK_PRIMARY | WAL_ML_LINK_ASSOC | 5u << WAL_ML_LINK_HW_SHIFT |
                            1u << WAL_ML_LINK_IDX_SHIFT;
    ml.links[1].peer_word = 0x321;
    wal_ml_peer *saved = e->ml_peer;
    const uint32_t type = e->type_flags;
    e->ml_peer = &ml;
    // The entry's type flags tell which link is the peer's own. The two-bit field is cleared
    // before 2 is put in, and the lookups below then read links[2].
    e->type_flags = (type & ~(3u << QPEER_T_ML_LINK_IDX_SHIFT)) | 2u << QPEER_T_ML_LINK_IDX_SHIFT;
    EXPECT_EQ(wal_peer_is_ml(sta->sw_peer_id), 1u);
    EXPECT_EQ(wal_qcache_peer_get_ml_link(sta->sw_peer_id), &ml.links[2]);
    EXPECT_EQ(wal_peer_link_state_get(sta, 1), 1u);  /* anchor */
    EXPECT_EQ(wal_peer_link_state_get_2(sta), 0u);   /* assoc link */
    EXPECT_EQ(wal_peer_link_state_get_3(sta), 1u);   /* master */
    EXPECT_EQ(wal_peer_link_state_get_0(sta), 0u);   /* primary */
    // Taken from links[1], the valid link marked as primary, and not from the peer's own link.
    EXPECT_EQ(wal_peer_get_primary_link_id(sta->sw_peer_id), 5u);
    EXPECT_EQ(wal_ml_peer_link_sw_peer_id(&ml, 1), 0x321u);
    // links[3] was left zero and so is not valid; the result is the reserved id and not 0.
    EXPECT_EQ(wal_ml_peer_link_sw_peer_id(&ml, 3), WAL_SW_PEER_ID_NONE);
    // Despite their names, these three follow the link marked as master: links[2] holds hardware
    // link 3, index 2 and chip 1, whereas the link marked as primary is on hardware link 5.
    EXPECT_EQ(wal_ml_peer_primary_hw_link_id(&ml), 3u);
    EXPECT_EQ(wal_ml_peer_primary_link_index(&ml), 2u);
    EXPECT_EQ(wal_ml_peer_primary_link_field0(&ml), 1u);
    /* No valid primary: this chip; no master: 4. */
    ml.links[1].link_word &= ~WAL_ML_LINK_VALID;
    EXPECT_EQ(wal_peer_get_primary_link_id(sta->sw_peer_id), 7u);
    ml.links[2].link_word &= ~WAL_ML_LINK_MASTER;
    // 4 stands for no answer, for a record without a master link and for a null record alike.
    EXPECT_EQ(wal_ml_peer_primary_link_field(&ml, 1), 4u);
    EXPECT_EQ(wal_ml_peer_primary_link_field(nullptr, 1), 4u);
    // Restored before ml goes out of scope, as TearDown still works with this entry.
    e->ml_peer = saved;
    e->type_flags = type;
}

TEST_F(WalPeerControl, MultiLinkPeerByIdTracesOnlyTheAssertingForm)
{
    // The limit is exclusive: max itself is tested below as an id out of range.
    const uint32_t max = wal_soc_peer_state_get()->max_ml_peer_id;
    cmnos_error_trace_ring *r = cmnos_error_trace_get();
    for (uint32_t id : {0xFFFFu, max, 0x8000u}) {
        SCOPED_TRACE(id);
        // The ring's index shows whether a trace was written. It is compared for a difference and
        // not for growth, as a ring's index can wrap.
        int before = r->index;
        EXPECT_EQ(wal_get_ml_peer_noassert(id), nullptr);
        EXPECT_EQ(r->index, before);
        EXPECT_EQ(wal_get_ml_peer(id), nullptr);
        EXPECT_NE(r->index, before);
    }
    /* In range but not in use: none, and no trace. */
    if (max > 1) {
        const int before = r->index;
        EXPECT_EQ(wal_get_ml_peer(1), nullptr);
        EXPECT_EQ(r->index, before);
    }
}

}  // namespace
