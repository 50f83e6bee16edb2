/*
 * The coexistence hardware in the model, and a scriptable Bluetooth peer
 * behind it.
 *
 * Blocks (absolute addresses; every register not named is plain storage):
 *  - CXC 0xE5B40000: the scheduling-information count in bits 14-19 of
 *    +0x00 (set by sched_push()), the entry registers +0x10, +0x0C, +0x08
 *    and +0x04 (reading +0x04 takes the entry off the queue and shows the
 *    next one), the TSF +0x508 (the clock's microseconds from a value a
 *    test sets, one count further at least on every read), the busy
 *    counters +0x58C and +0x590, the OBSS registers +0x574 and +0x578 and
 *    the concurrency counters +0x62C to +0x6C4 (all ones written to +0x1DC
 *    clears these), each counting on the clock at a rate a test sets,
 *    the BMH statuses +0x50C, +0x514, +0x51C and the PTA statuses +0x5F4,
 *    +0x604 (each write-one-to-clear at its own address; enables +0x510,
 *    +0x518, +0x520, +0x5F0, +0x600);
 *  - MCI 0xE5B48000: the GPM receive ring registers +0x00 to +0x10 (the
 *    firmware's values; the peer moves the write index in bits 0-7 of
 *    +0x0C), the system message word +0x14, its acknowledge +0x1C
 *    (recorded), the transmit words +0x28 to +0x34 and the transmit
 *    control +0x38: a write with bit 0 set hands the four words to the peer
 *    (w0 +0x28, w1 +0x34, w2 +0x30, w3 +0x2C) and clears bit 0 at once,
 *    unless the test holds the transmitter busy; the MCI status +0x20
 *    reads bit 0 (link ready) as scripted (ready by default); the SMH
 *    status +0x500,
 *    acknowledged through +0x508, enable +0x504;
 *  - MCIM 0xE5B44000: link sync +0x08 reads bit 1 (done) while bit 0
 *    (request) is set and the peer answers link sync; status +0x500,
 *    acknowledge +0x50C, enable +0x504;
 *  - LMH 0xE5B46000: status +0x500, acknowledge +0x508, enable +0x504;
 *  - PMH 0xE5B4A000: +0x00 the per-MAC wake strobes (bits 0 and 6; a
 *    rising strobe that the peer acknowledges sets the MAC's indication bit
 *    2 or 8, its state code to 0 and its grant in +0x518 to 3) with the MAC
 *    states in bits 24-27 and 28-31 read from the peer; +0x04 bit 0
 *    Bluetooth awake (the peer's); +0x0C the power handshake (a rising
 *    release strobe, bit 0 or 1, clears the release-pending bit 26 unless
 *    the test holds it; the acknowledge bits 15 and 21 read set while the
 *    test holds them); +0x18 the wake and sleep strobes (bits 0 and 1,
 *    counted; a wake may make Bluetooth awake and a sleep make it sleep, as
 *    scripted) with their busy bits 31 and 30 held by the test; status
 *    +0x500, acknowledge +0x508, enable +0x504;
 *  - the coexistence summary 0xE5B682C4: bit g reads set while group g
 *    (0 BMH, 1 LMH, 2 PMH, 3 SMH, 4 MCIM) has a status bit its enable
 *    lets through; 0xE5B682C8 its enable; 0xE5B682CC the top enable;
 *    0xE5B682D0 reads bit 1 while the summary AND its enable is non-zero
 *    (writes to the two status words change nothing).  The model holds the
 *    coexistence line (named at install; 0: none) while 0xE5B682D0 AND
 *    0xE5B682CC is non-zero.
 *
 * On real hardware the Bluetooth controller sits at the other end of the
 * MCI serial link; here a test plays it through the calls below.  The peer
 * never writes outside the ring the firmware programmed: a write index at
 * or above the ring size starts again at 0.
 *
 * install() claims the ranges (idempotent) with every record and script
 * back at its default; uninstall() releases them.  Callers: image threads
 * through hwio, tests from any thread; one lock guards the records.
 */
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "chips/int/regs.h"
#include "hw/hw_bt_peer.h"

namespace hw_coex {

constexpr uint32_t SUM_STATUS = SOC_CFG_COEX_SUM_STATUS, SUM_ENABLE = SOC_CFG_HW_DBG_REG0;
constexpr uint32_t SUM_TOP_ENABLE = SOC_CFG_HW_DBG_REG1, SUM_TOP = SOC_CFG_COEX_SUM_TOP;

/* Raw status registers of the groups (raise() takes these). */
constexpr uint32_t SMH_STATUS = MCI_BASE + 0x500u, MCIM_STATUS = MCIM_BASE + 0x500u;
constexpr uint32_t LMH_STATUS = LMH_BASE + 0x500u, PMH_STATUS = PMH_BASE + 0x500u;
constexpr uint32_t BMH_MAIN = CXC_BASE + 0x50Cu, BMH_SEC = CXC_BASE + 0x514u, BMH_RXMSG = CXC_BASE + 0x51Cu;
constexpr uint32_t PTA1_STATUS = CXC_BASE + 0x5F4u, PTA2_STATUS = CXC_BASE + 0x604u;

constexpr uint32_t SMH_SYS_MSG = 1u << 0, SMH_GPM = 1u << 2, SMH_OVERFLOW = 1u << 3;

bool install(uint32_t line = 0);
void uninstall();

/* ---- GPMs ------------------------------------------------------------------------------------ */

using gpm = hw_bt_peer::gpm;

/* The peer writes msg into the firmware's receive ring at the hardware
 * write index, advances the index modulo the ring size and raises SMH bit
 * 2.  False (nothing written) while the ring is not enabled, has no size or
 * its memory is not the image's. */
bool peer_send_gpm(const gpm &msg);
/* GPMs the firmware sent, oldest first (w0 to w3 little-endian). */
std::vector<gpm> gpms_received();
/* Holds bit 0 of the transmit control set after a start (true), or clears
 * it at once (false, the default). */
void tx_hold_busy(bool busy);
/* Clears bit 0 of the transmit control now. */
void tx_done();
/* Runs f(addr) on the writing thread after each write of a transmit word
 * (+0x28 to +0x34), with no lock of the model held, so that a test can stop
 * a sender between its words; null (the default, and after install() and
 * uninstall()) runs nothing. */
void on_tx_word(std::function<void(uint32_t addr)> f);
/* A system message word from the peer: +0x14 and SMH bit 0. */
void sys_msg(uint32_t word);
/* Words the firmware wrote to the system message acknowledge. */
std::vector<uint32_t> sys_msg_acks();

/* ---- the Bluetooth controller ------------------------------------------------------------ */

/* The controller (hw_bt_peer.h); its answers go into the firmware's
 * receive ring like peer_send_gpm. */
using bt_link = hw_bt_peer::link;
using bt_ctrl = hw_bt_peer::ctrl;
void bt_controller(const bt_ctrl &c);
/* The controller on the host link (hostlink.h, CH_BT): the host's frames
 * script it (on, off, links, scheduled activity, a restart that forgets
 * the links and sends BT reset 0x19, and any GPM as given), and every GPM
 * the firmware sends goes to the host as well. */
void link_attach();
void link_detach();
/* Bit 0 of the MCI status register (true by default). */
void mci_ready(bool ready);

/* ---- link and power --------------------------------------------------------------------------- */

/* Answers a link-sync request (the default) or never. */
void link_sync_answer(bool answer);
void bt_awake(bool awake);
/* What a wake strobe and a sleep strobe do to the Bluetooth-awake bit
 * (by default: nothing). */
void strobes_set_awake(bool wake_awakens, bool sleep_sleeps);
/* The busy bits of the wake (31) and sleep (30) strobes. */
void strobe_busy(bool wake, bool sleep);
uint32_t wake_strobes();
uint32_t sleep_strobes();
/* Whether a wake strobe of mac (0 or 1) is acknowledged (the default). */
void mac_wake_answer(uint32_t mac, bool answer);
/* The state the PMH reports for mac: busy, or the state code (0-7), and
 * the grant field (3: granted). */
void mac_state(uint32_t mac, bool busy, uint32_t code, uint32_t grant);
/* Holds the release-pending bit 26 after a release strobe (true), or
 * clears it (false, the default); and the acknowledge bit of mac. */
void release_hold(bool hold);
void power_ack_busy(uint32_t mac, bool busy);

/* ---- interrupts ------------------------------------------------------------------------------- */

/* ORs bits into a raw status register (the list above), then updates the
 * line; false for another address. */
bool raise(uint32_t status_addr, uint32_t bits);
/* Queues scheduling entries {start, stop, info, extra} (at most 63 are
 * counted), sets the count and raises BMH secondary bit 5. */
void sched_push(const std::vector<std::array<uint32_t, 4>> &entries);
bool line_asserted();

/* ---- counters and the TSF ---------------------------------------------------------------------- */

/* The TSF at CXC +0x508 reads the clock (the virtual clock when it runs)
 * in microseconds from us on, and never the same value twice. */
void tsf_set(uint32_t us);
/* A counter register's value as the coex block counted it: the busy
 * counters +0x58C and +0x590, the OBSS registers +0x570 to +0x578 and
 * the concurrency counters +0x62C to +0x6C4 (all ones written to +0x1DC
 * clears these). */
void reg_set(uint32_t addr, uint32_t value);
/* Makes a counter register count on the clock (the virtual clock when it
 * runs) from its present value: per_mille counts per 1000 us, so 100 is a
 * medium 10 % busy.  A concurrency counter register counts its low half
 * by per_mille and its high half by hi_per_mille, each wrapping at 16
 * bits; the busy and OBSS registers count the whole word.  Both rates 0
 * stop it at its value.  False (nothing changes) for any other address. */
bool counter_rate(uint32_t addr, uint32_t per_mille, uint32_t hi_per_mille = 0);

}  // namespace hw_coex
