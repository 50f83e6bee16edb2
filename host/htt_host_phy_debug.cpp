/*
 * The PHY debug bodies of HTT statistics, read by the host peer (see
 * htt_host_phy_debug.h).  Word n of a body is at byte 4 * (n - 1) of the
 * TLV's value, the header having been taken off by the confirmation's
 * decoder.
 */
#include "host/htt_host_phy_debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

// The lengths count the value without its 4-byte header, so 168 bytes are words 1 to 42.
constexpr uint32_t k_reset_stats_len = 168;
constexpr uint32_t k_reset_counters_len = 28;
constexpr uint32_t k_ctl_power_len = 632;
constexpr uint32_t k_cal_timing_len = 1816;
constexpr uint32_t k_cal_contexts = 4;
constexpr uint32_t k_cal_slots = 8;
constexpr uint32_t k_cal_slot_bytes = 52;
constexpr uint32_t k_cal_name_bytes = 32;
// The byte offsets, unlike the lengths, count the header. The parts follow without a gap: 12 + 4 *
// 4 = 28, 28 + 4 * 32 = 156, and 156 + 32 * 52 = 1820, which is the value's 1816 bytes plus 4.
constexpr uint32_t k_cal_counts_byte = 12;
constexpr uint32_t k_cal_names_byte = 28;
constexpr uint32_t k_cal_slots_byte = 156;

/* Word n (n >= 1) of a body whose value holds the words after the header. */
uint32_t word(const htt_stats_tlv &t, uint32_t n)
{
    uint32_t v = 0;
    // Word 0 would be the header, which the value does not hold, and n - 1 would wrap. In a value
    // of 28 bytes word 7 is the last; word 8 reads as 0.
    if (n >= 1 && 4u * n <= t.value.size())
        memcpy(&v, t.value.data() + 4 * (n - 1), 4);
    return v;
}

/* The u32 at byte off of the whole TLV (header included). */
uint32_t at_byte(const htt_stats_tlv &t, uint32_t off) { return off >= 4 ? word(t, off / 4) : 0u; }

// The attribute has the compiler check the arguments against the format. It sits on a separate
// declaration because GCC does not take it in this place on a definition.
std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...)
{
    // A longer text is cut at 511 characters.
    char b[512];
    va_list ap;
    va_start(ap, f);
    vsnprintf(b, sizeof b, f, ap);
    va_end(ap);
    return b;
}

bool is(const htt_stats_tlv &t, uint16_t tag, uint32_t len) { return t.tag == tag && t.value.size() == len; }

}  // namespace

bool htt_cal_timing_decode(const htt_stats_tlv &t, std::vector<htt_cal_timing_ctx> &out)
{
    // Cleared before the check, so a refused TLV leaves an empty list and not the contexts of an
    // earlier call.
    out.clear();
    if (!is(t, HTT_HOST_TAG_CAL_TIMING, k_cal_timing_len))
        return false;
    for (uint32_t c = 0; c < k_cal_contexts; c++) {
        htt_cal_timing_ctx ctx;
        // The 4 taken off turns an offset in the whole TLV into one in the value: context 1 has
        // its name at 28 + 32 - 4 = 56.
        const uint8_t *n = t.value.data() + k_cal_names_byte + c * k_cal_name_bytes - 4;
        ctx.name.assign(reinterpret_cast<const char *>(n),
                        strnlen(reinterpret_cast<const char *>(n), k_cal_name_bytes));
        uint32_t count = at_byte(t, k_cal_counts_byte + 4 * c);
        // Each context owns 8 slots. Without the limit, a count of 9 in context 0 would read the
        // first slot of context 1 as its own.
        if (count > k_cal_slots)
            count = k_cal_slots;
        for (uint32_t s = 0; s < count; s++) {
            // Slots lie at fixed places whether used or not: context 1, slot 2 starts at 156 + (8
            // + 2) * 52 = 676, so its runs are at byte 680. The offsets must stay multiples of 4,
            // as at_byte rounds down to a word.
            const uint32_t base = k_cal_slots_byte + (c * k_cal_slots + s) * k_cal_slot_bytes;
            htt_cal_timing_entry e;
            e.runs = at_byte(t, base + 4);
            e.min_us = at_byte(t, base + 8);
            e.max_us = at_byte(t, base + 12);
            e.last_us = at_byte(t, base + 16);
            e.type = at_byte(t, base + 48);
            ctx.entries.push_back(e);
        }
        // A context without entries is added too, so the index in out is the context's number.
        out.push_back(ctx);
    }
    return true;
}

std::vector<std::string> htt_phy_debug_lines(const htt_stats_tlv &t)
{
    std::vector<std::string> out;
    if (is(t, HTT_HOST_TAG_PHY_RESET_STATS, k_reset_stats_len)) {
        // The words are not consecutive: 7, 12 and 13 are among those passed over, so the
        // arguments have to be matched to the format one by one.
        out.push_back(fmt("phy reset stats: phy %u freq %u cf1 %u cf2 %u mode %u chan_flags 0x%x reset_flags 0x%x "
                          "reset_kind %u flags_copy 0x%x agile %u rf_mode %u ani_cca %u",
                          word(t, 1),
                          word(t, 2),
                          word(t, 3),
                          word(t, 4),
                          word(t, 5),
                          word(t, 6),
                          word(t, 8),
                          word(t, 9),
                          word(t, 10),
                          word(t, 11),
                          word(t, 14),
                          word(t, 27)));
        // The same TLV gives a second line, from words 17 to 23.
        out.push_back(fmt("phy reset stats bb: cck_fir 0x%x dyn_pri_chan %u cca_threshold 0x%x chan_num %u "
                          "desense_sw 0x%x desense_hw 0x%x table_index %u",
                          word(t, 17),
                          word(t, 18),
                          word(t, 19),
                          word(t, 20),
                          word(t, 21),
                          word(t, 22),
                          word(t, 23)));
    } else if (is(t, HTT_HOST_TAG_PHY_RESET_COUNTERS, k_reset_counters_len)) {
        out.push_back(fmt("phy reset counters: phy %u cf_active_low_fail %u cf_active_low_pass %u phy_off_vreg %u "
                          "chan_switches %u resets %u temp_recal %u",
                          word(t, 1),
                          word(t, 2),
                          word(t, 3),
                          word(t, 4),
                          word(t, 5),
                          word(t, 6),
                          word(t, 7)));
    } else if (is(t, HTT_HOST_TAG_PHY_CTL_POWER, k_ctl_power_len)) {
        // The last three words are signed: 0xFFFFFFFE prints as -2.
        out.push_back(fmt("phy ctl power: tx_setting 0x%x ctl_domain 0x%x max_tx %u limit %u array_gain_cap 1x1=%d "
                          "2x1=%d 2x2=%d",
                          word(t, 2),
                          word(t, 5),
                          word(t, 23),
                          word(t, 24),
                          (int32_t)word(t, 60),
                          (int32_t)word(t, 61),
                          (int32_t)word(t, 62)));
    } else {
        // Every other TLV comes here; one that the decoder refuses gives no lines.
        std::vector<htt_cal_timing_ctx> ctxs;
        if (!htt_cal_timing_decode(t, ctxs))
            return out;
        for (const htt_cal_timing_ctx &c : ctxs) {
            // Each entry is formatted by its own call and appended, so the whole line may grow
            // past the 512-byte buffer of fmt.
            std::string l = fmt("cal timing %s: %u types", c.name.c_str(), (uint32_t)c.entries.size());
            for (const htt_cal_timing_entry &e : c.entries)
                l += fmt("; type %u runs %u min %u max %u last %u", e.type, e.runs, e.min_us, e.max_us, e.last_us);
            out.push_back(l);
        }
    }
    return out;
}

}  // namespace host
