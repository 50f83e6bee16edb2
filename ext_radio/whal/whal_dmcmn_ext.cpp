/*
 * The DMCMN error interrupt of the attached build (whal_dmcmn_ext.h).
 */
#include "ext_radio/whal/whal_dmcmn_ext.h"

#include "chips/int/window.h"
#include "ext_radio/whal/whal_err_ext.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_mac_panic.h"
#include "whal/whal_intr.h"

#define WHAL_ERR_LOG_MODULE 12u
#define WHAL_ERR_LOG_ERR 1u
#define ELOG(fmt, ...) WLAN_LOG(WHAL_ERR_LOG_MODULE, WHAL_ERR_LOG_ERR, fmt, ##__VA_ARGS__)

// The row number is the source index, and the same number selects the summary bit, the status and
// enable registers (4 bytes apart) and the slots of both handler tables, so rows cannot be
// reordered alone. The two masks may overlap: a bit held by both is recorded and handled as an
// error and as a fatal.
const whal_dmcmn_src_masks whal_dmcmn_masks[EXT_DMCMN_SOURCES] = {
    {0x00FFFFFFu, 0x00FFFFFFu}, /* 0 APB0 */
    {0x07FFFFFFu, 0x07FFFFFFu}, /* 1 APB1 */
    {0x1F7u, 0x1F7u},           /* 2 DMXI */
    {0x1FFu, 0x1FFu},           /* 3 DSFM */
    {0x3Fu, 0x3Fu},             /* 4 DMCMN */
    {0x3FFu, 0x3FFu},           /* 5 AGGR WDOG ERR */
    {0x3FFu, 0},                /* 6 AGGR WDOG WARN */
    {0x30FFCu, 0x30C2Cu},       /* 7 TXDMA */
    {0x3FBDFFu, 0x3FBDFDu},     /* 8 TXOLE */
    {0xCE8u, 0xCA8u},           /* 9 CRYPTO */
    {0xBu, 0xAu},               /* 10 RXOLE */
    {0xFFFFu, 0xFEF8u},         /* 11 RXDMA */
    {0xDBFu, 0xDB6u},           /* 12 RXDMA SRC RING */
    {0xCCCu, 0xCCCu},           /* 13 RXDMA DEST RING */
    {0x1B000u, 0x1B000u},       /* 14 TXMON */
    {0x1B000u, 0x1B000u},       /* 15 RXMON */
};

// A null slot is allowed in both tables. Such a source is still recorded, traced and acknowledged
// by the interrupt handler, and only the call is left out.
whal_dmcmn_hdlr_t whal_dmcmn_err_hdlrs[EXT_DMCMN_SOURCES];
whal_dmcmn_hdlr_t whal_dmcmn_fatal_hdlrs[EXT_DMCMN_SOURCES];
// The reset goes through a pointer so that it can be replaced; with null the handler carries on
// without a reset.
void (*whal_dmcmn_global_reset)(uint32_t mode) = _wal_dev_global_reset;

namespace {

constexpr uint32_t reg(uint32_t ofs) { return WLSX_BASE_ADDR + ofs; }
constexpr uint32_t k_rxdma_src_ring = 12;
constexpr uint32_t k_reset_mode = 0;

using log_fn = void (*)(uint32_t bits, uint32_t count);
// The lambda captures nothing and therefore converts to a log_fn. Each table row gets its own,
// which keeps the format a literal at the logging call.
#define LOG_FN(fmt) [](uint32_t a, uint32_t b) { ELOG(fmt, a, b); }

// A row's position is the number n passed to whal_err_dmcmn_error_isr; index is the DMCMN source
// it stands for. The two differ: row 1 is source 15.
struct err_src {
    uint32_t index;
    log_fn log;
};
/* By source number n (0 to 13). */
const err_src k_err_src[14] = {
    {1, LOG_FN("DMCMN APB1 error interrupt on  mask 0x%x, total count 0x%x\n")},
    {15, LOG_FN("DMCMN RXMON error interrupt on  mask 0x%x, total count 0x%x\n")},
    {14, LOG_FN("DMCMN TXMON error interrupt on  mask 0x%x, total count 0x%x\n")},
    {13, LOG_FN("DMCMN RXDMA_DEST_RING error interrupt on  mask 0x%x, total count 0x%x\n")},
    {11, LOG_FN("DMCMN RXDMA error interrupt on  mask 0x%x, total count 0x%x\n")},
    {10, LOG_FN("DMCMN RXOLE error interrupt on  mask 0x%x, total count 0x%x\n")},
    {9, LOG_FN("DMCMN CRYPTO error interrupt on  mask 0x%x, total count 0x%x\n")},
    {8, LOG_FN("DMCMN TXOLE error interrupt on  mask 0x%x, total count 0x%x\n")},
    {7, LOG_FN("DMCMN TXDMA error interrupt on  mask 0x%x, total count 0x%x\n")},
    {6, LOG_FN("DMCMN AGGR WDOG WARN interrupt on  mask 0x%x, total count 0x%x\n")},
    {5, LOG_FN("DMCMN AGGR WDOG error interrupt on  mask 0x%x, total count 0x%x\n")},
    {4, LOG_FN("DMCMN DMCMN error interrupt on  mask 0x%x, total count 0x%x\n")},
    {3, LOG_FN("DMCMN DSFM error interrupt on  mask 0x%x, total count 0x%x\n")},
    {2, LOG_FN("DMCMN DMXI error interrupt on  mask 0x%x, total count 0x%x\n")},
};

/* The entries: each calls its body with a fixed number. */
template <uint32_t N>
uint32_t error_entry(uint32_t)
{
    return whal_err_dmcmn_error_isr(N);
}
// N follows the numbering of whal_error_handler_check_panic, not that of k_err_src. Source 14, for
// example, is error_entry<2> but panic_entry<1>. The source index passed by the handler is
// ignored.
template <uint32_t N>
uint32_t panic_entry(uint32_t)
{
    return whal_error_handler_check_panic(N);
}
// Both watchdog entries share one body, told apart by the argument: 0 for the error side, 1 for
// the panic side.
uint32_t aggr_wdog_error_entry(uint32_t) { return whal_err_dmcmn_aggr_wdog_isr(0); }
uint32_t aggr_wdog_panic_entry(uint32_t) { return whal_err_dmcmn_aggr_wdog_isr(1); }

/* Source 12's error side: the ring error status; bits 0 and 3 tell the
 * BE thread. */
void rxdma_src_ring_error(const whal_dmcmn_int_state *s)
{
    uint32_t bits = 0;
    whal_dmcmn_err_get(k_rxdma_src_ring, &bits);
    ELOG("DMCMN RXDMA_SRC_RING error interrupt on  mask 0x%x, total count 0x%x\n", bits, s->count[k_rxdma_src_ring]);
    // Only the bits just read are cleared. The message below carries what the thread needs, since
    // the stored status is gone by the time it runs.
    whal_dmcmn_err_clear(k_rxdma_src_ring, bits);
    // Bit 0 becomes 1 and bit 3 becomes 2, so bits 0x9 send 3 and 0x8 sends 2. Bits such as 0x6
    // are logged and cleared without a message.
    const uint32_t v = ((bits & 1u) != 0 ? 1u : 0u) | ((bits & 8u) != 0 ? 2u : 0u);
    if (v == 0)
        return;
    cmnos_thread_blk *be = cmnos_thread_get_by_id(WLAN_THREAD_ID_BE);
    // If the thread is not found the event is dropped; its bits have already been cleared.
    if (be != nullptr)
        cmnos_thread_msg_send(be, WAL_DMCMN_RXDMA_RING_MSG_ID, 0, v, 0, 0);
}

}  // namespace

void whal_dmcmn_err_handlers_register(void)
{
    // Clearing first leaves null in each slot not named below, so a repeated call gives the same
    // tables. On the error side source 12 stays null because the interrupt handler calls
    // rxdma_src_ring_error for it directly.
    for (uint32_t i = 0; i < EXT_DMCMN_SOURCES; i++)
        whal_dmcmn_err_hdlrs[i] = whal_dmcmn_fatal_hdlrs[i] = nullptr;
    /* Error sides, by source index. */
    whal_dmcmn_err_hdlrs[1] = error_entry<0>;
    // The template number must name the k_err_src row whose index is this slot: row 1 holds 15. A
    // mismatch would log and clear another source's status.
    whal_dmcmn_err_hdlrs[15] = error_entry<1>;
    whal_dmcmn_err_hdlrs[14] = error_entry<2>;
    whal_dmcmn_err_hdlrs[13] = error_entry<3>;
    whal_dmcmn_err_hdlrs[11] = error_entry<4>;
    whal_dmcmn_err_hdlrs[10] = error_entry<5>;
    whal_dmcmn_err_hdlrs[9] = error_entry<6>;
    whal_dmcmn_err_hdlrs[8] = error_entry<7>;
    whal_dmcmn_err_hdlrs[7] = error_entry<8>;
    whal_dmcmn_err_hdlrs[6] = aggr_wdog_error_entry;
    /* Panic sides. */
    whal_dmcmn_fatal_hdlrs[0] = panic_entry<0>;
    whal_dmcmn_fatal_hdlrs[14] = panic_entry<1>;
    whal_dmcmn_fatal_hdlrs[13] = panic_entry<2>;
    whal_dmcmn_fatal_hdlrs[12] = panic_entry<3>;
    whal_dmcmn_fatal_hdlrs[11] = panic_entry<4>;
    whal_dmcmn_fatal_hdlrs[10] = panic_entry<5>;
    whal_dmcmn_fatal_hdlrs[9] = panic_entry<6>;
    whal_dmcmn_fatal_hdlrs[8] = panic_entry<7>;
    whal_dmcmn_fatal_hdlrs[7] = panic_entry<8>;
    whal_dmcmn_fatal_hdlrs[4] = panic_entry<9>;
    whal_dmcmn_fatal_hdlrs[3] = panic_entry<10>;
    // A fatal from a source left null on this side is recorded in the panic words but cannot ask
    // for a reset.
    whal_dmcmn_fatal_hdlrs[6] = aggr_wdog_panic_entry;
}

uint32_t whal_err_dmcmn_error_isr(uint32_t n)
{
    // A number of 14 or more falls back to row 0, so the index stays inside the table.
    const err_src &src = k_err_src[n < 14 ? n : 0];
    const whal_dmcmn_int_state *s = whal_dmcmn_int_state_get();
    uint32_t bits = 0;
    whal_dmcmn_err_get(src.index, &bits);
    // The count was raised by the interrupt handler before this call, so it already includes the
    // present interrupt.
    src.log(bits, s->count[src.index]);
    whal_dmcmn_err_clear(src.index, bits);
    return 0;
}

// Works in three passes: record and acknowledge each flagged source, run the panic sides with at
// most one reset, then run the error sides. The later passes depend on the bits and counts that
// the first one stored.
uint32_t whal_dmcmn_err_intr_handler(void)
{
    whal_dmcmn_int_state *s = whal_dmcmn_int_state_get();
    if (s == nullptr)
        return 0;
    // Sources not enabled in the software state are dropped here, before their status is read, and
    // are therefore not acknowledged either.
    const uint32_t flagged = hwio_read(reg(EXT_DMCMN_SUMMARY)) & s->enable;
    uint32_t errors = 0, fatals = 0;
    for (uint32_t i = 0; i < EXT_DMCMN_SOURCES; i++) {
        const uint32_t bit = 1u << i;
        if ((flagged & bit) == 0)
            continue;
        const uint32_t st = hwio_read(reg(EXT_DMCMN_STATUS + 4 * i)) & hwio_read(reg(EXT_DMCMN_ENABLE + 4 * i));
        // One status bit can land in both: a status of 0x4 on source 13, whose masks are both
        // 0xCCC, gives e and f of 0x4.
        const uint32_t e = st & whal_dmcmn_masks[i].error, f = st & whal_dmcmn_masks[i].fatal;
        if (e != 0) {
            errors |= bit;
            s->err_summary |= bit;
            s->total_summary |= bit;
            s->err[i] |= e;
            s->total[i] |= e;
            // This counts interrupts, not bits: three error bits in one status add 1.
            s->count[i]++;
            /* Source 0's trace carries no count. */
            whal_intr_trace_event(2, i, e, i == 0 ? 0 : s->count[i], 1, 0);
        }
        if (f != 0) {
            fatals |= bit;
            s->panic_summary |= bit;
            s->panic[i] |= f;
            whal_intr_trace_event(2, i, f, 0, 0, 0);
        }
        // The value read is written back whole, including enabled bits that neither mask holds,
        // such as bit 3 of source 2. A bit raised after the read is not in st and so is not
        // acknowledged unseen.
        hwio_write(reg(EXT_DMCMN_STATUS + 4 * i), st);
    }
    bool reset = false;
    // A nonzero return asks for the reset. The loop does not stop at the first one, so each fatal
    // source gets its handler call before the reset.
    for (uint32_t i = 0; i < EXT_DMCMN_SOURCES; i++)
        if ((fatals >> i & 1u) != 0 && whal_dmcmn_fatal_hdlrs[i] != nullptr && whal_dmcmn_fatal_hdlrs[i](i) != 0)
            reset = true;
    // One reset serves all the fatal sources together. If it returns, the error sides below still
    // run.
    if (reset && whal_dmcmn_global_reset != nullptr)
        whal_dmcmn_global_reset(k_reset_mode);
    for (uint32_t i = 0; i < EXT_DMCMN_SOURCES; i++) {
        if ((errors >> i & 1u) == 0)
            continue;
        // Source 12 is taken before the table is consulted, so a handler placed in its error slot
        // would not be called.
        if (i == k_rxdma_src_ring)
            rxdma_src_ring_error(s);
        else if (whal_dmcmn_err_hdlrs[i] != nullptr)
            whal_dmcmn_err_hdlrs[i](i);
    }
    return 0;
}
