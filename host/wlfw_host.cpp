/*
 * The host peer's firmware-service client and the wlfw message printer
 * (see wlfw_host.h).
 *
 * The printer walks the raw TLVs of a message against a small table per
 * message and direction: "TT name:kind" entries, the kind telling how the
 * value is laid out on the wire.  Every value is checked against the bytes
 * its TLV really holds: a value of the wrong size prints as its bytes, an
 * array whose count does not fit prints as malformed, and nothing is read
 * past the TLV.  The image is not trusted.
 */
#include "host/wlfw_host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace host {

/* ---- host memory ---------------------------------------------------------------------------- */

uint32_t host_mem_alloc::alloc(uint32_t size, uint32_t align)
{
    // Addresses are handed out by moving next_ upwards, and neither allocator method gives memory
    // back. Zero is the failure value, returned for an empty request or an alignment that is not a
    // power of two; the mask arithmetic below works only for powers of two.
    if (size == 0 || align == 0 || (align & (align - 1)) != 0)
        return 0;
    // A lent range takes precedence over mem_. Only its base and size are known here, so addresses
    // are counted out without touching the memory, and unlike the path below nothing is cleared.
    if (lend_size_ != 0) {
        // Rounds next_ up to the alignment: with next_ 0x1234 and align 0x1000 the result is
        // 0x2000. The sum is made in 64 bits so that a large size cannot wrap round and pass the
        // limit check.
        uint64_t at = (static_cast<uint64_t>(next_) + align - 1) & ~static_cast<uint64_t>(align - 1);
        if (at + size > lend_size_)
            return 0;
        next_ = static_cast<uint32_t>(at + size);
        return lend_base_ + static_cast<uint32_t>(at);
    }
    if (mem_.base == nullptr)
        return 0;
    uint64_t start = (static_cast<uint64_t>(next_) + align - 1) & ~static_cast<uint64_t>(align - 1);
    // Once alloc_group has taken the top of the memory, ordinary allocations must stop where the
    // group begins; before that they may run to the end of mem_.
    const uint32_t end = group_size_ != 0 ? group_at_ : mem_.size;
    if (start + size > end)
        return 0;
    next_ = static_cast<uint32_t>(start + size);
    uint32_t bus = hostlink::HOST_MEM_BUS_BASE + static_cast<uint32_t>(start);
    // Clears the block through the host mapping before its bus address is given out, so the
    // receiver never finds what an earlier user of the memory left there.
    memset(mem_.at(bus, size), 0, size);
    return bus;
}

// Gives callers of the same allocator one common block, cut from the top of mem_ while alloc grows
// from the bottom. The first successful call fixes its place and size; later calls get the same
// bus address as long as they fit.
uint32_t host_mem_alloc::alloc_group(uint32_t size, uint32_t align)
{
    // With a lent range, or with no mapping at all, there is no shared block: the request is an
    // ordinary allocation, and each call gets its own address or 0.
    if (lend_size_ != 0 || mem_.base == nullptr)
        return alloc(size, align);
    // The check of size against mem_.size must come before the subtraction further down, which
    // would otherwise wrap below zero.
    if (size == 0 || align == 0 || (align & (align - 1)) != 0 || size > mem_.size)
        return 0;
    // The block is not cleared again here, since an earlier holder may already be using it. A
    // request larger than the first reservation fails instead of growing or moving the block.
    if (group_size_ != 0)
        return size <= group_size_ ? hostlink::HOST_MEM_BUS_BASE + group_at_ : 0;
    // Rounds down, so the block may hold more than was asked for. With mem_.size 0x1000000, size
    // 0x180000 and align 0x100000, at becomes 0xE00000 and group_size_ 0x200000; a later request
    // of up to 0x200000 bytes still fits.
    const uint32_t at = (mem_.size - size) & ~(align - 1);
    // Ordinary allocations already reach past the chosen start, so the group would overlap them.
    // Nothing has been changed yet, and a smaller request may still succeed.
    if (at < next_)
        return 0;
    group_at_ = at;
    group_size_ = mem_.size - at;
    const uint32_t bus = hostlink::HOST_MEM_BUS_BASE + at;
    memset(mem_.at(bus, size), 0, size);
    return bus;
}

/* ---- the printer ---------------------------------------------------------------------------- */

namespace {

// Indexed by message id minus 0x20, so the order is significant: id 0x24 takes entry 4, "CAP". A
// new name must go at the place of its id.
const char *const k_names[] = {
    "IND_REGISTER", "FW_READY_IND", "WLAN_MODE", "WLAN_CFG", "CAP", "BDF_DOWNLOAD", "CAL_REPORT",
    "CAL_DOWNLOAD", "INITIATE_CAL_DOWNLOAD_IND", "CAL_UPDATE", "INITIATE_CAL_UPDATE_IND",
    "MSA_READY_IND", "FW_STATUS_IND", "MSA_INFO", "MSA_READY", "INI", "ATHDIAG_READ",
    "ATHDIAG_WRITE", "VBATT", "MAC_ADDR", "HOST_CAP", "REQUEST_MEM_IND", "RESPOND_MEM",
    "FW_MEM_READY_IND", "FW_INIT_DONE_IND", "REJUVENATE_IND", "REJUVENATE_ACK",
    "DYNAMIC_FEATURE_MASK", "M3_INFO", "XO_CAL_IND", "CAL_DONE_IND", "TRACE_REQ_MEM_IND",
    "TRACE_MEM_INFO", "FILE_SAVE_IND", "FILE_DATA", "SHUTDOWN", "TRACE_CONFIG_DOWNLOAD",
    "WFC_CALL_STATUS", "TRACE_FREE_IND", "GET_INFO", "ANTENNA_SWITCH", "WFC_CALL_DATA",
    "PHY_CAP_DATA", "RESPOND_GET_INFO_IND", "DEVICE_INFO", "M3_DUMP_UPLOAD_REQ_IND",
    "M3_DUMP_UPLOAD_DONE", "SOC_WAKE", "POWER_SAVE", "WFC_CALL_TWT_CONFIG_IND",
    "TRACE_MEM_READY_IND", "THERMAL_MITIGATION", "M3_DUMP_SEGMENTS_IND", "RESTART_LEVEL",
    "INI_FILE_DOWNLOAD", "PHY_CAP", "WLAN_HW_INIT_CFG", "POWER_MODE", "AUX_UC_INFO",
    "TME_LITE_INFO", "FW_SSR_IND", "WLAN_CFG_EXT", "MLO_RECONFIG", "MLO_CHIP_INFO",
    "MEM_READY_INFO"};
static_assert(sizeof(k_names) / sizeof(k_names[0]) == 0x41, "one name per id 0x20..0x60");

// One row for each described pair of message kind and id. The kind is part of the key because the
// same TLV type can differ by direction: in 0x25, type 0x10 is a u32 in the request and an x64 in
// the response.
struct tlv_spec {
    uint32_t kind;
    uint16_t msg_id;
    const char *tlvs;
};

/* Responses also carry 0x02 result, which every response prints first. */
const tlv_spec k_specs[] = {
    {ZEPH_IDL_REQUEST, 0x20,
     "10 fw_ready_enable:u8,11 initiate_cal_download_enable:u8,12 initiate_cal_update_enable:u8,"
     "13 msa_ready_enable:u8,14 pin_connect_result_enable:u8,15 client_id:x32,"
     "16 request_mem_enable:u8,17 fw_mem_ready_enable:u8,18 fw_init_done_enable:u8,"
     "19 rejuvenate_enable:u32,1a xo_cal_enable:u8,1b cal_done_enable:u8,"
     "1c qdss_trace_req_mem_enable:u8,1d qdss_trace_save_enable:u8,1e qdss_trace_free_enable:u8,"
     "1f respond_get_info_enable:u8,20 m3_dump_upload_req_enable:u8,"
     "21 wfc_call_twt_config_enable:u8,22 qdss_mem_ready_enable:u8,"
     "23 m3_dump_upload_segments_req_enable:u8,24 fw_ssr_enable:u8"},
    {ZEPH_IDL_RESPONSE, 0x20, "10 fw_status_mask:x64"},
    {ZEPH_IDL_REQUEST, 0x22, "01 mode:u32,10 hw_debug:u8,11 opt_11:u8,12 host_option:x32"},
    {ZEPH_IDL_REQUEST, 0x23,
     "10 host_version:str,11 tgt_cfg:ce,12 svc_cfg:svc,13 shadow_reg:a4,14 shadow_reg_v2:a4,"
     "15 rri_over_ddr_cfg:2u32,16 msi_cfg:a4,17 shadow_reg_v3:a4"},
    {ZEPH_IDL_RESPONSE, 0x24,
     "10 chip_info:2u32,11 board_id:x32,12 soc_id:x32,13 fw_version:ver,14 fw_build_id:str,"
     "15 num_macs:u8,16 voltage_mv:u32,17 time_freq_hz:u32,18 otp_version:x32,"
     "19 eeprom_caldata_read_timeout:u32,1a fw_caps:x64,1b rd_card_chain_cap:u32,"
     "1c dev_mem_info:dev4,1d foundry_name:str,1e hang_data_addr_offset:x32,"
     "1f hang_data_length:u16,20 bdf_dnld_method:u32,21 hwid_bitmap:x8,22 pmu_cfg:pmu,"
     "23 ol_cpr_cfg:u8,24 regdb_mandatory:u8,25 regdb_support:u8,26 rxgainlut_support:u32,"
     "27 he_channel_width_cap:u32,28 chain_cap:2u32"},
    {ZEPH_IDL_REQUEST, 0x25,
     "01 file_id:u8,10 opt_10:u32,11 total_size:u32,12 seg_id:u32,13 data:data,14 end:u8,"
     "15 bdf_type:u8"},
    {ZEPH_IDL_RESPONSE, 0x25, "10 opt_10:x64"},
    {ZEPH_IDL_REQUEST, 0x26, "01 meta_data:a32,10 opt_10:u8,11 opt_11:u8,12 xo_cal_data:x64"},
    {ZEPH_IDL_REQUEST, 0x27,
     "01 file_id:u8,10 opt_10:u32,11 total_size:u32,12 seg_id:u32,13 data:data,14 end:u8,"
     "15 opt_15:u32"},
    {ZEPH_IDL_INDICATION, 0x28, "01 cal_id:u32,10 opt_10:u32,11 opt_11:u32"},
    {ZEPH_IDL_REQUEST, 0x29, "01 cal_id:u32,02 seg_id:u32"},
    {ZEPH_IDL_RESPONSE, 0x29,
     "10 file_id:u32,11 total_size:u32,12 seg_id:u32,13 data:data,14 end:u8,15 opt_15:u32"},
    {ZEPH_IDL_INDICATION, 0x2A, "01 cal_id:u32,02 total_size:u32,10 opt_10:u32"},
    {ZEPH_IDL_INDICATION, 0x2B, "10 opt_10:u32,11 opt_11:u16"},
    {ZEPH_IDL_INDICATION, 0x2C, "10 status:u32,11 opt_11:u32,12 result:x32"},
    {ZEPH_IDL_REQUEST, 0x2D, "01 msa_addr:x64,02 size:u32"},
    {ZEPH_IDL_RESPONSE, 0x2D, "03 mem_region_info:memcfg"},
    {ZEPH_IDL_REQUEST, 0x2F, "10 enablefwlog:u8"},
    {ZEPH_IDL_REQUEST, 0x30, "01 offset:x32,02 mem_type:u32,03 data_len:u32"},
    {ZEPH_IDL_RESPONSE, 0x30, "10 data:data"},
    {ZEPH_IDL_REQUEST, 0x31, "01 offset:x32,02 mem_type:u32,03 data:data"},
    {ZEPH_IDL_REQUEST, 0x32, "01 voltage_uv:u64"},
    {ZEPH_IDL_REQUEST, 0x33, "10 mac_addr:mac"},
    {ZEPH_IDL_REQUEST, 0x34,
     "10 num_clients:u32,11 wake_msi:x32,12 gpios:a32,13 nm_modem:u8,14 bdf_support:u8,"
     "15 bdf_cache_support:u8,16 m3_support:u8,17 m3_cache_support:u8,18 cal_filesys_support:u8,"
     "19 cal_cache_support:u8,1a cal_done:u8,1b mem_bucket:u32,1c mem_cfg_mode:u8,"
     "1d cal_duration:u16,1e platform_name:str,1f ddr_range:raw,20 host_build_type:u32,"
     "21 mlo_capable:u8,22 mlo_chip_id:u16,23 mlo_group_id:u8,24 max_mlo_peer:u16,"
     "25 mlo_num_chips:u8,26 mlo_chip_info:raw,27 feature_list:x64,28 num_wlan_clients:u16,"
     "29 num_wlan_vaps:u8,2a wake_msi_addr:x32,2b wlan_enable_delay:u32,2c ddr_type:u32,"
     "2d gpio_info:a32,2e fw_ini_cfg_support:u8,2f mlo_chip_v2_info:raw,30 pcie_link_info:2u32"},
    {ZEPH_IDL_INDICATION, 0x35, "01 mem_seg:seg8"},
    {ZEPH_IDL_REQUEST, 0x36, "01 mem_seg:seg9"},
    {ZEPH_IDL_RESPONSE, 0x36, "10 share_mem:share"},
    {ZEPH_IDL_INDICATION, 0x38,
     "10 hang_data_addr_offset:x32,11 hang_data_length:u16,12 soft_sku_features:x64"},
    {ZEPH_IDL_INDICATION, 0x39,
     "10 cause_for_rejuvenation:u8,11 requesting_sub_system:u8,12 line_number:u16,"
     "13 function_name:str"},
    {ZEPH_IDL_REQUEST, 0x3B, "10 mask:x64"},
    {ZEPH_IDL_RESPONSE, 0x3B, "10 prev_mask:x64,11 curr_mask:x64"},
    {ZEPH_IDL_REQUEST, 0x3C, "01 addr:x64,02 size:u32"},
    {ZEPH_IDL_INDICATION, 0x3D, "01 xo_cal_data:u8"},
    {ZEPH_IDL_INDICATION, 0x3E, "10 cal_data_addr:x64"},
    {ZEPH_IDL_INDICATION, 0x3F, "01 mem_seg:seg8"},
    {ZEPH_IDL_REQUEST, 0x40, "01 mem_seg:seg9,10 end:u8"},
    {ZEPH_IDL_INDICATION, 0x41, "01 source:u32,02 total_size:u32,10 mem_seg:seg9,11 file_name:str"},
    {ZEPH_IDL_REQUEST, 0x42, "01 seg_id:u32"},
    {ZEPH_IDL_RESPONSE, 0x42, "10 total_size:u32,11 seg_id:u32,12 data:data,13 end:u8"},
    {ZEPH_IDL_REQUEST, 0x43, "10 value:u8"},
    {ZEPH_IDL_REQUEST, 0x44, "10 total_size:u32,11 seg_id:u32,12 data:data,13 end:u8"},
    {ZEPH_IDL_REQUEST, 0x45, "10 status:u32,11 twt_ie:x64,12 opt_12:u32"},
    {ZEPH_IDL_INDICATION, 0x46, "10 mem_seg:seg9"},
    {ZEPH_IDL_RESPONSE, 0x47, "10 value:x64"},
    {ZEPH_IDL_REQUEST, 0x48, "10 value:x64"},
    {ZEPH_IDL_REQUEST, 0x49,
     "01 data:data,10 opt_10:u8,11 opt_11:u8,12 opt_12:u8,13 opt_13:x64,14 opt_14:u16,"
     "15 opt_15:u32"},
    {ZEPH_IDL_REQUEST, 0x4A, "01 type:u8,02 data:data"},
    {ZEPH_IDL_INDICATION, 0x4B, "01 data:data,10 type:u8,11 is_last:u8,12 seq_no:u32"},
    {ZEPH_IDL_RESPONSE, 0x4C,
     "10 bar_addr:x64,11 bar_size:u32,12 mhi_state_info_addr:x64,13 mhi_state_info_size:u32"},
    {ZEPH_IDL_INDICATION, 0x4D, "01 pdev_id:u32,02 addr:x64,03 size:u64"},
    {ZEPH_IDL_REQUEST, 0x4E, "01 pdev_id:u32,02 status:u32"},
    {ZEPH_IDL_REQUEST, 0x4F, "10 value:u32"},
    {ZEPH_IDL_REQUEST, 0x50, "10 value:u32"},
    {ZEPH_IDL_INDICATION, 0x51,
     "10 twt_sta_start:x64,11 twt_sta_int:u16,12 twt_sta_upo:u16,13 twt_sta_sp:u16,"
     "14 twt_sta_dl:u16,15 twt_sta_config_changed:u8"},
    {ZEPH_IDL_REQUEST, 0x53, "01 value:u32"},
    {ZEPH_IDL_INDICATION, 0x54, "01 pdev_id:u32,02 no_of_valid_segments:u32,03 m3_segment:raw"},
    {ZEPH_IDL_REQUEST, 0x55, "10 restart_level:u8"},
    {ZEPH_IDL_REQUEST, 0x56,
     "10 file_type:u32,11 total_size:u32,12 seg_id:u32,13 file_data:data,14 end:u8"},
    {ZEPH_IDL_RESPONSE, 0x57,
     "10 num_phy:u8,11 board_id:x32,12 single_chip_mlo_support:u32,13 opt_13:u8"},
    {ZEPH_IDL_REQUEST, 0x58, "10 value:u32"},
    {ZEPH_IDL_REQUEST, 0x59, "01 value:u32"},
    {ZEPH_IDL_REQUEST, 0x5A, "01 addr:x64,02 size:u32"},
    {ZEPH_IDL_REQUEST, 0x5B, "01 tme_file:u32,02 addr:x64,03 size:u32"},
    {ZEPH_IDL_INDICATION, 0x5C, "01 value:u32"},
    {ZEPH_IDL_REQUEST, 0x5D, "01 value:u32"},
    {ZEPH_IDL_REQUEST, 0x5E, "01 value:u32"},
    {ZEPH_IDL_REQUEST, 0x5F,
     "10 mlo_capable:u8,11 mlo_chip_id:u16,12 mlo_group_id:u8,13 max_mlo_peer:u16,"
     "14 mlo_num_chips:u8,15 mlo_chip_info:raw,16 mlo_chip_v2_info:raw"},
    {ZEPH_IDL_REQUEST, 0x60, "01 addr:x64,02 size:u32"},
};

// The parsed form of one table entry: name is what gets printed, kind selects the layout in
// value_of.
struct tlv_field {
    std::string name;
    std::string kind;
};
using field_map = std::map<uint8_t, tlv_field>;

// Splits a table string at its commas and keys the result by TLV type, read as hex: "1a
// fw_caps:x64" becomes key 0x1A with name "fw_caps" and kind "x64". An entry without a space
// followed later by a colon is dropped silently, and a repeated type keeps its last entry.
field_map parse_spec(const char *s)
{
    field_map out;
    while (s != nullptr && *s != '\0') {
        const char *end = strchr(s, ',');
        std::string e = end ? std::string(s, end) : std::string(s);
        auto sp = e.find(' '), colon = e.find(':');
        if (sp != std::string::npos && colon != std::string::npos && colon > sp)
            out[static_cast<uint8_t>(strtoul(e.substr(0, sp).c_str(), nullptr, 16))] =
                tlv_field{e.substr(sp + 1, colon - sp - 1), e.substr(colon + 1)};
        s = end ? end + 1 : nullptr;
    }
    return out;
}

const field_map &fields_of(uint32_t kind, uint16_t msg_id)
{
    // The whole table is parsed once, at the first call; C++ makes that initialisation safe
    // between threads. The map is not changed afterwards, so the returned references stay valid
    // while the program runs.
    static const std::map<std::pair<uint32_t, uint16_t>, field_map> all = [] {
        std::map<std::pair<uint32_t, uint16_t>, field_map> m;
        for (const tlv_spec &s : k_specs)
            m[{s.kind, s.msg_id}] = parse_spec(s.tlvs);
        return m;
    }();
    // Messages without a row share this empty map, which makes describe_tlvs print their TLVs as
    // plain bytes instead of failing.
    static const field_map none;
    auto it = all.find({kind, msg_id});
    return it == all.end() ? none : it->second;
}

// Reads n bytes as a little-endian number, whatever the alignment of p or the byte order of the
// host: the bytes 34 12 give 0x1234. The caller must have checked that n bytes are there; n may be
// at most 8 without losing high bytes.
uint64_t le(const uint8_t *p, size_t n)
{
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;)
        v = v << 8 | p[i];
    return v;
}

// f must hold exactly one conversion, and one that takes an unsigned long long, since that is the
// type passed. The longest decimal value has 20 digits, so the buffer holds it with room for a
// short prefix.
std::string fmt(const char *f, uint64_t v)
{
    char b[32];
    snprintf(b, sizeof b, f, static_cast<unsigned long long>(v));
    return b;
}
std::string dec(uint64_t v) { return fmt("%llu", v); }
std::string hex(uint64_t v) { return fmt("0x%llx", v); }

// Shows at most 16 bytes and marks the rest with dots, so that a large unknown TLV cannot flood
// the line.
std::string bytes_hex(const uint8_t *p, size_t n)
{
    std::string s = "<";
    for (size_t i = 0; i < n && i < 16; i++)
        s += fmt(i ? " %02llx" : "%02llx", p[i]);
    if (n > 16)
        s += " ...";
    return s + ">";
}

// Quotes at most 64 characters. Control bytes, bytes from 0x7F up and the quote itself turn into
// dots, so text from the wire can neither break the line nor end the quotation early.
std::string text(const uint8_t *p, size_t n)
{
    std::string s = "\"";
    for (size_t i = 0; i < n && i < 64; i++)
        s += (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '"') ? static_cast<char>(p[i]) : '.';
    if (n > 64)
        s += "...";
    return s + "\"";
}

/* A variable array with a one-byte count of fixed-size elements; the
 * elements' description comes from each (element pointer). */
template <typename F>
std::string array8(const uint8_t *p, size_t n, size_t elem, size_t show, F each)
{
    // Even an empty array needs its count byte, so a TLV of no bytes is not an array at all.
    if (n < 1)
        return "?[]";
    size_t cnt = p[0];
    // The size must match exactly, neither short nor with bytes left over. Two elements of 4 bytes
    // need n = 9; any other n prints as malformed. This check is what allows the loop below to
    // read each element without further tests.
    if (1 + cnt * elem != n)
        return "[" + dec(cnt) + "] malformed (" + dec(n) + " bytes)";
    std::string s = "[" + dec(cnt) + "]";
    // show == 0 is how callers ask for the count alone; each is then never called, which is why
    // they can pass one that returns an empty string.
    if (cnt == 0 || show == 0)
        return s;
    s += "{";
    for (size_t i = 0; i < cnt && i < show; i++)
        s += (i ? ", " : "") + each(p + 1 + i * elem);
    return s + (cnt > show ? ", ...}" : "}");
}

/* S8: size u32, type u32, then an S7 array (u8 count of 13-byte entries):
 * elements of different sizes, so the walk checks each one. */
std::string seg8(const uint8_t *p, size_t n)
{
    // Needed before the count is read from p[0].
    if (n < 1)
        return "?[]";
    size_t cnt = p[0], off = 1;
    std::string s = "[" + dec(cnt) + "]{";
    for (size_t i = 0; i < cnt; i++) {
        // The first test makes sure that the 9 fixed bytes are there, among them the inner count
        // at off + 8; only then may the second test read that count. One segment with two inner
        // entries takes 1 + 9 + 2 * 13 = 36 bytes in all.
        if (off + 9 > n || off + 9 + p[off + 8] * 13u > n)
            return s + "} malformed (" + dec(n) + " bytes)";
        // Only the first eight segments are printed, but the walk goes on over the others, because
        // the final length check needs the offset after the last one.
        if (i < 8)
            s += (i ? ", " : "") + dec(le(p + off, 4)) + " type " + dec(le(p + off + 4, 4));
        off += 9 + p[off + 8] * 13u;
    }
    // Every segment fitted, yet bytes remain after the last one, so the count and the length
    // disagree.
    if (off != n)
        return s + "} malformed (" + dec(n) + " bytes)";
    return s + (cnt > 8 ? ", ...}" : "}");
}

// Turns one TLV value into text according to its kind word. Each layout is compared with n before
// any byte is read, and a mismatch gives a "?" or "malformed" text in place of a value, so callers
// need not validate lengths themselves.
std::string value_of(const std::string &kind, const uint8_t *p, size_t n)
{
    static const std::map<std::string, size_t> ints = {{"u8", 1},  {"u16", 2}, {"u32", 4},
                                                       {"u64", 8}, {"x8", 1},  {"x32", 4},
                                                       {"x64", 8}};
    if (auto it = ints.find(kind); it != ints.end()) {
        if (n != it->second)
            return "?" + bytes_hex(p, n);
        // The kinds that begin with x differ from the u kinds only in printing as hex; the widths
        // are the same.
        return kind[0] == 'x' ? hex(le(p, n)) : dec(le(p, n));
    }
    if (kind == "str")
        return text(p, n);
    if (kind == "data") {
        // The value starts with its own two-byte length, which must cover exactly the rest: 02 00
        // AA BB is valid and prints as "[2 bytes]". The test n < 2 comes first because it protects
        // both the read and the subtraction.
        if (n < 2 || le(p, 2) != n - 2)
            return "? malformed (" + dec(n) + " bytes)";
        return "[" + dec(n - 2) + " bytes]";
    }
    if (kind == "2u32")
        return n == 8 ? "{" + hex(le(p, 4)) + ", " + hex(le(p + 4, 4)) + "}" : "?" + bytes_hex(p, n);
    if (kind == "mac") {
        if (n != 6)
            return "?" + bytes_hex(p, n);
        std::string s;
        for (size_t i = 0; i < 6; i++)
            s += fmt(i ? ":%02llx" : "%02llx", p[i]);
        return s;
    }
    if (kind == "ver") {
        // Four bytes of number, one byte of string length, then the string. n < 5 must be tested
        // first, as p[4] is read right after it.
        if (n < 5 || 5u + p[4] != n)
            return "?" + bytes_hex(p, n);
        return "{" + hex(le(p, 4)) + ", " + text(p + 5, p[4]) + "}";
    }
    if (kind == "dev4") {
        // Four pairs of 8-byte numbers, 16 bytes a pair, with no count in front; hence the fixed
        // 64.
        if (n != 64)
            return "?" + bytes_hex(p, n);
        std::string s = "[4]{";
        for (size_t i = 0; i < 4; i++)
            s += (i ? ", " : "") + hex(le(p + 16 * i, 8)) + "+" + hex(le(p + 16 * i + 8, 8));
        return s + "}";
    }
    // For this and the other kinds with show 0 only the element size matters: it proves that the
    // count fits the TLV, and the contents are not printed.
    if (kind == "a4")
        return array8(p, n, 4, 0, [](const uint8_t *) { return std::string(); });
    if (kind == "a32")
        return array8(p, n, 4, 8, [](const uint8_t *e) { return hex(le(e, 4)); });
    if (kind == "ce")
        return array8(p, n, 20, 0, [](const uint8_t *) { return std::string(); });
    if (kind == "svc")
        return array8(p, n, 12, 0, [](const uint8_t *) { return std::string(); });
    if (kind == "pmu")
        return array8(p, n, 48, 0, [](const uint8_t *) { return std::string(); });
    // The element is 13 bytes, of which the first 12 are printed; the last byte is counted in the
    // size but not shown.
    if (kind == "memcfg")
        return array8(p, n, 13, 4, [](const uint8_t *e) {
            return hex(le(e, 8)) + " size " + dec(le(e + 8, 4));
        });
    // 8 bytes of address, 4 of size and 4 of type are printed; the 17th byte belongs to the
    // element but is left out of the text.
    if (kind == "seg9")
        return array8(p, n, 17, 8, [](const uint8_t *e) {
            return hex(le(e, 8)) + " size " + dec(le(e + 8, 4)) + " type " + dec(le(e + 12, 4));
        });
    if (kind == "share")
        return array8(p, n, 20, 4, [](const uint8_t *e) {
            return "type " + dec(le(e, 4)) + " " + hex(le(e + 4, 8)) + "+" + hex(le(e + 12, 8));
        });
    if (kind == "seg8")
        return seg8(p, n);
    // Reached by "raw" and by any kind word not handled above, so a misspelt kind in the table
    // shows up as a bare byte count, not as an error.
    return "[" + dec(n) + " bytes]";
}

const char *kind_word(uint32_t kind)
{
    switch (kind) {
    case ZEPH_IDL_REQUEST: return "request";
    case ZEPH_IDL_RESPONSE: return "response";
    case ZEPH_IDL_INDICATION: return "indication";
    default: return "message";
    }
}

// Maps the header's control byte to the kind used by the table. -1 marks every other value, so
// callers must test for a negative result before casting it to an unsigned kind.
int kind_of_ctrl(uint8_t ctrl)
{
    switch (ctrl) {
    case 0: return ZEPH_IDL_REQUEST;
    case 2: return ZEPH_IDL_RESPONSE;
    case 4: return ZEPH_IDL_INDICATION;
    default: return -1;
    }
}

// Walks TLVs of one type byte, a two-byte little-endian length and the value. The seven bytes 02
// 04 00 00 00 00 00 in a response print as " result={0, 0}". Each item begins with its own space,
// and an empty input gives an empty string.
std::string describe_tlvs(uint32_t kind, uint16_t msg_id, const uint8_t *p, size_t n)
{
    const field_map &fields = fields_of(kind, msg_id);
    std::string s;
    size_t off = 0;
    while (off < n) {
        // Fewer than three bytes cannot hold a type and a length. Stopping here also keeps n - off
        // - 3 below from wrapping.
        if (n - off < 3) {
            s += " (malformed: " + dec(n - off) + " bytes after the last TLV)";
            break;
        }
        uint8_t type = p[off];
        // Compared with what is left, not added to off, so the check cannot overflow. Once a
        // length is wrong the start of the next TLV is unknown, so the walk ends, keeping what it
        // has printed so far.
        size_t len = static_cast<size_t>(le(p + off + 1, 2));
        if (len > n - off - 3) {
            s += " (malformed: TLV " + hex(type) + " says " + dec(len) + " bytes, " +
                 dec(n - off - 3) + " left)";
            break;
        }
        const uint8_t *v = p + off + 3;
        // Only responses give type 0x02 this meaning. In a request or an indication it is an
        // ordinary field, such as seg_id in request 0x29, and goes through the table.
        if (kind == ZEPH_IDL_RESPONSE && type == 0x02) {
            s += len == 4 ? " result={" + dec(le(v, 2)) + ", " + dec(le(v + 2, 2)) + "}"
                          : " result=?" + bytes_hex(v, len);
        } else if (auto it = fields.find(type); it != fields.end()) {
            s += " " + it->second.name + "=" + value_of(it->second.kind, v, len);
        } else {
            // A type the table does not list is still shown, by number and bytes, so nothing in
            // the message is passed over silently.
            s += " t" + hex(type) + "=" + bytes_hex(v, len);
        }
        off += 3 + len;
    }
    return s;
}

}  // namespace

const char *wlfw_msg_name(uint16_t msg_id)
{
    // The bounds are those of k_names; without them an id below 0x20 would index before the table.
    if (msg_id < 0x20 || msg_id > 0x60)
        return "UNKNOWN";
    return k_names[msg_id - 0x20];
}

std::string wlfw_describe(uint32_t kind, uint16_t msg_id, const uint8_t *tlv, size_t n)
{
    std::string s = std::string(kind_word(kind)) + " " + fmt("0x%02llx", msg_id) + " " +
                    wlfw_msg_name(msg_id) + ":";
    std::string body = describe_tlvs(kind, msg_id, tlv, n);
    return s + (body.empty() ? " (no TLVs)" : body);
}

std::string wlfw_describe(const zeph_message &m)
{
    if (!m.header_ok)
        return "message with a bad header (" + dec(m.raw.size()) + " bytes)";
    int kind = kind_of_ctrl(m.ctrl);
    // An unknown control value leaves no table to choose, so only the payload size is given. For
    // the known kinds the TLVs are described in full.
    std::string line = kind < 0 ? "message with control flags " + hex(m.ctrl) + " " +
                                      fmt("0x%02llx", m.msg_id) + " " + wlfw_msg_name(m.msg_id) +
                                      ": [" + dec(m.payload.size()) + " bytes]"
                                : wlfw_describe(static_cast<uint32_t>(kind), m.msg_id,
                                                m.payload.data(), m.payload.size());
    if (kind == ZEPH_IDL_INDICATION)
        return line;
    // The first colon is the one that ends the message name, as nothing before it contains one.
    // The transaction number is put in there: "response 0x24 CAP: ..." becomes "response 0x24 CAP
    // txn 3: ...". Indications have already returned without it.
    auto colon = line.find(':');
    return line.substr(0, colon) + " txn " + dec(m.txn_id) + line.substr(colon);
}

std::string zeph_header_line(const zeph_message &m, bool to_image)
{
    std::string dir = to_image ? "host->image" : "image->host";
    if (!m.header_ok)
        return "zeph " + dir + " bad header (" + dec(m.raw.size()) + " bytes)";
    int kind = kind_of_ctrl(m.ctrl);
    return "zeph " + dir + " txn " + dec(m.txn_id) + " msg " + fmt("0x%02llx", m.msg_id) + " " +
           (kind < 0 ? "ctrl " + hex(m.ctrl) : std::string(kind_word(static_cast<uint32_t>(kind)))) +
           ", " + dec(m.payload.size()) + " bytes payload";
}

/* ---- the conversation ------------------------------------------------------------------------ */

void wlfw_default_ce_cfg(wlfw_wlan_cfg_req_msg &req)
{
    // The rows below are copied in field order into tgt_cfg, so the order of these members must
    // stay in step with the rows.
    struct pipe {
        uint32_t num, dir, entries, max, flags;
    };
    static const pipe pipes[] = {{0, 2, 32, 2048, 0x10}, {1, 1, 32, 2048, 0x10},
                                 {2, 1, 64, 2048, 0x10}, {3, 2, 32, 2048, 0x20},
                                 {4, 2, 256, 256, 0x10}, {5, 1, 32, 2048, 0x10},
                                 {6, 3, 32, 65535, 0x40}, {8, 3, 32, 65535, 0x70},
                                 {9, 1, 32, 2048, 0x10}};
    static const wlfw_ce_svc_pipe_cfg_s svcs[] = {
        {0x104, 2, 3}, {0x104, 1, 2}, {0x102, 2, 3}, {0x102, 1, 2}, {0x101, 2, 3},
        {0x101, 1, 2}, {0x103, 2, 3}, {0x103, 1, 2}, {0x100, 2, 3}, {0x100, 1, 2},
        {0x001, 2, 0}, {0x001, 1, 1}, {0xFE00, 2, 0}, {0xFE00, 1, 1}, {0x300, 2, 4},
        {0x300, 1, 1}, {0x600, 1, 5}, {0x107, 1, 9}, {0x108, 1, 9}};
    // Both lists are rewritten from their start, whatever lengths req held before, but the other
    // fields of req are left alone. Callers that want those empty must clear req first.
    req.tgt_cfg_valid = 1;
    req.tgt_cfg_len = 0;
    for (const pipe &p : pipes)
        req.tgt_cfg[req.tgt_cfg_len++] = {p.num, p.dir, p.entries, p.max, p.flags};
    req.svc_cfg_valid = 1;
    req.svc_cfg_len = 0;
    for (const auto &s : svcs)
        req.svc_cfg[req.svc_cfg_len++] = s;
}

void wlfw_pcie_ce_cfg(wlfw_wlan_cfg_req_msg &req)
{
    // Starts from the full default tables and takes out whatever uses a pipe above 8. The pipe
    // list shrinks from nine entries to eight, and the services bound to pipe 9 go with it, so
    // that no service names a pipe that is not configured.
    wlfw_default_ce_cfg(req);
    uint32_t n = 0;
    // Compacts in place and keeps the order. n never passes i, so no entry is overwritten before
    // it has been read. Old entries stay behind the new length and are not counted.
    for (uint32_t i = 0; i < req.tgt_cfg_len; i++)
        if (req.tgt_cfg[i].pipe_num <= 8)
            req.tgt_cfg[n++] = req.tgt_cfg[i];
    req.tgt_cfg_len = n;
    n = 0;
    for (uint32_t i = 0; i < req.svc_cfg_len; i++)
        if (req.svc_cfg[i].pipe_num <= 8)
            req.svc_cfg[n++] = req.svc_cfg[i];
    req.svc_cfg_len = n;
}

wlfw_host::wlfw_host(svc_link &link, const hostlink::host_memory &mem)
    : client_(link, wlfw_get_service_object_v01()), alloc_(mem)
{
}

bool wlfw_host::find(uint32_t instance, int timeout_ms)
{
    return client_.find_service(instance, timeout_ms);
}

// The common path of all the requests: encode, send, wait, then collect indications. The caller
// tells the outcomes apart by the reply: send_rc not zero means that it was not encoded or sent,
// send_rc zero without answered means that no response came in time, and has_result tells whether
// result and error were found in the response.
wlfw_reply wlfw_host::request(uint16_t msg_id, const void *req, uint32_t len)
{
    wlfw_reply r;
    const zeph_idl_service_object *svc = wlfw_get_service_object_v01();
    uint32_t max_len = 0;
    // Serves two purposes: it refuses an id the service does not define as a request, and it gives
    // the largest encoded size, so the buffer is large enough before encoding starts.
    r.send_rc = zeph_idl_get_max_msg_len(svc, ZEPH_IDL_REQUEST, msg_id, &max_len);
    if (r.send_rc != 0)
        return r;
    std::vector<uint8_t> payload(max_len);
    uint32_t n = 0;
    r.send_rc = zeph_idl_encode(svc, ZEPH_IDL_REQUEST, msg_id, req, len, payload.data(), max_len, &n);
    if (r.send_rc != 0)
        return r;
    // Cuts the buffer to the encoded length; otherwise the unused tail would be sent as if it were
    // TLVs.
    payload.resize(n);
    uint16_t txn = 0;
    r.send_rc = client_.send_request_payload(msg_id, payload, &txn);
    // The client reports only the transaction number, so the message is packed again for the
    // observer, with control 0 for a request. This is done before send_rc is tested, so a request
    // whose sending failed is observed too.
    seen(zeph_unpack(zeph_pack(0, txn, msg_id, payload)), true);
    if (r.send_rc != 0)
        return r;
    if (!client_.wait_response(txn, r.msg, timeout_ms_))
        return r;
    r.answered = true;
    seen(r.msg, false);
    r.has_result = zeph_client::result_of(r.msg, r.result, r.error);
    // Indications that arrived before the response are held by the client;
    // take them now so that the observer sees them in arrival order.
    zeph_message m;
    while (client_.recv(m, 0)) {
        // Must come before the move, which empties m. The queue filled here is what wait_ind
        // searches first, so an indication that overtakes a response is not lost.
        seen(m, false);
        inds_.push_back(std::move(m));
    }
    return r;
}

wlfw_reply wlfw_host::ind_register(uint32_t client_id, bool cal_update)
{
    wlfw_ind_register_req_msg req = {};
    req.client_id_valid = 1;
    req.client_id = client_id;
    // The chained assignments set the valid flag and the value together; the flag says that the
    // optional field is present.
    req.fw_ready_enable_valid = req.fw_ready_enable = 1;
    req.initiate_cal_download_enable_valid = req.initiate_cal_download_enable = 1;
    // Without cal_update both the flag and the value are 0, so the field is marked as absent
    // rather than present with the value 0.
    req.initiate_cal_update_enable_valid = req.initiate_cal_update_enable = cal_update ? 1 : 0;
    req.msa_ready_enable_valid = req.msa_ready_enable = 1;
    req.pin_connect_result_enable_valid = req.pin_connect_result_enable = 1;
    req.request_mem_enable_valid = req.request_mem_enable = 1;
    req.fw_mem_ready_enable_valid = req.fw_mem_ready_enable = 1;
    req.fw_init_done_enable_valid = req.fw_init_done_enable = 1;
    req.cal_done_enable_valid = req.cal_done_enable = 1;
    req.qdss_trace_req_mem_enable_valid = req.qdss_trace_req_mem_enable = 1;
    req.qdss_trace_save_enable_valid = req.qdss_trace_save_enable = 1;
    req.qdss_trace_free_enable_valid = req.qdss_trace_free_enable = 1;
    req.qdss_mem_ready_enable_valid = req.qdss_mem_ready_enable = 1;
    return request(ZEPH_WLFW_IND_REGISTER_V01, &req, sizeof req);
}

wlfw_reply wlfw_host::host_cap(uint32_t num_clients)
{
    wlfw_host_cap_req_msg req = {};
    req.num_clients_valid = 1;
    req.num_clients = num_clients;
    return request(ZEPH_WLFW_HOST_CAP_V01, &req, sizeof req);
}

wlfw_reply wlfw_host::host_cap_mlo(uint32_t num_clients, uint8_t self, uint8_t chips)
{
    wlfw_host_cap_req_msg req = {};
    req.num_clients_valid = 1;
    req.num_clients = num_clients;
    req.mlo_capable_valid = 1;
    req.mlo_capable = 1;
    req.mlo_chip_id_valid = 1;
    req.mlo_chip_id = self;
    req.max_mlo_peer_valid = 1;
    req.mlo_num_chips_valid = 1;
    // The clamp protects mlo_chip_info, since the loop below runs to this count and not to chips.
    req.mlo_num_chips = std::min<uint8_t>(chips, WLFW_MAX_MLO_CHIP);
    req.mlo_chip_info_valid = 1;
    for (uint8_t i = 0; i < req.mlo_num_chips; i++)
        req.mlo_chip_info[i] = wlfw_host_mlo_chip_info_s{i, 1, {i, 0}, {1, 0}};
    return request(ZEPH_WLFW_HOST_CAP_V01, &req, sizeof req);
}

/* The segment types of the cal DB area and of the AFC memory. */
constexpr uint32_t WLFW_MEM_SEG_CALDB = 4;
constexpr uint32_t WLFW_MEM_SEG_AFC = 10;
/* The multi-link group's shared memory, one for all its chips. */
constexpr uint32_t WLFW_MEM_SEG_MLO = 8;
// 1 MiB. It has to be a power of two, as alloc_group rounds with a mask.
constexpr uint32_t WLFW_MLO_SEG_ALIGN = 1u << 20;

// Answers each wanted segment with one of the same type at the same index. Memory comes from the
// bump allocator, except for the multi-link type, which gets the block shared by its group. The
// blocks are not released if the request then fails.
wlfw_reply wlfw_host::respond_mem(const wlfw_request_mem_ind_msg &ind)
{
    wlfw_respond_mem_req_msg req = {};
    // Bounds the count from the indication by the array size before it is used as an index limit.
    uint32_t n = std::min<uint32_t>(ind.mem_seg_len, WLFW_MAX_NUM_MEM_SEG);
    req.mem_seg_len = n;
    for (uint32_t i = 0; i < n; i++) {
        const wlfw_mem_seg_s &want = ind.mem_seg[i];
        wlfw_mem_seg_resp_s &seg = req.mem_seg[i];
        seg.type = want.type;
        seg.size = want.size;
        // A segment of size 0 skips the allocator and is answered with address 0.
        seg.addr = want.size == 0                  ? 0
                   : want.type == WLFW_MEM_SEG_MLO ? alloc_.alloc_group(want.size, WLFW_MLO_SEG_ALIGN)
                                                   : alloc_.alloc(want.size);
        // No memory was found, or none was wanted: the segment stays in the list, so the indexes
        // still match the indication, but with size 0 and not the wanted size.
        if (seg.addr == 0)
            seg.size = 0;
        // Remembers where this area was placed. If the type occurs more than once the last one
        // counts, and a failed allocation leaves address and size 0.
        if (want.type == WLFW_MEM_SEG_AFC) {
            afc_addr_ = seg.addr;
            afc_size_ = seg.size;
        }
        if (want.type == WLFW_MEM_SEG_CALDB) {
            caldb_addr_ = seg.addr;
            caldb_size_ = seg.size;
        }
    }
    return request(ZEPH_WLFW_RESPOND_MEM_V01, &req, sizeof req);
}

wlfw_reply wlfw_host::wlan_cfg(bool pcie)
{
    /* Off the stack, one per thread: hosts of two images may run at once. */
    static thread_local wlfw_wlan_cfg_req_msg req;
    // The object outlives the call, so fields from the previous request on this thread must be
    // cleared first; the table functions set only the pipe and service lists.
    req = {};
    if (pcie)
        wlfw_pcie_ce_cfg(req);
    else
        wlfw_default_ce_cfg(req);
    return request(ZEPH_WLFW_WLAN_CFG_V01, &req, sizeof req);
}

wlfw_reply wlfw_host::cap(wlfw_cap_resp_msg &out, bool &decoded)
{
    wlfw_empty_msg req = {};
    wlfw_reply r = request(ZEPH_WLFW_CAP_V01, &req, sizeof req);
    // Cleared first, so that out does not keep old contents when there is no answer. decoded says
    // only that the response was parsed; whether the request was accepted is told by the returned
    // reply.
    out = {};
    decoded = r.answered && client_.decode(r.msg, &out, sizeof out) == 0;
    return r;
}

// Fetches segments 0, 1, 2 and so on until one is marked as the end, and joins them in out. total
// is an upper limit, not an exact length. On failure out keeps the segments gathered so far, so
// callers must look at the reply before using it.
wlfw_reply wlfw_host::cal_upload(uint32_t cal_id, uint32_t total, std::vector<uint8_t> &out)
{
    out.clear();
    auto resp = std::make_unique<wlfw_cal_update_resp_msg>();
    wlfw_reply r;
    for (uint32_t seg = 0;; seg++) {
        wlfw_cal_update_req_msg req = {cal_id, seg};
        r = request(ZEPH_WLFW_CAL_UPDATE_REQ_V01, &req, sizeof req);
        if (!r.ok())
            return r;
        *resp = {};
        // The limits are tested before the copy. With total 100, segments of 60 and 40 bytes are
        // taken, but after 60 a segment of 50 would make 110 and is refused.
        if (client_.decode(r.msg, resp.get(), sizeof *resp) != 0 || !resp->data_valid ||
            resp->data_len > WLFW_MAX_DATA_SIZE || out.size() + resp->data_len > total) {
            // The request itself went well, so the failure is written into the reply by hand;
            // otherwise the caller would see a success.
            r.result = 1;
            return r;
        }
        out.insert(out.end(), resp->data, resp->data + resp->data_len);
        if (resp->end_valid && resp->end)
            return r;
        // An empty segment without the end mark makes no progress, and accepting it could keep
        // this loop asking forever.
        if (resp->data_len == 0) {
            r.result = 1;
            return r;
        }
    }
}

namespace {

/* Sends data in segments of at most WLFW_MAX_DATA_SIZE bytes, the last one
 * marked, each request laid afresh with its own fixed fields (lay) and
 * sent by send; ends at the last segment or at the first refusal. */
template <typename Req, typename Lay, typename Send>
wlfw_reply send_segments(const std::vector<uint8_t> &data, Lay lay, Send send)
{
    // One heap object serves all segments, since it carries a full data buffer. It is cleared on
    // every round, so lay has to set its fixed fields again each time.
    auto req = std::make_unique<Req>();
    wlfw_reply r;
    uint32_t seg = 0;
    size_t off = 0;
    // The body runs at least once, so empty data still sends one segment, with length 0 and the
    // end mark set.
    do {
        const size_t chunk = std::min<size_t>(data.size() - off, WLFW_MAX_DATA_SIZE);
        *req = {};
        // Runs after the clearing and before the common fields, so anything it writes to
        // total_size, seg_id, data or end is overwritten.
        lay(*req);
        req->total_size_valid = 1;
        req->total_size = static_cast<uint32_t>(data.size());
        req->seg_id_valid = 1;
        req->seg_id = seg++;
        req->data_valid = 1;
        req->data_len = static_cast<uint32_t>(chunk);
        memcpy(req->data, data.data() + off, chunk);
        off += chunk;
        req->end_valid = 1;
        // off has already moved past this chunk, so the mark is set exactly on the segment that
        // reaches the end. Data of two and a half times WLFW_MAX_DATA_SIZE goes out as segments 0,
        // 1 and 2, with only segment 2 marked.
        req->end = off >= data.size();
        r = send(*req);
        if (!r.ok())
            return r;
    } while (off < data.size());
    return r;
}

}  // namespace

wlfw_reply wlfw_host::bdf_download(const std::vector<uint8_t> &data, uint8_t bdf_type)
{
    return send_segments<wlfw_bdf_download_req_msg>(
        data,
        [bdf_type](wlfw_bdf_download_req_msg &req) {
            req.file_id = 0;
            req.bdf_type_valid = 1;
            req.bdf_type = bdf_type;
        },
        [this](const wlfw_bdf_download_req_msg &req) {
            return request(ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01, &req, sizeof req);
        });
}

wlfw_reply wlfw_host::cal_download(uint8_t file_id, const std::vector<uint8_t> &data)
{
    return send_segments<wlfw_cal_download_req_msg>(
        data,
        [file_id](wlfw_cal_download_req_msg &req) {
            req.file_id = file_id;
            // Marks the field as present while its value stays 0 from the clearing in
            // send_segments.
            req.opt_10_valid = 1;
        },
        [this](const wlfw_cal_download_req_msg &req) {
            return request(ZEPH_WLFW_CAL_DOWNLOAD_REQ_V01, &req, sizeof req);
        });
}

wlfw_reply wlfw_host::m3_info(uint64_t addr, uint32_t size)
{
    wlfw_m3_info_req_msg req = {addr, size};
    return request(ZEPH_WLFW_M3_INFO_V01, &req, sizeof req);
}

wlfw_reply wlfw_host::mac_addr(const uint8_t mac[6])
{
    wlfw_mac_addr_req_msg req = {};
    req.mac_addr_valid = 1;
    for (uint32_t i = 0; i < WLFW_MAX_MAC_ADDR; i++)
        req.mac_addr[i] = mac[i];
    return request(ZEPH_WLFW_MAC_ADDR_V01, &req, sizeof req);
}

wlfw_reply wlfw_host::mode(uint32_t mode)
{
    wlfw_wlan_mode_req_msg req = {};
    req.mode = mode;
    return request(ZEPH_WLFW_WLAN_MODE_V01, &req, sizeof req);
}

wlfw_reply wlfw_host::shutdown()
{
    wlfw_shutdown_req_msg req = {};
    req.value_valid = 1;
    req.value = 1;
    return request(ZEPH_WLFW_SHUTDOWN_V01, &req, sizeof req);
}

// Returns the oldest matching indication already queued, or else receives until one arrives or the
// time is up. Messages that do not match are queued for later calls, so indications may be waited
// for in a different order from their arrival. On false, out is not changed.
bool wlfw_host::wait_ind(uint16_t msg_id, zeph_message &out, int timeout_ms)
{
    auto match = [msg_id](const zeph_message &m) {
        return m.header_ok && m.ctrl == 4 && m.msg_id == msg_id;
    };
    // Queued messages were shown to the observer when they were received, so seen is not called
    // for them again.
    if (auto it = std::find_if(inds_.begin(), inds_.end(), match); it != inds_.end()) {
        out = std::move(*it);
        inds_.erase(it);
        return true;
    }
    // A fixed end time, so a stream of other messages cannot prolong the wait. A timeout of 0
    // looks at the queue only, because left is then not above 0.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        zeph_message m;
        if (left <= 0 || !client_.recv(m, static_cast<int>(left)))
            return false;
        seen(m, false);
        if (match(m)) {
            out = std::move(m);
            return true;
        }
        inds_.push_back(std::move(m));
    }
}

wlfw_reply wlfw_host::trace_cfg_segment(uint32_t seg_id, const uint8_t *data, uint32_t len, bool end)
{
    static thread_local wlfw_trace_config_download_req_msg req;
    // The object is kept between calls on the same thread, so data and flags of the last segment
    // must be cleared.
    req = {};
    req.seg_id_valid = 1;
    req.seg_id = seg_id;
    req.data_valid = 1;
    // Bytes beyond WLFW_MAX_DATA_SIZE are cut off, not carried over to another request, so the
    // caller must split the data and number the segments itself.
    req.data_len = len < WLFW_MAX_DATA_SIZE ? len : WLFW_MAX_DATA_SIZE;
    // With no bytes to copy, data is not touched and may be null.
    if (req.data_len != 0)
        memcpy(req.data, data, req.data_len);
    req.end_valid = 1;
    req.end = end ? 1 : 0;
    return request(ZEPH_WLFW_TRACE_CONFIG_DOWNLOAD_V01, &req, sizeof req);
}

// Places one buffer for each segment of the indication and reports them in the same order. The
// request is built in the caller's sent, so the caller can afterwards find the addresses that were
// handed out.
wlfw_reply wlfw_host::trace_mem_info(const wlfw_request_mem_ind_msg &ind, wlfw_trace_mem_info_req_msg &sent)
{
    sent = {};
    // Keeps the loop within the array, whatever count the indication holds.
    sent.mem_seg_len = ind.mem_seg_len < WLFW_MAX_NUM_MEM_SEG ? ind.mem_seg_len : WLFW_MAX_NUM_MEM_SEG;
    for (uint32_t i = 0; i < sent.mem_seg_len; i++) {
        sent.mem_seg[i].addr = alloc_.alloc(ind.mem_seg[i].size);
        sent.mem_seg[i].size = ind.mem_seg[i].size;
        sent.mem_seg[i].type = ind.mem_seg[i].type;
    }
    return request(ZEPH_WLFW_TRACE_MEM_INFO_V01, &sent, sizeof sent);
}

wlfw_reply wlfw_host::trace_mode(uint32_t mode, uint64_t mask)
{
    wlfw_wfc_call_status_req_msg req = {};
    req.status_valid = 1;
    req.status = mode;
    // mask counts only for mode 0. In the other modes it is still stored in twt_ie, but the valid
    // flag marks the field as absent.
    req.twt_ie_valid = mode == 0 ? 1 : 0;
    req.twt_ie = mask;
    return request(ZEPH_WLFW_WFC_CALL_STATUS_V01, &req, sizeof req);
}

// Fetches a single segment; the caller steps seg_id and watches the end mark in out. As in cap,
// out is cleared before decoding, and decoded does not tell whether the request was accepted.
wlfw_reply wlfw_host::file_data(uint32_t seg_id, wlfw_file_data_resp_msg &out, bool &decoded)
{
    wlfw_file_data_req_msg req = {};
    req.seg_id = seg_id;
    wlfw_reply r = request(ZEPH_WLFW_FILE_DATA_V01, &req, sizeof req);
    out = {};
    decoded = r.answered && client_.decode(r.msg, &out, sizeof out) == 0;
    return r;
}

}  // namespace host
