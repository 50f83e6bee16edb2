// libFuzzer target: the PCIe-radio image's temperature sensors against
// any fused calibration words, any sensor readings and any threshold
// request.  The calibration of this image's record must give every sensor
// a conversion with a non-zero slope (equal fused bases fall back to the
// default codes); a temperature read answers 0, 3 or 5 and, with 0, a
// 12-bit temperature in both units; a threshold request answers 0, 3, 4 or
// 5, 4 for every sensor index from the sensor count up, and 3 for degrees
// outside -204 to 204 other than the off value.  Input, little-endian: the
// three calibration words, then up to eight rounds of {channel byte, three
// readings of {32-bit deci-degrees, valid byte}, sensor byte of the read,
// sensor byte, type byte, 32-bit degrees and a callback byte of the
// threshold request}; fields past the end of the input are zero.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/dal/dal_device.h"
#include "core/dal/dalsys.h"
#include "core/gsli/gsli.h"
#include "fuzz/fuzz_reader.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_tsens.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/startup/pcie_steps.h"
#include "pcie_radio/platform/tsens/DALTsens.h"
#include "pcie_radio/platform/tsens/tsens_bsp.h"
#include "platform/pcie/pcie_osal.h"
#include "rootpd/pcie_mhi.h"

#include "chips/pcie/tsens.h"

namespace {

using fuzz_support::reader;

int32_t ie_ok(GSLIRecord *) { return 0; }
int32_t ie_ok_config(GSLIRecord *, uint32_t, uint32_t *) { return 0; }
int32_t ie_ok_op(GSLIRecord *, uint32_t) { return 0; }
int32_t ie_ok_get_config(GSLIRecord *, uint32_t, uint32_t, uint32_t *out)
{
    *out = 0;
    return 1;
}
const GSLISpec k_ie = {
    241, ie_ok, ie_ok, nullptr, nullptr, ie_ok_config, ie_ok_op, ie_ok_op, ie_ok_op, ie_ok_op, ie_ok_get_config};

void cb(void *, const tsens_notify *) {}

DalDeviceHandle *g_dev;
const tsens_bsp *g_bsp;

bool init_once()
{
    static bool ok_ = [] {
        if (!hw_chip::install())
            return false;
        DALSYS_InitMod();
        kora_sim::set_process_id(3);
        rootpd_pcie_reset();
        rootpd_pcie_host_set_index(0);
        pcie_osal_init();
        gsli_init();
        GSLIRecord *ie = nullptr;
        if (RegisterGSLISpec(&k_ie, "IE", &ie) != GSLI_SUCCESS)
            return false;
        hw_chip::tsens_reset();
        tsens_loader_init();
        if (tsens_bsp_get(&g_bsp) != 0)
            return false;
        return DAL_DeviceAttachEx(nullptr, TSENS_DEVICE_ID, TSENS_DAL_VERSION, &g_dev) == DAL_SUCCESS;
    }();
    return ok_;
}

void calibrate(reader &r)
{
    hw_chip::reg_write(FUSE_TSENS_CALIB0, r.u32());
    hw_chip::reg_write(FUSE_TSENS_CALIB1, r.u32());
    hw_chip::reg_write(FUSE_TSENS_CALIB2, r.u32());
    static tsens_loader_ctrl ctrls[4];
    tsens_loader_ctx ctx = {g_bsp, ctrls, 2047, -2048};
    if (g_bsp->num_controllers > 4 || tsens_calibrate(&ctx) != 0)
        abort();
    for (uint32_t n = 0; n < g_bsp->num_sensors; n++) {
        const tsens_sensor_cfg &s = g_bsp->sensors[n];
        if (ctrls[s.controller].ch[s.channel].slope == 0)
            abort();
    }
}

void one_round(reader &r)
{
    uint32_t ch = r.u8() % TSENS_MAX_CHANNELS;
    std::vector<hw_chip::tsens_reading> rd;
    for (int i = 0; i < 3; i++) {
        int32_t deci = static_cast<int32_t>(r.u32());
        rd.push_back({deci, (r.u8() & 1) != 0});
    }
    hw_chip::tsens_set_readings(ch, rd);

    uint32_t sensor = r.u8();
    tsens_temp t{};
    DALResult rc = DalTsens_GetTemp(g_dev, sensor, &t);
    if (rc != TSENS_OK && rc != TSENS_ERR_ARG && rc != TSENS_ERR_DISABLED)
        abort();
    if (rc == TSENS_OK && (t.deci_c < -2048 || t.deci_c > 2047 || t.degrees != t.deci_c / 10))
        abort();
    if (sensor >= g_bsp->num_sensors && rc != TSENS_ERR_ARG)
        abort();

    sensor = r.u8();
    uint32_t type = r.u8();
    int32_t degrees = static_cast<int32_t>(r.u32());
    bool with_cb = (r.u8() & 1) != 0;
    rc = DalTsens_SetThreshold(g_dev, sensor, type, degrees, with_cb ? cb : nullptr, nullptr);
    if (rc != TSENS_OK && rc != TSENS_ERR_ARG && rc != TSENS_ERR_INDEX && rc != TSENS_ERR_DISABLED)
        abort();
    if (sensor >= g_bsp->num_sensors && rc != TSENS_ERR_INDEX)
        abort();
    bool off = degrees == static_cast<int32_t>(TSENS_THRESH_OFF);
    if (sensor < g_bsp->num_sensors && !off && (degrees < -204 || degrees > 204) && rc != TSENS_ERR_ARG)
        abort();
    if (rc == TSENS_OK && sensor < g_bsp->num_sensors && type <= 2)
        DalTsens_SetThreshold(g_dev, sensor, type, static_cast<int32_t>(TSENS_THRESH_OFF), nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!init_once())
        abort();
    reader r = {data, size};
    calibrate(r);
    for (int round = 0; round < 8 && r.n > 0; round++)
        one_round(r);
    return 0;
}
