/*
 * The MAC's multi-link block and the WSI link in the hardware model: what
 * a partner chip and the chip-to-chip bridge (WSIB) show the firmware.
 * The partner image is not run here: a test plays it.
 *
 * Multi-link block of MAC 0's window (0xE5A80000 + offset):
 *  - doorbell out 0x21170 + 4 x dest (dest 0-5): each write is recorded
 *    as the partner of hardware link dest would receive it (and stored);
 *    on the wire (wire_attach()) it also reaches doorbell-in of this
 *    image's link in the image that serves link dest;
 *  - doorbell in 0x21190 + 4 x src: data a partner rang (ring(), or the
 *    wire), written back one-to-clear by the firmware; masks 0x211B0 +
 *    4 x k are kept as written; the doorbell status 0x211C0 reads bit src
 *    set while doorbell-in src holds data;
 *  - the multi-link interrupt status 0x9248 (write-one-to-clear, raised by
 *    raise_intr()), which also reads bit k (0-3) while some doorbell-in
 *    register holds data that mask k takes, and its enable 0x924C
 *    (plain).  Doorbell group k holds its interrupt line (the first named
 *    at install, plus k; 0: none) while that bit is set;
 *  - the link timestamp: 0x213F0, 0x213F4, 0x213F8 read what the test set
 *    (link_ts_set()) or what was last loaded; a write of 1 to the load
 *    strobe 0x212EC loads 0x212E0, 0x212E4 and 0x212E8 and is recorded;
 *  - the freeze control 0x2131C: its request bits (0-16) are kept as
 *    written; its status bits read back 0xF in bits 17-20, 0x1F in 21-25
 *    and bit 27 while the freeze request bits 9-11 are all set, unless the
 *    test holds the answer off (then they read 0), ORed with whatever
 *    status bits the test adds (bit 26, partial statuses);
 *  - the store-and-forward clear 0x212CC: the hardware clears the request
 *    bits at once (reads 0) unless the test holds it busy.
 *  - time sync between the links: a write of 1 to the relay strobe
 *    0x212D0 is counted and, on the wire, reaches every other link's
 *    image as that image's latest master timestamp (this image's
 *    multi-link time: the global TSF plus the link timestamp, less the
 *    receiving image's own at the same instant, which the wire latches
 *    with the relay however late the receiving process takes it (on the
 *    virtual clock, at the take), so that it moves by the drift between
 *    the two clocks) in 0x21404 (low) and 0x21408 (high), with a
 *    16-bit companion in 0x2140C that counts the relays it took, and
 *    raises that image's time-sync
 *    interrupt (pdev interrupt 16: bit 0 of the MAC's interrupt block
 *    20).  The time-sync control 0x2118C, the drift compensation's period
 *    0x21410 and step word 0x21414 and the multi-link time handed over in
 *    0x21418/0x2141C are plain storage;
 * Every other register of the window is plain storage (0x212B8, 0x21308,
 * the busy and dump registers of the reset recipe, 0x24128, ...).
 *
 * WSI and WSIB (absolute):
 *  - 0xE5B68350 s1 status and 0xE5B6835C p status (write-one-to-clear),
 *    0xE5B68354 s1 enable and 0xE5B68358 p enable (plain).  Their bits are
 *    set only by a test (wsi_raise()), never by the model.  The model
 *    holds the WSI interrupt line (named at install; 0: none) while s1 AND
 *    its enable, or p AND its enable, is non-zero; a clear that leaves
 *    such bits set lowers and raises the line again, a fresh edge;
 *  - 0xE5B3D01C, the WSIB status: 0 means the bridge is idle, bits 0 and
 *    1 that it is up and ready.  It reads 0 while the bridge is paused
 *    (bit 7 of 0xE5B3C000) and 3 otherwise, unless the test holds another
 *    value (wsib_hold());
 *  - the rest of the 0xE5B3D000 block, the pause, master-sync and reset
 *    registers are plain (0xE5B3C000 bit 6, the single-chip mark, too).
 *
 * Counters (absolute): the 64-bit hardware counter 0xE5B51030 (low) and
 * 0xE5B51034 (high) reads the Kora clock's ticks; the TQM counter
 * 0xE5A3C4C4 reads its microseconds (low word).  Both move with the
 * virtual clock.
 *
 * The wire: the images of one multi-link group map one shared-memory
 * object ("/kora-<KORA_SHM_GROUP>-hw_mlo_wsi") with, per link, the bits
 * each other link rang and a sequence word; a thread of each image waits
 * on its own link's word and moves what arrived into doorbell-in.  The
 * launcher names each image's link in HW_MLO_LINK.
 *
 * install() claims the registers (idempotent) with every record and hold
 * cleared; uninstall() releases them.  Callers: image threads through
 * hwio, tests from any thread; one lock guards the records.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chips/int/regs.h"

namespace hw_mlo {

constexpr uint32_t MAC_WINDOW = PMAC0_BASE;
constexpr uint32_t DB_OUT = 0x21170u, DB_IN = 0x21190u, DB_MASK = 0x211B0u, DB_STATUS = 0x211C0u;
constexpr uint32_t DB_LINKS = 6, DB_GROUPS = 4;
constexpr uint32_t INTR_STATUS = 0x9248u, INTR_ENABLE = 0x924Cu;
constexpr uint32_t TS_LOAD_LO = 0x212E0u, TS_LOAD_HI = 0x212E4u, TS_LOAD_EXT = 0x212E8u, TS_LOAD = 0x212ECu;
constexpr uint32_t TS_LO = 0x213F0u, TS_HI = 0x213F4u, TS_EXT = 0x213F8u;
constexpr uint32_t FREEZE_CTRL = 0x2131Cu, SFM_CLR = 0x212CCu;
constexpr uint32_t TS_RELAY = 0x212D0u, TSYNC_CTRL = 0x2118Cu;
constexpr uint32_t MASTER_TS_LO = 0x21404u, MASTER_TS_HI = 0x21408u, MASTER_TS_EXT = 0x2140Cu;
constexpr uint32_t COMP_PERIOD = 0x21410u, COMP_STEP = 0x21414u;
constexpr uint32_t TS_SYNC_INTR_BLOCK = 20u, TS_SYNC_INTR_BIT = 1u;
constexpr uint32_t HW_COUNTER_LO = SOC_CMN_HW_COUNTER_LO, HW_COUNTER_HI = SOC_CMN_HW_COUNTER_HI;
constexpr uint32_t TQM_COUNTER = TQM_MLO_COUNTER;
constexpr uint32_t FREEZE_REQ_MASK = 0x1FFFFu, FREEZE_REQ_A = 0xE00u;
constexpr uint32_t FREEZE_ANSWER = 0x001E0000u | 0x03E00000u | 0x08000000u;
constexpr uint32_t FREEZE_ST_26 = 0x04000000u;

constexpr uint32_t WSI_S1_STATUS = SOC_CFG_WSI_S1_STATUS, WSI_S1_ENABLE = SOC_CFG_WSI_S1_ENABLE;
constexpr uint32_t WSI_P_ENABLE = SOC_CFG_WSI_P_ENABLE, WSI_P_STATUS = SOC_CFG_WSI_P_STATUS;
constexpr uint32_t WSIB_PAUSE = WSIB_BASE, WSIB_PAUSE_BIT = 1u << 7;
constexpr uint32_t WSIB_IDLE = 0, WSIB_READY = 3;

bool install(uint32_t wsi_line = 0, uint32_t doorbell_line0 = 0);
void uninstall();
/* Joins the wire of the group named by KORA_SHM_GROUP as the link named
 * by HW_MLO_LINK (0-5); false without both, or when the object cannot be
 * mapped.  Once per process, after install(). */
bool wire_attach();

/* ---- the partner's side of the doorbells ------------------------------------ */

struct doorbell {
    uint32_t dest;
    uint32_t value;
    friend bool operator==(const doorbell &, const doorbell &) = default;
};
/* Doorbells the firmware rang since install(), oldest first: the latest
 * DOORBELLS_OUT_KEPT / 2 at least. */
constexpr size_t DOORBELLS_OUT_KEPT = 4096;
std::vector<doorbell> doorbells_out();
/* A partner on link src rings: bits ORed into doorbell-in src. */
void ring(uint32_t src, uint32_t bits);
/* Whether doorbell group k (0-3) holds its line. */
bool doorbell_line_asserted(uint32_t group);
/* A chip's model rings link dest's doorbell from link src (the IPC
 * rings' deliveries): over the wire when attached; the rings are
 * recorded, oldest first, until install() or uninstall(), the latest
 * PARTNER_RINGS_KEPT / 2 at least. */
constexpr size_t PARTNER_RINGS_KEPT = 4096;
struct partner_ring_rec {
    uint32_t src, dest, bits;
    friend bool operator==(const partner_ring_rec &, const partner_ring_rec &) = default;
};
void ring_partner(uint32_t src, uint32_t dest, uint32_t bits);
std::vector<partner_ring_rec> partner_rings();
/* A partner chip's process died or started again (seen on the wire): the
 * survivor's chip raises s1 bit 1, the fast-recovery request, on its WSI
 * status: through fn when a chip model set one (the attached chip serves
 * its WSI block at its own offsets), else on the status above. */
constexpr uint32_t PARTNER_LOST_S1 = 1u << 1;
using partner_lost_fn = void (*)(uint32_t link);
void partner_lost_hook(partner_lost_fn fn);
/* Sets bits of the multi-link interrupt status 0x9248. */
void raise_intr(uint32_t bits);

/* ---- link timestamp ---------------------------------------------------------- */

void link_ts_set(uint64_t ts, uint16_t ext);
struct ts_load {
    uint64_t ts;
    uint32_t ext;
    friend bool operator==(const ts_load &, const ts_load &) = default;
};
std::vector<ts_load> ts_loads();

/* ---- time sync ---------------------------------------------------------------- */

/* This image's clock as the wire sees it runs ppm parts per million fast
 * (negative: slow), within +-1000; the launcher may name it in
 * HW_MLO_DRIFT_PPM. */
void drift_set(int32_t ppm);
/* Relay strobes the firmware wrote. */
uint32_t relays();
/* A master's relay arrives: the master timestamp and its companion, and
 * the time-sync interrupt when raise is set. */
void master_ts_arrive(uint64_t ts, uint16_t ext, bool raise);

/* ---- freeze and store-and-forward clear ---------------------------------------- */

/* Answers a freeze request at once (true, the default) or never. */
void freeze_answer(bool answer);
/* Status bits (17-27) read back on top of the answer. */
void freeze_status_add(uint32_t bits);
/* Holds the clear requests of 0x212CC as written (true) or clears them at
 * once (false, the default). */
void sfm_hold(bool busy);

/* ---- WSI link status ------------------------------------------------------------ */

/* Sets bits of the s1 and p status registers, then updates the line. */
void wsi_raise(uint32_t s1_bits, uint32_t p_bits);
bool wsi_line_asserted();
/* Holds the WSIB status at value; wsib_release() lets it follow the pause
 * bit again. */
void wsib_hold(uint32_t value);
void wsib_release();

}  // namespace hw_mlo
