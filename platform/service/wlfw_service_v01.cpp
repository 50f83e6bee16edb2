/*
 * Firmware service "wlfw" interface version 1: the codec's tables.
 *
 * The ZEPH framework (on the platform thread) and the host peer hand the
 * object below to the generic codec, which walks these element programs to
 * turn each message structure of wlfw_service_v01.h into TLVs and back.
 * Everything here is constant data built at compile time; nothing runs and
 * nothing can fail at run time.
 *
 * The programs are not written as raw bytes: each one is assembled by a
 * constexpr builder from offsetof/sizeof of the structure's own members, and
 * the builder refuses (a compile error) a member whose size does not match
 * its wire element, a structure member of another C type than the
 * structure type named, a valid flag that is not the byte right before its
 * value, and a count member that is not the 32-bit word right before its
 * array.  A layout change in the header therefore either follows into the
 * programs or stops the build.
 *
 * Two type tables: the service's own (structure types S0 to S24, then the
 * 110 message descriptions) and the common one (the response result and a
 * few shapes every service shares), referenced as entry 1, which every
 * response's TLV 0x02 names.
 */
#include "platform/service/wlfw_service_v01.h"

#include <array>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace {

/* Not constexpr on purpose: reaching it while a table is being built makes
 * the build fail and names the reason. */
void wlfw_prog_error(const char *why)
{
    (void)why;
}

constexpr uint32_t k_prog_cap = 512;

struct prog_buf {
    uint8_t b[k_prog_cap];
    uint32_t n;
};

/* One element as the builder sees it. */
struct el {
    uint32_t type;
    uint32_t off;
    uint32_t msize; /* bytes of the whole member in the structure */
    uint32_t align; /* its alignment */
    uint32_t max;   /* array or string maximum */
    bool array;
    bool var;
    bool wide_count; /* 2-byte count on the wire */
    uint32_t count_off;
    uint32_t type_idx;
    uint32_t ref;
    bool is_unsigned;
    bool in_common; /* a program of the common table naming its own type */
};

struct tlv {
    uint8_t type;
    bool opt;
    uint32_t flag_off;
    uint32_t flag_size;
    el e;
};

/* Structure types S0 to S24 of the service's table, in table order (S6
 * and S7 share their C structure). */
template <uint32_t S> struct s_type;
#define S_TYPE(n, T)                \
    template <> struct s_type<n> {  \
        using type = T;             \
    }
S_TYPE(0, wlfw_ce_tgt_pipe_cfg_s);
S_TYPE(1, wlfw_ce_svc_pipe_cfg_s);
S_TYPE(2, wlfw_shadow_reg_cfg_s);
S_TYPE(3, wlfw_shadow_reg_v2_cfg_s);
S_TYPE(4, wlfw_rri_over_ddr_cfg_s);
S_TYPE(5, wlfw_msi_cfg_s);
S_TYPE(6, wlfw_mem_cfg_s);
S_TYPE(7, wlfw_mem_cfg_s);
S_TYPE(8, wlfw_mem_seg_s);
S_TYPE(9, wlfw_mem_seg_resp_s);
S_TYPE(10, wlfw_rf_chip_info_s);
S_TYPE(11, wlfw_rf_board_info_s);
S_TYPE(12, wlfw_soc_info_s);
S_TYPE(13, wlfw_fw_version_info_s);
S_TYPE(14, wlfw_host_ddr_range_s);
S_TYPE(15, wlfw_m3_segment_info_s);
S_TYPE(16, wlfw_dev_mem_info_s);
S_TYPE(17, wlfw_host_mlo_chip_info_s);
S_TYPE(18, wlfw_host_mlo_chip_v2_info_s);
S_TYPE(19, wlfw_pmu_param_s);
S_TYPE(20, wlfw_pmu_cfg_s);
S_TYPE(21, wlfw_shadow_reg_v3_cfg_s);
S_TYPE(22, wlfw_share_mem_info_s);
S_TYPE(23, wlfw_host_pcie_link_info_s);
S_TYPE(24, wlfw_rd_card_chain_cap_s);
constexpr uint32_t k_n_types = 25;

template <size_t... S>
constexpr std::array<uint32_t, sizeof...(S)> type_sizes(std::index_sequence<S...>)
{
    return {sizeof(typename s_type<S>::type)...};
}
constexpr std::array<uint32_t, k_n_types> k_type_size = type_sizes(std::make_index_sequence<k_n_types>());

/* Referenced table 1: the common types.  Its only type is the result. */
constexpr uint32_t k_common_ref = 1;
static_assert(sizeof(wlfw_resp_result) == 8 && offsetof(wlfw_resp_result, error) == 4,
              "the result is two 32-bit slots");

constexpr uint32_t unit_size(const el &e)
{
    switch (e.type) {
    case ZEPH_IDL_T_INT8: return 1;
    case ZEPH_IDL_T_INT16: return 2;
    case ZEPH_IDL_T_INT32: return 4;
    case ZEPH_IDL_T_INT64: return 8;
    case ZEPH_IDL_T_1_BYTE_ENUM:
    case ZEPH_IDL_T_2_BYTE_ENUM: return 4;
    case ZEPH_IDL_T_STRING: return 1;
    default:
        if (e.ref == k_common_ref || e.in_common)
            return e.type_idx == 0 ? sizeof(wlfw_resp_result) : 0;
        return e.type_idx < k_n_types ? k_type_size[e.type_idx] : 0;
    }
}

/* A member at off is the next one after end: only padding between.  The
 * gap test (rather than rounding up) holds for 64-bit members, which the
 * 32-bit ABI places on 4-byte boundaries inside structures. */
constexpr bool right_after(uint32_t end, uint32_t off, uint32_t align)
{
    return off >= end && off - end < (align == 0 ? 1 : align);
}

constexpr void put(prog_buf &p, uint32_t byte)
{
    if (p.n >= k_prog_cap)
        wlfw_prog_error("program longer than the builder's buffer");
    p.b[p.n++] = (uint8_t)byte;
}

constexpr void put_el(prog_buf &p, const el &e)
{
    bool string = e.type == ZEPH_IDL_T_STRING;
    uint32_t unit = unit_size(e);
    uint32_t want = string ? e.max + 1 : (e.array ? e.max * unit : unit);
    if (unit == 0 || want != e.msize)
        wlfw_prog_error("member size differs from its wire element");
    if (e.max > 0xFFFF || (e.max > 0xFF && !e.wide_count) || e.off > 0xFFFF)
        wlfw_prog_error("count or offset too wide");

    uint32_t f = e.type;
    if (e.array || string)
        f |= ZEPH_IDL_ARRAY;
    if (e.var || string)
        f |= ZEPH_IDL_VAR_LEN;
    if (e.wide_count)
        f |= ZEPH_IDL_SZ_IS_16;
    if (e.off > 0xFF)
        f |= ZEPH_IDL_OFFSET_16;
    if (e.is_unsigned)
        f |= ZEPH_IDL_UNSIGNED;
    if (f > 0xFF)
        f |= ZEPH_IDL_FLAGS_2ND_BYTE;

    put(p, f & 0xFF);
    if (f & ZEPH_IDL_FLAGS_2ND_BYTE)
        put(p, (f >> 8) & 0xFF);
    put(p, e.off & 0xFF);
    if (f & ZEPH_IDL_OFFSET_16)
        put(p, e.off >> 8);
    if (f & ZEPH_IDL_ARRAY) {
        put(p, e.max & 0xFF);
        if (e.wide_count)
            put(p, e.max >> 8);
    }
    if (e.var && !string) {
        if (!right_after(e.count_off + 4, e.off, e.align))
            wlfw_prog_error("count member not the word right before its array");
        put(p, e.off - e.count_off);
    }
    if (e.type == ZEPH_IDL_T_STRUCT) {
        put(p, e.type_idx & 0xFF);
        put(p, (e.ref & 0xF) | ((e.type_idx >> 8) << 4));
    }
}

/* A structure type's program: its elements, then the end byte. */
constexpr prog_buf struct_prog(std::initializer_list<el> els)
{
    prog_buf p{};
    for (const el &e : els)
        put_el(p, e);
    put(p, ZEPH_IDL_STRUCT_END);
    return p;
}

/* A message's program: mandatory TLVs first, the last one marked. */
constexpr prog_buf msg_prog(std::initializer_list<tlv> tlvs)
{
    prog_buf p{};
    uint32_t i = 0;
    bool seen_opt = false;
    for (const tlv &t : tlvs) {
        bool last = ++i == tlvs.size();
        uint32_t h = last ? ZEPH_IDL_TLV_LAST : 0;
        if (t.opt) {
            seen_opt = true;
            /* The flag is the byte right before the value (or before a
             * variable array's count). */
            uint32_t value_off = t.e.var ? t.e.count_off : t.e.off;
            uint32_t value_align = t.e.var ? 4 : t.e.align;
            if (t.type < 0x10 || t.flag_size != 1 || !right_after(t.flag_off + 1, value_off, value_align) ||
                t.e.off - t.flag_off > 0xF)
                wlfw_prog_error("optional TLV without its valid byte right before it");
            put(p, h | ZEPH_IDL_TLV_OPTIONAL | (t.e.off - t.flag_off));
            put(p, t.type);
        } else {
            if (seen_opt || t.type < 1 || t.type > 0xF)
                wlfw_prog_error("mandatory TLVs are types 1 to 15 and come first");
            put(p, h | t.type);
        }
        put_el(p, t.e);
    }
    return p;
}

template <uint32_t N>
constexpr std::array<uint8_t, N> shrink(const prog_buf &p)
{
    std::array<uint8_t, N> a{};
    for (uint32_t i = 0; i < N; i++)
        a[i] = p.b[i];
    return a;
}

/* The program itself keeps only its own bytes. */
#define WLFW_PROG(name, ...)                                  \
    constexpr prog_buf name##_buf = __VA_ARGS__;              \
    constexpr std::array<uint8_t, name##_buf.n> name = shrink<name##_buf.n>(name##_buf)

constexpr el el_int(uint32_t off, uint32_t msize, uint32_t align, uint32_t bytes)
{
    el e{};
    e.align = align;
    e.type = bytes == 1 ? ZEPH_IDL_T_INT8
             : bytes == 2 ? ZEPH_IDL_T_INT16
             : bytes == 4 ? ZEPH_IDL_T_INT32
                          : ZEPH_IDL_T_INT64;
    e.off = off;
    e.msize = msize;
    return e;
}

constexpr el el_str(uint32_t off, uint32_t msize, uint32_t align, uint32_t max)
{
    el e{};
    e.align = align;
    e.type = ZEPH_IDL_T_STRING;
    e.off = off;
    e.msize = msize;
    e.max = max;
    return e;
}

constexpr el el_struct(uint32_t off, uint32_t msize, uint32_t align, uint32_t idx, uint32_t ref)
{
    el e{};
    e.align = align;
    e.type = ZEPH_IDL_T_STRUCT;
    e.off = off;
    e.msize = msize;
    e.type_idx = idx;
    e.ref = ref;
    return e;
}

/* A member of structure type S; it must be that type's C structure. */
template <uint32_t S, typename T>
constexpr el el_type(uint32_t off, uint32_t msize, uint32_t align)
{
    static_assert(std::is_same_v<typename s_type<S>::type, T>, "member is not of the structure type named");
    return el_struct(off, msize, align, S, 0);
}

constexpr el el_fixed(el e, uint32_t n)
{
    e.array = true;
    e.max = n;
    return e;
}

constexpr el el_var(el e, uint32_t n, uint32_t count_off, uint32_t count_size, uint32_t count_align, bool wide)
{
    if (count_size != 4 || count_align != 4)
        wlfw_prog_error("count member is not a 32-bit word");
    e.array = true;
    e.var = true;
    e.max = n;
    e.count_off = count_off;
    e.wide_count = wide;
    return e;
}

constexpr el el_result(uint32_t off, uint32_t msize, uint32_t align)
{
    el e{};
    e.align = align;
    e.type = ZEPH_IDL_T_2_BYTE_ENUM;
    e.off = off;
    e.msize = msize;
    e.is_unsigned = true;
    return e;
}

/* Member shorthands; M is the structure of the enclosing namespace. */
#define WM(f) offsetof(M, f), sizeof(M::f), alignof(decltype(M::f))
#define EU8(f) el_int(WM(f), 1)
#define EU16(f) el_int(WM(f), 2)
#define EU32(f) el_int(WM(f), 4)
#define EU64(f) el_int(WM(f), 8)
#define EBYTES(f, n) el_fixed(el_int(WM(f), 1), n)
#define ESTR(f, n) el_str(WM(f), n)
#define EST(f, s) el_type<s, std::remove_all_extents_t<decltype(M::f)>>(WM(f))
#define ESTS(f, s, n) el_fixed(EST(f, s), n)
/* Variable arrays: u8 count on the wire, or u16 count. */
#define EVAR(lenf, elem, n) el_var(elem, n, WM(lenf), false)
#define EVAR16(lenf, elem, n) el_var(elem, n, WM(lenf), true)
#define EDATA(f, lenf) EVAR16(lenf, el_int(WM(f), 1), WLFW_MAX_DATA_SIZE)
#define MAND(t, e) tlv{t, false, 0, 0, e}
#define OPT(t, vf, e) tlv{t, true, offsetof(M, vf), sizeof(M::vf), e}
#define RESULT(f) MAND(0x02, el_struct(WM(f), 0, k_common_ref))

/* ---- common types ---------------------------------------------------------------- */

namespace c_result {
using M = wlfw_resp_result;
WLFW_PROG(prog, struct_prog({el_result(WM(result)), el_result(WM(error))}));
}
namespace c_resp { /* inside the common table the result is its own type 0 */
using M = wlfw_generic_resp_msg;
constexpr el result_here(uint32_t off, uint32_t msize, uint32_t align)
{
    el e = el_struct(off, msize, align, 0, 0);
    e.in_common = true;
    return e;
}
WLFW_PROG(prog, msg_prog({MAND(0x02, result_here(WM(resp)))}));
}
namespace c_u32 {
using M = wlfw_u32_req_msg;
WLFW_PROG(prog, msg_prog({MAND(0x01, EU32(value))}));
}
namespace c_u32_opt {
using M = wlfw_u32_opt_req_msg;
WLFW_PROG(prog, msg_prog({OPT(0x10, value_valid, EU32(value))}));
}

/* ---- structure types S0 to S24 ------------------------------------------------------- */

namespace s0 {
using M = wlfw_ce_tgt_pipe_cfg_s;
WLFW_PROG(prog, struct_prog({EU32(pipe_num), EU32(pipe_dir), EU32(nentries), EU32(nbytes_max), EU32(flags)}));
}
namespace s1 {
using M = wlfw_ce_svc_pipe_cfg_s;
WLFW_PROG(prog, struct_prog({EU32(service_id), EU32(pipe_dir), EU32(pipe_num)}));
}
namespace s2 {
using M = wlfw_shadow_reg_cfg_s;
WLFW_PROG(prog, struct_prog({EU16(id), EU16(offset)}));
}
namespace s3 {
using M = wlfw_shadow_reg_v2_cfg_s;
WLFW_PROG(prog, struct_prog({EU32(addr)}));
}
namespace s4 {
using M = wlfw_rri_over_ddr_cfg_s;
WLFW_PROG(prog, struct_prog({EU32(base_addr_low), EU32(base_addr_high)}));
}
namespace s5 {
using M = wlfw_msi_cfg_s;
WLFW_PROG(prog, struct_prog({EU16(ce_id), EU16(msi_vector)}));
}
namespace s6 {
using M = wlfw_mem_cfg_s;
WLFW_PROG(prog, struct_prog({EU64(offset), EU32(size), EU8(secure_flag)}));
}
namespace s7 = s6; /* the same shape */
namespace s8 {
using M = wlfw_mem_seg_s;
WLFW_PROG(prog, struct_prog({EU32(size), EU32(type), EVAR(mem_cfg_len, EST(mem_cfg, 7), WLFW_MAX_NUM_MEM_CFG)}));
}
namespace s9 {
using M = wlfw_mem_seg_resp_s;
WLFW_PROG(prog, struct_prog({EU64(addr), EU32(size), EU32(type), EU8(restore)}));
}
namespace s10 {
using M = wlfw_rf_chip_info_s;
WLFW_PROG(prog, struct_prog({EU32(chip_id), EU32(chip_family)}));
}
namespace s11 {
using M = wlfw_rf_board_info_s;
WLFW_PROG(prog, struct_prog({EU32(board_id)}));
}
namespace s12 {
using M = wlfw_soc_info_s;
WLFW_PROG(prog, struct_prog({EU32(soc_id)}));
}
namespace s13 {
using M = wlfw_fw_version_info_s;
WLFW_PROG(prog, struct_prog({EU32(fw_version), ESTR(fw_build_timestamp, WLFW_MAX_TIMESTAMP_LEN)}));
}
namespace s14 {
using M = wlfw_host_ddr_range_s;
WLFW_PROG(prog, struct_prog({EU64(start), EU64(size)}));
}
namespace s15 {
using M = wlfw_m3_segment_info_s;
WLFW_PROG(prog, struct_prog({EU32(type), EU64(addr), EU64(size), ESTR(name, WLFW_MAX_STR_LEN)}));
}
namespace s16 {
using M = wlfw_dev_mem_info_s;
WLFW_PROG(prog, struct_prog({EU64(start), EU64(size)}));
}
namespace s17 {
using M = wlfw_host_mlo_chip_info_s;
WLFW_PROG(prog, struct_prog({EU8(chip_id), EU8(num_local_links), EBYTES(hw_link_id, WLFW_MAX_MLO_LINK),
                             EBYTES(valid_mlo_link_id, WLFW_MAX_MLO_LINK)}));
}
namespace s18 {
using M = wlfw_host_mlo_chip_v2_info_s;
WLFW_PROG(prog, struct_prog({EST(mlo_chip_info, 17), EU8(num_adj_chips),
                             ESTS(adj_mlo_chip_info, 17, WLFW_MAX_MLO_ADJ_CHIP)}));
}
namespace s19 {
using M = wlfw_pmu_param_s;
WLFW_PROG(prog, struct_prog({EBYTES(pin_name, WLFW_MAX_PMU_PIN_NAME), EU32(wake_volt), EU32(sleep_volt),
                             EU32(wake_time), EU32(sleep_time)}));
}
namespace s20 {
using M = wlfw_pmu_cfg_s;
WLFW_PROG(prog, struct_prog({EVAR(pmu_param_len, EST(pmu_param, 19), WLFW_MAX_PMU_PARAMS)}));
}
namespace s21 {
using M = wlfw_shadow_reg_v3_cfg_s;
WLFW_PROG(prog, struct_prog({EU32(addr)}));
}
namespace s22 {
using M = wlfw_share_mem_info_s;
WLFW_PROG(prog, struct_prog({EU32(type), EU64(start), EU64(size)}));
}
namespace s23 {
using M = wlfw_host_pcie_link_info_s;
WLFW_PROG(prog, struct_prog({EU32(pci_link_speed), EU32(pci_link_width)}));
}
namespace s24 {
using M = wlfw_rd_card_chain_cap_s;
WLFW_PROG(prog, struct_prog({EU32(chain_cap), EU32(reserved)}));
}

/* ---- messages -------------------------------------------------------------------------- */

namespace ind_register_req {
using M = wlfw_ind_register_req_msg;
WLFW_PROG(prog, msg_prog({
    OPT(0x10, fw_ready_enable_valid, EU8(fw_ready_enable)),
    OPT(0x11, initiate_cal_download_enable_valid, EU8(initiate_cal_download_enable)),
    OPT(0x12, initiate_cal_update_enable_valid, EU8(initiate_cal_update_enable)),
    OPT(0x13, msa_ready_enable_valid, EU8(msa_ready_enable)),
    OPT(0x14, pin_connect_result_enable_valid, EU8(pin_connect_result_enable)),
    OPT(0x15, client_id_valid, EU32(client_id)),
    OPT(0x16, request_mem_enable_valid, EU8(request_mem_enable)),
    OPT(0x17, fw_mem_ready_enable_valid, EU8(fw_mem_ready_enable)),
    OPT(0x18, fw_init_done_enable_valid, EU8(fw_init_done_enable)),
    OPT(0x19, rejuvenate_enable_valid, EU32(rejuvenate_enable)),
    OPT(0x1a, xo_cal_enable_valid, EU8(xo_cal_enable)),
    OPT(0x1b, cal_done_enable_valid, EU8(cal_done_enable)),
    OPT(0x1c, qdss_trace_req_mem_enable_valid, EU8(qdss_trace_req_mem_enable)),
    OPT(0x1d, qdss_trace_save_enable_valid, EU8(qdss_trace_save_enable)),
    OPT(0x1e, qdss_trace_free_enable_valid, EU8(qdss_trace_free_enable)),
    OPT(0x1f, respond_get_info_enable_valid, EU8(respond_get_info_enable)),
    OPT(0x20, m3_dump_upload_req_enable_valid, EU8(m3_dump_upload_req_enable)),
    OPT(0x21, wfc_call_twt_config_enable_valid, EU8(wfc_call_twt_config_enable)),
    OPT(0x22, qdss_mem_ready_enable_valid, EU8(qdss_mem_ready_enable)),
    OPT(0x23, m3_dump_upload_segments_req_enable_valid, EU8(m3_dump_upload_segments_req_enable)),
    OPT(0x24, fw_ssr_enable_valid, EU8(fw_ssr_enable)),
}));
}
namespace ind_register_resp {
using M = wlfw_ind_register_resp_msg;
WLFW_PROG(prog, msg_prog({RESULT(resp), OPT(0x10, fw_status_valid, EU64(fw_status))}));
}
namespace generic_resp {
using M = wlfw_generic_resp_msg;
WLFW_PROG(prog, msg_prog({RESULT(resp)}));
}
namespace wlan_mode_req {
using M = wlfw_wlan_mode_req_msg;
WLFW_PROG(prog, msg_prog({
    MAND(0x01, EU32(mode)),
    OPT(0x10, hw_debug_valid, EU8(hw_debug)),
    OPT(0x11, opt_11_valid, EU8(opt_11)),
    OPT(0x12, host_option_valid, EU32(host_option)),
}));
}
namespace wlan_cfg_req {
using M = wlfw_wlan_cfg_req_msg;
WLFW_PROG(prog, msg_prog({
    OPT(0x10, host_version_valid, ESTR(host_version, WLFW_MAX_HOST_VERSION_LEN)),
    OPT(0x11, tgt_cfg_valid, EVAR(tgt_cfg_len, EST(tgt_cfg, 0), WLFW_MAX_NUM_CE)),
    OPT(0x12, svc_cfg_valid, EVAR(svc_cfg_len, EST(svc_cfg, 1), WLFW_MAX_NUM_SVC)),
    OPT(0x13, shadow_reg_valid, EVAR(shadow_reg_len, EST(shadow_reg, 2), WLFW_MAX_NUM_SHADOW_REG)),
    OPT(0x14, shadow_reg_v2_valid, EVAR(shadow_reg_v2_len, EST(shadow_reg_v2, 3), WLFW_MAX_NUM_SHADOW_REG_V2)),
    OPT(0x15, rri_over_ddr_cfg_valid, EST(rri_over_ddr_cfg, 4)),
    OPT(0x16, msi_cfg_valid, EVAR(msi_cfg_len, EST(msi_cfg, 5), WLFW_MAX_NUM_CE)),
    OPT(0x17, shadow_reg_v3_valid, EVAR(shadow_reg_v3_len, EST(shadow_reg_v3, 21), WLFW_MAX_NUM_SHADOW_REG_V3)),
}));
}
namespace cap_resp {
using M = wlfw_cap_resp_msg;
WLFW_PROG(prog, msg_prog({
    RESULT(resp),
    OPT(0x10, chip_info_valid, EST(chip_info, 10)),
    OPT(0x11, board_info_valid, EST(board_info, 11)),
    OPT(0x12, soc_info_valid, EST(soc_info, 12)),
    OPT(0x13, fw_version_info_valid, EST(fw_version_info, 13)),
    OPT(0x14, fw_build_id_valid, ESTR(fw_build_id, WLFW_MAX_BUILD_ID_LEN)),
    OPT(0x15, num_macs_valid, EU8(num_macs)),
    OPT(0x16, voltage_mv_valid, EU32(voltage_mv)),
    OPT(0x17, time_freq_hz_valid, EU32(time_freq_hz)),
    OPT(0x18, otp_version_valid, EU32(otp_version)),
    OPT(0x19, eeprom_caldata_read_timeout_valid, EU32(eeprom_caldata_read_timeout)),
    OPT(0x1a, fw_caps_valid, EU64(fw_caps)),
    OPT(0x1b, rd_card_chain_cap_valid, EU32(rd_card_chain_cap)),
    OPT(0x1c, dev_mem_info_valid, ESTS(dev_mem_info, 16, WLFW_MAX_DEV_MEM_RANGE)),
    OPT(0x1d, foundry_name_valid, ESTR(foundry_name, WLFW_MAX_STR_LEN)),
    OPT(0x1e, hang_data_addr_offset_valid, EU32(hang_data_addr_offset)),
    OPT(0x1f, hang_data_length_valid, EU16(hang_data_length)),
    OPT(0x20, bdf_dnld_method_valid, EU32(bdf_dnld_method)),
    OPT(0x21, hwid_bitmap_valid, EU8(hwid_bitmap)),
    OPT(0x22, pmu_cfg_valid, EST(pmu_cfg, 20)),
    OPT(0x23, ol_cpr_cfg_valid, EU8(ol_cpr_cfg)),
    OPT(0x24, regdb_mandatory_valid, EU8(regdb_mandatory)),
    OPT(0x25, regdb_support_valid, EU8(regdb_support)),
    OPT(0x26, rxgainlut_support_valid, EU32(rxgainlut_support)),
    OPT(0x27, he_channel_width_cap_valid, EU32(he_channel_width_cap)),
    OPT(0x28, chain_cap_valid, EST(chain_cap, 24)),
}));
}
namespace bdf_download_req {
using M = wlfw_bdf_download_req_msg;
WLFW_PROG(prog, msg_prog({
    MAND(0x01, EU8(file_id)),
    OPT(0x10, opt_10_valid, EU32(opt_10)),
    OPT(0x11, total_size_valid, EU32(total_size)),
    OPT(0x12, seg_id_valid, EU32(seg_id)),
    OPT(0x13, data_valid, EDATA(data, data_len)),
    OPT(0x14, end_valid, EU8(end)),
    OPT(0x15, bdf_type_valid, EU8(bdf_type)),
}));
}
namespace bdf_download_resp {
using M = wlfw_bdf_download_resp_msg;
WLFW_PROG(prog, msg_prog({RESULT(resp), OPT(0x10, opt_10_valid, EU64(opt_10))}));
}
namespace cal_report_req {
using M = wlfw_cal_report_req_msg;
WLFW_PROG(prog, msg_prog({
    MAND(0x01, EVAR(meta_data_len, EU32(meta_data), WLFW_MAX_NUM_CAL)),
    OPT(0x10, opt_10_valid, EU8(opt_10)),
    OPT(0x11, opt_11_valid, EU8(opt_11)),
    OPT(0x12, xo_cal_data_valid, EU64(xo_cal_data)),
}));
}
namespace cal_download_req {
using M = wlfw_cal_download_req_msg;
WLFW_PROG(prog, msg_prog({
    MAND(0x01, EU8(file_id)),
    OPT(0x10, opt_10_valid, EU32(opt_10)),
    OPT(0x11, total_size_valid, EU32(total_size)),
    OPT(0x12, seg_id_valid, EU32(seg_id)),
    OPT(0x13, data_valid, EDATA(data, data_len)),
    OPT(0x14, end_valid, EU8(end)),
    OPT(0x15, opt_15_valid, EU32(opt_15)),
}));
}
namespace initiate_cal_download_ind {
using M = wlfw_initiate_cal_download_ind_msg;
WLFW_PROG(prog, msg_prog({
    MAND(0x01, EU32(cal_id)),
    OPT(0x10, opt_10_valid, EU32(opt_10)),
    OPT(0x11, opt_11_valid, EU32(opt_11)),
}));
}
namespace cal_update_req {
using M = wlfw_cal_update_req_msg;
WLFW_PROG(prog, msg_prog({MAND(0x01, EU32(cal_id)), MAND(0x02, EU32(seg_id))}));
}
namespace cal_update_resp {
using M = wlfw_cal_update_resp_msg;
WLFW_PROG(prog, msg_prog({
    RESULT(resp),
    OPT(0x10, file_id_valid, EU32(file_id)),
    OPT(0x11, total_size_valid, EU32(total_size)),
    OPT(0x12, seg_id_valid, EU32(seg_id)),
    OPT(0x13, data_valid, EDATA(data, data_len)),
    OPT(0x14, end_valid, EU8(end)),
    OPT(0x15, opt_15_valid, EU32(opt_15)),
}));
}
namespace initiate_cal_update_ind {
using M = wlfw_initiate_cal_update_ind_msg;
WLFW_PROG(prog, msg_prog({
    MAND(0x01, EU32(cal_id)),
    MAND(0x02, EU32(total_size)),
    OPT(0x10, opt_10_valid, EU32(opt_10)),
}));
}
namespace msa_ready_ind {
using M = wlfw_msa_ready_ind_msg;
WLFW_PROG(prog, msg_prog({OPT(0x10, opt_10_valid, EU32(opt_10)), OPT(0x11, opt_11_valid, EU16(opt_11))}));
}
namespace fw_status_ind {
using M = wlfw_fw_status_ind_msg;
WLFW_PROG(prog, msg_prog({
    OPT(0x10, status_valid, EU32(status)),
    OPT(0x11, opt_11_valid, EU32(opt_11)),
    OPT(0x12, result_valid, EU32(result)),
}));
}
namespace msa_info_req {
using M = wlfw_msa_info_req_msg;
WLFW_PROG(prog, msg_prog({MAND(0x01, EU64(msa_addr)), MAND(0x02, EU32(size))}));
}
namespace msa_info_resp {
using M = wlfw_msa_info_resp_msg;
WLFW_PROG(prog, msg_prog({
    RESULT(resp),
    MAND(0x03, EVAR(mem_region_info_len, EST(mem_region_info, 6), WLFW_MAX_NUM_MEM_CFG)),
}));
}
namespace u8_opt_req {
using M = wlfw_u8_opt_req_msg;
WLFW_PROG(prog, msg_prog({OPT(0x10, value_valid, EU8(value))}));
}
namespace athdiag_read_req {
using M = wlfw_athdiag_read_req_msg;
WLFW_PROG(prog, msg_prog({MAND(0x01, EU32(offset)), MAND(0x02, EU32(mem_type)), MAND(0x03, EU32(data_len))}));
}
namespace athdiag_read_resp {
using M = wlfw_athdiag_read_resp_msg;
WLFW_PROG(prog, msg_prog({RESULT(resp), OPT(0x10, data_valid, EDATA(data, data_len))}));
}
namespace athdiag_write_req {
using M = wlfw_athdiag_write_req_msg;
WLFW_PROG(prog, msg_prog({
    MAND(0x01, EU32(offset)),
    MAND(0x02, EU32(mem_type)),
    MAND(0x03, EDATA(data, data_len)),
}));
}
namespace vbatt_req {
using M = wlfw_vbatt_req_msg;
WLFW_PROG(prog, msg_prog({MAND(0x01, EU64(voltage_uv))}));
}
namespace mac_addr_req {
using M = wlfw_mac_addr_req_msg;
WLFW_PROG(prog, msg_prog({OPT(0x10, mac_addr_valid, EBYTES(mac_addr, WLFW_MAX_MAC_ADDR))}));
}
namespace host_cap_req {
using M = wlfw_host_cap_req_msg;
WLFW_PROG(prog, msg_prog({
    OPT(0x10, num_clients_valid, EU32(num_clients)),
    OPT(0x11, wake_msi_valid, EU32(wake_msi)),
    OPT(0x12, gpios_valid, EVAR(gpios_len, EU32(gpios), WLFW_MAX_NUM_GPIO)),
    OPT(0x13, nm_modem_valid, EU8(nm_modem)),
    OPT(0x14, bdf_support_valid, EU8(bdf_support)),
    OPT(0x15, bdf_cache_support_valid, EU8(bdf_cache_support)),
    OPT(0x16, m3_support_valid, EU8(m3_support)),
    OPT(0x17, m3_cache_support_valid, EU8(m3_cache_support)),
    OPT(0x18, cal_filesys_support_valid, EU8(cal_filesys_support)),
    OPT(0x19, cal_cache_support_valid, EU8(cal_cache_support)),
    OPT(0x1a, cal_done_valid, EU8(cal_done)),
    OPT(0x1b, mem_bucket_valid, EU32(mem_bucket)),
    OPT(0x1c, mem_cfg_mode_valid, EU8(mem_cfg_mode)),
    OPT(0x1d, cal_duration_valid, EU16(cal_duration)),
    OPT(0x1e, platform_name_valid, ESTR(platform_name, WLFW_MAX_PLATFORM_NAME_LEN)),
    OPT(0x1f, ddr_range_valid, ESTS(ddr_range, 14, WLFW_MAX_HOST_DDR_RANGE)),
    OPT(0x20, host_build_type_valid, EU32(host_build_type)),
    OPT(0x21, mlo_capable_valid, EU8(mlo_capable)),
    OPT(0x22, mlo_chip_id_valid, EU16(mlo_chip_id)),
    OPT(0x23, mlo_group_id_valid, EU8(mlo_group_id)),
    OPT(0x24, max_mlo_peer_valid, EU16(max_mlo_peer)),
    OPT(0x25, mlo_num_chips_valid, EU8(mlo_num_chips)),
    OPT(0x26, mlo_chip_info_valid, ESTS(mlo_chip_info, 17, WLFW_MAX_MLO_CHIP)),
    OPT(0x27, feature_list_valid, EU64(feature_list)),
    OPT(0x28, num_wlan_clients_valid, EU16(num_wlan_clients)),
    OPT(0x29, num_wlan_vaps_valid, EU8(num_wlan_vaps)),
    OPT(0x2a, wake_msi_addr_valid, EU32(wake_msi_addr)),
    OPT(0x2b, wlan_enable_delay_valid, EU32(wlan_enable_delay)),
    OPT(0x2c, ddr_type_valid, EU32(ddr_type)),
    OPT(0x2d, gpio_info_valid, EVAR(gpio_info_len, EU32(gpio_info), WLFW_MAX_NUM_GPIO_INFO)),
    OPT(0x2e, fw_ini_cfg_support_valid, EU8(fw_ini_cfg_support)),
    OPT(0x2f, mlo_chip_v2_info_valid, ESTS(mlo_chip_v2_info, 18, WLFW_MAX_MLO_CHIP_V2)),
    OPT(0x30, pcie_link_info_valid, EST(pcie_link_info, 23)),
}));
}
namespace request_mem_ind {
using M = wlfw_request_mem_ind_msg;
WLFW_PROG(prog, msg_prog({MAND(0x01, EVAR(mem_seg_len, EST(mem_seg, 8), WLFW_MAX_NUM_MEM_SEG))}));
}
namespace respond_mem_req {
using M = wlfw_respond_mem_req_msg;
WLFW_PROG(prog, msg_prog({MAND(0x01, EVAR(mem_seg_len, EST(mem_seg, 9), WLFW_MAX_NUM_MEM_SEG))}));
}
namespace respond_mem_resp {
using M = wlfw_respond_mem_resp_msg;
WLFW_PROG(prog, msg_prog({
    RESULT(resp),
    OPT(0x10, share_mem_valid, EVAR(share_mem_len, EST(share_mem, 22), WLFW_MAX_SHARE_MEM)),
}));
}
namespace fw_init_done_ind {
using M = wlfw_fw_init_done_ind_msg;
WLFW_PROG(prog, msg_prog({
    OPT(0x10, hang_data_addr_offset_valid, EU32(hang_data_addr_offset)),
    OPT(0x11, hang_data_length_valid, EU16(hang_data_length)),
    OPT(0x12, soft_sku_features_valid, EU64(soft_sku_features)),
}));
}
namespace rejuvenate_ind {
using M = wlfw_rejuvenate_ind_msg;
WLFW_PROG(prog, msg_prog({
    OPT(0x10, cause_for_rejuvenation_valid, EU8(cause_for_rejuvenation)),
    OPT(0x11, requesting_sub_system_valid, EU8(requesting_sub_system)),
    OPT(0x12, line_number_valid, EU16(line_number)),
    OPT(0x13, function_name_valid, ESTR(function_name, WLFW_MAX_BUILD_ID_LEN)),
}));
}
namespace u64_opt {
using M = wlfw_u64_opt_msg;
WLFW_PROG(prog, msg_prog({OPT(0x10, value_valid, EU64(value))}));
}
namespace dynamic_feature_mask_resp {
using M = wlfw_dynamic_feature_mask_resp_msg;
WLFW_PROG(prog, msg_prog({
    RESULT(resp),
    OPT(0x10, prev_mask_valid, EU64(prev_mask)),
    OPT(0x11, curr_mask_valid, EU64(curr_mask)),
}));
}
namespace addr_size_req { /* 0x3C, 0x5A, 0x60 */
using M = wlfw_m3_info_req_msg;
WLFW_PROG(prog, msg_prog({MAND(0x01, EU64(addr)), MAND(0x02, EU32(size))}));
}
namespace xo_cal_ind {
using M = wlfw_xo_cal_ind_msg;
WLFW_PROG(prog, msg_prog({MAND(0x01, EU8(xo_cal_data))}));
}
namespace trace_mem_info_req {
using M = wlfw_trace_mem_info_req_msg;
WLFW_PROG(prog, msg_prog({
    MAND(0x01, EVAR(mem_seg_len, EST(mem_seg, 9), WLFW_MAX_NUM_MEM_SEG)),
    OPT(0x10, end_valid, EU8(end)),
}));
}
namespace file_save_ind {
using M = wlfw_file_save_ind_msg;
WLFW_PROG(prog, msg_prog({
    MAND(0x01, EU32(source)),
    MAND(0x02, EU32(total_size)),
    OPT(0x10, mem_seg_valid, EVAR(mem_seg_len, EST(mem_seg, 9), WLFW_MAX_NUM_MEM_SEG)),
    OPT(0x11, file_name_valid, ESTR(file_name, WLFW_MAX_STR_LEN)),
}));
}
namespace file_data_req {
using M = wlfw_file_data_req_msg;
WLFW_PROG(prog, msg_prog({MAND(0x01, EU32(seg_id))}));
}
namespace file_data_resp {
using M = wlfw_file_data_resp_msg;
WLFW_PROG(prog, msg_prog({
    RESULT(resp),
    OPT(0x10, total_size_valid, EU32(total_size)),
    OPT(0x11, seg_id_valid, EU32(seg_id)),
    OPT(0x12, data_valid, EDATA(data, data_len)),
    OPT(0x13, end_valid, EU8(end)),
}));
}
namespace trace_config_download_req {
using M = wlfw_trace_config_download_req_msg;
WLFW_PROG(prog, msg_prog({
    OPT(0x10, total_size_valid, EU32(total_size)),
    OPT(0x11, seg_id_valid, EU32(seg_id)),
    OPT(0x12, data_valid, EDATA(data, data_len)),
    OPT(0x13, end_valid, EU8(end)),
}));
}
namespace wfc_call_status_req {
using M = wlfw_wfc_call_status_req_msg;
WLFW_PROG(prog, msg_prog({
    OPT(0x10, status_valid, EU32(status)),
    OPT(0x11, twt_ie_valid, EU64(twt_ie)),
    OPT(0x12, opt_12_valid, EU32(opt_12)),
}));
}
namespace trace_free_ind {
using M = wlfw_trace_free_ind_msg;
WLFW_PROG(prog, msg_prog({OPT(0x10, mem_seg_valid, EVAR(mem_seg_len, EST(mem_seg, 9), WLFW_MAX_NUM_MEM_SEG))}));
}
namespace get_info_resp {
using M = wlfw_get_info_resp_msg;
WLFW_PROG(prog, msg_prog({RESULT(resp), OPT(0x10, value_valid, EU64(value))}));
}
namespace wfc_call_data_req {
using M = wlfw_wfc_call_data_req_msg;
WLFW_PROG(prog, msg_prog({
    MAND(0x01, EVAR16(data_len, el_int(WM(data), 1), WLFW_MAX_WFC_CALL_DATA)),
    OPT(0x10, opt_10_valid, EU8(opt_10)),
    OPT(0x11, opt_11_valid, EU8(opt_11)),
    OPT(0x12, opt_12_valid, EU8(opt_12)),
    OPT(0x13, opt_13_valid, EU64(opt_13)),
    OPT(0x14, opt_14_valid, EU16(opt_14)),
    OPT(0x15, opt_15_valid, EU32(opt_15)),
}));
}
namespace phy_cap_data_req {
using M = wlfw_phy_cap_data_req_msg;
WLFW_PROG(prog, msg_prog({MAND(0x01, EU8(type)), MAND(0x02, EDATA(data, data_len))}));
}
namespace respond_get_info_ind {
using M = wlfw_respond_get_info_ind_msg;
WLFW_PROG(prog, msg_prog({
    MAND(0x01, EDATA(data, data_len)),
    OPT(0x10, type_valid, EU8(type)),
    OPT(0x11, is_last_valid, EU8(is_last)),
    OPT(0x12, seq_no_valid, EU32(seq_no)),
}));
}
namespace device_info_resp {
using M = wlfw_device_info_resp_msg;
WLFW_PROG(prog, msg_prog({
    RESULT(resp),
    OPT(0x10, bar_addr_valid, EU64(bar_addr)),
    OPT(0x11, bar_size_valid, EU32(bar_size)),
    OPT(0x12, mhi_state_info_addr_valid, EU64(mhi_state_info_addr)),
    OPT(0x13, mhi_state_info_size_valid, EU32(mhi_state_info_size)),
}));
}
namespace m3_dump_upload_req_ind {
using M = wlfw_m3_dump_upload_req_ind_msg;
WLFW_PROG(prog, msg_prog({MAND(0x01, EU32(pdev_id)), MAND(0x02, EU64(addr)), MAND(0x03, EU64(size))}));
}
namespace m3_dump_upload_done_req {
using M = wlfw_m3_dump_upload_done_req_msg;
WLFW_PROG(prog, msg_prog({MAND(0x01, EU32(pdev_id)), MAND(0x02, EU32(status))}));
}
namespace u32_opt_req {
using M = wlfw_u32_opt_req_msg;
WLFW_PROG(prog, msg_prog({OPT(0x10, value_valid, EU32(value))}));
}
namespace wfc_call_twt_config_ind {
using M = wlfw_wfc_call_twt_config_ind_msg;
WLFW_PROG(prog, msg_prog({
    OPT(0x10, twt_sta_start_valid, EU64(twt_sta_start)),
    OPT(0x11, twt_sta_int_valid, EU16(twt_sta_int)),
    OPT(0x12, twt_sta_upo_valid, EU16(twt_sta_upo)),
    OPT(0x13, twt_sta_sp_valid, EU16(twt_sta_sp)),
    OPT(0x14, twt_sta_dl_valid, EU16(twt_sta_dl)),
    OPT(0x15, twt_sta_config_changed_valid, EU8(twt_sta_config_changed)),
}));
}
namespace u32_req {
using M = wlfw_u32_req_msg;
WLFW_PROG(prog, msg_prog({MAND(0x01, EU32(value))}));
}
namespace m3_dump_segments_ind {
using M = wlfw_m3_dump_segments_ind_msg;
WLFW_PROG(prog, msg_prog({
    MAND(0x01, EU32(pdev_id)),
    MAND(0x02, EU32(no_of_valid_segments)),
    MAND(0x03, ESTS(m3_segment, 15, WLFW_MAX_M3_SEGMENTS)),
}));
}
namespace ini_file_download_req {
using M = wlfw_ini_file_download_req_msg;
WLFW_PROG(prog, msg_prog({
    OPT(0x10, file_type_valid, EU32(file_type)),
    OPT(0x11, total_size_valid, EU32(total_size)),
    OPT(0x12, seg_id_valid, EU32(seg_id)),
    OPT(0x13, file_data_valid, EDATA(file_data, file_data_len)),
    OPT(0x14, end_valid, EU8(end)),
}));
}
namespace phy_cap_resp {
using M = wlfw_phy_cap_resp_msg;
WLFW_PROG(prog, msg_prog({
    RESULT(resp),
    OPT(0x10, num_phy_valid, EU8(num_phy)),
    OPT(0x11, board_id_valid, EU32(board_id)),
    OPT(0x12, single_chip_mlo_support_valid, EU32(single_chip_mlo_support)),
    OPT(0x13, opt_13_valid, EU8(opt_13)),
}));
}
namespace tme_lite_info_req {
using M = wlfw_tme_lite_info_req_msg;
WLFW_PROG(prog, msg_prog({MAND(0x01, EU32(tme_file)), MAND(0x02, EU64(addr)), MAND(0x03, EU32(size))}));
}
namespace mlo_chip_info_req {
using M = wlfw_mlo_chip_info_req_msg;
WLFW_PROG(prog, msg_prog({
    OPT(0x10, mlo_capable_valid, EU8(mlo_capable)),
    OPT(0x11, mlo_chip_id_valid, EU16(mlo_chip_id)),
    OPT(0x12, mlo_group_id_valid, EU8(mlo_group_id)),
    OPT(0x13, max_mlo_peer_valid, EU16(max_mlo_peer)),
    OPT(0x14, mlo_num_chips_valid, EU8(mlo_num_chips)),
    OPT(0x15, mlo_chip_info_valid, ESTS(mlo_chip_info, 17, WLFW_MAX_MLO_CHIP)),
    OPT(0x16, mlo_chip_v2_info_valid, ESTS(mlo_chip_v2_info, 18, WLFW_MAX_MLO_CHIP_V2)),
}));
}

/* ---- the tables ---------------------------------------------------------------------- */

#define TYPE(n) zeph_idl_struct_entry{sizeof(s_type<n>::type), s##n::prog.data()}

const zeph_idl_struct_entry k_wlfw_type_array[] = {
    TYPE(0),  TYPE(1),  TYPE(2),  TYPE(3),  TYPE(4),  TYPE(5),  TYPE(6),  TYPE(7),  TYPE(8),
    TYPE(9),  TYPE(10), TYPE(11), TYPE(12), TYPE(13), TYPE(14), TYPE(15), TYPE(16), TYPE(17),
    TYPE(18), TYPE(19), TYPE(20), TYPE(21), TYPE(22), TYPE(23), TYPE(24),
};
static_assert(sizeof(k_wlfw_type_array) / sizeof(k_wlfw_type_array[0]) == k_n_types, "S0 to S24");

/* One row per message: kind, id, maximum encoded length, structure and
 * program.  Rows run requests, responses, indications, each by id; a row's
 * index is its message reference. */
struct msg_row {
    uint32_t kind;
    uint16_t id;
    uint16_t max_len;
    zeph_idl_struct_entry msg;
};

constexpr uint32_t R = ZEPH_IDL_REQUEST, A = ZEPH_IDL_RESPONSE, I = ZEPH_IDL_INDICATION;
#define ROW(kind, id, max, T, ns) msg_row{kind, id, max, {sizeof(T), ns::prog.data()}}
#define ROW_EMPTY(kind, id) msg_row{kind, id, 0, {sizeof(wlfw_empty_msg), nullptr}}
#define ROW_RESULT(id) ROW(A, id, 7, wlfw_generic_resp_msg, generic_resp)

constexpr msg_row k_rows[] = {
    ROW(R, 0x20, 90, wlfw_ind_register_req_msg, ind_register_req),
    ROW(R, 0x22, 22, wlfw_wlan_mode_req_msg, wlan_mode_req),
    ROW(R, 0x23, 1110, wlfw_wlan_cfg_req_msg, wlan_cfg_req),
    ROW_EMPTY(R, 0x24),
    ROW(R, 0x25, 6182, wlfw_bdf_download_req_msg, bdf_download_req),
    ROW(R, 0x26, 43, wlfw_cal_report_req_msg, cal_report_req),
    ROW(R, 0x27, 6185, wlfw_cal_download_req_msg, cal_download_req),
    ROW(R, 0x29, 14, wlfw_cal_update_req_msg, cal_update_req),
    ROW(R, 0x2D, 18, wlfw_msa_info_req_msg, msa_info_req),
    ROW_EMPTY(R, 0x2E),
    ROW(R, 0x2F, 4, wlfw_u8_opt_req_msg, u8_opt_req),
    ROW(R, 0x30, 21, wlfw_athdiag_read_req_msg, athdiag_read_req),
    ROW(R, 0x31, 6163, wlfw_athdiag_write_req_msg, athdiag_write_req),
    ROW(R, 0x32, 11, wlfw_vbatt_req_msg, vbatt_req),
    ROW(R, 0x33, 9, wlfw_mac_addr_req_msg, mac_addr_req),
    ROW(R, 0x34, 581, wlfw_host_cap_req_msg, host_cap_req),
    ROW(R, 0x36, 888, wlfw_respond_mem_req_msg, respond_mem_req),
    ROW_EMPTY(R, 0x3A),
    ROW(R, 0x3B, 11, wlfw_u64_opt_msg, u64_opt),
    ROW(R, 0x3C, 18, wlfw_m3_info_req_msg, addr_size_req),
    ROW(R, 0x40, 892, wlfw_trace_mem_info_req_msg, trace_mem_info_req),
    ROW(R, 0x42, 7, wlfw_file_data_req_msg, file_data_req),
    ROW(R, 0x43, 4, wlfw_u8_opt_req_msg, u8_opt_req),
    ROW(R, 0x44, 6167, wlfw_trace_config_download_req_msg, trace_config_download_req),
    ROW(R, 0x45, 25, wlfw_wfc_call_status_req_msg, wfc_call_status_req),
    ROW_EMPTY(R, 0x47),
    ROW(R, 0x48, 11, wlfw_u64_opt_msg, u64_opt),
    ROW(R, 0x49, 296, wlfw_wfc_call_data_req_msg, wfc_call_data_req),
    ROW(R, 0x4A, 6153, wlfw_phy_cap_data_req_msg, phy_cap_data_req),
    ROW_EMPTY(R, 0x4C),
    ROW(R, 0x4E, 14, wlfw_m3_dump_upload_done_req_msg, m3_dump_upload_done_req),
    ROW(R, 0x4F, 7, wlfw_u32_opt_req_msg, u32_opt_req),
    ROW(R, 0x50, 7, wlfw_u32_opt_req_msg, u32_opt_req),
    ROW(R, 0x53, 7, wlfw_u32_req_msg, u32_req),
    ROW(R, 0x55, 4, wlfw_u8_opt_req_msg, u8_opt_req),
    ROW(R, 0x56, 6174, wlfw_ini_file_download_req_msg, ini_file_download_req),
    ROW_EMPTY(R, 0x57),
    ROW(R, 0x58, 7, wlfw_u32_opt_req_msg, u32_opt_req),
    ROW(R, 0x59, 7, wlfw_u32_req_msg, u32_req),
    ROW(R, 0x5A, 18, wlfw_m3_info_req_msg, addr_size_req),
    ROW(R, 0x5B, 25, wlfw_tme_lite_info_req_msg, tme_lite_info_req),
    ROW(R, 0x5D, 7, wlfw_u32_req_msg, u32_req),
    ROW(R, 0x5E, 7, wlfw_u32_req_msg, u32_req),
    ROW(R, 0x5F, 122, wlfw_mlo_chip_info_req_msg, mlo_chip_info_req),
    ROW(R, 0x60, 18, wlfw_m3_info_req_msg, addr_size_req),

    ROW(A, 0x20, 18, wlfw_ind_register_resp_msg, ind_register_resp),
    ROW_RESULT(0x22),
    ROW_RESULT(0x23),
    ROW(A, 0x24, 1171, wlfw_cap_resp_msg, cap_resp),
    ROW(A, 0x25, 18, wlfw_bdf_download_resp_msg, bdf_download_resp),
    ROW_RESULT(0x26),
    ROW_RESULT(0x27),
    ROW(A, 0x29, 6188, wlfw_cal_update_resp_msg, cal_update_resp),
    ROW(A, 0x2D, 37, wlfw_msa_info_resp_msg, msa_info_resp),
    ROW_RESULT(0x2E),
    ROW_RESULT(0x2F),
    ROW(A, 0x30, 6156, wlfw_athdiag_read_resp_msg, athdiag_read_resp),
    ROW_RESULT(0x31),
    ROW_RESULT(0x32),
    ROW_RESULT(0x33),
    ROW_RESULT(0x34),
    ROW(A, 0x36, 171, wlfw_respond_mem_resp_msg, respond_mem_resp),
    ROW_RESULT(0x3A),
    ROW(A, 0x3B, 29, wlfw_dynamic_feature_mask_resp_msg, dynamic_feature_mask_resp),
    ROW_RESULT(0x3C),
    ROW_RESULT(0x40),
    ROW(A, 0x42, 6174, wlfw_file_data_resp_msg, file_data_resp),
    ROW_RESULT(0x43),
    ROW_RESULT(0x44),
    ROW_RESULT(0x45),
    ROW(A, 0x47, 18, wlfw_get_info_resp_msg, get_info_resp),
    ROW_RESULT(0x48),
    ROW_RESULT(0x49),
    ROW_RESULT(0x4A),
    ROW(A, 0x4C, 43, wlfw_device_info_resp_msg, device_info_resp),
    ROW_RESULT(0x4E),
    ROW_RESULT(0x4F),
    ROW_RESULT(0x50),
    ROW_RESULT(0x53),
    ROW_RESULT(0x55),
    ROW_RESULT(0x56),
    ROW(A, 0x57, 29, wlfw_phy_cap_resp_msg, phy_cap_resp),
    ROW_RESULT(0x58),
    ROW_RESULT(0x59),
    ROW_RESULT(0x5A),
    ROW_RESULT(0x5B),
    ROW_RESULT(0x5D),
    ROW_RESULT(0x5E),
    ROW_RESULT(0x5F),
    ROW_RESULT(0x60),

    ROW_EMPTY(I, 0x21),
    ROW(I, 0x28, 21, wlfw_initiate_cal_download_ind_msg, initiate_cal_download_ind),
    ROW(I, 0x2A, 21, wlfw_initiate_cal_update_ind_msg, initiate_cal_update_ind),
    ROW(I, 0x2B, 12, wlfw_msa_ready_ind_msg, msa_ready_ind),
    ROW(I, 0x2C, 21, wlfw_fw_status_ind_msg, fw_status_ind),
    ROW(I, 0x35, 1824, wlfw_request_mem_ind_msg, request_mem_ind),
    ROW_EMPTY(I, 0x37),
    ROW(I, 0x38, 23, wlfw_fw_init_done_ind_msg, fw_init_done_ind),
    ROW(I, 0x39, 144, wlfw_rejuvenate_ind_msg, rejuvenate_ind),
    ROW(I, 0x3D, 4, wlfw_xo_cal_ind_msg, xo_cal_ind),
    ROW(I, 0x3E, 11, wlfw_u64_opt_msg, u64_opt),
    ROW(I, 0x3F, 1824, wlfw_request_mem_ind_msg, request_mem_ind),
    ROW(I, 0x41, 921, wlfw_file_save_ind_msg, file_save_ind),
    ROW(I, 0x46, 888, wlfw_trace_free_ind_msg, trace_free_ind),
    ROW(I, 0x4B, 6164, wlfw_respond_get_info_ind_msg, respond_get_info_ind),
    ROW(I, 0x4D, 29, wlfw_m3_dump_upload_req_ind_msg, m3_dump_upload_req_ind),
    ROW(I, 0x51, 35, wlfw_wfc_call_twt_config_ind_msg, wfc_call_twt_config_ind),
    ROW_EMPTY(I, 0x52),
    ROW(I, 0x54, 387, wlfw_m3_dump_segments_ind_msg, m3_dump_segments_ind),
    ROW(I, 0x5C, 7, wlfw_u32_req_msg, u32_req),
};
constexpr uint32_t k_n_msgs = sizeof(k_rows) / sizeof(k_rows[0]);
static_assert(k_n_msgs == 110, "45 requests, 45 responses, 20 indications");

constexpr uint32_t count_of(uint32_t kind)
{
    uint32_t n = 0;
    for (const msg_row &r : k_rows)
        n += r.kind == kind;
    return n;
}

constexpr uint32_t k_n_req = count_of(R), k_n_resp = count_of(A), k_n_ind = count_of(I);
static_assert(k_n_req == 45 && k_n_resp == 45 && k_n_ind == 20, "the service's message counts");

constexpr std::array<zeph_idl_struct_entry, k_n_msgs> make_msgs()
{
    std::array<zeph_idl_struct_entry, k_n_msgs> a{};
    for (uint32_t i = 0; i < k_n_msgs; i++)
        a[i] = k_rows[i].msg;
    return a;
}

/* The message list of one kind; its references are row indexes of this
 * table (referenced table 0). */
template <uint32_t KIND, uint32_t N>
constexpr std::array<zeph_idl_msg_entry, N> make_list()
{
    std::array<zeph_idl_msg_entry, N> a{};
    uint32_t n = 0;
    for (uint32_t i = 0; i < k_n_msgs; i++) {
        if (k_rows[i].kind != KIND)
            continue;
        if (n > 0 && a[n - 1].msg_id >= k_rows[i].id)
            wlfw_prog_error("message list not sorted by id");
        a[n++] = zeph_idl_msg_entry{k_rows[i].id, (uint16_t)i, k_rows[i].max_len};
    }
    return a;
}

constexpr uint16_t largest_max_len()
{
    uint16_t m = 0;
    for (const msg_row &r : k_rows)
        m = r.max_len > m ? r.max_len : m;
    return m;
}
constexpr uint32_t k_max_msg_len = 6188;
static_assert(largest_max_len() == k_max_msg_len, "the service's maximum is its largest message's");

constexpr std::array<zeph_idl_struct_entry, k_n_msgs> k_wlfw_msgs = make_msgs();
constexpr std::array<zeph_idl_msg_entry, k_n_req> k_req_list = make_list<R, k_n_req>();
constexpr std::array<zeph_idl_msg_entry, k_n_resp> k_resp_list = make_list<A, k_n_resp>();
constexpr std::array<zeph_idl_msg_entry, k_n_ind> k_ind_list = make_list<I, k_n_ind>();

/* The common table: the result type and four shapes any service may use. */
const zeph_idl_struct_entry k_common_type_array[] = {{sizeof(wlfw_resp_result), c_result::prog.data()}};
const zeph_idl_struct_entry k_common_msgs[] = {
    {sizeof(wlfw_generic_resp_msg), c_resp::prog.data()},
    {sizeof(wlfw_empty_msg), nullptr},
    {sizeof(wlfw_u32_req_msg), c_u32::prog.data()},
    {sizeof(wlfw_u32_opt_req_msg), c_u32_opt::prog.data()},
};

/* Each table's entry 0 is itself, so each refers to its own address. */
extern const zeph_idl_type_table k_common_types;
extern const zeph_idl_type_table k_wlfw_types;
const zeph_idl_type_table *const k_common_refs[] = {&k_common_types};
const zeph_idl_type_table *const k_wlfw_refs[] = {&k_wlfw_types, &k_common_types};

const zeph_idl_type_table k_common_types = {1, 4, 1, {}, k_common_type_array, k_common_msgs, k_common_refs,
                                            nullptr};
const zeph_idl_type_table k_wlfw_types = {(uint16_t)k_n_types, (uint16_t)k_n_msgs, 2, {},
                                          k_wlfw_type_array, k_wlfw_msgs.data(), k_wlfw_refs, nullptr};

const zeph_idl_service_object k_wlfw_svc = {
    6, WLFW_SERVICE_VERS_V01, WLFW_SERVICE_ID_V01, k_max_msg_len,
    (uint16_t)k_n_req, (uint16_t)k_n_resp, (uint16_t)k_n_ind, 0,
    k_req_list.data(), k_resp_list.data(), k_ind_list.data(),
    &k_wlfw_types, 1, nullptr,
};

}  // namespace

const zeph_idl_service_object *wlfw_get_service_object_v01(void)
{
    return &k_wlfw_svc;
}
