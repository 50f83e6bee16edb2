/*
 * The radio chip's temperature-sensor controller and fuse block (see
 * hw_chip_tsens.h).  On the target the controller converts each channel in
 * turn and compares in hardware; here a temperature is what a test set,
 * and the comparison runs within the access that changes one of its
 * inputs, on the caller's thread.
 */
#include "hw/hw_chip_tsens.h"

#include <array>
#include <deque>
#include <mutex>

#include "chips/pcie/tsens.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_ie.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace hw_chip {
namespace {

// Recursive, so a thread that holds it can enter these functions again; ie_raise is called with it
// held.
std::recursive_mutex g_lock;
struct channel_state {
    std::deque<tsens_reading> pending;
    // The state after a reset: temperature 0 with a valid reading.
    tsens_reading now{0, true};
    uint32_t reads = 0;
};
std::array<channel_state, TSENS_CHANNELS> g_ch;
uint32_t g_irq_ul, g_irq_crit;
// Also records value writes made while programming is off, which change no fuse word.
std::vector<std::pair<uint32_t, uint32_t>> g_fuse_log;

uint32_t srot(uint32_t off) { return TSENS0_SROT_BASE + off; }
uint32_t tm(uint32_t off) { return TSENS0_TM_BASE + off; }

// Takes a signed 12-bit threshold from a register word: 0x064 is 100, and 0xF9C is 3996 - 4096 =
// -100. Without the sign step a threshold below zero would compare as a very high temperature.
int32_t field12(uint32_t word, uint32_t shift)
{
    int32_t v = static_cast<int32_t>((word >> shift) & 0xFFFu);
    return v >= 0x800 ? v - 0x1000 : v;
}

/* Sets status bits for the channels whose temperature is past a threshold
 * and raises the lines of those not masked. */
void compare_locked()
{
    uint32_t ctrl = reg_read(srot(TSENS_SROT_CTRL));
    // With the controller off no status bit changes, whatever the temperatures are; the write that
    // turns it on runs the comparison.
    if ((ctrl & TSENS_SROT_CTRL_EN) == 0)
        return;
    uint32_t enabled = (ctrl & TSENS_SROT_CTRL_SENSOR_EN_MASK) >> TSENS_SROT_CTRL_SENSOR_EN_SHIFT;
    uint32_t ul_status = reg_read(tm(TSENS_TM_UL_STATUS));
    uint32_t crit_status = reg_read(tm(TSENS_TM_CRIT_STATUS));
    uint32_t ul_mask = reg_read(tm(TSENS_TM_UL_MASK));
    uint32_t crit_mask = reg_read(tm(TSENS_TM_CRIT_MASK));
    bool raise_ul = false, raise_crit = false;
    for (uint32_t ch = 0; ch < TSENS_CHANNELS; ch++) {
        if ((enabled & (1u << ch)) == 0)
            continue;
        // Uses the current reading only; readings still queued in pending do not count, and the
        // valid flag is not looked at.
        int32_t t = g_ch[ch].now.deci_c;
        uint32_t lu = reg_read(tm(TSENS_TM_LOW_UP_THR(ch)));
        int32_t crit = field12(reg_read(tm(TSENS_TM_CRIT_THR(ch))), 0);
        // One status word holds both kinds: the lower bits start at bit 0 and the upper bits at
        // TSENS_TM_UPPER_SHIFT, with the mask word laid out the same way.
        uint32_t lower_bit = 1u << ch, upper_bit = 1u << (TSENS_TM_UPPER_SHIFT + ch);
        // A bit that is already set does not raise the line again, so a channel that stays past
        // its threshold signals once until the host clears the bit. A masked channel gets no
        // status bit at all.
        if (t <= field12(lu, TSENS_TM_LOWER_THR_SHIFT) && (ul_mask & lower_bit) == 0 && (ul_status & lower_bit) == 0) {
            ul_status |= lower_bit;
            raise_ul = true;
        }
        if (t >= field12(lu, TSENS_TM_UPPER_THR_SHIFT) && (ul_mask & upper_bit) == 0 && (ul_status & upper_bit) == 0) {
            ul_status |= upper_bit;
            raise_ul = true;
        }
        if (t >= crit && (crit_mask & lower_bit) == 0 && (crit_status & lower_bit) == 0) {
            crit_status |= lower_bit;
            raise_crit = true;
        }
    }
    // The status goes into the registers before the lines are raised, so a handler that reads it
    // finds the new bits.
    reg_write(tm(TSENS_TM_UL_STATUS), ul_status);
    reg_write(tm(TSENS_TM_CRIT_STATUS), crit_status);
    uint32_t int_en = reg_read(tm(TSENS_TM_INT_EN));
    // However many channels crossed, a line is raised and counted at most once in a comparison.
    // The interrupt enable stops the line, not the status bits.
    if (raise_ul && (int_en & TSENS_TM_INT_EN_UPPER_LOWER) != 0) {
        g_irq_ul++;
        ie_raise(TSENS0_IRQ_UPPER_LOWER);
    }
    if (raise_crit && (int_en & TSENS_TM_INT_EN_CRITICAL) != 0) {
        g_irq_crit++;
        ie_raise(TSENS0_IRQ_CRITICAL);
    }
}

// Takes the next queued reading if there is one, then builds the register value. c must be an
// element of g_ch, as the trace works out the channel number from its address. Call with g_lock
// held.
uint32_t status_word(channel_state &c)
{
    // With readings 250, 260 queued, the first read gives 250, the second 260, and later reads
    // stay at 260. No comparison runs here; the new temperature counts at the next one.
    if (!c.pending.empty()) {
        c.now = c.pending.front();
        c.pending.pop_front();
    }
    c.reads++;
    char name[32] = {};
    kora_thread_get_name(name, sizeof name);
    kora_sim::trace("hw_chip: TSENS status read channel %u on \"%s\"", static_cast<uint32_t>(&c - g_ch.data()), name);
    // Keeps a negative temperature in two's complement within the field. An invalid reading still
    // carries its temperature, only without the valid bit.
    uint32_t v = static_cast<uint32_t>(c.now.deci_c) & TSENS_TM_STATUS_TEMP_MASK;
    return c.now.valid ? v | TSENS_TM_STATUS_VALID : v;
}

// Both conditions must hold: the timer register equal to the programming value and the supply's
// enable bit set.
bool programming_on()
{
    return reg_read(FUSE_PROG_TIMER) == FUSE_PROG_TIMER_ON && (reg_read(FUSE_PROG_SUPPLY) & FUSE_PROG_SUPPLY_EN) != 0;
}

bool fuse_write(uint32_t offset, uint32_t value)
{
    if (offset == FUSE_VALUE_LO || offset == FUSE_VALUE_HI) {
        // Logged before the programming check, so a test also sees the writes that had no effect.
        g_fuse_log.push_back({offset, value});
        if (programming_on())
            reg_write(offset, value);
        return true;
    }
    if (offset == FUSE_PROG_TIMER || offset == FUSE_PROG_MODE || offset == FUSE_PROG_SUPPLY ||
        offset == FUSE_PROG_SAVED) {
        g_fuse_log.push_back({offset, value});
        reg_write(offset, value);
        return true;
    }
    return false;
}

}  // namespace

void tsens_set_temp(uint32_t ch, int32_t deci_c, bool valid)
{
    if (ch >= TSENS_CHANNELS)
        return;
    std::lock_guard<std::recursive_mutex> l(g_lock);
    // Drops queued readings, or the next status read would replace the temperature set here.
    g_ch[ch].pending.clear();
    g_ch[ch].now = {deci_c, valid};
    compare_locked();
}

void tsens_set_readings(uint32_t ch, const std::vector<tsens_reading> &readings)
{
    if (ch >= TSENS_CHANNELS)
        return;
    std::lock_guard<std::recursive_mutex> l(g_lock);
    // The current reading stays until the first status read takes one from the queue; an empty
    // list only drops what was queued.
    g_ch[ch].pending.assign(readings.begin(), readings.end());
}

uint32_t tsens_status_reads(uint32_t ch)
{
    std::lock_guard<std::recursive_mutex> l(g_lock);
    return ch < TSENS_CHANNELS ? g_ch[ch].reads : 0;
}

uint32_t tsens_irq_count(uint32_t line)
{
    std::lock_guard<std::recursive_mutex> l(g_lock);
    // Any other line number gives 0.
    return line == TSENS0_IRQ_UPPER_LOWER ? g_irq_ul : line == TSENS0_IRQ_CRITICAL ? g_irq_crit : 0;
}

std::vector<std::pair<uint32_t, uint32_t>> fuse_writes()
{
    std::lock_guard<std::recursive_mutex> l(g_lock);
    return g_fuse_log;
}

void tsens_reset()
{
    std::lock_guard<std::recursive_mutex> l(g_lock);
    for (channel_state &c : g_ch)
        c = channel_state{};
    g_irq_ul = g_irq_crit = 0;
    g_fuse_log.clear();
    for (uint32_t off = 0; off < TSENS_SROT_WORDS * 4; off += 4)
        reg_write(srot(off), 0);
    for (uint32_t off = 0; off < 0x200; off += 4)
        reg_write(tm(off), 0);
}

bool tsens_host_read(uint32_t offset, uint32_t *value)
{
    // Only the status array and the debug value are composed here; for other registers the result
    // is false and value is left alone.
    if (offset >= tm(TSENS_TM_STATUS(0)) && offset < tm(TSENS_TM_STATUS(TSENS_CHANNELS))) {
        std::lock_guard<std::recursive_mutex> l(g_lock);
        *value = status_word(g_ch[(offset - tm(TSENS_TM_STATUS(0))) / 4]);
        return true;
    }
    if (offset == tm(TSENS_TM_DEBUG_VALUE)) {
        uint32_t sel = (reg_read(tm(TSENS_TM_DEBUG_SEL)) & TSENS_TM_DEBUG_SEL_MASK) >> TSENS_TM_DEBUG_SEL_SHIFT;
        *value = 0xDB000000u | sel;
        kora_sim::trace("hw_chip: TSENS debug-bus read select %u", sel);
        return true;
    }
    return false;
}

bool tsens_host_write(uint32_t offset, uint32_t value)
{
    std::lock_guard<std::recursive_mutex> l(g_lock);
    // The fuse registers are tried first; a write they take never reaches the sensor ranges below.
    if (fuse_write(offset, value))
        return true;
    if (offset == tm(TSENS_TM_UL_CLEAR)) {
        reg_write(offset, value);
        // Clearing does not compare again, so a channel still past its threshold gets its bit back
        // only at the next temperature, threshold, mask or control write.
        reg_write(tm(TSENS_TM_UL_STATUS), reg_read(tm(TSENS_TM_UL_STATUS)) & ~value);
        return true;
    }
    if (offset == tm(TSENS_TM_CRIT_CLEAR)) {
        reg_write(offset, value);
        reg_write(tm(TSENS_TM_CRIT_STATUS), reg_read(tm(TSENS_TM_CRIT_STATUS)) & ~value);
        return true;
    }
    bool in_srot = offset >= srot(0) && offset < srot(TSENS_SROT_WORDS * 4);
    bool in_tm = offset >= tm(0) && offset < tm(TSENS_TM_WORDS * 4);
    if (!in_srot && !in_tm)
        return false;
    reg_write(offset, value);
    kora_sim::trace("hw_chip: TSENS write 0x%08x = 0x%08x", offset, value);
    // These are the comparison's inputs. The last range runs from the first lower/upper threshold
    // to the end of the critical thresholds, one word per channel. The register is stored first,
    // so the comparison sees the new value.
    bool compares = offset == srot(TSENS_SROT_CTRL) || offset == tm(TSENS_TM_UL_MASK) ||
                    offset == tm(TSENS_TM_CRIT_MASK) || offset == tm(TSENS_TM_INT_EN) ||
                    (offset >= tm(TSENS_TM_LOW_UP_THR(0)) && offset < tm(TSENS_TM_CRIT_THR(TSENS_CHANNELS)));
    if (compares)
        compare_locked();
    return true;
}

}  // namespace hw_chip
