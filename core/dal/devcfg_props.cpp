/*
 * The image's device configuration: one property set, registered under key
 * 0 at the framework start.
 *
 * The property directory is compiled here from readable tables into the
 * byte image that the DevCfg reader walks (header, name section, empty
 * string and byte sections, one uint32 sequence, then one property list
 * per device), so the values below are the only place to change a setting.
 * The struct records belong to their readers: the bus-timeout and
 * NOC-error handlers, the interrupt controller and TLMM.
 *
 * Everything here is constant; nothing runs at start-up.
 */
#include <array>
#include <cstddef>

#include "core/dal/dalprop.h"

namespace {

/* ---- struct records --------------------------------------------------- */

/* Bus-timeout and NOC-error handlers: one configuration word each. */
constexpr uint32_t abt_propdata = 0;
constexpr uint32_t noc_error_propdata = 0;
constexpr uint32_t noc_error_propdata_oem = 0;

/* Interrupt controller: the names of the interrupts, ended by 0x7FFFFFFF,
 * and the number of interrupts the controller serves.  No interrupt of
 * this image carries a configured name, so a lookup by name finds none.
 * The count is 380: the controller spawns no service thread above 380 and
 * looks for pending interrupts among 0-379, so every number it can serve
 * has an entry and nothing beyond them does (the radio's lines all lie
 * below 380; the 13 common service threads would cover 390). */
struct interrupt_name_entry {
    uint32_t number;
    const char *name;
};
struct interrupt_config {
    const interrupt_name_entry *names;
    uint32_t num_interrupts;
};
constexpr interrupt_name_entry interrupt_names[] = {{0x7FFFFFFF, nullptr}};
constexpr interrupt_config interrupt_config_data = {interrupt_names, 380};

/* TLMM platform group: {8, 1, 0, 0, 0, 0, name of the pin-function device}. */
struct tlmm_platform_group {
    uint32_t words[6];
    const char *name;
};
static_assert(sizeof(tlmm_platform_group) == 28, "TLMM platform group record");
constexpr tlmm_platform_group tlmm_default_platform_group = {{8, 1, 0, 0, 0, 0}, "/gpio/plat_common[1]"};
constexpr tlmm_platform_group tlmm_platform_groups = {{8, 1, 0, 0, 0, 0}, "/gpio/plat_common[1]"};

/* Pin functions of "/gpio/plat_common[1]": {GPIO number, function selector}. */
struct pin_src {
    uint32_t gpio;
    const char *name;
    uint32_t func;
};
constexpr pin_src pins[] = {
    {0, "atest_char_status[0]", 1},
    {0, "wci_txd[0]", 2},
    {0, "wci_rxd[0]", 3},
    {0, "xfem_gpio[0]", 4},
    {0, "spare[0]", 5},
    {1, "atest_char_status[1]", 1},
    {1, "wci_txd[1]", 2},
    {1, "wci_rxd[1]", 3},
    {1, "xfem_gpio[1]", 4},
    {1, "spare[1]", 5},
    {2, "atest_char_status[2]", 1},
    {2, "wci_txd[2]", 2},
    {2, "wci_rxd[2]", 3},
    {2, "xfem_gpio[2]", 4},
    {2, "spare[2]", 5},
    {3, "atest_char_status[3]", 1},
    {3, "wci_txd[3]", 2},
    {3, "wci_rxd[3]", 3},
    {3, "xfem_gpio[3]", 4},
    {3, "spare[3]", 5},
    {4, "vdss_cti_trig_out_a0", 1},
    {4, "wci_txd[4]", 2},
    {4, "wci_rxd[4]", 3},
    {4, "xfem_gpio[4]", 4},
    {4, "spare[4]", 5},
    {5, "vdss_cti_trig_in_a0", 1},
    {5, "wci_txd[5]", 2},
    {5, "wci_rxd[5]", 3},
    {5, "xfem_gpio[5]", 4},
    {5, "spare[5]", 5},
    {6, "vdss_cti_trig_out_a1", 1},
    {6, "wci_txd[6]", 2},
    {6, "wci_rxd[6]", 3},
    {6, "xfem_gpio[6]", 4},
    {6, "spare[6]", 5},
    {7, "vdss_cti_trig_in_a1", 1},
    {7, "wci_txd[7]", 2},
    {7, "wci_rxd[7]", 3},
    {7, "xfem_gpio[7]", 4},
    {7, "spare[7]", 5},
    {8, "sdc_data[3]", 1},
    {8, "qspi_data[3]", 2},
    {8, "pwm_out3[3]", 3},
    {8, "vdss_traceclk_a", 4},
    {8, "spare[8]", 5},
    {9, "sdc_data[2]", 1},
    {9, "qspi_data[2]", 2},
    {9, "pwm_out2[3]", 3},
    {9, "vdss_tracectl_a", 4},
    {9, "spare[9]", 5},
    {9, "atest_tic_en", 6},
    {10, "sdc_data[1]", 1},
    {10, "qspi_data[1]", 2},
    {10, "pwm_out1[3]", 3},
    {10, "vdss_tracedata_a[15]", 4},
    {10, "spare[10]", 5},
    {11, "sdc_data[0]", 1},
    {11, "qspi_data[0]", 2},
    {11, "pwm_out0[3]", 3},
    {11, "vdss_tracedata_a[14]", 4},
    {11, "spare[11]", 5},
    {12, "sdc_cmd", 1},
    {12, "qspi_cs_n", 2},
    {12, "vdss_tracedata_a[13]", 3},
    {12, "spare[12]", 4},
    {13, "sdc_clk", 1},
    {13, "qspi_clk", 2},
    {13, "vdss_tracedata_a[12]", 3},
    {13, "spare[13]", 4},
    {14, "blsp0_spi_clk", 1},
    {14, "blsp1_uart_rfr_n[0]", 2},
    {14, "vdss_tracedata_a[11]", 3},
    {14, "spare[14]", 4},
    {15, "blsp0_spi_mosi", 1},
    {15, "blsp1_uart_tx[0]", 2},
    {15, "vdss_tracedata_a[10]", 3},
    {15, "spare[15]", 4},
    {16, "blsp0_spi_miso", 1},
    {16, "blsp0_i2c_scl", 2},
    {16, "blsp1_uart_rx[0]", 3},
    {16, "dbg_bus_out[8]", 4},
    {16, "vdss_tracedata_a[9]", 5},
    {16, "spare[16]", 6},
    {17, "blsp0_spi_cs_n", 1},
    {17, "blsp0_i2c_sda", 2},
    {17, "blsp1_uart_cts_n[0]", 3},
    {17, "dbg_bus_out[9]", 4},
    {17, "cri_trng_rosc_test_out[0]", 5},
    {17, "vdss_tracedata_a[8]", 6},
    {17, "spare[17]", 7},
    {18, "blsp0_uart_rx[0]", 1},
    {18, "mac_sa[0]", 2},
    {18, "dbg_bus_out[10]", 3},
    {18, "cri_trng_rosc_test_out[1]", 4},
    {18, "vdss_tracedata_a[7]", 5},
    {18, "sdc_cdc_dtest_out[0]", 6},
    {18, "spare[18]", 7},
    {19, "blsp0_uart_tx[0]", 1},
    {19, "mac_sa[1]", 2},
    {19, "dbg_bus_out[11]", 3},
    {19, "cri_trng_rosc_test_out[2]", 4},
    {19, "vdss_tracedata_a[6]", 5},
    {19, "sdc_cdc_dtest_out[1]", 6},
    {19, "spare[19]", 7},
    {20, "resout", 1},
    {20, "dbg_bus_out[12]", 2},
    {20, "cri_trng_rosc_test_out[3]", 3},
    {20, "vdss_tracedata_a[5]", 4},
    {20, "spare[20]", 5},
    {21, "core_voltage_0", 1},
    {21, "spare[21]", 2},
    {22, "dbg_bus_out[13]", 1},
    {22, "prng_rosc_test_out[0]", 2},
    {22, "vdss_tracedata_a[4]", 3},
    {22, "spare[22]", 4},
    {23, "core_voltage_1", 1},
    {23, "spare[23]", 2},
    {24, "dbg_bus_out[14]", 1},
    {24, "prng_rosc_test_out[1]", 2},
    {24, "vdss_tracedata_a[3]", 3},
    {24, "spare[24]", 4},
    {25, "mdc0", 1},
    {25, "blsp1_uart_rx[1]", 2},
    {25, "blsp1_spi_mosi[1]", 3},
    {25, "pwm_out3[2]", 4},
    {25, "gp0_clk[0]", 5},
    {25, "dbg_bus_out[15]", 6},
    {25, "prng_rosc_test_out[2]", 7},
    {25, "vdss_tracedata_a[2]", 8},
    {25, "spare[25]", 9},
    {26, "mdio0", 1},
    {26, "blsp1_uart_rfr_n[1]", 2},
    {26, "blsp1_spi_cs_n[1]", 3},
    {26, "pwm_out2[2]", 4},
    {26, "gp1_clk[0]", 5},
    {26, "dbg_bus_out[16]", 6},
    {26, "prng_rosc_test_out[3]", 7},
    {26, "vdss_tracedata_a[1]", 8},
    {26, "spare[26]", 9},
    {27, "mdc1", 1},
    {27, "blsp0_uart_tx[1]", 2},
    {27, "blsp1_uart_tx[1]", 3},
    {27, "blsp1_spi_clk[1]", 4},
    {27, "pwm_out1[2]", 5},
    {27, "gp2_clk[0]", 6},
    {27, "dbg_bus_out[17]", 7},
    {27, "vdss_tracedata_a[0]", 8},
    {27, "spare[27]", 9},
    {28, "mdio1", 1},
    {28, "blsp0_uart_rx[1]", 2},
    {28, "blsp1_uart_cts_n[1]", 3},
    {28, "blsp1_spi_miso[1]", 4},
    {28, "pwm_out0[2]", 5},
    {28, "gp3_clk[0]", 6},
    {28, "tsens_max_temp_pwm", 7},
    {28, "dbg_bus_out[18]", 8},
    {28, "spare[28]", 9},
    {29, "audio_pri_d0", 1},
    {29, "blsp1_spi_mosi[0]", 2},
    {29, "blsp1_i2c_scl[0]", 3},
    {29, "pwm_out3[1]", 4},
    {29, "dbg_bus_out[19]", 5},
    {29, "vdss_tracedata_b[15]", 6},
    {29, "spare[29]", 7},
    {30, "audio_pri_d1", 1},
    {30, "blsp1_spi_cs_n[0]", 2},
    {30, "blsp1_i2c_sda[0]", 3},
    {30, "pwm_out2[1]", 4},
    {30, "audio_sec_mclk_out[0]", 5},
    {30, "audio_sec_mclk_in[0]", 6},
    {30, "dbg_bus_out[20]", 7},
    {30, "vdss_tracedata_b[14]", 8},
    {30, "spare[30]", 9},
    {31, "audio_pri_fsync", 1},
    {31, "blsp1_spi_miso[0]", 2},
    {31, "pwm_out1[1]", 3},
    {31, "dbg_bus_out[21]", 4},
    {31, "vdss_tracedata_b[13]", 5},
    {31, "spare[31]", 6},
    {32, "audio_pri_pclk", 1},
    {32, "blsp1_spi_clk[0]", 2},
    {32, "pwm_out0[1]", 3},
    {32, "dbg_bus_out[22]", 4},
    {32, "vdss_tracedata_b[12]", 5},
    {32, "spare[32]", 6},
    {33, "audio_sec_d0", 1},
    {33, "eud_gpio_trst_n", 2},
    {33, "blsp1_uart_tx[2]", 3},
    {33, "blsp2_i2c_scl[1]", 4},
    {33, "blsp2_spi_clk[0]", 5},
    {33, "dbg_bus_out[23]", 6},
    {33, "vdss_tracedata_b[11]", 7},
    {33, "spare[33]", 8},
    {34, "audio_sec_d1", 1},
    {34, "eud_gpio_tms", 2},
    {34, "blsp1_uart_rfr_n[2]", 3},
    {34, "blsp2_i2c_sda[1]", 4},
    {34, "blsp2_spi_mosi[0]", 5},
    {34, "audio_pri_mclk_out[0]", 6},
    {34, "audio_pri_mclk_in[0]", 7},
    {34, "dbg_bus_out[24]", 8},
    {34, "vdss_tracedata_b[10]", 9},
    {34, "spare[34]", 10},
    {35, "audio_sec_fsync", 1},
    {35, "eud_gpio_tdo", 2},
    {35, "blsp1_uart_rx[2]", 3},
    {35, "wci_txd[10]", 4},
    {35, "wci_rxd[10]", 5},
    {35, "blsp2_spi_miso[0]", 6},
    {35, "dbg_bus_out[25]", 7},
    {35, "vdss_tracedata_b[9]", 8},
    {35, "spare[35]", 9},
    {36, "audio_sec_pclk", 1},
    {36, "eud_gpio_tck", 2},
    {36, "blsp1_uart_cts_n[2]", 3},
    {36, "wci_txd[11]", 4},
    {36, "wci_rxd[11]", 5},
    {36, "blsp2_spi_cs_n[0]", 6},
    {36, "dbg_bus_out[26]", 7},
    {36, "vdss_tracedata_b[8]", 8},
    {36, "spare[36]", 9},
    {37, "pcie0_clk_req_n", 1},
    {37, "eud_gpio_tdi", 2},
    {37, "blsp2_spi_cs1_n", 3},
    {37, "dbg_bus_out[27]", 4},
    {37, "vdss_tracedata_b[7]", 5},
    {37, "spare[37]", 6},
    {38, "dbg_bus_out[28]", 1},
    {38, "vdss_tracedata_b[6]", 2},
    {38, "spare[38]", 3},
    {39, "pcie0_wake", 1},
    {39, "eud_gpio_srst_n", 2},
    {39, "dbg_bus_out[29]", 3},
    {39, "vdss_tracedata_b[5]", 4},
    {39, "spare[39]", 5},
    {40, "wsi_clk_0", 1},
    {40, "blsp1_i2c_scl[1]", 2},
    {40, "blsp2_spi_miso[1]", 3},
    {40, "gp0_clk[1]", 4},
    {40, "dbg_bus_out[30]", 5},
    {40, "vdss_tracedata_b[4]", 6},
    {40, "spare[40]", 7},
    {41, "wsi_data_0", 1},
    {41, "blsp1_i2c_sda[1]", 2},
    {41, "blsp2_spi_mosi[1]", 3},
    {41, "gp1_clk[1]", 4},
    {41, "dbg_bus_out[31]", 5},
    {41, "vdss_tracedata_b[3]", 6},
    {41, "spare[41]", 7},
    {41, "wsis_reset_rfa_mapping", 8},
    {42, "wsi_clk_1", 1},
    {42, "blsp2_spi_clk[1]", 2},
    {42, "gp2_clk[1]", 3},
    {42, "vdss_tracedata_b[2]", 4},
    {42, "spare[42]", 5},
    {43, "pcie2_clk_req_n", 1},
    {43, "wci_txd[8]", 2},
    {43, "wci_rxd[8]", 3},
    {43, "blsp2_i2c_scl[0]", 4},
    {43, "pwm_out3[0]", 5},
    {43, "audio_pri_mclk_out[1]", 6},
    {43, "audio_pri_mclk_in[1]", 7},
    {43, "dbg_bus_out[0]", 8},
    {43, "gcc_plltest_bypassnl", 9},
    {43, "vdss_tracedata_b[0]", 10},
    {43, "spare[43]", 11},
    {43, "wsi_clk_ch0[3]", 12},
    {44, "pwm_out2[0]", 1},
    {44, "dbg_bus_out[1]", 2},
    {44, "gcc_tlmm_pll_lock_det_out", 3},
    {44, "vdss_tracectl_b", 4},
    {44, "spare[44]", 5},
    {44, "wsi_data_ch0[3]", 6},
    {45, "pcie2_wake", 1},
    {45, "wci_txd[9]", 2},
    {45, "wci_rxd[9]", 3},
    {45, "blsp2_i2c_sda[0]", 4},
    {45, "rx_los[1]", 5},
    {45, "pwm_out1[0]", 6},
    {45, "audio_sec_mclk_out[1]", 7},
    {45, "audio_sec_mclk_in[1]", 8},
    {45, "dbg_bus_out[2]", 9},
    {45, "gcc_plltest_resetn", 10},
    {45, "vdss_traceclk_b", 11},
    {45, "spare[45]", 12},
    {46, "pcie1_clk_req_n", 1},
    {46, "atest_char_start", 2},
    {46, "pwm_out0[0]", 3},
    {46, "dbg_bus_out[3]", 4},
    {46, "vdss_cti_trig_out_b0", 5},
    {46, "spare[46]", 6},
    {47, "dbg_bus_out[4]", 1},
    {47, "vdss_cti_trig_in_b0", 2},
    {47, "spare[47]", 3},
    {48, "pcie1_wake", 1},
    {48, "pll_test", 2},
    {48, "rx_los[0]", 3},
    {48, "dbg_out_clk", 4},
    {48, "vdss_cti_trig_out_b1", 5},
    {48, "spare[48]", 6},
    {49, "PTA_0", 1},
    {49, "cxc_clk", 2},
    {49, "dbg_bus_out[5]", 3},
    {49, "vdss_cti_trig_in_b1", 4},
    {49, "spare[49]", 5},
    {50, "PTA_1", 1},
    {50, "cxc_data", 2},
    {50, "dbg_bus_out[6]", 3},
    {50, "spare[50]", 4},
    {51, "PTA_2", 1},
    {51, "dbg_bus_out[7]", 2},
    {51, "spare[51]", 3},
    {52, "wsi_data_1", 1},
    {52, "blsp2_spi_cs_n[1]", 2},
    {52, "gp3_clk[1]", 3},
    {52, "vdss_tracedata_b[1]", 4},
    {52, "spare[52]", 5},
};
constexpr uint32_t k_pin_count = sizeof(pins) / sizeof(pins[0]);
static_assert(k_pin_count == 317, "pin functions of /gpio/plat_common[1]");

struct pin_record {
    uint32_t gpio;
    uint32_t func;
};
static_assert(sizeof(pin_record) == 8, "pin-function record");

constexpr std::array<pin_record, k_pin_count> make_pin_records()
{
    std::array<pin_record, k_pin_count> r{};
    for (uint32_t i = 0; i < k_pin_count; i++)
        r[i] = pin_record{pins[i].gpio, pins[i].func};
    return r;
}
constexpr std::array<pin_record, k_pin_count> pin_records = make_pin_records();

/* Struct table: 0 ABT, 1 interrupt configuration, 2 and 3 NOC error, 4 and
 * 5 TLMM platform groups, 6 onwards the pin functions in list order. */
constexpr uint32_t k_first_pin_struct = 6;
constexpr uint32_t k_struct_count = k_first_pin_struct + k_pin_count;

constexpr std::array<DALPROP_StructPtrType, k_struct_count + 1> make_struct_table()
{
    std::array<DALPROP_StructPtrType, k_struct_count + 1> t{};
    t[0] = {sizeof(abt_propdata), &abt_propdata};
    t[1] = {sizeof(interrupt_config_data), &interrupt_config_data};
    t[2] = {sizeof(noc_error_propdata), &noc_error_propdata};
    t[3] = {sizeof(noc_error_propdata_oem), &noc_error_propdata_oem};
    t[4] = {sizeof(tlmm_default_platform_group), &tlmm_default_platform_group};
    t[5] = {sizeof(tlmm_platform_groups), &tlmm_platform_groups};
    for (uint32_t i = 0; i < k_pin_count; i++)
        t[k_first_pin_struct + i] = {sizeof(pin_record), &pin_records[i]};
    t[k_struct_count] = {0, nullptr};
    return t;
}
constexpr std::array<DALPROP_StructPtrType, k_struct_count + 1> struct_table = make_struct_table();

/* ---- property lists ----------------------------------------------------- */

struct prop_src {
    const char *name;
    uint8_t type;
    uint32_t value; /* the value, struct index, or offset in its section */
};
struct dev_src {
    uint32_t id; /* numbered devices; 0 for named ones */
    const char *name;
    const prop_src *props;
    uint32_t count;
};

constexpr uint32_t k_tlmm_ports_seq = 0; /* offset in the uint32 section */
constexpr uint32_t tlmm_ports_words[] = {4, 0xFFFFFFFF, 0, 0, 0, 0}; /* count c, then c + 1 */

constexpr prop_src clock_props[] = {{"DalVersionInfo", DALPROP_ATTR_TYPE_UINT32, 2}};
constexpr prop_src intc_props[] = {
    {"INTERRUPT_CONFIG_DATA", DALPROP_ATTR_TYPE_STRUCT_PTR, 1},
    {"UINTERRUPT_CONTROLLER", DALPROP_ATTR_TYPE_UINT32, 1},
};
constexpr prop_src tlmm_props[] = {
    {"tlmm_total_gpio", DALPROP_ATTR_TYPE_UINT32, 79},
    {"tlmm_ports", DALPROP_ATTR_TYPE_UINT32_SEQ_PTR, k_tlmm_ports_seq},
    {"IsRemotable", DALPROP_ATTR_TYPE_UINT32, 0},
    {"TLMMDefaultPlatformGroup", DALPROP_ATTR_TYPE_STRUCT_PTR, 4},
    {"TlmmPlatformGroups", DALPROP_ATTR_TYPE_STRUCT_PTR, 5},
};
constexpr prop_src abt_props[] = {{"ABT_Propdata", DALPROP_ATTR_TYPE_STRUCT_PTR, 0}};
constexpr prop_src noc_props[] = {{"NOCError_Propdata", DALPROP_ATTR_TYPE_STRUCT_PTR, 2}};
constexpr prop_src noc_oem_props[] = {{"NOCError_Propdata_oem", DALPROP_ATTR_TYPE_STRUCT_PTR, 3}};
constexpr prop_src eic_props[] = {
    {"eic_crash_enable", DALPROP_ATTR_TYPE_UINT32, 0},
    {"eic_crash_type", DALPROP_ATTR_TYPE_UINT32, 0},
    {"eic_crash_delay", DALPROP_ATTR_TYPE_UINT32, 90},
};
constexpr prop_src diag_props[] = {
    {"image_id", DALPROP_ATTR_TYPE_UINT32, 176},
    {"wlan_pd_1", DALPROP_ATTR_TYPE_UINT32, 196},
    {"wlan_pd_2", DALPROP_ATTR_TYPE_UINT32, 208},
};

/* The PCIe-attached radio chip's identity registers (offsets from its
 * register window) and their fields; no override of chip id or family. */
constexpr prop_src chipinfo_pcie_props[] = {
    {"HWREVNUM_PHYS_ADDR", DALPROP_ATTR_TYPE_UINT32, 0x01E21000},
    {"HWREVNUM_OFFSET", DALPROP_ATTR_TYPE_UINT32, 0x10},
    {"SOC_HW_VERSION_PHYS_ADDR", DALPROP_ATTR_TYPE_UINT32, 0x01E21000},
    {"SOC_HW_VERSION_OFFSET", DALPROP_ATTR_TYPE_UINT32, 0},
    {"PARTNUM_BMSK", DALPROP_ATTR_TYPE_UINT32, 0x0FFFF000},
    {"PARTNUM_SHFT", DALPROP_ATTR_TYPE_UINT32, 12},
    {"VERSION_ID_BMSK", DALPROP_ATTR_TYPE_UINT32, 0xF0000000},
    {"VERSION_ID_SHFT", DALPROP_ATTR_TYPE_UINT32, 28},
    {"MAJOR_VERSION_BMSK", DALPROP_ATTR_TYPE_UINT32, 0x0000FF00},
    {"MAJOR_VERSION_SHFT", DALPROP_ATTR_TYPE_UINT32, 8},
    {"MINOR_VERSION_BMSK", DALPROP_ATTR_TYPE_UINT32, 0x000000FF},
    {"MINOR_VERSION_SHFT", DALPROP_ATTR_TYPE_UINT32, 0},
    {"DEVICE_NUMBER_BMSK", DALPROP_ATTR_TYPE_UINT32, 0x0FFF0000},
    {"DEVICE_NUMBER_SHFT", DALPROP_ATTR_TYPE_UINT32, 16},
    {"FAMILY_NUMBER_BMSK", DALPROP_ATTR_TYPE_UINT32, 0xF0000000},
    {"FAMILY_NUMBER_SHFT", DALPROP_ATTR_TYPE_UINT32, 28},
};

constexpr std::array<prop_src, k_pin_count> make_pin_props()
{
    std::array<prop_src, k_pin_count> p{};
    for (uint32_t i = 0; i < k_pin_count; i++)
        p[i] = prop_src{pins[i].name, DALPROP_ATTR_TYPE_STRUCT_PTR, k_first_pin_struct + i};
    return p;
}
constexpr std::array<prop_src, k_pin_count> pin_props = make_pin_props();

#define DEV(id, name, props) dev_src{id, name, props, sizeof(props) / sizeof(props[0])}
constexpr uint32_t k_numbered = 3;
constexpr dev_src devices[] = {
    DEV(0x02000145, nullptr, clock_props),
    DEV(0x02000004, nullptr, intc_props),
    DEV(0x02000020, nullptr, tlmm_props),
    DEV(0, "/dev/ABTimeout", abt_props),
    DEV(0, "/dev/NOCError", noc_props),
    DEV(0, "/dev/NOCErrorOEM", noc_oem_props),
    DEV(0, "tms_eic", eic_props),
    dev_src{0, "/gpio/plat_common[1]", pin_props.data(), k_pin_count},
    DEV(0, "tms_diag", diag_props),
    DEV(0, "/dev/core/systemdrivers/chipinfo/pcie_attach", chipinfo_pcie_props),
};
#undef DEV
constexpr uint32_t k_devices = sizeof(devices) / sizeof(devices[0]);
constexpr uint32_t k_string_devices = k_devices - k_numbered;

/* ---- directory layout --------------------------------------------------- */

constexpr uint32_t cstr_len(const char *s)
{
    uint32_t n = 0;
    while (s[n] != '\0')
        n++;
    return n;
}

constexpr bool cstr_eq(const char *a, const char *b)
{
    uint32_t i = 0;
    for (; a[i] != '\0' && a[i] == b[i]; i++) {
    }
    return a[i] == b[i];
}

constexpr uint32_t djb2(const char *s)
{
    uint32_t h = 5381;
    for (uint32_t i = 0; s[i] != '\0'; i++)
        h = h * 33u + (uint8_t)s[i];
    return h;
}

constexpr uint32_t round4(uint32_t n) { return (n + 3u) & ~3u; }

constexpr uint32_t count_props()
{
    uint32_t n = 0;
    for (uint32_t d = 0; d < k_devices; d++)
        n += devices[d].count;
    return n;
}
constexpr uint32_t k_props = count_props();

/* Every property's name in device and list order, and where it lies in the
 * name section.  Names are kept once: a name that appeared earlier shares
 * the earlier offset and is not written again.  Built in one pass, so that
 * the directory below costs the compiler one scan per property, not one per
 * property and earlier property for every reference. */
struct name_table {
    const char *name[k_props];
    uint32_t off[k_props];
    bool first[k_props]; /* the name's first appearance: written here */
    uint32_t names_len, name_count;
};

constexpr name_table make_name_table()
{
    name_table t{};
    uint32_t i = 0;
    for (uint32_t d = 0; d < k_devices; d++)
        for (uint32_t p = 0; p < devices[d].count; p++)
            t.name[i++] = devices[d].props[p].name;
    for (i = 0; i < k_props; i++) {
        uint32_t j = 0;
        while (j < i && !cstr_eq(t.name[j], t.name[i]))
            j++;
        t.first[i] = j == i;
        if (!t.first[i]) {
            t.off[i] = t.off[j];
            continue;
        }
        t.off[i] = t.names_len;
        t.names_len += cstr_len(t.name[i]) + 1;
        t.name_count++;
    }
    return t;
}
constexpr name_table names = make_name_table();

struct dir_layout {
    uint32_t name_off, names_len, name_count;
    uint32_t string_off, byte_off, uint32_off, lists_off, size;
    uint32_t list_off[k_devices];
};

constexpr dir_layout make_layout()
{
    dir_layout l{};
    l.name_off = DALPROP_DIR_DEVICES + 8 * k_numbered;
    l.names_len = names.names_len;
    l.name_count = names.name_count;
    l.string_off = l.name_off + round4(l.names_len);
    l.byte_off = l.string_off;
    l.uint32_off = l.byte_off;
    l.lists_off = l.uint32_off + sizeof(tlmm_ports_words);
    uint32_t pos = l.lists_off;
    for (uint32_t d = 0; d < k_devices; d++) {
        l.list_off[d] = pos;
        pos += 8 * devices[d].count + 4;
    }
    l.size = pos;
    return l;
}
constexpr dir_layout layout = make_layout();

template <size_t N>
constexpr void put32(std::array<uint8_t, N> &b, uint32_t off, uint32_t v)
{
    b[off] = (uint8_t)v;
    b[off + 1] = (uint8_t)(v >> 8);
    b[off + 2] = (uint8_t)(v >> 16);
    b[off + 3] = (uint8_t)(v >> 24);
}

constexpr std::array<uint8_t, layout.size> make_directory()
{
    std::array<uint8_t, layout.size> b{};
    put32(b, DALPROP_DIR_SIZE, layout.size);
    put32(b, DALPROP_DIR_NAME_OFF, layout.name_off);
    put32(b, DALPROP_DIR_STRING_OFF, layout.string_off);
    put32(b, DALPROP_DIR_BYTE_OFF, layout.byte_off);
    put32(b, DALPROP_DIR_UINT32_OFF, layout.uint32_off);
    put32(b, DALPROP_DIR_NUM_DEVICES, k_numbered);
    for (uint32_t d = 0; d < k_numbered; d++) {
        put32(b, DALPROP_DIR_DEVICES + 8 * d, devices[d].id);
        put32(b, DALPROP_DIR_DEVICES + 8 * d + 4, layout.list_off[d]);
    }
    uint32_t off = layout.name_off;
    for (uint32_t i = 0; i < k_props; i++) {
        if (!names.first[i])
            continue;
        for (const char *s = names.name[i]; *s != '\0'; s++)
            b[off++] = (uint8_t)*s;
        b[off++] = 0;
    }
    for (uint32_t i = 0; i < sizeof(tlmm_ports_words) / 4; i++)
        put32(b, layout.uint32_off + 4 * i, tlmm_ports_words[i]);
    uint32_t i = 0;
    for (uint32_t d = 0; d < k_devices; d++) {
        uint32_t pos = layout.list_off[d];
        for (uint32_t p = 0; p < devices[d].count; p++, i++) {
            const prop_src &ps = devices[d].props[p];
            put32(b, pos, (uint32_t)ps.type << 24 | DALPROP_NAMED_BIT | names.off[i]);
            put32(b, pos + 4, ps.value);
            pos += 8;
        }
        put32(b, pos, DALPROP_END_OF_LIST);
    }
    return b;
}
alignas(4) constexpr std::array<uint8_t, layout.size> directory = make_directory();

/* ---- named devices ------------------------------------------------------ */

constexpr std::array<DALProp_StringDevice, k_string_devices> make_string_devices()
{
    std::array<DALProp_StringDevice, k_string_devices> t{};
    for (uint32_t i = 0; i < k_string_devices; i++) {
        const dev_src &d = devices[k_numbered + i];
        t[i] = DALProp_StringDevice{d.name, djb2(d.name), layout.list_off[k_numbered + i], 0, 0, nullptr};
    }
    return t;
}
constexpr std::array<DALProp_StringDevice, k_string_devices> string_devices = make_string_devices();

/* A hash shared by two named devices would need an alternatives list. */
constexpr bool hashes_distinct()
{
    for (uint32_t i = 0; i < k_string_devices; i++)
        for (uint32_t j = i + 1; j < k_string_devices; j++)
            if (string_devices[i].dwHash == string_devices[j].dwHash)
                return false;
    return true;
}
static_assert(hashes_distinct(), "named devices need alternatives lists");

}  // namespace

const DALPROP_PropsInfo devcfg_image_props = {directory.data(), struct_table.data(), k_string_devices,
                                              string_devices.data()};

const devcfg_image_set devcfg_image_sets[] = {{"wlanfw_int", &devcfg_image_props, 0}};
const uint32_t devcfg_image_set_count = sizeof(devcfg_image_sets) / sizeof(devcfg_image_sets[0]);
const uint32_t devcfg_image_dir_size = layout.size;
const uint32_t devcfg_image_name_count = layout.name_count;
