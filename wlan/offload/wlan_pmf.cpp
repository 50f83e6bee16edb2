/*
 * Management-frame protection of a vdev (see wlan_pmf.h).
 *
 * BIP additional data, on both sides: frame-control byte 0, frame-control
 * byte 1 with Retry, Power Management and More Data cleared, A1, A2, A3,
 * then the frame body with the MMIE's MIC zeroed; in a beacon the 8-byte
 * Timestamp at the start of the body is zeroed too.  AES-CMAC is truncated
 * to 8 bytes; AES-GMAC takes the nonce A2 followed by the IPN most
 * significant byte first.
 *
 * The receive check reads nothing before it knows the frame holds a whole
 * MMIE of the cipher's size at its end: the Key ID is read after the
 * length check.
 */
#include "wlan/offload/wlan_pmf.h"
#include "wlan/offload/wlan_pmf_testing.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_aes.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "types/offldmgr_rxbuf.h"
#include "types/wmi_ids.h"
#include "wal/wal_vdev.h"
#include "wlan/frames/wlan_framegen.h"
#include "wlan/offldmgr.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wmi/wlan_wmi_evt.h"

#define PMF_LOG_MODULE 6u
#define PMF_LOG_INFO 3u
#define PMF_LOG_ERR 1u

namespace {

// Raw offsets in this file follow the 24-byte three-address header: frame control at 0, duration
// at 2, A1 at 4, A2 at 10, A3 at 16 and sequence control at 22. The frame body starts at kHdr.
constexpr uint32_t kHdr = 24;
// End of a beacon's Timestamp: 24 header bytes plus 8.
constexpr uint32_t kTsEnd = 32;
/* Frame-control byte 1: Retry, Power Management, More Data. */
constexpr uint8_t kFc1Mask = 0x08 | 0x10 | 0x20;
constexpr uint32_t kBcnMaxFrame = 3500;
constexpr uint32_t kRxMaxFrame = 3499;
// The two limits differ by the 8 extra MIC bytes of GMAC, so both admit the same beacon before its
// MMIE. With 3494 bytes, CMAC gives 3494 + 18 - 4 = 3508 and GMAC gives 3494 + 26 - 4 = 3516.
constexpr uint32_t kCmacMaxAad = 3508;
constexpr uint32_t kGmacMaxAad = 3516;
constexpr uint32_t kCmacMicLen = 8;
constexpr uint32_t kGmacMicLen = 16;
constexpr uint32_t kKeyIdMin = 4, kKeyIdMax = 7;

// State of one vdev. All zero is its valid starting state (no key, protection off, SA Query idle,
// timer not yet set up), which is what static storage gives and what wlan_pmf_reset restores. A
// new field must keep that meaning for zero.
struct pmf_ctx {
    uint8_t pmf_enabled, bcn_prot;
    uint8_t bip_cipher;
    uint8_t pad;
    wlan_pmf_key igtk, bigtk;
    // Moves on only after a beacon's MIC was computed, so a failed attempt does not use up a
    // number.
    uint64_t tx_ipn;     /* the next beacon's IPN */
    uint64_t bcn_ipn[2]; /* the last two IPNs received in beacons, [0] the latest */
    wlan_pmf_counters cnt;
    wlan_pmf_sa_query_cfg saq;
    // The flag is needed because 0 is a possible packet number: without it a first frame with PN 0
    // would count as a replay.
    uint64_t rx_pn; /* the last unicast packet number, valid with rx_pn_valid */
    uint8_t rx_pn_valid;
    // Set once sq_timer has been initialised. The timer's list link has no meaning before that, so
    // code outside the timeout handler tests this flag before looking at it.
    uint8_t timer_ready;
    wlan_pmf_sa_query_state sq;
    cmnos_timer sq_timer;
    wlan_pmf_ut_state ut;
};
pmf_ctx g_ctx[WLAN_PMF_VDEVS];
// Scratch of bip_mic, one buffer for all vdevs and for both directions. Each call overwrites it,
// so nothing in it may be relied on after the call. It has the larger GMAC size, and the length
// check in bip_mic keeps both ciphers inside it.
uint8_t g_aad[kGmacMaxAad];

// The range check of the vdev id for the whole module: an id of 32 or more yields null, and
// callers test for that instead of comparing ids themselves.
pmf_ctx *ctx_of(uint32_t vdev_id) { return vdev_id < WLAN_PMF_VDEVS ? &g_ctx[vdev_id] : nullptr; }

// Least significant byte first, as in the MMIE: 02 01 00 00 00 00 reads as 0x0102. The result fits
// 48 bits, so IPNs compare as plain integers.
uint64_t ipn_read(const uint8_t *p)
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < WLAN_PMF_IPN_LEN; i++)
        v |= (uint64_t)p[i] << (8 * i);
    return v;
}

void ipn_write(uint8_t *p, uint64_t v)
{
    for (uint32_t i = 0; i < WLAN_PMF_IPN_LEN; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

/* The MMIE length of the cipher with a key of key_len bytes, 0 for none. */
uint32_t mmie_len_of(uint32_t cipher, uint32_t key_len)
{
    // The key length takes part in the choice, so a key that does not fit the cipher gives 0 just
    // as an unknown cipher does. CMAC with a 32-byte key has no MMIE, while either GMAC code
    // accepts 16 or 32 bytes. Both callers treat 0 as a refusal.
    switch (cipher) {
    case WLAN_PMF_CIPHER_CMAC: return key_len == 16 ? WLAN_PMF_MMIE_CMAC_LEN : 0u;
    case WLAN_PMF_CIPHER_GMAC:
    case WLAN_PMF_CIPHER_GMAC_256: return key_len == 16 || key_len == 32 ? WLAN_PMF_MMIE_GMAC_LEN : 0u;
    default: return 0;
    }
}

/* The MIC of frame[0, len) (its MMIE's MIC already zero) into mic; false
 * when the additional data is too long or the crypto refuses. */
bool bip_mic(const wlan_pmf_key &k, uint32_t cipher, const uint8_t *frame, uint32_t len, bool is_bcn, uint8_t *mic)
{
    const bool gmac = cipher != WLAN_PMF_CIPHER_CMAC;
    /* The additional data drops the header's duration and sequence words. */
    const uint32_t aad_len = len - 4;
    if (aad_len > (gmac ? kGmacMaxAad : kCmacMaxAad))
        return false;
    g_aad[0] = frame[0];
    // These bits can change when a frame is retransmitted or power state changes, so both sides
    // leave them out, or a retried frame would fail its check.
    g_aad[1] = (uint8_t)(frame[1] & ~kFc1Mask);
    // Copies A1, A2 and A3 in one go (3 x 6 bytes from offset 4). With the two frame-control bytes
    // they fill 20 bytes, and the body follows there.
    memcpy(g_aad + 2, frame + 4, 18);
    memcpy(g_aad + 20, frame + kHdr, len - kHdr);
    // The Timestamp is filled in when the beacon is transmitted, after the MIC was computed, so
    // its value cannot be covered.
    if (is_bcn && len >= kTsEnd)
        memset(g_aad + 20, 0, kTsEnd - kHdr);
    uint8_t tag[AES_BLOCK_LEN];
    if (!gmac) {
        if (aes_cmac(k.key, g_aad, aad_len, tag) != AES_OK)
            return false;
        memcpy(mic, tag, kCmacMicLen);
        return true;
    }
    uint8_t nonce[AES_GMAC_NONCE_LEN];
    memcpy(nonce, frame + 10, 6);
    // Skips the element id, the length and the two Key ID bytes to reach the IPN.
    const uint8_t *ipn = frame + len - WLAN_PMF_MMIE_GMAC_LEN + 4;
    // The MMIE holds the IPN least significant byte first, the nonce wants the reverse: IPN 1 is
    // 01 00 00 00 00 00 in the frame and 00 00 00 00 00 01 in the nonce.
    for (uint32_t i = 0; i < WLAN_PMF_IPN_LEN; i++)
        nonce[6 + i] = ipn[WLAN_PMF_IPN_LEN - 1 - i];
    if (aes_gmac(k.key, k.len, nonce, g_aad, aad_len, tag) != AES_OK)
        return false;
    memcpy(mic, tag, kGmacMicLen);
    return true;
}

/* Keeps key in slot: 1 stored, 0 the same key again or refused. */
uint32_t update_key(wlan_pmf_key &slot, uint32_t key_ix, uint32_t len, const uint8_t *ipn, const uint8_t *key)
{
    // The length is checked before the comparison and the copy, both of which use len on the
    // 32-byte key array.
    if (key == nullptr || len > WLAN_PMF_KEY_MAX)
        return 0;
    // A repeated install must not touch rx_counter. Storing the key again with an older IPN would
    // move the replay counter back and let frames already received pass once more.
    if (slot.valid && slot.key_ix == key_ix && slot.len == len && memcmp(slot.key, key, len) == 0) {
        WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_INFO, "igtk: Same key reinstalled");
        return 0;
    }
    // Clears what the former key left: the tail of a longer key, and the counter, which then
    // starts at 0 when no IPN is given.
    memset(&slot, 0, sizeof slot);
    slot.valid = 1;
    slot.key_ix = key_ix;
    slot.len = len;
    if (ipn != nullptr)
        memcpy(slot.rx_counter, ipn, WLAN_PMF_IPN_LEN);
    memcpy(slot.key, key, len);
    return 1;
}

}  // namespace

void wlan_pmf_update_igtk(uint32_t vdev_id, uint32_t key_ix, uint32_t len, const uint8_t *ipn, const uint8_t *key)
{
    pmf_ctx *c = ctx_of(vdev_id);
    WLAN_LOG(
        PMF_LOG_MODULE, PMF_LOG_INFO, "11W PMF: Update iGTK vdevId=%d, keyIdx=%d, KeyLen=%d", vdev_id, key_ix, len);
    if (c == nullptr || !(key_ix == 4 || key_ix == 5 || key_ix == 255))
        return;
    // PMF goes on only when a key was really stored. A refused or repeated key leaves the flag as
    // it was.
    if (update_key(c->igtk, key_ix, len, ipn, key))
        c->pmf_enabled = 1;
}

void wlan_pmf_update_bigtk(uint32_t vdev_id, uint32_t key_ix, uint32_t len, const uint8_t *ipn, const uint8_t *key)
{
    pmf_ctx *c = ctx_of(vdev_id);
    WLAN_LOG(
        PMF_LOG_MODULE, PMF_LOG_INFO, "11W PMF: Update BiGTK vdevId=%d, keyIdx=%d, KeyLen=%d", vdev_id, key_ix, len);
    if (c == nullptr || !(key_ix == 6 || key_ix == 7))
        return;
    // Must be read before update_key, which sets valid.
    const uint32_t first = !c->bigtk.valid;
    if (!update_key(c->bigtk, key_ix, len, ipn, key))
        return;
    // Only the first BIGTK sets the transmit IPN. A later key replaces the key and the receive
    // counter, while the beacons' IPN keeps counting from where it was.
    if (first)
        c->tx_ipn = ipn_read(c->bigtk.rx_counter);
    // Both entries start at the installed IPN, so the history shows no value from the former key.
    c->bcn_ipn[0] = c->bcn_ipn[1] = ipn_read(c->bigtk.rx_counter);
    wlan_pmf_set_beacon_protection(vdev_id, 1);
}

void wlan_pmf_set_bip_cipher(uint32_t vdev_id, uint32_t cipher)
{
    // A value that does not fit the 8-bit field becomes 0, which has no MMIE. A plain cast would
    // turn 0x107 into 7 and select CMAC.
    if (pmf_ctx *c = ctx_of(vdev_id))
        c->bip_cipher = (uint8_t)(cipher <= 0xFFu ? cipher : 0u);
}

void wlan_pmf_set_beacon_protection(uint32_t vdev_id, uint32_t enable)
{
    pmf_ctx *c = ctx_of(vdev_id);
    if (c == nullptr)
        return;
    // Only a repeated enable is cut short, which is the usual case when a BIGTK is replaced. A
    // disable goes through to the WAL vdev each time.
    if (enable && c->bcn_prot) {
        WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_INFO, "11W PMF : Beacon protection already enabled on vdev %d", vdev_id);
        return;
    }
    /* The WAL vdev keeps the state too (its beacon-protection flag). */
    const wlan_vdev *v = wlan_vdev_get(vdev_id);
    if (v != nullptr && v->wal_vdev_ptr != nullptr)
        (void)wal_vdev_set_param(v->wal_vdev_ptr, WLAN_PMF_WAL_PARAM_BCN_PROT, enable ? 1u : 0u);
    c->bcn_prot = enable ? 1u : 0u;
}

const wlan_pmf_key *wlan_pmf_key_get(uint32_t vdev_id, uint32_t key_ix)
{
    const pmf_ctx *c = ctx_of(vdev_id);
    if (c == nullptr)
        return nullptr;
    // The order of the two slots does not matter, since the update functions accept separate
    // indexes for each (4, 5, 255 against 6, 7). The pointer leads into the live context, so a
    // later key update changes what it shows.
    for (const wlan_pmf_key *k : {&c->igtk, &c->bigtk})
        if (k->valid && k->key_ix == key_ix)
            return k;
    return nullptr;
}

uint32_t wlan_pmf_beacon_add_mmie(uint32_t vdev_id, uint8_t *frame, uint32_t frame_len, uint32_t room,
                                  uint32_t *mmie_len)
{
    pmf_ctx *c = ctx_of(vdev_id);
    if (c == nullptr || frame == nullptr || mmie_len == nullptr || !c->bcn_prot)
        return 0;
    if (!c->bigtk.valid) {
        WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "11W PMF: Beacon add MMIE No BIGTK installed key length: %d", 0u);
        return 0;
    }
    const uint32_t n = mmie_len_of(c->bip_cipher, c->bigtk.len);
    if (n == 0) {
        WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "11W PMF: Beacon add MMIE no MMIE for cipher %d", c->bip_cipher);
        return 0;
    }
    // A frame of 24 bytes, a bare header, is the shortest accepted. The upper bound here keeps the
    // later sums small, and bip_mic applies the cipher's own limit to the additional data.
    if (frame_len <= 23 || frame_len >= kBcnMaxFrame + n || room < n) {
        WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "11W PMF: Beacon add MMIE can not handle frame size: %d", frame_len);
        return 0;
    }
    uint8_t *m = frame + frame_len;
    // Zeroing the whole element also zeroes its MIC field, which bip_mic needs, as the MIC is
    // computed with that field at zero.
    memset(m, 0, n);
    m[0] = WLAN_PMF_MMIE_EID;
    // The element's length excludes the id and length bytes: 16 for the 18-byte CMAC element, 24
    // for the 26-byte GMAC one. Key ID sits at 2, IPN at 4 and the MIC at 10 in both.
    m[1] = (uint8_t)(n - 2);
    m[2] = (uint8_t)c->bigtk.key_ix;
    m[3] = (uint8_t)(c->bigtk.key_ix >> 8);
    // The IPN has to be in place before bip_mic runs, since the MIC covers it and GMAC builds its
    // nonce from it. The test flag replaces only the value written; tx_ipn still advances below.
    ipn_write(m + 4, (c->ut.flags & WLAN_PMF_UT_FLAG_FIXED_IPN) ? 1u : c->tx_ipn);
    if (!bip_mic(c->bigtk, c->bip_cipher, frame, frame_len + n, true, m + 10))
        return 0;
    // The IPN has 48 bits, so the count wraps from 0xFFFFFFFFFFFF to 0.
    c->tx_ipn = (c->tx_ipn + 1) & 0xFFFFFFFFFFFFull;
    *mmie_len = n;
    return 1;
}

uint32_t wlan_pmf_group_mmie_check(uint32_t vdev_id, const uint8_t *frame, uint32_t len, uint32_t is_bcn)
{
    pmf_ctx *c = ctx_of(vdev_id);
    if (c == nullptr || frame == nullptr)
        return 0;
    const wlan_pmf_key &k = is_bcn ? c->bigtk : c->igtk;
    const uint32_t n = mmie_len_of(c->bip_cipher, k.len);
    uint32_t ok = 0, mic_fail = 0;
    // Runs once. Each failed test breaks out to the common log and the failure count below, so a
    // new test must also break and not return.
    do {
        if (!k.valid || n == 0) {
            WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "11w PMF: no MMIE check for cipher %d", c->bip_cipher);
            break;
        }
        /* The length before any field of the MMIE. */
        if (len > kRxMaxFrame || len < kHdr + n) {
            WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "11w PMF: can not handle frame size: %d", len);
            break;
        }
        // The MMIE is taken from the frame's end and not searched for, so it has to be the last
        // element.
        const uint8_t *m = frame + len - n;
        if (m[0] != WLAN_PMF_MMIE_EID || m[1] != n - 2) {
            WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "11w PMF: IE is not Mgmt MIC IE or Invalid length");
            break;
        }
        const uint32_t key_id = (uint32_t)m[2] | (uint32_t)m[3] << 8;
        // The index must lie in 4 to 7 and also equal that of the single key kept for this kind of
        // frame. A frame still protected with the former key index fails here.
        if (key_id < kKeyIdMin || key_id > kKeyIdMax || key_id != k.key_ix) {
            WLAN_LOG(PMF_LOG_MODULE,
                     PMF_LOG_ERR,
                     "11w PMF KEY ID MISMATCH MMIE is_bcn = %d key_id = %d, bigtk_key_id = %d igtk_key_id = %d",
                     is_bcn,
                     key_id,
                     c->bigtk.key_ix,
                     c->igtk.key_ix);
            break;
        }
        const uint64_t ipn = ipn_read(m + 4);
        // Strictly greater is required. With the counter at 5, IPN 5 is a replay and 6 passes; for
        // a fresh key the installed IPN itself is already refused.
        if (ipn <= ipn_read(k.rx_counter)) {
            WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "11w PMF: BC/MC/Beacon MGMT IPN check Failed");
            uint32_t &r = is_bcn ? c->cnt.bcn_replay : c->cnt.group_replay;
            r++;
            WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "11w PMF: is_bcn=%d, replay_err_cnt=%x", is_bcn, r);
            break;
        }
        /* The MIC over a copy whose MIC field is zero. */
        const bool cmac = c->bip_cipher == WLAN_PMF_CIPHER_CMAC;
        const uint32_t mic_len = cmac ? kCmacMicLen : kGmacMicLen;
        const uint32_t aad = len - 4;
        // Group frames other than beacons have a much lower limit. It comes to the same 762 bytes
        // before the MMIE for both ciphers: 762 + 18 - 4 = 776 and 762 + 26 - 4 = 784.
        if (aad < 29 || aad > (cmac ? (is_bcn ? kCmacMaxAad : 776u) : (is_bcn ? kGmacMaxAad : 784u))) {
            WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "11w PMF: can not handle frame size: %d", len);
            break;
        }
        // The received frame is const and must reach the host unchanged, so the MIC field is
        // zeroed in a copy. The buffer is static and shared by all vdevs; its content matters only
        // until the MIC is compared.
        static uint8_t copy[kRxMaxFrame];
        memcpy(copy, frame, len);
        memset(copy + len - mic_len, 0, mic_len);
        uint8_t mic[kGmacMicLen];
        if (!bip_mic(k, c->bip_cipher, copy, len, is_bcn != 0, mic) || memcmp(mic, m + 10, mic_len) != 0) {
            if (cmac)
                WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "11w PMF: BC/MC/Beacon CMAC MGMT frame MMIE MIC check Failed");
            else
                WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "11w PMF: BC/MC/Beacon GMAC MGMT frame MMIE MIC check Failed");
            uint32_t &f = is_bcn ? c->cnt.bcn_mic_fail : c->cnt.group_mic_fail;
            f++;
            mic_fail = 1;
            WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "11w PMF: is_bcn=%d,mic_fail_cnt=%x", is_bcn, f);
            break;
        }
        // The counter moves only after the MIC matched. Doing it earlier would let a frame with a
        // wrong MIC and a high IPN block the genuine frames that follow. The const_cast is valid
        // because k refers to a key inside the non-const context.
        ipn_write(const_cast<uint8_t *>(k.rx_counter), ipn);
        if (is_bcn) {
            c->bcn_ipn[1] = c->bcn_ipn[0];
            c->bcn_ipn[0] = ipn;
        }
        WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_INFO, "11W PMF: MMIE valid");
        ok = 1;
    } while (false);
    // Logged for passed and failed checks alike. The frame may be shorter than a header at this
    // point, so each field is read only if len covers it. Status 2 is a valid MIC, 1 a MIC
    // mismatch and 0 a failure before the MIC was compared.
    WLAN_LOG(PMF_LOG_MODULE,
             PMF_LOG_INFO,
             "EVENT_WLAN_FW_MMIE_MIC_VALIDATION type = 0x%x sub_type = 0x%x bip_protocol = 0x%x  wh->i_addr2 = "
             "%08x%04x  wh->i_addr1 = %08x%04x mic_validate_status = %d",
             len >= 1 ? (frame[0] >> 2) & 3u : 0u,
             len >= 1 ? frame[0] >> 4 : 0u,
             c->bip_cipher,
             len >= 16 ? (uint32_t)frame[10] << 24 | frame[11] << 16 | frame[12] << 8 | frame[13] : 0u,
             len >= 16 ? (uint32_t)frame[14] << 8 | frame[15] : 0u,
             len >= 10 ? (uint32_t)frame[4] << 24 | frame[5] << 16 | frame[6] << 8 | frame[7] : 0u,
             len >= 10 ? (uint32_t)frame[8] << 8 | frame[9] : 0u,
             ok ? 2u : (mic_fail ? 1u : 0u));
    if (ok)
        return 1;
    // Counts failures of any cause, for group frames and beacons together, and a passed check does
    // not clear it. Only a failed beacon can trigger the kick-out: four failed group frames
    // followed by one failed beacon reach the limit of 5.
    c->cnt.fail_since_kickout++;
    const wlan_vdev *v = wlan_vdev_get(vdev_id);
    if (is_bcn && c->cnt.fail_since_kickout >= WLAN_PMF_BCN_KICKOUT_FAILS &&
        (v == nullptr || v->ic_opmode == WLAN_IC_OPMODE_STA)) {
        WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "trigger STA kickout for beacon only");
        c->cnt.kickouts++;
        c->cnt.fail_since_kickout = 0;
        if (v != nullptr && v->bss_peer != nullptr) {
            // The reason is stored in the peer before the event call, which is given nothing but
            // the peer.
            v->bss_peer->kickout_reason = WLAN_PMF_KICKOUT_REASON_BCN;
            (void)wlan_wmi_send_sta_kickout_event(v->bss_peer);
        }
    }
    return 0;
}

uint32_t wlan_pmf_unicast_pn_check(uint32_t vdev_id, const uint8_t *frame, uint32_t len)
{
    constexpr uint32_t kCcmpHdr = 8;
    pmf_ctx *c = ctx_of(vdev_id);
    /* The whole CCMP header before any byte of it is read. */
    if (c == nullptr || frame == nullptr || len < kHdr + kCcmpHdr)
        return 0;
    const uint8_t *h = frame + kHdr;
    // The PN is split in the CCMP header: its two low bytes come first, then a reserved byte and
    // the key id byte, then the four high bytes. Bytes 2 and 3 are therefore skipped.
    const uint64_t pn = (uint64_t)h[0] | (uint64_t)h[1] << 8 | (uint64_t)h[4] << 16 | (uint64_t)h[5] << 24 |
                        (uint64_t)h[6] << 32 | (uint64_t)h[7] << 40;
    // An equal number is a replay too. The first protected frame is accepted with any PN and sets
    // the base.
    if (c->rx_pn_valid && pn <= c->rx_pn) {
        c->cnt.unicast_replay++;
        WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "11w PMF: PN Replay attack detected");
        return 0;
    }
    c->rx_pn = pn;
    c->rx_pn_valid = 1;
    return 1;
}

const wlan_pmf_sa_query_cfg *wlan_pmf_sa_query_cfg_get(uint32_t vdev_id)
{
    const pmf_ctx *c = ctx_of(vdev_id);
    return c != nullptr ? &c->saq : nullptr;
}

void wlan_pmf_offload_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len)
{
    (void)ctx, (void)cmd_id, (void)len;
    constexpr uint32_t kFixed = 12;
    if (tlvs == nullptr || tlvs[0].value == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    // value points at the TLV's own header word, whose low 16 bits give the payload length. The
    // three 32-bit fields start 4 bytes further, hence the minimum of 12.
    const uint8_t *hdr = static_cast<const uint8_t *>(tlvs[0].value);
    if ((wmi_le32_get(hdr) & 0xFFFFu) < kFixed) {
        cmnos_error_trace_record();
        return;
    }
    const uint8_t *f = hdr + 4;
    const uint32_t vdev_id = wmi_le32_get(f), interval = wmi_le32_get(f + 4), retries = wmi_le32_get(f + 8);
    WLAN_LOG(PMF_LOG_MODULE,
             PMF_LOG_INFO,
             "11W PMF Offload CMD hdlr: WMI_PMF_OFFLOAD_SET_SA_QUERY_CMDID vdevId=%d, interval=%d, retry_count=%d",
             vdev_id,
             interval,
             retries);
    const wlan_vdev *v = vdev_id < WLAN_PMF_VDEVS ? wlan_vdev_get(vdev_id) : nullptr;
    pmf_ctx *c = ctx_of(vdev_id);
    if (v == nullptr || c == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE))
        return;
    // The new values apply to a running SA Query as well: the interval at the next arming, the
    // retry limit at the next timeout.
    c->saq.enabled = 1;
    c->saq.interval_ms = (uint16_t)interval;
    c->saq.max_retries = (uint8_t)retries;
}

namespace {
const wmi_dispatch_entry k_entries[] = {
    {wlan_pmf_offload_cmd_handler, WMI_PMF_OFFLOAD_SET_SA_QUERY_CMDID, 0, 0},
};
// The entry count follows from the array, so a further command needs only a new line in k_entries.
wmi_dispatch_tbl g_tbl = {
    nullptr,
    0,
    0xFFFFFF,
    sizeof k_entries / sizeof k_entries[0],
    k_entries,
    WMI_EXEC_MODE_INLINE,
};
}  // namespace

void wlan_pmf_wmi_register(void) { wmi_register_dispatch_table(&g_tbl); }

const wlan_pmf_counters *wlan_pmf_counters_get(uint32_t vdev_id)
{
    const pmf_ctx *c = ctx_of(vdev_id);
    return c != nullptr ? &c->cnt : nullptr;
}

void wlan_pmf_reset(void)
{
    // Timers come off the timer list before the contexts are cleared, since clearing a listed
    // timer would destroy the link the list depends on. With timer_ready back at 0 the next SA
    // Query initialises the timer anew.
    for (pmf_ctx &c : g_ctx)
        if (c.timer_ready && c.sq_timer.next != CMNOS_TIMER_NOT_LISTED)
            (void)cmnos_timer_disarm(&c.sq_timer);
    memset(g_ctx, 0, sizeof g_ctx);
}

/* ---- the station's receive check and the SA Query procedure ---------------------------- */

namespace {

constexpr uint32_t kCcmpHdrLen = 8;
constexpr uint8_t kFc1Protected = 0x40;
constexpr uint32_t kSubtypeDisassoc = 0xA, kSubtypeDeauth = 0xC, kSubtypeAction = 0xD, kSubtypeBeacon = 0x8;
constexpr uint8_t kCatSaQuery = 8;
constexpr uint8_t kSaQueryReq = 0, kSaQueryRsp = 1;
/* The receive status's decrypt-error bit. */
constexpr uint32_t kRxDecryptErr = 0x8;
/* Robust action categories: 0-3, 5, 6, 8-10, 13, 14 and 126. */
bool robust_category(uint8_t cat)
{
    if (cat == 126)
        return true;
    // Bit n of the mask stands for category n. For SA Query, 0x676F >> 8 is 0x67, whose low bit is
    // set, so 8 is robust; for 4 the shift gives 0x676 and a clear bit. The test against 16 comes
    // first because a shift by 32 or more is undefined.
    return cat < 16 && ((0x676Fu >> cat) & 1u) != 0;
}

bool sa_query_id_valid(const wlan_pmf_sa_query_state &q, uint16_t id)
{
    // Both differences are taken modulo 65536, so the range may cross the wrap. With first_id
    // 65534 and next_id 1 three requests were sent: 65534, 65535 and 0 are valid, while 1 gives 3,
    // which is not below 3.
    const uint16_t sent = (uint16_t)(q.next_id - q.first_id);
    return (uint16_t)(id - q.first_id) < sent;
}

void sq_timer_ready(pmf_ctx *c, uint32_t vdev_id)
{
    // Initialises only once. Repeating it on a timer that is still listed would overwrite its list
    // link.
    if (c->timer_ready)
        return;
    cmnos_timer_init(&c->sq_timer);
    cmnos_timer_setfn(&c->sq_timer, wlan_pmf_sa_query_timeout_hdlr, vdev_id);
    c->timer_ready = 1;
}

void sq_timer_arm(pmf_ctx *c, uint32_t vdev_id)
{
    sq_timer_ready(c, vdev_id);
    // A timer still on the list is taken off first, so it is not entered twice.
    if (c->sq_timer.next != CMNOS_TIMER_NOT_LISTED)
        (void)cmnos_timer_disarm(&c->sq_timer);
    // Milliseconds times 1000 gives microseconds: 200 ms are passed as 200000.
    cmnos_timer_arm(&c->sq_timer, (uint64_t)c->saq.interval_ms * 1000u, 0);
}

/* Sends the next request and advances the identifier. */
void sq_send_next(pmf_ctx *c, wlan_vdev *v)
{
    // A failed send is not treated specially: the identifier is used up and the timer is armed all
    // the same, so the next timeout sends again or ends the procedure.
    c->sq.requests++;
    (void)wlan_pmf_send_sa_query(v, v->bss_peer, c->sq.next_id, kSaQueryReq);
    c->sq.next_id++;
    sq_timer_arm(c, v->vdev_id);
}

/* An unprotected deauthentication or disassociation: dropped; reasons 6
 * and 7 start the SA Query when none runs and the offload is on. */
uint32_t rx_unprotected_leave(pmf_ctx *c, wlan_vdev *v, const uint8_t *f, uint32_t len, uint32_t subtype)
{
    // The reason code is the two bytes after the header; the handler has checked only the header
    // itself.
    if (len < kHdr + 2) {
        c->cnt.short_frames++;
        return OFLD_RES_CONSUMED;
    }
    const uint16_t reason = (uint16_t)(f[kHdr] | f[kHdr + 1] << 8);
    c->cnt.unprotected_dropped++;
    // Reasons 6 and 7 say that the access point no longer regards the station as authenticated or
    // associated. An access point that lost its state has no key to protect the frame with, so the
    // station asks instead of believing or ignoring it. A run in progress is not restarted,
    // whereas a timed-out one does not prevent a new start.
    if ((reason != 6 && reason != 7) || c->sq.state == WLAN_PMF_SAQ_RUNNING || !c->saq.enabled)
        return OFLD_RES_CONSUMED;
    c->sq.subtype = (uint8_t)subtype;
    c->sq.reason = reason;
    // Sequence control holds the fragment number in its low 4 bits: 0x1234 gives sequence number
    // 0x123.
    c->sq.seq = (uint16_t)((f[22] | f[23] << 8) >> 4);
    // Has to precede sq_send_next, which advances next_id; otherwise the first request's
    // identifier would fall outside the valid range. Identifiers go on counting from one run to
    // the next, so a late response to an earlier run is not accepted.
    c->sq.first_id = c->sq.next_id;
    c->sq.state = WLAN_PMF_SAQ_RUNNING;
    c->sq.retries = 0;
    sq_send_next(c, v);
    return OFLD_RES_CONSUMED;
}

uint32_t rx_action(pmf_ctx *c, wlan_vdev *v, const uint8_t *f, uint32_t len, bool prot)
{
    // The CCMP header is still in place on a protected frame, so its body starts at 32 instead of
    // 24.
    const uint32_t body = kHdr + (prot ? kCcmpHdrLen : 0u);
    if (len < body + 1) {
        c->cnt.short_frames++;
        return prot ? OFLD_RES_CONSUMED : OFLD_RES_NONE;
    }
    const uint8_t cat = f[body];
    if (!prot) {
        // SA Query is itself a robust category, so an unprotected request or response ends here
        // and can neither be answered nor stop a running procedure.
        if (!robust_category(cat))
            return OFLD_RES_NONE;
        c->cnt.unprotected_dropped++;
        return OFLD_RES_CONSUMED;
    }
    if (cat != kCatSaQuery)
        return OFLD_RES_NONE;
    /* Category, action and the 16-bit identifier. */
    if (len < body + 4) {
        c->cnt.short_frames++;
        return OFLD_RES_CONSUMED;
    }
    const uint8_t action = f[body + 1];
    const uint16_t id = (uint16_t)(f[body + 2] | f[body + 3] << 8);
    // A request is answered with its own identifier whatever the state of this side's procedure. A
    // response counts only while one is running and if its identifier was sent in this run; any
    // other is consumed without effect.
    if (action == kSaQueryReq) {
        (void)wlan_pmf_send_sa_query(v, v->bss_peer, id, kSaQueryRsp);
    } else if (action == kSaQueryRsp && c->sq.state == WLAN_PMF_SAQ_RUNNING && sa_query_id_valid(c->sq, id)) {
        WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_INFO, "11w PMF SA query rsp with valid transId rcvd");
        if (c->timer_ready && c->sq_timer.next != CMNOS_TIMER_NOT_LISTED)
            (void)cmnos_timer_disarm(&c->sq_timer);
        c->sq.state = WLAN_PMF_SAQ_IDLE;
    }
    return OFLD_RES_CONSUMED;
}

}  // namespace

uint32_t wlan_pmf_send_sa_query(wlan_vdev *vdev, wlan_peer *peer, uint32_t trans_id, uint32_t action)
{
    // 1 stands until a frame was built, so it covers a missing vdev or peer and a failed frame
    // generation. 2 means the frame was built but the send was refused.
    uint32_t st = 1;
    if (vdev != nullptr && peer != nullptr) {
        wlan_frmgen_sa_query_req req = {
            vdev, peer, peer->mac, vdev->mac_addr, peer->mac, (uint8_t)action, (uint16_t)trans_id};
        if (kbf *b = wlan_frmgen_get_action_sa_query(&req))
            st = wlan_mgmt_txrx_send_from_local(vdev,
                                                peer,
                                                WLAN_MGMT_TID_DEFAULT,
                                                b,
                                                WLAN_MGMT_RATE_DEFAULT,
                                                WLAN_MGMT_RATE_DEFAULT,
                                                0,
                                                nullptr,
                                                nullptr) != 0
                     ? 2u
                     : 0u;
    }
    WLAN_LOG(PMF_LOG_MODULE,
             PMF_LOG_INFO,
             "11W PMF: Send SA query vdevId=%d, transId=%d query_type=%d tx_status=%d",
             vdev != nullptr ? vdev->vdev_id : 0xFFu,
             trans_id,
             action,
             st);
    return st;
}

uint32_t wlan_pmf_mgmt_rx_handler(void *arg, wlan_peer *peer, offldmgr_rxbuf *buf)
{
    (void)arg;
    // From here on the whole 24-byte header is present, which the reads of f[0] to f[23] below and
    // in the helpers rely on.
    if (peer == nullptr || peer->vdev == nullptr || buf == nullptr || buf->frame == nullptr || buf->len < kHdr)
        return OFLD_RES_NONE;
    wlan_vdev *v = peer->vdev;
    pmf_ctx *c = ctx_of(v->vdev_id);
    /* A vdev has a PMF context once a group management key is installed. */
    if (c == nullptr || (!c->pmf_enabled && !c->bcn_prot) || v->ic_opmode != WLAN_IC_OPMODE_STA ||
        v->bss_peer == nullptr || (v->vdev_state & WLAN_VDEV_STATE_UP) == 0)
        return OFLD_RES_NONE;
    const uint8_t *f = buf->frame;
    const uint32_t len = buf->len;
    // Bits 2 and 3 of the first byte are the frame type, 0 for management. The upper four bits are
    // the subtype.
    if ((f[0] & 0x0Cu) != 0)
        return OFLD_RES_NONE; /* not a management frame */
    const uint32_t subtype = f[0] >> 4;
    const bool is_bcn = subtype == kSubtypeBeacon;
    if (is_bcn ? !c->bcn_prot : !c->pmf_enabled) {
        if (is_bcn)
            WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_INFO, "11W PMF mgmt hdlr Beacon Protection not enabled");
        else
            WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_INFO, "11W PMF mgmt hdlr pmf not enabled");
        return OFLD_RES_NONE;
    }
    // Compares the transmitter address A2. A frame from another station goes on unchecked and
    // touches no counter.
    if (memcmp(f + 10, v->bss_peer->mac, 6) != 0) {
        WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_INFO, "11W PMF mgmt hdlr frame not from Associated AP ");
        return OFLD_RES_NONE;
    }
    const bool prot = (f[1] & kFc1Protected) != 0;
    // The lowest bit of A1's first byte marks a group address. Such frames are judged by their
    // MMIE alone, so this branch comes before the protected bit is considered.
    if ((f[4] & 1u) != 0) {
        if (wlan_pmf_group_mmie_check(v->vdev_id, f, len, is_bcn ? 1u : 0u))
            return OFLD_RES_NONE;
        WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "11w PMF BIP check failed ");
        return OFLD_RES_CONSUMED;
    }
    if (prot) {
        // Must precede the packet-number check, which stores the frame's PN: a frame that failed
        // decryption would otherwise raise the counter and make genuine frames look like replays.
        if (buf->desc_err & kRxDecryptErr) {
            WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "11w PMF decrypt error, rx status 0x%x", buf->desc_err);
            return OFLD_RES_CONSUMED;
        }
        if (!wlan_pmf_unicast_pn_check(v->vdev_id, f, len))
            return OFLD_RES_CONSUMED;
    }
    switch (subtype) {
    case kSubtypeDeauth:
    // A protected leave frame that got this far was decrypted and is no replay, so the host
    // receives it.
    case kSubtypeDisassoc: return prot ? OFLD_RES_NONE : rx_unprotected_leave(c, v, f, len, subtype);
    case kSubtypeAction: return rx_action(c, v, f, len, prot);
    default: return OFLD_RES_NONE;
    }
}

void wlan_pmf_sa_query_timeout_hdlr(cmnos_timer *timer, uint32_t arg)
{
    pmf_ctx *c = ctx_of(arg);
    if (c == nullptr)
        return;
    if (timer != nullptr && timer->next != CMNOS_TIMER_NOT_LISTED)
        (void)cmnos_timer_disarm(timer);
    wlan_vdev *v = wlan_vdev_get(arg);
    // Without a peer there is nobody to ask, so the procedure ends as idle and neither event is
    // sent.
    if (v == nullptr || v->bss_peer == nullptr) {
        c->sq.state = WLAN_PMF_SAQ_IDLE;
        return;
    }
    WLAN_LOG(
        PMF_LOG_MODULE, PMF_LOG_INFO, "11W PMF: SA query timeout hdlr vdevId=%d, query_state=%d", arg, c->sq.state);
    // Covers a timeout that arrives after a valid response has already set the state to idle.
    if (c->sq.state != WLAN_PMF_SAQ_RUNNING || !c->saq.enabled)
        return;
    WLAN_LOG(PMF_LOG_MODULE,
             PMF_LOG_INFO,
             "11W PMF: SA query timeout hdlr cur retry cnt=%d, max retry cnt=%d",
             c->sq.retries,
             c->saq.max_retries);
    // max_retries counts repeats and not the first request. With 3 retries at 200 ms, four
    // requests go out and the fourth timeout, about 800 ms after the start, ends the procedure.
    // With 0 the first timeout ends it.
    if (c->sq.retries >= c->saq.max_retries) {
        c->sq.state = WLAN_PMF_SAQ_TIMED_OUT;
        if (c->sq.pending_disconnect) {
            // The choice holds for one timeout; the next one ends in the kick-out unless the flag
            // is set again.
            c->sq.pending_disconnect = 0;
            wlan_vdev_send_flag_event(v);
        } else {
            (void)wlan_wmi_send_sta_kickout_event(v->bss_peer);
        }
        return;
    }
    c->sq.retries++;
    sq_send_next(c, v);
}

const wlan_pmf_sa_query_state *wlan_pmf_sa_query_state_get(uint32_t vdev_id)
{
    const pmf_ctx *c = ctx_of(vdev_id);
    return c != nullptr ? &c->sq : nullptr;
}

void wlan_pmf_set_pending_disconnect(uint32_t vdev_id, uint32_t pending)
{
    if (pmf_ctx *c = ctx_of(vdev_id))
        c->sq.pending_disconnect = pending ? 1u : 0u;
}

void wlan_pmf_rx_register(void)
{
    (void)offldmgr_register_nondata(WLAN_PMF_OFLD_NAME, wlan_pmf_mgmt_rx_handler, nullptr, OFLD_FRM_MGMT);
}

void wlan_pmf_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    pmf_ctx *c = ctx_of(vdev_id);
    if (c == nullptr || args == nullptr || num_args < 2) {
        WLAN_LOG(PMF_LOG_MODULE, PMF_LOG_ERR, "11W PMF unit test: vdev %d, %d arguments refused", vdev_id, num_args);
        return;
    }
    // Other bits of the argument are masked off, so they cannot reach the stored flags. Setting or
    // clearing affects only the selected bits.
    const uint32_t sel = args[0] & (WLAN_PMF_UT_FLAG_TEST1 | WLAN_PMF_UT_FLAG_FIXED_IPN);
    if (args[1] != 0)
        c->ut.flags |= sel;
    else
        c->ut.flags &= ~sel;
    if (num_args == 2) {
        c->ut.pattern_type = c->ut.pattern_len = 0;
        memset(c->ut.pattern, 0, sizeof c->ut.pattern);
    } else if (num_args >= 4) {
        /* The length the host names, capped by the pattern's room and by
         * the bytes it sent. */
        uint32_t n = args[3];
        if (n > WLAN_PMF_UT_PATTERN_MAX)
            n = WLAN_PMF_UT_PATTERN_MAX;
        // With 7 arguments and a named length of 10, three bytes are kept, from args[4] to
        // args[6]. Only the low 8 bits of each argument are stored.
        if (n > num_args - 4)
            n = num_args - 4;
        c->ut.pattern_type = args[2];
        c->ut.pattern_len = n;
        memset(c->ut.pattern, 0, sizeof c->ut.pattern);
        for (uint32_t i = 0; i < n; i++)
            c->ut.pattern[i] = (uint8_t)args[4 + i];
    }
    WLAN_LOG(PMF_LOG_MODULE,
             PMF_LOG_INFO,
             "11W PMF unit test: vdev %d flags 0x%x pattern type %d len %d",
             vdev_id,
             c->ut.flags,
             c->ut.pattern_type,
             c->ut.pattern_len);
}

const wlan_pmf_ut_state *wlan_pmf_ut_state_get(uint32_t vdev_id)
{
    const pmf_ctx *c = ctx_of(vdev_id);
    return c != nullptr ? &c->ut : nullptr;
}
