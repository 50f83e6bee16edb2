/*
 * Chip-information client of the PCIe-radio image (see ChipInfoKVIClient.h).
 *
 * chipinfo_init (init group 2) keeps the protection domain's id; the MHI
 * bring-up calls chipinfo_local_init once the chip's register window is
 * mapped, which reads the identity registers into chipinfo_local once.
 * Queries come from any thread afterwards and only read the record.  In
 * protection domain 2 a query goes to the root domain's "ChipInfo" driver,
 * opened by the first one; a failed open stops the image.
 *
 * The register values are the chip's and are taken as they come: every
 * field is masked and shifted as the configuration says, every table index
 * is checked against its table, and the name is copied bounded and always
 * terminated.
 */
#include "pcie_radio/platform/chipinfo/ChipInfoKVIClient.h"

#include <cstring>

#include "core/dal/dalprop.h"
#include "core/err/err.h"
#include "core/stringl/stringl.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "pcie_radio/platform/chipinfo/ChipInfoKVIClient_testing.h"

chipinfo_local_t chipinfo_local;
int32_t ChipInfo_KviHandle;

namespace {

const char k_devcfg_name[] = "/dev/core/systemdrivers/chipinfo/pcie_attach";
const char k_unknown[] = "UNKNOWN";
constexpr uint32_t k_major_one = 0x10000;

int chipinfo_pid = -1;

int pid(void)
{
    if (chipinfo_pid < 0)
        chipinfo_pid = kora_process_get_id();
    return chipinfo_pid;
}

uint32_t prop(const char *name)
{
    uint32_t v = 0;
    if (chipinfo_prop_read(name, &v) != 0)
        return 0;
    return v;
}

/* (reg AND mask) shifted right by the shift, left when the 7-bit signed
 * shift is negative; a shift of 32 or more leaves nothing. */
uint32_t field(uint32_t reg, const char *mask_name, const char *shift_name)
{
    uint32_t v = reg & prop(mask_name);
    int32_t s = static_cast<int32_t>(prop(shift_name) & 0x7F);
    if (s & 0x40)
        s -= 0x80;
    if (s >= 32 || s <= -32)
        return 0;
    return s >= 0 ? v >> s : v << -s;
}

uint32_t chip_id_of(uint32_t part_number)
{
    if (part_number == 0)
        return 0;
    for (const chipinfo_partnum_row &r : chipinfo_partnum_table)
        if (r.part_number == part_number)
            return r.chip_id;
    return 0;
}

void set_name(const char *name)
{
    size_t n = strnlen(name, CHIPINFO_NAME_BYTES - 1);
    memscpy(chipinfo_local.name, CHIPINFO_NAME_BYTES - 1, name, n);
    chipinfo_local.name[n] = '\0';
}

void name_chip(uint32_t chip_id)
{
    uint32_t row = 0;
    for (uint32_t i = 0; i < CHIPINFO_CHIP_ROWS; i++)
        if (chipinfo_chip_table[i].chip_id == chip_id) {
            row = i;
            break;
        }
    uint32_t name_row = chipinfo_chip_table[row].name_index;
    if (name_row >= CHIPINFO_NAME_ROWS)
        name_row = 0;
    set_name(chipinfo_name_table[name_row].name);
    chipinfo_local.name_index = chipinfo_name_table[name_row].index;
}

bool takes_two_words(uint32_t method) { return method == 258 || method == 260 || method == 261 || method == 263; }

int32_t forward(uint32_t method, uint32_t a, uint32_t b)
{
    if (ChipInfo_KviHandle == 0) {
        int32_t h = kora_kvi_open("ChipInfo", nullptr, 0);
        if (h <= 0)
            ERR_FATAL("ChipInfo: driver open failed", h, 0, 0);
        ChipInfo_KviHandle = h;
    }
    const uint32_t w[2] = {a, b};
    if (takes_two_words(method))
        return kora_kvi_handle_invoke(ChipInfo_KviHandle, method, w, 2);
    return kora_kvi_handle_invoke(ChipInfo_KviHandle, method, nullptr, 0);
}

/* 0x102: the name into the caller's buffer a of b bytes, at most 32,
 * terminated; -1 without a buffer. */
int32_t copy_name(uint32_t a, uint32_t b)
{
    char *buf = reinterpret_cast<char *>(static_cast<uintptr_t>(a));
    if (buf == nullptr || b == 0)
        return -1;
    uint32_t room = b < CHIPINFO_NAME_BYTES ? b : CHIPINFO_NAME_BYTES;
    size_t n = memscpy(buf, room - 1, chipinfo_local.name, strnlen(chipinfo_local.name, CHIPINFO_NAME_BYTES - 1));
    buf[n] = '\0';
    return 0;
}

int32_t answer_locally(uint32_t method, uint32_t a, uint32_t b)
{
    switch (method) {
    case 0x101: return static_cast<int32_t>(chipinfo_local.chip_id);
    case 0x102: return copy_name(a, b);
    case 0x103: return static_cast<int32_t>(chipinfo_local.version);
    case 0x106: return static_cast<int32_t>(chipinfo_local.unfilled[0]);
    case 0x10F: return static_cast<int32_t>(chipinfo_local.unfilled[1]);
    case 0x108: return static_cast<int32_t>(chipinfo_local.name_index);
    case 0x10A: return static_cast<int32_t>(chipinfo_local.part_number);
    case 0x10B: return static_cast<int32_t>(chipinfo_local.version_id);
    case 0x110: return static_cast<int32_t>(chipinfo_local.soc_hw_version);
    default: return CHIPINFO_NOT_SUPPORTED;
    }
}

}  // namespace

int32_t chipinfo_prop_read_devcfg(const char *name, uint32_t *value)
{
    dalprop_handle h;
    dalprop_var v;
    if (dalprop_get_handle_str(k_devcfg_name, &h) != 0 || dalprop_get_value(&h, name, 0, &v) != 0 ||
        v.dwType != DALPROP_VAL_TYPE_UINT32)
        return -1;
    *value = v.Val.dwVal;
    return 0;
}

chipinfo_prop_reader chipinfo_prop_read = chipinfo_prop_read_devcfg;

void chipinfo_local_reset(void)
{
    memset(&chipinfo_local, 0, sizeof(chipinfo_local));
    chipinfo_pid = -1;
    ChipInfo_KviHandle = 0;
}

void chipinfo_init(void) { chipinfo_pid = kora_process_get_id(); }

uint32_t chipinfo_local_init(uint32_t base)
{
    if (chipinfo_local.filled)
        return 0;
    uint32_t hw = hwio_read(base + prop("HWREVNUM_PHYS_ADDR") + prop("HWREVNUM_OFFSET"));
    uint32_t soc = hwio_read(base + prop("SOC_HW_VERSION_PHYS_ADDR") + prop("SOC_HW_VERSION_OFFSET"));
    chipinfo_local.hwrevnum = hw;
    chipinfo_local.soc_hw_version = soc;

    uint32_t major = field(soc, "MAJOR_VERSION_BMSK", "MAJOR_VERSION_SHFT");
    uint32_t minor = field(soc, "MINOR_VERSION_BMSK", "MINOR_VERSION_SHFT");
    chipinfo_local.version = (major != 0 ? major << 16 : k_major_one) | minor;

    chipinfo_local.part_number = field(hw, "PARTNUM_BMSK", "PARTNUM_SHFT");
    chipinfo_local.chip_id = chip_id_of(chipinfo_local.part_number);
    chipinfo_local.version_id = field(hw, "VERSION_ID_BMSK", "VERSION_ID_SHFT");

    uint32_t family = field(soc, "FAMILY_NUMBER_BMSK", "FAMILY_NUMBER_SHFT");
    uint32_t device = field(soc, "DEVICE_NUMBER_BMSK", "DEVICE_NUMBER_SHFT");
    chipinfo_local.family_id = 0;
    if ((family == 4 || (family == 2 && device <= 35)) && device < CHIPINFO_FAMILY_ROWS)
        chipinfo_local.family_id = chipinfo_family_table[device];

    if (chipinfo_local.chip_id != 0) {
        name_chip(chipinfo_local.chip_id);
    } else {
        uint32_t v;
        if (chipinfo_prop_read("ChipIdOverride", &v) == 0) {
            chipinfo_local.chip_id = v;
            chipinfo_local.version = k_major_one;
        }
        if (chipinfo_prop_read("ChipFamilyOverride", &v) == 0)
            chipinfo_local.family_id = v;
        set_name(k_unknown);
        chipinfo_local.name_index = 0;
    }
    chipinfo_local.filled = 1;
    return 0;
}

int32_t ChipInfo_Invoke(uint32_t method, uint32_t a, uint32_t b)
{
    if (method < 0x101 || method > 0x110)
        return -1;
    if (pid() == 2)
        return forward(method, a, b);
    return answer_locally(method, a, b);
}
