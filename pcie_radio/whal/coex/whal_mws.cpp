/*
 * WCI-2 UARTs and MWS registers (see whal_mws.h).  The receive drain
 * reads at most the count the UART reports and at most one full FIFO per
 * call, so a modem that keeps talking cannot hold the thread.
 */
#include "pcie_radio/whal/coex/whal_mws.h"

#include "chips/pcie/coex.h"
#include "pcie_radio/phyrf/phyrf_coex.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_timer.h"
#include "pcie_radio/whal/coex/whal_coex_hw.h"
#include "pcie_radio/whal/coex/whal_coex_io.h"

// Changes how whal_wci2_rx_count reads: while set, a receive count also writes the advance value
// to the receive word. The drain sets it around all bytes of a batch but the last.
uint8_t whal_wci2_rx_busy;

namespace {

constexpr uint8_t k_frame_end = 0x7E;
// What the byte callback gets when the receive word holds no valid byte, since whal_wci2_rx_byte
// then leaves its output untouched.
constexpr uint8_t k_empty_read = 0xEE;
/* The bytes one drain takes at most: a full receive FIFO (its count field
 * reads up to 511) and the byte in the receive word. */
constexpr uint32_t k_drain_max = WCI2_RX_COUNT_MASK + 1;

uint32_t rx_read()
{
    // The zero write replaces an advance value written earlier to the same register before the
    // word is read.
    coex_wr(WCI2_T2_RX, 0);
    return coex_rd(WCI2_T2_RX);
}

uint32_t count_of(uint32_t v) { return (v >> WCI2_RX_COUNT_SHIFT) & WCI2_RX_COUNT_MASK; }

// A component counts only when its valid flag is set too; callers get null otherwise and fall back
// to their defaults.
hca_radio_component *valid_component()
{
    uint32_t valid = 0;
    hca_radio_component *c = hca_radio_component_get(WHAL_COEX_MAC_NONE, &valid);
    return c != nullptr && valid ? c : nullptr;
}

}  // namespace

// Returns 1 only when the byte was handed over without an overflow. If the transmitter is still
// busy, the FIFO is flushed and this byte is not written, so 0 means the caller has to send it
// again.
uint32_t WHAL_MWS_WCI2_TYPE2(uint8_t b)
{
    if (g_mws_ctx == nullptr)
        return 0;
    const uint32_t tx = coex_rd(WCI2_T2_TX);
    bool flushed = false;
    if (tx & WCI2_TX_BUSY) {
        coex_rmw(WCI2_T2_STATUS, 7u << 29, WCI2_T2_FLUSH);
        PCIE_LOG(0, 1, "WHAL_MWS_WCI2_TYPE2:[Tx]flush FIFO");
        flushed = true;
    } else {
        // The byte goes in with the busy bit low, and the second write raises the bit to start the
        // transfer.
        coex_wr(WCI2_T2_TX, (tx & ~0xFFu) | b);
        coex_wr(WCI2_T2_TX, (tx & ~0xFFu) | b | WCI2_TX_BUSY);
    }
    const bool over = (coex_rd(WCI2_T2_STATUS) & WCI2_T2_OVERFLOW) != 0;
    if (over)
        PCIE_LOG(0, 1, "WHAL_MWS_WCI2_TYPE2:[Tx] FIFO over flow");
    return flushed || over ? 0 : 1;
}

// Drops the byte without notice when a transfer is still running.
void whal_wci2_tx_type1(uint8_t b)
{
    if (g_mws_ctx == nullptr || (coex_rd(WCI2_T1_TX) & WCI2_TX_BUSY))
        return;
    const uint32_t v = (coex_rd(WCI2_T1_TX) & ~(0xFFu | WCI2_TX_BUSY)) | b;
    coex_wr(WCI2_T1_TX, v);
    coex_wr(WCI2_T1_TX, v | WCI2_TX_BUSY);
    // Waits about a microsecond per poll, up to tx_poll_limit polls. The total below counts
    // started bytes, whether or not the wait saw the end.
    for (uint32_t i = 0; i < g_mws_ctx->tx_poll_limit && (coex_rd(WCI2_T1_TX) & WCI2_TX_BUSY); i++)
        kora_busywait_us(1);
    g_mws_ctx->t1_total++;
}

uint32_t whal_wci2_rx_count(uint32_t dir)
{
    if (dir == 1)
        return (coex_rd(WCI2_T2_STATUS) >> WCI2_T2_FIFO_SHIFT) & WCI2_T2_FIFO_MASK;
    if (whal_wci2_rx_busy) {
        const uint32_t v = rx_read();
        coex_wr(WCI2_T2_RX, WCI2_RX_ADVANCE);
        return count_of(v);
    }
    return count_of(coex_rd(WCI2_T2_RX));
}

// The count comes from the same read as the byte and is stored even when no byte is valid. Either
// pointer may be null.
uint32_t whal_wci2_rx_byte(uint8_t *b, uint32_t *count)
{
    const uint32_t v = rx_read();
    if (count != nullptr)
        *count = count_of(v);
    if (!(v & WCI2_RX_VALID))
        return 0;
    if (b != nullptr)
        *b = static_cast<uint8_t>(v);
    return 1;
}

uint32_t whal_wci2_rx_drain(void)
{
    mws_ctx *c = g_mws_ctx;
    if (c == nullptr)
        return 0;
    c->flags &= ~(1u << 4);
    whal_wci2_rx_busy = 0;
    uint32_t n = whal_wci2_rx_count(0);
    uint8_t last = k_empty_read;
    uint32_t taken = 0;
    auto take = [&]() {
        uint8_t b = k_empty_read;
        uint32_t left;
        whal_wci2_rx_byte(&b, &left);
        // Without a callback the bytes are still taken and counted, so the drain moves on.
        if (c->byte_cb != nullptr)
            c->byte_cb(b);
        last = b;
        taken++;
    };
    /* One drain takes at most a full FIFO's worth: a modem that never
     * stops leaves the rest (and flag bit 4, its frame unfinished) to the
     * next poll. */
    while (n != 0 && taken < k_drain_max) {
        coex_wr(WCI2_T2_RX, WCI2_RX_ADVANCE);
        if (n > 1) {
            whal_wci2_rx_busy = 1;
            // Takes all but the last byte of the batch; the call after the loop takes that one. A
            // count of 3 gives two here and one below. The second bound leaves room for it: from
            // 510 taken, one more is taken here and the last makes 512.
            for (uint32_t i = 0; i + 1 < n && taken + 1 < k_drain_max; i++)
                take();
            whal_wci2_rx_busy = 0;
        }
        take();
        n = count_of(rx_read());
    }
    // The flag is raised before the callback, which can therefore see it. Without a frame callback
    // it stays clear, and whal_wci2_rx_poll then has nothing to continue.
    if (taken != 0 && last != k_frame_end && c->frame_cb != nullptr) {
        c->flags |= 1u << 4;
        c->frame_cb();
    }
    return (c->flags >> 4) & 1u;
}

// Continues only a frame the last drain left unfinished; whal_wci2_rx_poll_any drains in any case.
void whal_wci2_rx_poll(void)
{
    if (g_mws_ctx != nullptr && (g_mws_ctx->flags & 1u << 4))
        whal_wci2_rx_drain();
}

void whal_wci2_rx_poll_any(void)
{
    if (g_mws_ctx != nullptr)
        whal_wci2_rx_drain();
}

// A missing component gives clock 0, which is treated like 48 MHz. Other unlisted clocks are
// logged and scaled: 30 MHz gives n = 1000.
uint16_t whal_wci2_uart_divider(void)
{
    hca_radio_component *c = valid_component();
    const uint32_t clock = c != nullptr ? ftmIf_BtcoexCmd_10208(c, 3) : 0;
    uint32_t n;
    switch (clock) {
    case 19200000:
    case 26000000:
    case 38400000:
    case 40000000:
    case 76800000:
    case 80000000: n = 1280; break;
    case 0:
    case 48000000:
    case 96000000: n = 1600; break;
    default:
        n = clock / 30000;
        PCIE_LOG(0, 1, "COEX_MWS_ERROR:  [Err] received invalid Uart clock value: %u", clock);
        /* A clock below 30 kHz would leave no divisor: it counts as unknown. */
        if (n == 0)
            n = 1600;
        break;
    }
    // Adding 5 before dividing by 10 rounds to the nearest whole number. An n of 1280 gives 10240,
    // and 1600 gives 8192.
    return static_cast<uint16_t>((131072000u / n + 5) / 10);
}

// Without a valid component the radio commands are skipped, but the clock control and the ports
// are still set up.
void whal_wci2_uart_clock_apply(void)
{
    hca_radio_component *c = valid_component();
    if (c != nullptr) {
        const uint16_t div = whal_wci2_uart_divider();
        ftmIf_BtcoexCmd_10200(c, 1, 7);
        ftmIf_BtcoexCmd_10200(c, 1, 6);
        ftmIf_BtcoexCmd_10206(c, div);
        ftmIf_BtcoexCmd_10200(c, 0, 9);
        ftmIf_BtcoexCmd_10200(c, 1, 8);
        ftmIf_BtcoexCmd_10200(c, 1, 10);
        ftmIf_BtcoexCmd_10200(c, 1, 2);
        ftmIf_BtcoexCmd_10200(c, 1, 0);
        ftmIf_BtcoexCmd_10200(c, 1, 1);
    }
    coex_wr(WCI2_CLK_CTRL, 15);
    whal_mws_uart_ports_setup();
}

void whal_mws_wci2_config(uint32_t restore)
{
    mws_ctx *c = g_mws_ctx;
    if (c == nullptr)
        return;
    const uint32_t en = c->wci2_enable;
    // Each port field is 5 bits: the enable in bit 4 above the port number. With enable 1 and
    // ports 3 and 2, lo is 19, hi is 18 and the word written is 0x253.
    const uint32_t lo = ((en << 4) | c->port_first) & 31u, hi = ((en << 4) | c->port_second) & 31u;
    coex_seq_begin();
    coex_seq_masked(WCI2_T2_STATUS, 0x102u, 0x1FFu);
    coex_seq_masked(WCI2_A22060, 0xC900u, 1u << 8 | 0xFFu << 10);
    coex_seq_masked(WCI2_A22088, en == 1 ? 0x40000270u : 0x60u, 0x3FFu | 1u << 30);
    coex_seq_masked(WCI2_PORTS, lo | hi << 5, 0x3FFu);
    coex_seq_masked(WCI2_UART_CFG, 0x4C00u, 1u << 10 | 1u << 11 | 1u << 13 | 1u << 14 | 1u << 17 | 1u << 18);
    coex_seq_masked(WCI2_UART_CFG, 0x9000u, 1u << 12 | 1u << 15);
    coex_seq_masked(WCI2_PORT_CTRL, 0x100u, 3u << 7);
    coex_seq_masked(WCI2_CLK_CTRL, 15u, 0xFu);
    coex_seq_plain(WCI2_A220A0, 0);
    for (uint32_t i = 0; i < 4; i++)
        coex_seq_masked(WCI2_A220A4 + 4 * i, 0x20540Au, 0x3FFFFFu);
    coex_seq_end();
    // Only the stored masks are reset here; the registers follow when whal_mws_set_masks or
    // whal_mws_restore_masks runs.
    if (restore) {
        c->mask_a = 0x1FE01000u;
        c->mask_b = 0x1E00u;
        c->mask_c = 0;
        c->mask_d = 0;
    }
}

void whal_mws_uart_ports_setup(void)
{
    mws_ctx *c = g_mws_ctx;
    if (c == nullptr)
        return;
    coex_seq_begin();
    coex_seq_masked(WCI2_PORT_CTRL, 0, 1u << 11);
    // Clears bit 8, which whal_mws_wci2_config sets in the same register, so the result depends on
    // which of the two runs last.
    coex_seq_masked(WCI2_PORT_CTRL, 0, 3u << 7);
    coex_seq_masked(WCI2_PORT_CTRL, 0, 1u << 1);
    coex_seq_masked(WCI2_PORT_CTRL, 1u << 2, 1u << 2);
    if (c->wci2_enable == 1)
        for (uint32_t r : {WCI2_PORT_A, WCI2_PORT_B}) {
            coex_seq_masked(r, 1u << 8, 1u << 8);
            coex_seq_masked(r, 0, 1u << 1);
            coex_seq_masked(r, 1u << 2, 1u << 2);
        }
    coex_seq_end();
}

void whal_mws_restore_log_add(uint32_t event_id)
{
    mws_ctx *c = g_mws_ctx;
    if (c == nullptr)
        return;
    // An index outside the ring restarts at entry 0, so a bad value cannot write past the array.
    // After the last entry the index wraps and the oldest entry is overwritten.
    const uint32_t at = c->restore_index < MWS_RESTORE_ENTRIES ? c->restore_index : 0;
    mws_restore_entry &e = c->restore[at];
    e.event_id = event_id;
    e.time = static_cast<uint32_t>(cmnos_time_ms());
    // The all-ones value marks a count that was not read because the registers are not in use; a
    // real count has only 16 bits.
    e.current = (c->flags & 1u << 5) ? coex_rd(MWS_T1_SENT) & 0xFFFFu : 0xFFFFFFFFu;
    e.total = c->t1_total;
    PCIE_LOG(0,
             1,
             "COEX_MWS_OTHER: Reg_Restore : event_id:%d, write_ptr:%d Currtime:%d,T1_Send_Cnt(Curr:%d,Total:%d)",
             event_id,
             at,
             e.time,
             e.current,
             e.total);
    c->restore_index = static_cast<uint16_t>(at + 1 >= MWS_RESTORE_ENTRIES ? 0 : at + 1);
}

// The stored masks limit what a caller can switch on: with mask_b at 0x1E00, a request of 0x1FFF
// writes 0x1E00.
void whal_mws_set_masks(uint32_t a, uint32_t b, uint32_t c2, uint32_t d)
{
    mws_ctx *c = g_mws_ctx;
    if (c == nullptr)
        return;
    coex_wr(MWS_CTL0, c->mask_a & a);
    coex_wr(MWS_CTL1, c->mask_b & b);
    coex_wr(MWS_CTL2, c->mask_c & c2);
    coex_wr(MWS_CTL3, c->mask_d & d);
}

void whal_mws_get_status(uint32_t *a, uint32_t *b, uint32_t *c2, uint32_t *d)
{
    mws_ctx *c = g_mws_ctx;
    // One null pointer is enough to leave every output unwritten.
    if (c == nullptr || a == nullptr || b == nullptr || c2 == nullptr || d == nullptr)
        return;
    *a = c->mask_a & coex_rd(MWS_STAT0);
    *b = coex_rd(MWS_STAT1) & c->mask_b & 0x1FFFu;
    *c2 = (coex_rd(MWS_STAT2) & c->mask_c) & 0xFFu;
    *d = (coex_rd(MWS_STAT3) & c->mask_d) & 0xFu;
}

void whal_mws_restore_masks(void)
{
    mws_ctx *c = g_mws_ctx;
    // Each mask is combined with itself, so the stored values reach the registers unchanged.
    if (c != nullptr)
        whal_mws_set_masks(c->mask_a, c->mask_b, c->mask_c, c->mask_d);
}

void whal_mws_frame_enable(uint32_t kind, uint32_t a, uint32_t b)
{
    mws_ctx *c = g_mws_ctx;
    if (c == nullptr || !(c->flags & 1u << 5) || kind > 2)
        return;
    const uint32_t av = a ? 1u : 0u;
    uint32_t bits = 0, w0 = 0, w1 = 0;
    if (kind == 0) {
        bits = 1u << 6 | av << 5;
        w0 = b;
    } else if (kind == 1) {
        bits = 1u << 4 | av << 3;
        w1 = b;
    } else {
        bits = 1u << 2 | av << 1;
    }
    // All six enable bits are cleared first, so enabling one kind turns the other two off, and the
    // word a kind does not use is written as 0. Kind 1 with a nonzero a sets 0x18.
    coex_rmw(WCI2_FRAME_EN, 0x3Fu << 1, bits);
    coex_wr(WCI2_FRAME_W0, w0);
    coex_wr(WCI2_FRAME_W1, w1);
}

// 255 means no context; otherwise the result is 0 or 1.
uint32_t whal_mws_dir_status(uint32_t dir)
{
    if (g_mws_ctx == nullptr)
        return 255;
    return coex_rd(dir == 0 ? WCI2_DIR0_STATUS : WCI2_DIR1_STATUS) & 1u;
}

void whal_mws_set_low_field(uint32_t value)
{
    mws_ctx *c = g_mws_ctx;
    // A value equal to the stored port writes nothing, even if the register has since changed.
    if (c == nullptr || value == c->port_first)
        return;
    c->port_first = static_cast<uint8_t>(value);
    /* Bits 5-14 (the second port field and above) are kept. */
    coex_rmw(WCI2_PORTS, ~(0x3FFu << 5), value <= 15 ? (value | 16u) : (value & 15u));
}

// Goes through the mask from bit 0 up and calls the first slot with a matching id and a handler. A
// mask of 5 with base 8 looks up ids 8 and 10.
void whal_mws_dispatch(uint32_t mask, uint32_t base, uint32_t x, uint32_t y)
{
    mws_ctx *c = g_mws_ctx;
    if (c == nullptr)
        return;
    for (uint32_t i = 0; i < 32; i++) {
        if (!(mask & (1u << i)))
            continue;
        const uint32_t id = base + i;
        for (uint32_t s = 0; s < MWS_HANDLER_SLOTS; s++) {
            // Slots match on the low 8 bits of the id, while the handler receives the full id.
            if (c->slot[s].id != (id & 0xFFu) || c->slot[s].fn == nullptr)
                continue;
            // Each handler's result becomes the next handler's x; y reaches only the first handler
            // called.
            x = c->slot[s].fn(x, y, id, s);
            y = 0;
            break;
        }
    }
}

void whal_mws_set_mode(uint32_t value)
{
    if (g_mws_ctx != nullptr)
        g_mws_ctx->mode = value;
}

// Both writes go out with or without an MWS context.
void whal_mws_irq_mask_init(void)
{
    coex_wr(WCI2_IRQ_MASK0, 0x1FFFFu);
    coex_wr(WCI2_IRQ_MASK1, 0x3FFu);
}

uint32_t whal_mws_read_status(void) { return coex_rd(MWS_STATUS8) & 0xFFu; }
uint32_t whal_mws_read_counter(void) { return coex_rd(MWS_COUNTER) & 0xFFFFu; }
