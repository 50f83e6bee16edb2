/*
 * Hardware-error and panic handlers of the attached build (whal_err_ext.h).
 *
 * The sources' masks: where the integrated build has a mask for a source
 * it is kept (CRYPTO takes this build's fatal mask with bit 11); the
 * others are the fatal masks of this build's DMCMN sources, masks A and B
 * equal.  The assertion texts name the source's mask as the MXI and AMPI
 * texts do.
 */
#include "ext_radio/whal/whal_err_ext.h"

#include "chips/int/window.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_intr.h"

// Panics are handled along one path: fetch the saved status into a local, log it with its running
// count, choose between acknowledging, tolerating and stopping, then pass that same status to the
// clear. The DMCMN and PMAC bus handlers take index, masks and texts from k_dmcmn and k_pmac,
// while the TXOLE handler also weighs live registers. The choice comes before the clear, so a stop
// through cmnos_assert_fail leaves the status unacknowledged. A DMCMN panic stops the image only
// when whal_err_panic_check_b is set, whereas a PMAC bus or TXOLE panic stops it unless an option
// tolerates it or whal_opts suppresses it.
#define WHAL_ERR_LOG_MODULE 12u
#define WHAL_ERR_LOG_ERR 1u
#define ELOG(fmt, ...) WLAN_LOG(WHAL_ERR_LOG_MODULE, WHAL_ERR_LOG_ERR, fmt, ##__VA_ARGS__)

// These words start at zero. With all of them zero a DMCMN panic is just logged and acknowledged,
// but a PMAC bus or TXOLE panic with a masked bit can still stop the image.
uint32_t whal_err_panic_tolerate_a;
uint32_t whal_err_panic_check_b;
uint32_t whal_err_pmac_panic_opt;
whal_opts_rec *whal_opts;
uint8_t whal_err_txole_opt;
uint32_t whal_err_txole_idle_count;

namespace {

// The assertions raised here share this name, so the line numbers (300 to 311 for k_dmcmn, 400 to
// 403 for k_pmac, 404 for TXOLE) have to stay distinct to tell them apart.
const char *const k_src = "whal_error_handler";

using log_fn = void (*)(uint32_t a, uint32_t b, uint32_t c);
// A lambda without captures converts to a plain function pointer, which lets a constant table row
// carry its own format string. LOG_FN2 ignores the third argument so that both tables can share
// log_fn.
#define LOG_FN(fmt) [](uint32_t a, uint32_t b, uint32_t c) { ELOG(fmt, a, b, c); }
#define LOG_FN2(fmt) [](uint32_t a, uint32_t b, uint32_t) { ELOG(fmt, a, b); }

// Rows are picked by position with the handler's n, not by index: n = 7 takes the eighth row,
// whose DMCMN index is 8. Moving a row changes which source a code reaches.
struct dmcmn_src {
    uint32_t index; /* DMCMN source index */
    // mask_a is tested for tolerating and mask_b for stopping. They are equal in each row, so a
    // tolerated source can't reach its assertion.
    uint32_t mask_a, mask_b;
    log_fn log; /* (status, count) */
    const char *assertion;
    uint32_t line;
};

/* n = 0 (and above 11): APB0; then n = 1 to 11. */
const dmcmn_src k_dmcmn[12] = {
    {0,
     0xFFFFFFu,
     0xFFFFFFu,
     LOG_FN2("DMCMN APB0 panic interrupt mask 0x%x, total count 0x%x\n"),
     "Assertion !(panic_mask & WHAL_DMAC_DMCMN_APB0_ASSERT_INT_MASK) failed",
     300},
    {14,
     0x1B000u,
     0x1B000u,
     LOG_FN2("DMCMN TXMON panic interrupt mask 0x%x, total count 0x%x\n"),
     "Assertion !(panic_mask & WHAL_DMAC_DMCMN_TXMON_ASSERT_INT_MASK) failed",
     301},
    {13,
     0xCCCu,
     0xCCCu,
     LOG_FN2("DMCMN RXDMA DEST RING panic interrupt mask 0x%x, total count 0x%x\n"),
     "Assertion !(panic_mask & WHAL_DMAC_DMCMN_RXDMA_DEST_RING_ASSERT_INT_MASK) failed",
     302},
    {12,
     0xDB6u,
     0xDB6u,
     LOG_FN2("DMCMN RXDMA SRC RING panic interrupt mask 0x%x, total count 0x%x\n"),
     "Assertion !(panic_mask & WHAL_DMAC_DMCMN_RXDMA_SRC_RING_ASSERT_INT_MASK) failed",
     303},
    {11,
     0xFEF8u,
     0xFEF8u,
     LOG_FN2("DMCMN RXDMA panic interrupt mask 0x%x, total count 0x%x\n"),
     "Assertion !(panic_mask & WHAL_DMAC_DMCMN_RXDMA_ASSERT_INT_MASK) failed",
     304},
    {10,
     0xAu,
     0xAu,
     LOG_FN2("DMCMN RXOLE panic interrupt mask 0x%x, total count 0x%x\n"),
     "Assertion !(panic_mask & WHAL_DMAC_DMCMN_RXOLE_ASSERT_INT_MASK) failed",
     305},
    {9,
     0xCA8u,
     0xCA8u,
     LOG_FN2("DMCMN CRYPTO panic interrupt mask 0x%x, total count 0x%x\n"),
     "Assertion !(panic_mask & WHAL_DMAC_DMCMN_CRYPTO_ASSERT_INT_MASK) failed",
     306},
    {8,
     0x3FBDFDu,
     0x3FBDFDu,
     LOG_FN2("DMCMN TXOLE panic interrupt mask 0x%x, total count 0x%x\n"),
     "Assertion !(panic_mask & WHAL_DMAC_DMCMN_TXOLE_ASSERT_INT_MASK) failed",
     307},
    {7,
     0x30C2Cu,
     0x30C2Cu,
     LOG_FN2("DMCMN TXDMA panic interrupt mask 0x%x, total count 0x%x\n"),
     "Assertion !(panic_mask & WHAL_DMAC_DMCMN_TXDMA_ASSERT_INT_MASK) failed",
     308},
    {4,
     0x3Fu,
     0x3Fu,
     LOG_FN2("DMCMN DMCMN panic interrupt mask 0x%x, total count 0x%x\n"),
     "Assertion !(panic_mask & WHAL_DMAC_DMCMN_DMCMN_ASSERT_INT_MASK) failed",
     309},
    {3,
     0x1FFu,
     0x1FFu,
     LOG_FN2("DMCMN DSFM panic interrupt mask 0x%x, total count 0x%x\n"),
     "Assertion !(panic_mask & WHAL_DMAC_DMCMN_DSFM_ASSERT_INT_MASK) failed",
     310},
    {1,
     0x7FFFFFFu,
     0x7FFFFFFu,
     LOG_FN2("DMCMN APB1 panic interrupt mask 0x%x, total count 0x%x\n"),
     "Assertion !(panic_mask & WHAL_DMAC_DMCMN_APB1_ASSERT_INT_MASK) failed",
     311},
};

// Selected by position with the panic code, as above; index is what the interrupt records are
// addressed with.
struct pmac_src {
    uint32_t index; /* PMAC panic index */
    uint32_t mask_a, mask_b;
    log_fn log; /* (MAC id, status, count) */
    const char *assertion;
    uint32_t line;
};

/* Code 0 stands for MXI (any code but 1 to 3). */
const pmac_src k_pmac[4] = {
    {WHAL_MAC_INT_MXI,
     0x10u,
     0x10u,
     LOG_FN("MXI panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n"),
     "Assertion !(panic_mask & WHAL_PMAC_PMCMN_MXI_ASSERT_INT_MASK) failed",
     400},
    {WHAL_MAC_INT_APB1,
     0x7FFFFFFu,
     0x7FFFFFFu,
     LOG_FN("APB1 panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n"),
     "Assertion !(panic_mask & WHAL_PMAC_PMCMN_APB1_ASSERT_INT_MASK) failed",
     401},
    {WHAL_MAC_INT_APB0,
     0xFFFFFFu,
     0xFFFFFFu,
     LOG_FN("APB0 panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n"),
     "Assertion !(panic_mask & WHAL_PMAC_PMCMN_APB0_ASSERT_INT_MASK) failed",
     402},
    {WHAL_MAC_INT_AMPI,
     0x7u,
     0x7u,
     LOG_FN("AMPI panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n"),
     "Assertion !(panic_mask & WHAL_PMAC_PMCMN_AMPI_ASSERT_INT_MASK) failed",
     403},
};

// This index has no row in k_dmcmn, so whal_error_handler_check_panic can't reach it;
// whal_err_dmcmn_aggr_wdog_isr serves both its sides.
constexpr uint32_t k_aggr_wdog_warn = 6;

// The count is only for the log, so a missing record or an index past the table gives 0 instead of
// failing the handler.
uint32_t dmcmn_count(uint32_t index)
{
    const whal_dmcmn_int_state *s = whal_dmcmn_int_state_get();
    return s != nullptr && index < WHAL_DMCMN_INT_IDS ? s->count[index] : 0u;
}

uint32_t mac_count(const whal_dev *h, uint32_t index)
{
    const whal_mac_int_state *s = whal_mac_int_state_get(h->mac_id);
    return s != nullptr && index < WHAL_MAC_INT_IDS ? s->count[index] : 0u;
}

// Only bit 0 counts: a panic_suppress of 2 suppresses nothing.
bool pmac_suppressed() { return whal_opts != nullptr && (whal_opts->panic_suppress & 1u) != 0; }

}  // namespace

// Example with n = 5 (mask 0xA): status 0x2 gives 4 under option A, stops under option B alone,
// and gives 0 with neither. Status 0x5 misses the mask and gives 0 whatever the options are.
uint32_t whal_error_handler_check_panic(uint32_t n)
{
    const dmcmn_src &src = k_dmcmn[n <= 11 ? n : 0];
    uint32_t s = 0;
    whal_dmcmn_panic_get(src.index, &s);
    src.log(s, dmcmn_count(src.index), 0);
    uint32_t result = WHAL_ERR_ACKED;
    // Tolerance is tested first, so it wins when both option words are set.
    if (whal_err_panic_tolerate_a != 0 && (s & src.mask_a) != 0)
        result = WHAL_ERR_TOLERATED_DMCMN;
    else if (whal_err_panic_check_b != 0 && (s & src.mask_b) != 0)
        cmnos_assert_fail(src.assertion, k_src, src.line);
    whal_dmcmn_panic_clear(src.index, s);
    return result;
}

// Both sides log the one count kept for the index. The result is read through the pointer the
// clear returns, so it is the word after the clear, not the logged status s.
uint32_t whal_err_dmcmn_aggr_wdog_isr(uint32_t side)
{
    uint32_t s = 0;
    const uint32_t n = dmcmn_count(k_aggr_wdog_warn);
    if (side == 1) {
        whal_dmcmn_panic_get(k_aggr_wdog_warn, &s);
        ELOG("DMCMN AGGR WDOG WARN panic interrupt mask 0x%x, total count 0x%x\n", s, n);
        return *whal_dmcmn_panic_clear(k_aggr_wdog_warn, s);
    }
    whal_dmcmn_err_get(k_aggr_wdog_warn, &s);
    ELOG("DMCMN AGGR WDOG WARN interrupt on  mask 0x%x, total count 0x%x\n", s, n);
    return *whal_dmcmn_err_clear(k_aggr_wdog_warn, s);
}

// h must be valid, as its mac_id is read without a check.
uint32_t whal_err_pmac_bus_panic(whal_dev *h, uint32_t a)
{
    const pmac_src &src = k_pmac[a >= 1 && a <= 3 ? a : 0];
    uint32_t s = 0;
    whal_mac_panic_get(h, src.index, &s);
    src.log(h->mac_id, s, mac_count(h, src.index));
    uint32_t result = WHAL_ERR_ACKED;
    // No option word is needed to stop here, unlike on the DMCMN side: a masked bit is enough
    // unless it is tolerated or suppressed.
    if (whal_err_pmac_panic_opt != 0 && (s & src.mask_a) != 0)
        result = WHAL_ERR_TOLERATED_PMAC;
    else if (!pmac_suppressed() && (s & src.mask_b) != 0)
        cmnos_assert_fail(src.assertion, k_src, src.line);
    whal_mac_panic_clear(h, src.index, s);
    return result;
}

// No mask or option is consulted, so no RXPCU0 status can stop the image.
uint32_t whal_err_rxpcu0_panic(whal_dev *h)
{
    uint32_t s = 0;
    whal_mac_panic_get(h, WHAL_MAC_INT_RXPCU0, &s);
    ELOG("RXPCU0 panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n",
         h->mac_id,
         s,
         mac_count(h, WHAL_MAC_INT_RXPCU0));
    whal_mac_panic_clear(h, WHAL_MAC_INT_RXPCU0, s);
    return WHAL_ERR_ACKED;
}

namespace {

// Reads the hardware as it is now, so values may have moved on since the interrupt status was
// saved.
uint32_t rd(uint32_t ofs) { return hwio_read(WLSX_BASE_ADDR + ofs); }

// Bit 8 is itself one of these bits: a status of 0x100 is fatal once neither excuse in
// whal_err_txole_panic applies. Bit 1 is not, so 0x2 alone is acknowledged.
constexpr uint32_t k_txole_fatal = 0x411FDu;
constexpr uint32_t k_txole_busy_bit = 1u << 8;

}  // namespace

// 0x140010 is read only when the state byte matches. For example, 0x1209 with 0x140010 reading 2
// gives 1, while a low byte of 0x0A gives 0 at once.
uint32_t whal_err_txole_sm_idle(void)
{
    const uint32_t sm = rd(0x9000D4u) & 0xFFu;
    return (sm == 8 || sm == 9) && (rd(0x140010u) & 1u) == 0 ? 1u : 0u;
}

uint32_t whal_err_txole_panic(whal_dev *h)
{
    uint32_t s = 0;
    whal_mac_panic_get(h, WHAL_MAC_INT_TXOLE, &s);
    // Sampled before the decision, so the log holds this state even when the image then stops.
    ELOG("DMAC_IDLE 0x%x, TLV_READY 0x%x, ISR_S7 0x%x, ISR_S8 0x%x, TXOLE_CONFIG 0x%x, TXOLE SM_STATES: MO_R1 0x%x, "
         "M1_R1 0x%x \n",
         rd(0x90A004u),
         rd(0x90A000u),
         rd(0x90301Cu),
         rd(0x903020u),
         rd(0x90C000u),
         rd(0x91000Cu),
         rd(0x91300Cu));
    // Three samples, 1 us apart, show whether the crypto state is moving or stuck.
    for (uint32_t i = 0; i < 3; i++) {
        ELOG("CRYPTO Debug Reg: %d. TLV_READY = 0x%x, IDLE_STATUS = 0x%x, TLV_INTF_STATE = 0x%x",
             i,
             rd(0x90A000u),
             rd(0x94C018u),
             rd(0x94C020u));
        cmnos_delay_us(1);
    }
    ELOG("TXOLE panic interrupt on PDEV ID-%d, mask 0x%x, total count 0x%x\n",
         h->mac_id,
         s,
         mac_count(h, WHAL_MAC_INT_TXOLE));
    uint32_t result = WHAL_ERR_ACKED;
    // The order matters: both bit 8 excuses come before the option byte, so an excused status
    // gives 0, not 4, even with whal_err_txole_opt set.
    if ((s & k_txole_busy_bit) != 0 && whal_err_txole_sm_idle() != 0) {
        whal_err_txole_idle_count++;
    } else if ((rd(0x903008u) & 4u) != 0 && (s & k_txole_busy_bit) != 0) {
        // The result is already this value; the branch serves to keep the status away from the
        // tolerate and stop tests below.
        result = WHAL_ERR_ACKED;
    } else if (whal_err_txole_opt != 0 && (s & k_txole_fatal) != 0) {
        // This is the DMCMN code 4, not the PMAC code 1, although the status comes from the MAC's
        // record.
        result = WHAL_ERR_TOLERATED_DMCMN;
    } else if ((s & k_txole_fatal) != 0 && !pmac_suppressed()) {
        cmnos_assert_fail("Assertion !(panic_mask & WHAL_DMAC_DMCMN_WLAN0_TXOLE_ASSERT_INT_MASK) failed", k_src, 404);
    }
    whal_mac_panic_clear(h, WHAL_MAC_INT_TXOLE, s);
    return result;
}
