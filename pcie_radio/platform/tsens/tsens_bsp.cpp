/*
 * The temperature sensors' board-support record of the PCIe-radio image
 * (see tsens_bsp.h): one controller, seven sensors on channels 0 to 6,
 * calibrated from the fuses.  The record is the device-configuration
 * property "TSENS_BSP" of device 0x020000AD, in a property set of this
 * image that joins the device configuration on first use.
 */
#include "pcie_radio/platform/tsens/tsens_bsp.h"

#include <array>

#include "chips/pcie/tsens.h"
#include "core/dal/dalprop.h"

namespace {

constexpr tsens_ctrl_cfg k_ctrls[] = {
    {TSENS0_SROT_BASE,
     TSENS0_TM_BASE,
     nullptr,
     0,
     2,
     64,
     0x01803020u,
     75,
     0,
     9850,
     1,
     1,
     0,
     0,
     1,
     1,
     TSENS0_IRQ_UPPER_LOWER,
     TSENS0_IRQ_CRITICAL},
};

constexpr tsens_sensor_cfg sensor(uint8_t n)
{
    return {
        0, 440, 716, TSENS_THRESH_UNSET, TSENS_THRESH_UNSET, TSENS_THRESH_UNSET, TSENS_THRESH_UNSET, 1200, 0, n, n, n};
}
constexpr tsens_sensor_cfg k_sensors[] = {sensor(0), sensor(1), sensor(2), sensor(3), sensor(4), sensor(5), sensor(6)};

constexpr tsens_bsp k_bsp = {k_ctrls, k_sensors, 1, 7, 170, 300, 1200, 10, 5, 2048, 48};

/* The set's directory: the header, the one numbered device, the name
 * "TSENS_BSP" and the device's list {struct 0, end}. */
constexpr char k_prop_name[] = "TSENS_BSP";
constexpr uint32_t k_name_off = DALPROP_DIR_DEVICES + 8;
constexpr uint32_t k_list_off = k_name_off + ((sizeof(k_prop_name) + 3u) & ~3u);
constexpr uint32_t k_dir_size = k_list_off + 12;

constexpr std::array<uint8_t, k_dir_size> make_directory()
{
    std::array<uint8_t, k_dir_size> b{};
    auto put = [&b](uint32_t off, uint32_t v) {
        for (uint32_t i = 0; i < 4; i++)
            b[off + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(DALPROP_DIR_SIZE, k_dir_size);
    put(DALPROP_DIR_NAME_OFF, k_name_off);
    put(DALPROP_DIR_STRING_OFF, k_list_off);
    put(DALPROP_DIR_BYTE_OFF, k_list_off);
    put(DALPROP_DIR_UINT32_OFF, k_list_off);
    put(DALPROP_DIR_NUM_DEVICES, 1);
    put(DALPROP_DIR_DEVICES, TSENS_DEVICE_ID);
    put(DALPROP_DIR_DEVICES + 4, k_list_off);
    for (uint32_t i = 0; i < sizeof(k_prop_name); i++)
        b[k_name_off + i] = static_cast<uint8_t>(k_prop_name[i]);
    put(k_list_off, static_cast<uint32_t>(DALPROP_ATTR_TYPE_STRUCT_PTR) << 24 | DALPROP_NAMED_BIT | 0);
    put(k_list_off + 4, 0);
    put(k_list_off + 8, DALPROP_END_OF_LIST);
    return b;
}
alignas(4) constexpr std::array<uint8_t, k_dir_size> k_directory = make_directory();
constexpr DALPROP_StructPtrType k_structs[] = {{sizeof(tsens_bsp), &k_bsp}, {0, nullptr}};

}  // namespace

const DALPROP_PropsInfo tsens_devcfg_props = {k_directory.data(), k_structs, 0, nullptr};

void tsens_devcfg_register(void)
{
    if (devcfg_find_props(TSENS_DEVCFG_KEY) != &tsens_devcfg_props)
        devcfg_list_append(&tsens_devcfg_props, TSENS_DEVCFG_KEY);
}

int32_t tsens_bsp_get(const tsens_bsp **bsp)
{
    if (bsp == nullptr)
        return -1;
    *bsp = nullptr;
    tsens_devcfg_register();
    dalprop_handle h = {};
    dalprop_var v = {};
    if (dalprop_get_value_by_id(TSENS_DEVICE_ID, &h) != 0 || dalprop_get_value(&h, "TSENS_BSP", 0, &v) != 0)
        return -1;
    /* Only a record of the full size is taken. */
    if (v.dwType != DALPROP_VAL_TYPE_WORDS || v.dwLen != sizeof(tsens_bsp) || v.Val.pStruct == nullptr)
        return -1;
    *bsp = static_cast<const tsens_bsp *>(v.Val.pStruct);
    return 0;
}
