/*
 * Transmit beamforming roles of peers and vdevs (see wal_txbf.h).
 *
 * A peer is the vdev's Txbfer peer when the vdev can beamform in a mode
 * (VHT, HE or EHT, SU or MU) in which the peer is a beamformee; it is a
 * Txbfee peer when the reverse holds.  The first peer of each kind starts
 * the vdev's timer of that kind and the last one stops it; a setup whose
 * outcome did not change touches nothing.
 */
#include "wal/wal_txbf.h"

#include <cstring>

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/pool_mgr_api.h"
#include "sched/sched_txbf.h"
#include "wal/wal_beacon.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_tx_bw_recipe.h"
#include "wal/wal_vdev.h"
#include "whal/whal_xmit.h"

// Turns the beamforming capabilities of a peer and its vdev into start and stop steps, and keeps
// the vdev's timers, receive filter and response rates in step with them. txbf_peer_setup compares
// the wanted roles with the role bits in the peer's state and calls the update functions, which
// change the vdev's peer counts; a count leaving or reaching 0 switches the hardware settings and
// timers. A timer is controlled through a running byte and a recorded owner thread, so a stop from
// another thread takes effect at the next expiry. Suspend and resume stop and start the timers
// while the counts stay as they are.
#define TXBF_LOG_MODULE 0x2Au
#define TXBF_LOG_INFO 3u

/* Pool arena flags of every beamforming pool. */
#define WAL_TXBF_POOL_ARENA_FLAGS 256u
/* Periodic value of the timers' flag word before arming. */
#define WAL_TXBF_TIMER_PERIODIC_FLAGS 4u

/* Peer state bits set and cleared at creation, and the rate-control bits. */
#define WAL_TXBF_INIT_SET ((1u << 20) | (1u << 21) | WAL_PEER_TXBF_ST_SND_CAPS)
// Bits outside this mask and WAL_TXBF_INIT_SET survive wal_txbf_peer_init.
#define WAL_TXBF_INIT_CLEAR ((7u << 5) | WAL_PEER_TXBF_ST_SU_PENDING | WAL_PEER_TXBF_ST_MU_PENDING)
#define WAL_TXBF_RC_INIT (7u << 19)
#define WAL_TXBF_SU_CV_LIFETIME_MS 100u

/* The CBF rate refresh's NSS field of the vdev's streams. */
#define WAL_TXBF_NSS_FIELD_MID 1u
// The field skips the value 2: more than 7 streams goes straight to 3.
#define WAL_TXBF_NSS_FIELD_HIGH 3u

// While it is non-zero wal_txbf_cbf_rate_refresh returns at once; the timer itself keeps running,
// so refreshes resume by themselves once it is 0 again.
volatile uint32_t g_wal_txbf_suspend;
// On by default; with 0 wal_txbf_cv_buf_valid accepts any buffer.
static uint32_t g_cv_marker_check = 1;

namespace {

/* The peer's capabilities, one bit each, in the order the logs print them:
 * SU beamformee, SU beamformer, MU beamformee, MU beamformer. */
struct bf_caps {
    // Each field is exactly 0 or 1, and the aggregate initialisers below fill them by position, so
    // changing this order means changing each of the functions that return it.
    uint32_t su_bfee, su_bfer, mu_bfee, mu_bfer;
};

uint32_t bit(uint32_t w, uint32_t m) { return (w & m) != 0 ? 1u : 0u; }

// The single-user bits are in the first VHT word and the multi-user bits in the second. Like its
// HE and EHT counterparts it dereferences the peer's beamforming context, so callers check that
// for null first.
bf_caps peer_vht(const wal_peer *p)
{
    const wal_peer_txbf &t = *wal_peer_txbf_of(p);
    return {bit(t.vht_caps[0], WAL_PEER_TXBF_VHT0_SU_BFEE),
            bit(t.vht_caps[0], WAL_PEER_TXBF_VHT0_SU_BFER),
            bit(t.vht_caps[1], WAL_PEER_TXBF_VHT1_MU_BFEE),
            bit(t.vht_caps[1], WAL_PEER_TXBF_VHT1_MU_BFER)};
}

bf_caps peer_he(const wal_peer *p)
{
    const uint32_t w = wal_peer_txbf_of(p)->he_word;
    return {bit(w, WAL_PEER_TXBF_HE_SU_BFEE),
            bit(w, WAL_PEER_TXBF_HE_SU_BFER),
            bit(w, WAL_PEER_TXBF_HE_MU_BFEE),
            bit(w, WAL_PEER_TXBF_HE_MU_BFER)};
}

bf_caps peer_eht(const wal_peer *p)
{
    const uint32_t w = wal_peer_txbf_of(p)->eht_word;
    return {bit(w, WAL_PEER_TXBF_EHT_SU_BFEE),
            bit(w, WAL_PEER_TXBF_EHT_SU_BFER),
            bit(w, WAL_PEER_TXBF_EHT_MU_BFEE),
            bit(w, WAL_PEER_TXBF_EHT_MU_BFER)};
}

bf_caps vdev_vht(const wal_vdev *v)
{
    const uint32_t w = v->txbf.vht_caps;
    return {bit(w, WAL_TXBF_VHT_SU_BFEE),
            bit(w, WAL_TXBF_VHT_SU_BFER),
            bit(w, WAL_TXBF_VHT_MU_BFEE),
            bit(w, WAL_TXBF_VHT_MU_BFER)};
}

// Serves both the HE and the EHT word of the vdev, which use the same bit layout.
bf_caps vdev_x(uint32_t w)
{
    return {
        bit(w, WAL_TXBF_X_SU_BFEE), bit(w, WAL_TXBF_X_SU_BFER), bit(w, WAL_TXBF_X_MU_BFEE), bit(w, WAL_TXBF_X_MU_BFER)};
}

/* This device beamforms towards the peer (a) or the peer towards it (b). */
bool beamforms_to(const bf_caps &me, const bf_caps &peer)
{
    // SU pairs only with SU and MU only with MU: an SU beamformer facing a peer that is only an MU
    // beamformee gives false.
    return (me.su_bfer && peer.su_bfee) || (me.mu_bfer && peer.mu_bfee);
}

// The timer argument is 32 bits wide and carries the vdev's address, so the address must fit in 32
// bits.
wal_vdev *vdev_of_timer(uint32_t arg) { return reinterpret_cast<wal_vdev *>(static_cast<uintptr_t>(arg)); }

/*
 * A timer is armed on the thread that starts it and lives on that
 * thread's list, which only that thread may change.  Its roles change on
 * other threads too (the association on the pdev's thread, the deletion
 * on "WLAN BE", request 12 on "WLAN_SCHED0"): there a stop only clears
 * the running byte, and the timer's next expiry, on its own thread, takes
 * it off its list; a start while it is still listed there sets the byte
 * again and it keeps running.
 */
bool listed_elsewhere(const cmnos_timer *t, const cmnos_thread_blk *owner)
{
    // An owner of null means the timer was never armed, so the caller may touch it directly; the
    // same holds when the caller is the owner thread.
    return t->next != CMNOS_TIMER_NOT_LISTED && owner != nullptr && owner != cmnos_thread_get_current();
}

void cv_expiry_handler(cmnos_timer *t, uint32_t arg)
{
    wal_vdev *v = vdev_of_timer(arg);
    // This is where a stop from another thread is completed: the handler runs on the owner thread,
    // finds the byte cleared and takes the timer off its own list.
    if (v == nullptr || !v->txbf.cv_timer_running) {
        (void)cmnos_timer_disarm(t);
        return;
    }
    sched_txbf_cv_expiry_sweep(v, v->pdev);
}

void cbf_rate_handler(cmnos_timer *t, uint32_t arg)
{
    wal_vdev *v = vdev_of_timer(arg);
    // Completes a remote stop in the same way as cv_expiry_handler does, with the running byte of
    // the CBF timer.
    if (v == nullptr || !v->txbf.cbf_timer_running) {
        (void)cmnos_timer_disarm(t);
        return;
    }
    wal_txbf_cbf_rate_refresh(v);
}

/* A timer still listed (a stop that left it on its thread's list) keeps
 * its place there: only its handler and argument are set again. */
void timer_setup(cmnos_timer *t, cmnos_timer_fn_t fn, wal_vdev *vdev)
{
    const uint32_t arg = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(vdev));
    // A listed timer must not be set up from scratch, as that thread's list still links through
    // it.
    if (t->next != CMNOS_TIMER_NOT_LISTED) {
        t->handler = fn;
        t->arg = arg;
        return;
    }
    cmnos_timer_setfn(t, fn, arg);
    t->flags = WAL_TXBF_TIMER_PERIODIC_FLAGS;
}

void timer_start(cmnos_timer *t, uint8_t *running, cmnos_thread_blk **owner, uint32_t period_us)
{
    *running = 1;
    // The running byte is already 1, so the handler on the other thread carries on; the timer
    // keeps its old schedule and period_us is not applied.
    if (listed_elsewhere(t, *owner))
        return;
    (void)cmnos_timer_disarm(t);
    // The current thread is recorded as owner right after arming, since the timer now sits on this
    // thread's list; later stops compare against it.
    cmnos_timer_arm(t, period_us, 1);
    *owner = cmnos_thread_get_current();
}

// The byte is cleared first in either case. The owner is left in place, because listed_elsewhere
// still needs it until the timer is off its list.
void timer_stop(cmnos_timer *t, uint8_t *running, cmnos_thread_blk **owner)
{
    *running = 0;
    if (!listed_elsewhere(t, *owner))
        (void)cmnos_timer_disarm(t);
}

/* Stop and clear: the handler goes too, so a stray arm does nothing; a
 * timer still listed on another thread keeps its handler, which takes it
 * off there. */
void timer_reset(cmnos_timer *t, cmnos_thread_blk **owner)
{
    if (listed_elsewhere(t, *owner))
        return;
    (void)cmnos_timer_disarm(t);
    // With the handler gone the timer can't simply be started again; each start in this code
    // therefore calls timer_setup first.
    t->handler = nullptr;
}

void bfer_start(wal_vdev *v)
{
    wal_vdev_txbf &x = v->txbf;
    /* Sounding records are kept from the pdev's first beamformed peer on. */
    (void)sched_txbf_pdev_ensure(v->pdev);
    // Tested before the increment, so only the step from 0 to 1 starts the timer: with two peers
    // the count goes 0, 1, 2 and the second one only adds to it.
    if (x.n_txbfer == 0) {
        timer_setup(&x.cv_timer, cv_expiry_handler, v);
        timer_start(&x.cv_timer, &x.cv_timer_running, &x.cv_owner, WAL_TXBF_CV_EXPIRY_PERIOD_US);
    }
    x.n_txbfer++;
}

void bfer_stop(wal_vdev *v)
{
    wal_vdev_txbf &x = v->txbf;
    // Keeps the count from going below 0. It happens after wal_txbf_vdev_teardown, which zeroes
    // the count while the peers still have their role bits and are stopped one by one later.
    if (x.n_txbfer == 0)
        return;
    // With two peers the first stop goes from 2 to 1 and leaves the timer alone; the second
    // reaches 0 and stops it.
    if (--x.n_txbfer == 0) {
        timer_stop(&x.cv_timer, &x.cv_timer_running, &x.cv_owner);
        timer_reset(&x.cv_timer, &x.cv_owner);
    }
}

void rx_filter(wal_vdev *v, uint32_t op) { wal_pdev_set_rx_filter(v->pdev, op); }

void cbf_rate(wal_vdev *v, uint32_t rate, uint32_t flags)
{
    // A pdev without its hardware handle is passed over silently, so the rates are then not
    // programmed.
    if (v->pdev != nullptr && v->pdev->whal != nullptr)
        whalSetupCbfRateParams(v->pdev->whal, rate, flags);
}

/* The CBF response rates of a vdev's first Txbfee peer. */
void bfee_rates(wal_vdev *v, const wal_peer *peer)
{
    // A type value of 0 programs the HE, VHT and legacy rates together, whatever the peer can do;
    // for other types the choice depends on the peer's HE SU beamformer bit.
    if (v->txbf.type_value == 0) {
        cbf_rate(v, WAL_TXBF_CBF_RATE_HE, WAL_TXBF_CBF_FLAGS_BF);
        cbf_rate(v, WAL_TXBF_CBF_RATE_VHT, WAL_TXBF_CBF_FLAGS_BF);
        cbf_rate(v, WAL_TXBF_CBF_RATE_LEGACY, 0);
        return;
    }
    if (wal_peer_txbf_of(peer)->he_word & WAL_PEER_TXBF_HE_SU_BFER) {
        cbf_rate(v, WAL_TXBF_CBF_RATE_VHT, WAL_TXBF_CBF_FLAGS_BF);
        if (v->pdev != nullptr && v->pdev->whal != nullptr)
            whal_xmit_txbf_he_cbf_regs(v->pdev->whal);
        return;
    }
    cbf_rate(v, WAL_TXBF_CBF_RATE_LEGACY, 0);
}

void bfee_start(wal_vdev *v, const wal_peer *peer)
{
    wal_vdev_txbf &x = v->txbf;
    // Rates and filter are taken from the first beamforming peer alone; peers that join later only
    // raise the count.
    if (x.n_txbfee == 0) {
        bfee_rates(v, peer);
        rx_filter(v, WAL_TXBF_RXF_BFEE_ON);
        timer_setup(&x.cbf_timer, cbf_rate_handler, v);
        timer_start(&x.cbf_timer, &x.cbf_timer_running, &x.cbf_owner, WAL_TXBF_CBF_RATE_PERIOD_US);
        if (wal_peer_txbf_of(peer)->vht_caps[1] & WAL_PEER_TXBF_VHT1_MU_BFER)
            rx_filter(v, WAL_TXBF_RXF_MU_ON);
    }
    x.n_txbfee++;
}

// The peer's capabilities are read when the last one leaves, so its beamforming context must still
// exist at this call.
void bfee_stop(wal_vdev *v, const wal_peer *peer)
{
    wal_vdev_txbf &x = v->txbf;
    // The same guard as in bfer_stop, for peers that outlive a vdev teardown.
    if (x.n_txbfee == 0)
        return;
    if (--x.n_txbfee == 0) {
        rx_filter(v, WAL_TXBF_RXF_BFEE_OFF);
        timer_stop(&x.cbf_timer, &x.cbf_timer_running, &x.cbf_owner);
        timer_reset(&x.cbf_timer, &x.cbf_owner);
        if (wal_peer_txbf_of(peer)->vht_caps[1] & WAL_PEER_TXBF_VHT1_MU_BFER)
            rx_filter(v, WAL_TXBF_RXF_MU_OFF);
    }
}

void log_counts(const wal_vdev *v)
{
    WLAN_LOG(TXBF_LOG_MODULE,
             TXBF_LOG_INFO,
             "txbf_peer_setup:Txbfer:0x%x and txbfee count:0x%x",
             v->txbf.n_txbfer,
             v->txbf.n_txbfee);
}

}  // namespace

// Must run before the peer is given roles or sounding records: the slot pointers and the holder
// are simply overwritten with null and nothing they pointed to is released.
void wal_txbf_peer_init(wal_peer *peer)
{
    if (wal_peer_txbf_of(peer) == nullptr)
        return;
    wal_peer_txbf &t = *wal_peer_txbf_of(peer);
    // Clearing comes before setting, so a bit present in both masks would end up set.
    t.state = (t.state & ~WAL_TXBF_INIT_CLEAR) | WAL_TXBF_INIT_SET;
    for (sched_txbf_rec *&s : t.slot)
        s = nullptr;
    t.cv_holder = nullptr;
    t.sounding_byte = 0;
    t.rc_word |= WAL_TXBF_RC_INIT;
    t.su_cv_lifetime_ms = WAL_TXBF_SU_CV_LIFETIME_MS;
    // Written last, after the other fields of the context have their starting values.
    t.ctx_ready = 1;
}

namespace {

// Clears as well as sets, so a role the peer no longer announces disappears from the word.
void put_bit(uint32_t *w, uint32_t mask, bool on) { *w = on ? *w | mask : *w & ~mask; }

}  // namespace

// Both arguments use the WAL_TXBF_VHT_ bit positions, he_roles too; the bits are translated to the
// peer's own layout here. Only the capability words change, so txbf_peer_setup has to run
// afterwards for the counts and timers to follow. The EHT word is left alone.
void wal_txbf_peer_roles_set(wal_peer *peer, uint32_t vht_roles, uint32_t he_roles)
{
    if (wal_peer_txbf_of(peer) == nullptr)
        return;
    wal_peer_txbf &t = *wal_peer_txbf_of(peer);
    put_bit(&t.vht_caps[0], WAL_PEER_TXBF_VHT0_SU_BFEE, vht_roles & WAL_TXBF_VHT_SU_BFEE);
    put_bit(&t.vht_caps[0], WAL_PEER_TXBF_VHT0_SU_BFER, vht_roles & WAL_TXBF_VHT_SU_BFER);
    put_bit(&t.vht_caps[1], WAL_PEER_TXBF_VHT1_MU_BFEE, vht_roles & WAL_TXBF_VHT_MU_BFEE);
    put_bit(&t.vht_caps[1], WAL_PEER_TXBF_VHT1_MU_BFER, vht_roles & WAL_TXBF_VHT_MU_BFER);
    put_bit(&t.he_word, WAL_PEER_TXBF_HE_SU_BFEE, he_roles & WAL_TXBF_VHT_SU_BFEE);
    put_bit(&t.he_word, WAL_PEER_TXBF_HE_SU_BFER, he_roles & WAL_TXBF_VHT_SU_BFER);
    put_bit(&t.he_word, WAL_PEER_TXBF_HE_MU_BFEE, he_roles & WAL_TXBF_VHT_MU_BFEE);
    put_bit(&t.he_word, WAL_PEER_TXBF_HE_MU_BFER, he_roles & WAL_TXBF_VHT_MU_BFER);
}

void wal_txbf_vdevs_migrate_mode(wal_pdev *pdev, uint32_t bitmap, uint32_t mode)
{
    (void)pdev;
    (void)bitmap;
    (void)mode;
}

void wal_txbf_vdev_roles_set(wal_vdev *vdev, uint32_t roles)
{
    if (vdev == nullptr)
        return;
    // The VHT byte keeps the caller's bit positions, while the HE word below needs each role moved
    // to its own bit. Roles of peers already set up are not evaluated again here.
    vdev->txbf.vht_caps =
        (uint8_t)(roles & (WAL_TXBF_VHT_SU_BFEE | WAL_TXBF_VHT_MU_BFEE | WAL_TXBF_VHT_SU_BFER | WAL_TXBF_VHT_MU_BFER));
    vdev->txbf.he_caps = (uint16_t)((roles & WAL_TXBF_VHT_SU_BFEE ? WAL_TXBF_X_SU_BFEE : 0u) |
                                    (roles & WAL_TXBF_VHT_SU_BFER ? WAL_TXBF_X_SU_BFER : 0u) |
                                    (roles & WAL_TXBF_VHT_MU_BFEE ? WAL_TXBF_X_MU_BFEE : 0u) |
                                    (roles & WAL_TXBF_VHT_MU_BFER ? WAL_TXBF_X_MU_BFER : 0u));
    /* the pdev's channel segments follow its current channel */
    wal_pdev_chan_segments_update(vdev->pdev, nullptr);
}

void wal_txbf_bfer_update(wal_peer *peer, uint32_t op)
{
    if (wal_peer_txbf_of(peer) == nullptr || peer->vdev == nullptr)
        return;
    // The state bit is not tested, so two starts in a row would count the peer twice. Callers
    // derive op from the bit, as txbf_peer_setup does; WAL_TXBF_OP_NONE changes nothing.
    if (op == WAL_TXBF_OP_START) {
        bfer_start(peer->vdev);
        wal_peer_txbf_of(peer)->state |= WAL_PEER_TXBF_ST_BFER;
    } else if (op == WAL_TXBF_OP_STOP) {
        bfer_stop(peer->vdev);
        wal_peer_txbf_of(peer)->state &= ~WAL_PEER_TXBF_ST_BFER;
    }
}

void wal_txbf_bfee_update(wal_peer *peer, uint32_t op)
{
    if (wal_peer_txbf_of(peer) == nullptr || peer->vdev == nullptr)
        return;
    // Follows the same rule as wal_txbf_bfer_update: op must agree with the peer's role bit, or
    // the vdev's count and the bits drift apart.
    if (op == WAL_TXBF_OP_START) {
        bfee_start(peer->vdev, peer);
        wal_peer_txbf_of(peer)->state |= WAL_PEER_TXBF_ST_BFEE;
    } else if (op == WAL_TXBF_OP_STOP) {
        bfee_stop(peer->vdev, peer);
        wal_peer_txbf_of(peer)->state &= ~WAL_PEER_TXBF_ST_BFEE;
    }
}

void txbf_peer_setup(wal_peer *peer)
{
    // A peer whose vdev belongs to another pdev is left out, so its roles are neither started nor
    // stopped here.
    if (wal_peer_txbf_of(peer) == nullptr || peer->vdev == nullptr || peer->vdev->pdev != peer->pdev)
        return;
    wal_vdev *v = peer->vdev;
    const bf_caps pv = peer_vht(peer), ph = peer_he(peer), pe = peer_eht(peer);
    const bf_caps vv = vdev_vht(v), vh = vdev_x(v->txbf.he_caps), ve = vdev_x(v->txbf.eht_caps);
    // One matching mode is enough. The second test swaps the two sides, so a peer can hold both
    // roles at once and is then counted in both totals.
    const bool bfer = beamforms_to(vv, pv) || beamforms_to(vh, ph) || beamforms_to(ve, pe);
    const bool bfee = beamforms_to(pv, vv) || beamforms_to(ph, vh) || beamforms_to(pe, ve);
    WLAN_LOG(TXBF_LOG_MODULE,
             TXBF_LOG_INFO,
             "txbf_peer_setup:Peer_caps VHT:SU:bfee=%x,bfer=%x MU:Bfee=%x,bfer=%x",
             pv.su_bfee,
             pv.su_bfer,
             pv.mu_bfee,
             pv.mu_bfer);
    WLAN_LOG(TXBF_LOG_MODULE,
             TXBF_LOG_INFO,
             "txbf_peer_setup:Peer_caps HE :SU:bfee=%x,bfer=%x MU:Bfee=%x,bfer=%x",
             ph.su_bfee,
             ph.su_bfer,
             ph.mu_bfee,
             ph.mu_bfer);
    WLAN_LOG(TXBF_LOG_MODULE,
             TXBF_LOG_INFO,
             "txbf_peer_setup:Peer_caps EHT :SU:bfee=%x,bfer=%x MU:Bfee=%x,bfer=%x",
             pe.su_bfee,
             pe.su_bfer,
             pe.mu_bfee,
             pe.mu_bfer);
    WLAN_LOG(TXBF_LOG_MODULE,
             TXBF_LOG_INFO,
             "txbf_peer_setup:Vdev_caps VHT :SU:bfee=%x,bfer=%x MU:Bfee=%x,bfer=%x",
             vv.su_bfee,
             vv.su_bfer,
             vv.mu_bfee,
             vv.mu_bfer);
    WLAN_LOG(TXBF_LOG_MODULE,
             TXBF_LOG_INFO,
             "txbf_peer_setup:Vdev_caps HE :SU:bfee=%x,bfer=%x MU:Bfee=%x,bfer=%x",
             vh.su_bfee,
             vh.su_bfer,
             vh.mu_bfee,
             vh.mu_bfer);
    WLAN_LOG(TXBF_LOG_MODULE,
             TXBF_LOG_INFO,
             "txbf_peer_setup:Vdev_caps EHT :SU:bfee=%x,bfer=%x MU:Bfee=%x,bfer=%x",
             ve.su_bfee,
             ve.su_bfer,
             ve.mu_bfee,
             ve.mu_bfer);
    const uint32_t st = wal_peer_txbf_of(peer)->state;
    // Acts only on a difference. Wanted and not yet held gives a start, held and no longer wanted
    // gives a stop; calling setup twice with the same capabilities gives WAL_TXBF_OP_NONE the
    // second time, so the peer is counted once.
    const uint32_t bfer_op = bfer && !(st & WAL_PEER_TXBF_ST_BFER)   ? WAL_TXBF_OP_START
                             : !bfer && (st & WAL_PEER_TXBF_ST_BFER) ? WAL_TXBF_OP_STOP
                                                                     : WAL_TXBF_OP_NONE;
    const uint32_t bfee_op = bfee && !(st & WAL_PEER_TXBF_ST_BFEE)   ? WAL_TXBF_OP_START
                             : !bfee && (st & WAL_PEER_TXBF_ST_BFEE) ? WAL_TXBF_OP_STOP
                                                                     : WAL_TXBF_OP_NONE;
    wal_txbf_bfer_update(peer, bfer_op);
    wal_txbf_bfee_update(peer, bfee_op);
    log_counts(v);
}

// Call it while the peer still has its vdev; without one the updates return early and the count
// stays where it was.
void txbf_peer_teardown(wal_peer *peer)
{
    if (wal_peer_txbf_of(peer) == nullptr)
        return;
    const bf_caps pv = peer_vht(peer), ph = peer_he(peer), pe = peer_eht(peer);
    WLAN_LOG(TXBF_LOG_MODULE,
             TXBF_LOG_INFO,
             "txbf_peer_teardown:txbf_peer_teardown:Peer_caps VHT :SU:bfee=%x,bfer=%x MU:Bfee=%x,bfer=%x Peer_caps HE "
             ":SU:bfee=%x,bfer=%x MU:Bfee=%x,bfer=%x",
             pv.su_bfee,
             pv.su_bfer,
             pv.mu_bfee,
             pv.mu_bfer,
             ph.su_bfee,
             ph.su_bfer,
             ph.mu_bfee,
             ph.mu_bfer);
    WLAN_LOG(TXBF_LOG_MODULE,
             TXBF_LOG_INFO,
             "txbf_peer_teardown:Peer_caps EHT: SU:bfee=%x,bfer=%x MU:Bfee=%x,bfer=%x",
             pe.su_bfee,
             pe.su_bfer,
             pe.mu_bfee,
             pe.mu_bfer);
    // Decided by the role bits, not by the capabilities, which may have changed since the setup.
    // The stops clear the bits, so a second teardown does nothing.
    if (wal_peer_txbf_of(peer)->state & WAL_PEER_TXBF_ST_BFER)
        wal_txbf_bfer_update(peer, WAL_TXBF_OP_STOP);
    if (wal_peer_txbf_of(peer)->state & WAL_PEER_TXBF_ST_BFEE)
        wal_txbf_bfee_update(peer, WAL_TXBF_OP_STOP);
    if (peer->vdev != nullptr)
        WLAN_LOG(TXBF_LOG_MODULE,
                 TXBF_LOG_INFO,
                 "txbf_peer_setup:vdev %x Txbfer:0x%x and txbfee count:0x%x",
                 peer->vdev->vdev_id,
                 peer->vdev->txbf.n_txbfer,
                 peer->vdev->txbf.n_txbfee);
}

void wal_txbf_vdev_timers_init(wal_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    // The timers are initialised before timer_setup, which reads their list link to decide how to
    // proceed.
    cmnos_timer_init(&vdev->txbf.cv_timer);
    cmnos_timer_init(&vdev->txbf.cbf_timer);
    vdev->txbf.cv_owner = vdev->txbf.cbf_owner = nullptr;
    timer_setup(&vdev->txbf.cv_timer, cv_expiry_handler, vdev);
    timer_setup(&vdev->txbf.cbf_timer, cbf_rate_handler, vdev);
}

// A timer listed on another thread stays there with its handler until it next expires, and that
// handler reads the running byte through the vdev, so the vdev's memory must last until then. The
// peer counts are not changed.
void wal_txbf_vdev_timers_deinit(wal_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    timer_stop(&vdev->txbf.cv_timer, &vdev->txbf.cv_timer_running, &vdev->txbf.cv_owner);
    timer_stop(&vdev->txbf.cbf_timer, &vdev->txbf.cbf_timer_running, &vdev->txbf.cbf_owner);
    timer_reset(&vdev->txbf.cv_timer, &vdev->txbf.cv_owner);
    timer_reset(&vdev->txbf.cbf_timer, &vdev->txbf.cbf_owner);
}

void wal_txbf_vdev_teardown(wal_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    wal_vdev_txbf &x = vdev->txbf;
    if (x.n_txbfer != 0) {
        // The count drops to 0 in one step while the peers keep their role bits; their own later
        // stops then end at the zero check.
        x.n_txbfer = 0;
        timer_stop(&x.cv_timer, &x.cv_timer_running, &x.cv_owner);
        timer_reset(&x.cv_timer, &x.cv_owner);
    }
    if (x.n_txbfee != 0) {
        x.n_txbfee = 0;
        rx_filter(vdev, WAL_TXBF_RXF_BFEE_OFF);
        timer_stop(&x.cbf_timer, &x.cbf_timer_running, &x.cbf_owner);
        timer_reset(&x.cbf_timer, &x.cbf_owner);
    }
}

void wal_txbf_vdev_timers_restart(wal_vdev *vdev)
{
    if (vdev == nullptr)
        return;
    wal_vdev_txbf &x = vdev->txbf;
    // Both are stopped whatever the counts say, and only a kind that still has peers is started
    // again. For a timer listed on another thread this clears and sets its running byte, and it
    // keeps its old schedule.
    timer_stop(&x.cv_timer, &x.cv_timer_running, &x.cv_owner);
    timer_stop(&x.cbf_timer, &x.cbf_timer_running, &x.cbf_owner);
    if (x.n_txbfer != 0) {
        timer_setup(&x.cv_timer, cv_expiry_handler, vdev);
        timer_start(&x.cv_timer, &x.cv_timer_running, &x.cv_owner, WAL_TXBF_CV_EXPIRY_PERIOD_US);
    }
    if (x.n_txbfee != 0) {
        timer_setup(&x.cbf_timer, cbf_rate_handler, vdev);
        timer_start(&x.cbf_timer, &x.cbf_timer_running, &x.cbf_owner, WAL_TXBF_CBF_RATE_PERIOD_US);
    }
}

void wal_txbf_update_txbfee_filter(wal_vdev *vdev, uint32_t enable)
{
    if (vdev == nullptr || !(vdev->txbf.vht_caps & (WAL_TXBF_VHT_SU_BFEE | WAL_TXBF_VHT_MU_BFEE)))
        return;
    wal_vdev_txbf &x = vdev->txbf;
    if (enable) {
        // Bit 0 is this function's own reason for keeping the filter off, and other bits may hold
        // it off as well: 1 becomes 0 and turns the filter on, 3 becomes 2 and leaves it off.
        x.bfee_dis_bitmap &= (uint16_t)~1u;
        if (x.bfee_dis_bitmap == 0) {
            if (x.mu_rx_word == 0)
                rx_filter(vdev, WAL_TXBF_RXF_BFEE_ON);
            rx_filter(vdev, WAL_TXBF_RXF_MU_ON);
        }
    } else {
        // The old value tells whether the filter was still on: 0 to 1 turns it off, while 2 to 3
        // only records a further reason.
        const uint16_t before = x.bfee_dis_bitmap;
        x.bfee_dis_bitmap |= 1u;
        if (before == 0) {
            rx_filter(vdev, WAL_TXBF_RXF_BFEE_OFF);
            rx_filter(vdev, WAL_TXBF_RXF_MU_OFF);
        }
    }
    WLAN_LOG(TXBF_LOG_MODULE,
             TXBF_LOG_INFO,
             "wal_txbf_update_txbfee_filter:en:%d,txbfee_dis_bitmap:0x%x",
             enable,
             x.bfee_dis_bitmap);
}

void wal_txbf_sched_event_cb(wal_pdev *pdev, uint32_t event, uint32_t state)
{
    if (pdev == nullptr)
        return;
    // Suspend acts on states 1 and 3 and resume on state 2; other pairs of event and state leave
    // the timers untouched.
    const bool suspend = event == WAL_TXBF_EVT_SUSPEND && (state == 1 || state == 3);
    const bool resume = event == WAL_TXBF_EVT_RESUME && state == 2;
    if (!suspend && !resume)
        return;
    for (auto *v = static_cast<wal_vdev *>(pdev->vdev_list_head); v != nullptr; v = v->next) {
        wal_vdev_txbf &x = v->txbf;
        if (suspend) {
            if (x.cbf_timer_running)
                timer_stop(&x.cbf_timer, &x.cbf_timer_running, &x.cbf_owner);
            if (x.cv_timer_running)
                timer_stop(&x.cv_timer, &x.cv_timer_running, &x.cv_owner);
            continue;
        }
        // The peer counts survived the suspend and tell which timers to bring back. Checking the
        // running byte keeps a repeated resume from arming a running timer again and moving its
        // schedule.
        if (x.n_txbfee != 0 && !x.cbf_timer_running) {
            timer_setup(&x.cbf_timer, cbf_rate_handler, v);
            timer_start(&x.cbf_timer, &x.cbf_timer_running, &x.cbf_owner, WAL_TXBF_CBF_RATE_PERIOD_US);
        }
        if (x.n_txbfer != 0 && !x.cv_timer_running) {
            timer_setup(&x.cv_timer, cv_expiry_handler, v);
            timer_start(&x.cv_timer, &x.cv_timer_running, &x.cv_owner, WAL_TXBF_CV_EXPIRY_PERIOD_US);
        }
    }
}

pool_mgr_pool *wal_txbf_pool_create(uint32_t elem_size, uint32_t pool_flags, uint32_t pool_options)
{
    return pool_mgr_create(elem_size, WAL_TXBF_POOL_ELEMS, pool_flags, pool_options, WAL_TXBF_POOL_ARENA_FLAGS);
}

uint32_t wal_txbf_cv_buf_valid(const uint8_t *cv_buf)
{
    // Comes before the null test, so with the check off even a null buffer counts as valid.
    if (g_cv_marker_check == 0)
        return 1;
    if (cv_buf == nullptr)
        return 0;
    const uint8_t *m = cv_buf + WAL_TXBF_CV_MARKER_OFF;
    // Built byte by byte, lowest first, so neither the alignment of the buffer nor the byte order
    // of the CPU matters: bytes 78 56 34 12 (hex) give 0x12345678. The buffer must reach four
    // bytes past WAL_TXBF_CV_MARKER_OFF.
    const uint32_t w = (uint32_t)m[0] | (uint32_t)m[1] << 8 | (uint32_t)m[2] << 16 | (uint32_t)m[3] << 24;
    return w == WAL_TXBF_CV_MARKER ? 1u : 0u;
}

void wal_txbf_cv_marker_check_set(uint32_t on) { g_cv_marker_check = on != 0 ? 1u : 0u; }

void wal_txbf_cbf_rate_refresh(wal_vdev *vdev)
{
    if (g_wal_txbf_suspend != 0 || vdev == nullptr || !(vdev->flags & WAL_VDEV_FLAG_UP))
        return;
    const wal_vdev_txbf &x = vdev->txbf;
    // Only a vdev of type 1 that is an SU beamformee is refreshed, because the rate is chosen from
    // the capabilities of its BSS peer.
    if (!(x.vht_caps & WAL_TXBF_VHT_SU_BFEE) || x.type_value != 1 || wal_peer_txbf_of(vdev->bss_peer) == nullptr)
        return;
    // Up to 4 streams give field 0, 5 to 7 give 1, and 8 or more give 3.
    const uint32_t nss = x.nss <= 4 ? 0u : x.nss <= 7 ? WAL_TXBF_NSS_FIELD_MID : WAL_TXBF_NSS_FIELD_HIGH;
    const wal_peer_txbf &p = *wal_peer_txbf_of(vdev->bss_peer);
    // Tried from the best rate down: HE needs the peer's HE SU beamformer bit and bit 0 of
    // rc_word, VHT needs the same beamformer bit and bit 3 of cap_byte, and the rest get the
    // legacy rate without beamforming flags.
    if ((p.he_word & WAL_PEER_TXBF_HE_SU_BFER) && (p.rc_word & 1u))
        cbf_rate(vdev, nss | WAL_TXBF_CBF_RATE_HE, WAL_TXBF_CBF_FLAGS_BF);
    else if ((p.cap_byte & (1u << 3)) && (p.he_word & WAL_PEER_TXBF_HE_SU_BFER))
        cbf_rate(vdev, nss | WAL_TXBF_CBF_RATE_VHT, WAL_TXBF_CBF_FLAGS_BF);
    else
        cbf_rate(vdev, nss | WAL_TXBF_CBF_RATE_LEGACY, 0);
}
