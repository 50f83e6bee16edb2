/*
 * Temperature sensor controllers: init group 1, on the start-up thread.
 *
 * tsens_loader_init runs once: it takes the board-support record, works
 * out each sensor's conversion from the chip's fused calibration words,
 * programs every controller (its configuration, the per-sensor conversion
 * registers and the hardware thresholds), starts them and waits for one
 * conversion of every sensor; then the driver "DALTsens" joins the device
 * framework.  Any failure before the controllers are
 * touched stops the image ("TSENS init failed"); nothing is freed.
 *
 * Fused bases, or default codes, that are equal would make the slope a
 * division by zero: equal fused bases are taken as unfused and the sensor
 * gets its default codes; equal default codes are a record the loader
 * cannot use and fail the calibration.
 */
#include <cstring>

#include "chips/pcie/tsens.h"
#include "core/err/err.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "pcie_radio/platform/startup/pcie_steps.h"
#include "pcie_radio/platform/tsens/DALTsens.h"
#include "pcie_radio/platform/tsens/tsens_bsp.h"
#include "pcie_radio/platform/tsens/tsens_loader_testing.h"
#include "platform/pcie/pcie_osal.h"

// Turns the fused calibration words and the board record into register settings. Calibration
// leaves an offset, a slope and an enabled-channel mask in each controller's state; configuration
// and sensor programming read them, and sensor programming adds the threshold masks from which the
// interrupts are armed. The stages therefore depend on their order: calibrate, disable, configure,
// program, arm, enable, wait. The context built on the way stays allocated and reachable through
// tsens_loader. The record comes through this pointer, so a test can substitute its own.
int32_t (*tsens_loader_bsp_get)(const tsens_bsp **bsp) = tsens_bsp_get;
tsens_loader_ctx *tsens_loader;

namespace {

// Rounds to nearest with halves away from zero for a positive y, where plain division would
// truncate: 7 / 2 gives 4 and -7 / 2 gives -4. y must not be zero; callers check that first.
int32_t round_div(int32_t x, int32_t y) { return x >= 0 ? (x + y / 2) / y : (x - y / 2) / y; }

uint32_t fuse_word(uint32_t off) { return hwio_read(pcie_axi_base + off); }

// The offsets are spread over three fuse words: index 0 in the first, 1 to 4 in the second, 5 to 7
// in the third. Index 6, for example, is the second field of the third word. A higher index reads
// no fuse and yields 0.
uint32_t fused_offset(uint32_t index)
{
    if (index == 0)
        return (fuse_word(FUSE_TSENS_CALIB0) & FUSE_TSENS_OFFSET0_MASK) >> FUSE_TSENS_OFFSET0_SHIFT;
    if (index <= 4)
        return (fuse_word(FUSE_TSENS_CALIB1) >> (FUSE_TSENS_OFFSET_BITS * (index - 1))) & FUSE_TSENS_OFFSET_FIELD;
    if (index <= 7)
        return (fuse_word(FUSE_TSENS_CALIB2) >> (FUSE_TSENS_OFFSET_BITS * (index - 5))) & FUSE_TSENS_OFFSET_FIELD;
    return 0;
}

/* The fixed-point slope numerator: point2 - point1 shifted by the record's
 * signed 7-bit shift. */
int32_t slope_numerator(const tsens_bsp *bsp)
{
    int32_t d = bsp->point2 - bsp->point1;
    // Shifting left by one within a byte and back as a signed value copies bit 6 into the sign, so
    // 10 stays 10 and 0x7F becomes -1. With points 300 and 1200 and shift 10 the numerator is 900
    // * 1024 = 921600.
    int32_t shift = static_cast<int8_t>(static_cast<uint8_t>(bsp->shift << 1)) >> 1;
    return shift >= 0 ? d * (1 << shift) : d / (1 << -shift);
}

// Encodes the shift for the two-bit field of the conversion register: 7 to 10 become 0 to 3, so
// the record's 10 gives 3.
uint32_t shift_code(int32_t shift)
{
    if (shift >= 7 && shift <= 10)
        return static_cast<uint32_t>(shift - 7);
    return static_cast<uint32_t>(shift) & 3u;
}

// Clamps before masking, since a value outside the range could otherwise wrap into a different
// temperature. Negative values keep their low twelve two's-complement bits: -10, if within the
// limits, becomes 0xFF6.
uint32_t code12(int32_t v)
{
    if (v < TSENS_TEMP_MIN)
        v = TSENS_TEMP_MIN;
    if (v > TSENS_TEMP_MAX)
        v = TSENS_TEMP_MAX;
    return static_cast<uint32_t>(v) & 0xFFFu;
}

void srot_masked(const tsens_loader_ctrl &c, uint32_t off, uint32_t mask, uint32_t value)
{
    hwio_write_masked(c.srot + off, mask, value);
}

void ctrl_bit(const tsens_loader_ctrl &c, uint32_t bit, bool on) { srot_masked(c, TSENS_SROT_CTRL, bit, on ? bit : 0); }

// Needs the enabled mask from tsens_calibrate, and runs while the controller is disabled. The
// reset pulse comes first so that the settings below are written after it.
void configure_controller(const tsens_ctrl_cfg &cfg, const tsens_loader_ctrl &c)
{
    ctrl_bit(c, TSENS_SROT_CTRL_SW_RST, true);
    ctrl_bit(c, TSENS_SROT_CTRL_SW_RST, false);
    srot_masked(c, TSENS_SROT_MISC, TSENS_SROT_MISC_B11, TSENS_SROT_MISC_B11);
    ctrl_bit(c, TSENS_SROT_CTRL_B24, cfg.flag24 != 0);
    ctrl_bit(c, TSENS_SROT_CTRL_B21, true);
    srot_masked(c, TSENS_SROT_CFG, TSENS_SROT_CFG_LOW_MASK, cfg.cfg_low << TSENS_SROT_CFG_LOW_SHIFT);
    srot_masked(c, TSENS_SROT_CFG, TSENS_SROT_CFG_HIGH_MASK, cfg.cfg_high << TSENS_SROT_CFG_HIGH_SHIFT);
    ctrl_bit(c, TSENS_SROT_CTRL_B22, cfg.flag22 != 0);
    ctrl_bit(c, TSENS_SROT_CTRL_B2, false);
    srot_masked(c, TSENS_SROT_CTRL, TSENS_SROT_CTRL_SENSOR_EN_MASK, c.enabled_mask << TSENS_SROT_CTRL_SENSOR_EN_SHIFT);
    hwio_write(c.srot + TSENS_SROT_WORD_E0, cfg.word_e0);
    hwio_write(c.srot + TSENS_SROT_WORD_E4, cfg.word_e4);
    ctrl_bit(c, TSENS_SROT_CTRL_B29, cfg.flag29 != 0);
    // Channels without a configured sensor are dropped from the record's mask, whatever it asks
    // for.
    hwio_write(c.srot + TSENS_SROT_CHANNEL_MASK, cfg.channel_mask_e8 & c.enabled_mask & 0xFFFFu);
    ctrl_bit(c, TSENS_SROT_CTRL_B2, cfg.flag2 != 0);
    uint32_t present = 0;
    // Entries past the channel count are ignored. The present mask gets a bit for each non-zero
    // entry, so {5, 0, 7} gives 0b101. A length of 0 skips both writes, which is why the table may
    // then be null.
    for (uint32_t i = 0; i < cfg.table_len && i < TSENS_MAX_CHANNELS; i++) {
        hwio_write(c.srot + TSENS_SROT_TABLE(i), cfg.table[i]);
        if (cfg.table[i] != 0)
            present |= 1u << i;
    }
    if (cfg.table_len != 0)
        hwio_write(c.srot + TSENS_SROT_TABLE_PRESENT, present);
    hwio_write_masked(c.tm + TSENS_TM_CRIT_MASK,
                      TSENS_TM_CRIT_MASK_B30 | TSENS_TM_WDOG_BIT,
                      TSENS_TM_CRIT_MASK_B30 | TSENS_TM_WDOG_BIT);
    uint32_t fields = TSENS_SROT_1D0_EN | TSENS_SROT_1D0_VALUE_MASK | TSENS_SROT_1D0_FLAG;
    // With enable_1d0 clear, v stays 0 and the masked write clears all three fields instead of
    // leaving their previous contents.
    uint32_t v = 0;
    if (cfg.enable_1d0 != 0)
        v = TSENS_SROT_1D0_EN | ((cfg.value_1d0 << TSENS_SROT_1D0_VALUE_SHIFT) & TSENS_SROT_1D0_VALUE_MASK) |
            (cfg.flag_1d0 != 0 ? TSENS_SROT_1D0_FLAG : 0);
    srot_masked(c, TSENS_SROT_1D0, fields, v);
}

// Besides writing registers, this records which thresholds are in use in the controller's masks;
// arm_interrupts must run after the last sensor. The masks are only ever added to, so they must
// start at zero.
void program_sensor(const tsens_bsp *bsp, const tsens_sensor_cfg &s, tsens_loader_ctrl &c)
{
    uint32_t ch = s.channel;
    srot_masked(c, TSENS_SROT_SENSOR_FIELD(ch), TSENS_SROT_SENSOR_FIELD_MASK, s.sensor_field);
    uint32_t conv =
        ((static_cast<uint32_t>(c.ch[ch].offset) << TSENS_SROT_CONV_OFFSET_SHIFT) & TSENS_SROT_CONV_OFFSET_MASK) |
        ((static_cast<uint32_t>(c.ch[ch].slope) << TSENS_SROT_CONV_SLOPE_SHIFT) & TSENS_SROT_CONV_SLOPE_MASK) |
        (shift_code(bsp->shift) << TSENS_SROT_CONV_SHIFT_SHIFT);
    hwio_write(c.srot + TSENS_SROT_CONV(ch), conv);
    uint32_t minmax = 0;
    // An unset limit is written as the end of the range together with its off bit. The image's
    // sensors have no minimum but a maximum of 1200, which is 120.0 degrees.
    minmax |= s.min_thresh == TSENS_THRESH_UNSET ? code12(TSENS_TEMP_MIN) | TSENS_SROT_MIN_OFF : code12(s.min_thresh);
    minmax |= s.max_thresh == TSENS_THRESH_UNSET ? code12(TSENS_TEMP_MAX) << TSENS_SROT_MAX_SHIFT | TSENS_SROT_MAX_OFF
                                                 : code12(s.max_thresh) << TSENS_SROT_MAX_SHIFT;
    hwio_write(c.srot + TSENS_SROT_MIN_MAX(ch), minmax);
    // Unset thresholds keep these extreme values and add no mask bit, so their interrupts stay
    // masked.
    uint32_t lower = code12(TSENS_TEMP_MIN), upper = code12(TSENS_TEMP_MAX), crit = code12(TSENS_TEMP_MAX);
    if (s.lower_thresh != TSENS_THRESH_UNSET) {
        lower = code12(s.lower_thresh);
        c.lower_mask |= 1u << ch;
    }
    if (s.upper_thresh != TSENS_THRESH_UNSET) {
        upper = code12(s.upper_thresh);
        c.upper_mask |= 1u << ch;
    }
    if (s.crit_thresh != TSENS_THRESH_UNSET) {
        crit = code12(s.crit_thresh);
        c.crit_mask |= 1u << ch;
    }
    hwio_write(c.tm + TSENS_TM_LOW_UP_THR(ch), lower << TSENS_TM_LOWER_THR_SHIFT | upper << TSENS_TM_UPPER_THR_SHIFT);
    hwio_write(c.tm + TSENS_TM_CRIT_THR(ch), crit);
}

void arm_interrupts(const tsens_loader_ctrl &c)
{
    // The mask registers are active high: a set bit silences a channel, hence the complement. With
    // no thresholds in the record, as in this image, every channel is masked and both interrupt
    // enables are cleared.
    uint32_t ul_unmasked = c.lower_mask | c.upper_mask << TSENS_TM_UPPER_SHIFT;
    hwio_write(c.tm + TSENS_TM_UL_MASK, ~ul_unmasked);
    hwio_write_masked(c.tm + TSENS_TM_CRIT_MASK, TSENS_TM_CRIT_BITS, ~c.crit_mask & TSENS_TM_CRIT_BITS);
    bool ul = (c.lower_mask | c.upper_mask) != 0;
    hwio_write_masked(c.tm + TSENS_TM_INT_EN, TSENS_TM_INT_EN_UPPER_LOWER, ul ? TSENS_TM_INT_EN_UPPER_LOWER : 0);
    hwio_write_masked(
        c.tm + TSENS_TM_INT_EN, TSENS_TM_INT_EN_CRITICAL, c.crit_mask != 0 ? TSENS_TM_INT_EN_CRITICAL : 0);
}

// The number identifies the failed step: 1 context memory, 2 board record, 3 controller memory, 4
// register base, 5 calibration.
[[noreturn]] void init_failed(uint32_t where) { ERR_FATAL("TSENS init failed", where, 0, 0); }

}  // namespace

uint32_t tsens_fuse_method(uint32_t mode)
{
    static const uint8_t k_methods[8] = {0, 3, 1, 2, 2, 0, 4, 0};
    return k_methods[mode & FUSE_TSENS_MODE_MASK];
}

// The offset is the sensor code at 0 degrees, and the slope is deci-degrees per code scaled by the
// record's shift. Controller states must already be allocated; on failure, sensors handled earlier
// keep their results.
int32_t tsens_calibrate(tsens_loader_ctx *ctx)
{
    const tsens_bsp *bsp = ctx->bsp;
    int32_t d = bsp->point2 - bsp->point1;
    int32_t big_d = slope_numerator(bsp);
    // Every offset below divides by this distance between the calibration points.
    if (d == 0)
        return -1;
    uint32_t w0 = fuse_word(FUSE_TSENS_CALIB0);
    uint32_t method = tsens_fuse_method((w0 & FUSE_TSENS_MODE_MASK) >> FUSE_TSENS_MODE_SHIFT);
    bool bases = method >= 2;
    for (uint32_t i = 0; i < bsp->num_controllers; i++) {
        tsens_loader_ctrl &c = ctx->ctrls[i];
        c.enabled_mask = 0;
        c.num_sensors = 0;
        if (method >= 1)
            c.base1 = static_cast<int32_t>((w0 & FUSE_TSENS_BASE1_MASK) >> FUSE_TSENS_BASE1_SHIFT);
        if (bases) {
            c.base2 = static_cast<int32_t>((w0 & FUSE_TSENS_BASE2_MASK) >> FUSE_TSENS_BASE2_SHIFT);
            // Equal bases get slope 0 only to avoid the division; the sensor loop tests for the
            // same case and never uses that slope.
            c.slope = c.base2 != c.base1 ? round_div(big_d, c.base2 - c.base1) : 0;
        }
    }
    for (uint32_t n = 0; n < bsp->num_sensors; n++) {
        const tsens_sensor_cfg &s = bsp->sensors[n];
        // Checked before the values index the controller and channel arrays.
        if (s.controller >= bsp->num_controllers || s.channel >= TSENS_MAX_CHANNELS || s.cal_type > 1)
            return -1;
        tsens_loader_ctrl &c = ctx->ctrls[s.controller];
        int32_t p1 = s.p1_default, p2 = s.p2_default;
        // Decided per sensor: one marked for defaults ignores the fuses even when its controller
        // has usable bases.
        bool fused_bases = s.cal_type == 0 && bases && c.base2 != c.base1;
        if (!fused_bases && p2 == p1)
            return -1;
        int32_t offset, slope;
        if (fused_bases) {
            int32_t o = static_cast<int32_t>(fused_offset(s.fuse_index));
            o *= method == 3 ? 8 : method == 4 ? 2 : 1;
            // Extrapolates from the first point down to 0 degrees. With bases 440 and 716, method
            // 3 and a fused field of 3, o is 24 and the offset is 440 + 24 - 92 = 372.
            offset = o + c.base1 - round_div((c.base2 - c.base1) * bsp->point1, d);
            slope = c.slope;
        } else if (s.cal_type == 0 && method == 1) {
            int32_t o = static_cast<int32_t>(fused_offset(s.fuse_index));
            // Only the starting code is fused here; the distance between the codes still comes
            // from the defaults.
            offset = o + c.base1 - round_div((p2 - p1) * bsp->point1, d);
            slope = round_div(big_d, p2 - p1);
        } else {
            // For the defaults 440 and 716 this gives 440 - 92 = 348, and a slope of 921600 / 276,
            // rounded to 3339.
            offset = p1 + round_div((p1 - p2) * bsp->point1, d);
            slope = round_div(big_d, p2 - p1);
        }
        c.ch[s.channel].offset = offset;
        c.ch[s.channel].slope = slope;
        c.num_sensors++;
        c.enabled_mask |= 1u << s.channel;
    }
    return 0;
}

void tsens_loader_init(void)
{
    // Process 2 leaves without touching memory or hardware.
    if (kora_process_get_id() == 2)
        return;
    tsens_loader_ctx *ctx = static_cast<tsens_loader_ctx *>(pcie_osal_malloc(sizeof(tsens_loader_ctx)));
    if (ctx == nullptr)
        init_failed(1);
    memset(ctx, 0, sizeof(*ctx));
    if (tsens_loader_bsp_get(&ctx->bsp) != 0 || ctx->bsp == nullptr)
        init_failed(2);
    const tsens_bsp *bsp = ctx->bsp;
    ctx->ctrls = static_cast<tsens_loader_ctrl *>(pcie_osal_malloc(sizeof(tsens_loader_ctrl) * bsp->num_controllers));
    if (ctx->ctrls == nullptr)
        init_failed(3);
    // The zeroed states matter: program_sensor ORs into the threshold masks.
    memset(ctx->ctrls, 0, sizeof(tsens_loader_ctrl) * bsp->num_controllers);
    // Must precede the first register or fuse read, as all their addresses are built on this base.
    if (pcie_axi_base == 0)
        init_failed(4);
    for (uint32_t i = 0; i < bsp->num_controllers; i++) {
        tsens_loader_ctrl &c = ctx->ctrls[i];
        c.srot = pcie_axi_base + bsp->controllers[i].srot_offset;
        c.tm = pcie_axi_base + bsp->controllers[i].tm_offset;
        c.hw_version = hwio_read(c.srot + TSENS_SROT_HW_VER);
    }
    ctx->max_code = TSENS_TEMP_MAX;
    ctx->min_code = TSENS_TEMP_MIN;
    if (tsens_calibrate(ctx) != 0)
        init_failed(5);
    tsens_loader = ctx;

    // All controllers stop before any is configured; those without sensors then stay off.
    for (uint32_t i = 0; i < bsp->num_controllers; i++)
        ctrl_bit(ctx->ctrls[i], TSENS_SROT_CTRL_EN, false);
    for (uint32_t i = 0; i < bsp->num_controllers; i++)
        if (ctx->ctrls[i].enabled_mask != 0)
            configure_controller(bsp->controllers[i], ctx->ctrls[i]);
    // Follows configuration because that resets the controller.
    for (uint32_t n = 0; n < bsp->num_sensors; n++)
        program_sensor(bsp, bsp->sensors[n], ctx->ctrls[bsp->sensors[n].controller]);
    uint32_t most = 0;
    for (uint32_t i = 0; i < bsp->num_controllers; i++) {
        arm_interrupts(ctx->ctrls[i]);
        if (ctx->ctrls[i].num_sensors > most)
            most = ctx->ctrls[i].num_sensors;
    }
    for (uint32_t i = 0; i < bsp->num_controllers; i++)
        if (ctx->ctrls[i].enabled_mask != 0)
            ctrl_bit(ctx->ctrls[i], TSENS_SROT_CTRL_EN, true);
    // The controller with the most sensors sets the wait: seven sensors at 170 each give 1190.
    pcie_osal_busywait(bsp->conversion_us * most);
    tsens_dal_register();
}
