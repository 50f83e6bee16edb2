/*
 * The host peer's device commands and their answers (the byte layouts are
 * in wmi_host_pdev.h).
 */
#include "host/wmi_host_pdev.h"

#include "host/wmi_host_stats.h"
#include "host/wmi_host_tlv.h"
#include "host/wmi_host_vdev.h"

namespace host {

namespace {

constexpr uint16_t kTagU32 = 0x10, kTagStruc = 0x12, kTagChannel = 0x38;
constexpr uint16_t kTagMvrResp = 0x365, kTagAni = 0x34E, kTagAniRec = 0x34D;
constexpr uint16_t kTagU16 = 0x14, kTagTpcHead = 0x38C, kTagTpcConfig = 0x38D, kTagTpcReg = 0x38E;
constexpr uint16_t kTagTpcRate = 0x38F, kTagTpcCtl = 0x390, kTagTpcExtHead = 0x443;
constexpr uint16_t kTagPdevResp = 0x25, kTagWordQuery = 0x2E6, kTagBssChanInfo = 0x4D0;

using wmi_encode::put32;

std::vector<uint8_t> u32_bytes(const std::vector<uint32_t> &v)
{
    std::vector<uint8_t> b;
    for (uint32_t w : v)
        put32(b, w);
    return b;
}

}  // namespace

uint16_t wmi_pdev_cmd_tag(uint32_t cmd_id)
{
    uint32_t base;
    switch (cmd_id >> 8) {
    case 0x40: base = 0x800; break;
    case 0x110: base = 0x900; break;
    case 0x160: base = 0x920; break;
    case 0x1D0: base = 0x940; break;
    case 0x1E0: base = 0x970; break;
    case 0x320: base = 0x980; break;
    default: base = 0x990; break;
    }
    return static_cast<uint16_t>(base + (cmd_id & 0xFF));
}

std::vector<uint8_t> wmi_pdev_words_tlvs(uint32_t cmd_id, std::initializer_list<uint32_t> words)
{
    return wmi_tlv_u32(wmi_pdev_cmd_tag(cmd_id), words);
}

std::vector<uint8_t> wmi_pdev_ctl_table_tlvs(uint32_t pdev_id, const std::vector<uint8_t> &fragment)
{
    wmi_tlv_builder t;
    t.add_u32(wmi_pdev_cmd_tag(WMI_HOST_CMD_PDEV_SET_CTL_TABLE), {pdev_id});
    t.add(WMI_HOST_TAG_ARRAY_BYTE, fragment.data(), fragment.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_pdev_pkt_routing_tlvs(const wmi_pkt_routing &r)
{
    return wmi_pdev_words_tlvs(WMI_HOST_CMD_PDEV_UPDATE_PKT_ROUTING,
                               {r.pdev_id, r.op, r.bitmap, r.ring, r.meta_type, r.value});
}

std::vector<uint8_t> wmi_pdev_disallow_tlvs(uint32_t pdev_id, const std::vector<wmi_disallow_entry> &e, int64_t count)
{
    std::vector<uint8_t> arr;
    for (const wmi_disallow_entry &x : e) {
        const uint32_t lo =
            (uint32_t)x.bssid[0] | (uint32_t)x.bssid[1] << 8 | (uint32_t)x.bssid[2] << 16 | (uint32_t)x.bssid[3] << 24;
        const uint32_t hi = (uint32_t)x.bssid[4] | (uint32_t)x.bssid[5] << 8;
        const std::vector<uint8_t> one = wmi_tlv_u32(0x4F2,
                                                     {x.type,
                                                      lo,
                                                      hi,
                                                      x.delay_ms,
                                                      (uint32_t)x.rssi,
                                                      x.reason,
                                                      x.source,
                                                      x.original_timestamp,
                                                      x.original_timeout,
                                                      x.rssi_thresh,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0,
                                                      0});
        arr.insert(arr.end(), one.begin(), one.end());
    }
    wmi_tlv_builder b;
    b.add_u32(wmi_pdev_cmd_tag(WMI_HOST_CMD_PDEV_BSSID_DISALLOW),
              {pdev_id, count >= 0 ? (uint32_t)count : (uint32_t)e.size()});
    b.add(0x12, arr.data(), arr.size());
    return b.bytes();
}

std::vector<uint8_t> wmi_debug_log_flush_tlvs() { return wmi_pdev_words_tlvs(WMI_HOST_CMD_DEBUG_LOG_FLUSH, {0}); }

std::vector<uint8_t> wmi_pdev_set_param_tlvs(uint32_t pdev_id, uint32_t param_id, uint32_t value)
{
    return wmi_pdev_words_tlvs(WMI_HOST_CMD_PDEV_SET_PARAM, {pdev_id, param_id, value});
}

std::vector<uint8_t> wmi_multi_param_tlvs(uint32_t kind, uint32_t id, const std::vector<wmi_param_entry> &entries)
{
    wmi_tlv_builder t;
    t.add_u32(wmi_pdev_cmd_tag(WMI_HOST_CMD_SET_MULTIPLE_PARAM), {kind, id});
    std::vector<uint8_t> arr;
    for (const wmi_param_entry &e : entries) {
        put32(arr, static_cast<uint32_t>(wmi_pdev_cmd_tag(WMI_HOST_CMD_SET_MULTIPLE_PARAM)) << 16 | 8u);
        put32(arr, e.id);
        put32(arr, e.value);
    }
    t.add(kTagStruc, arr.data(), arr.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_pdev_set_pcl_tlvs(uint32_t pdev_id, const std::vector<uint32_t> &weights)
{
    wmi_tlv_builder t;
    t.add_u32(wmi_pdev_cmd_tag(WMI_HOST_CMD_PDEV_SET_PCL), {pdev_id});
    const std::vector<uint8_t> arr = u32_bytes(weights);
    t.add(kTagU32, arr.data(), arr.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_pdev_chan_ani_tlvs(uint32_t pdev_id, const std::vector<uint32_t> &freqs)
{
    wmi_tlv_builder t;
    t.add_u32(wmi_pdev_cmd_tag(WMI_HOST_CMD_PDEV_GET_CHANNEL_ANI), {pdev_id});
    const std::vector<uint8_t> arr = u32_bytes(freqs);
    t.add(kTagU32, arr.data(), arr.size());
    return t.bytes();
}

std::vector<uint8_t> wmi_mvr_tlvs(const wmi_mvr_params &p)
{
    const uint32_t count = p.count == UINT32_MAX ? static_cast<uint32_t>(p.vdev_ids.size()) : p.count;
    wmi_tlv_builder t;
    t.add_u32(wmi_pdev_cmd_tag(WMI_HOST_CMD_PDEV_MULTIPLE_VDEV_RESTART),
              {p.pdev_id, p.requestor, p.flag_word, 0, count, p.flags, p.value16});
    for (const std::vector<uint32_t> *v : {&p.vdev_ids}) {
        const std::vector<uint8_t> b = u32_bytes(*v);
        t.add(kTagU32, b.data(), b.size());
    }
    t.add_u32(kTagChannel, {p.mhz, p.cf1, p.cf2, p.info, p.reg1, p.reg2});
    for (const std::vector<uint32_t> *v : {&p.phymodes, &p.tx_streams, &p.rx_streams}) {
        const std::vector<uint8_t> b = u32_bytes(*v);
        t.add(kTagU32, b.data(), b.size());
    }
    t.add(kTagStruc, nullptr, 0);
    t.add(kTagStruc, nullptr, 0);
    return t.bytes();
}

bool wmi_pdev_words_decode(const uint8_t *p, size_t n, uint16_t tag, size_t words, std::vector<uint32_t> &out,
                           std::string *why)
{
    using namespace wmi_decode;
    out.clear();
    tlv_reader r(p, 0, n);
    tlv_at f;
    if (!r.need(tag, static_cast<uint16_t>(4 * words), f, "fixed part", why))
        return false;
    for (size_t i = 0; i < words; i++)
        out.push_back(rd32(p + f.val + 4 * i));
    return r.rest_ok(why);
}

bool wmi_bss_chan_info_decode(const uint8_t *p, size_t n, wmi_bss_chan_info &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    tlv_reader r(p, 0, n);
    tlv_at f;
    if (!r.need(kTagBssChanInfo, 52, f, "fixed part", why))
        return false;
    const uint8_t *v = p + f.val;
    const auto u64 = [v](size_t at) { return (uint64_t)rd32(v + at) | (uint64_t)rd32(v + at + 4) << 32; };
    out.freq = rd32(v);
    out.noise_floor = (int32_t)rd32(v + 4);
    out.busy = u64(8);
    out.cycle = u64(16);
    out.tx = u64(24);
    out.rx = u64(32);
    out.rx_bss = u64(40);
    out.pdev_id = rd32(v + 48);
    return r.rest_ok(why);
}

bool wmi_pdev_resp_decode(const uint8_t *p, size_t n, wmi_pdev_resp &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    tlv_reader r(p, 0, n);
    tlv_at f;
    if (!r.need(kTagPdevResp, 100, f, "fixed part", why))
        return false;
    out.value = rd32(p + f.val);
    out.freq = rd32(p + f.val + 4);
    out.chan_word = rd32(p + f.val + 8);
    out.pdev_id = rd32(p + f.val + 96);
    return r.rest_ok(why);
}

bool wmi_mvr_resp_decode(const uint8_t *p, size_t n, wmi_mvr_resp &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    tlv_reader r(p, 0, n);
    tlv_at f, b;
    if (!r.need(kTagMvrResp, 12, f, "fixed part", why))
        return false;
    out.pdev_id = rd32(p + f.val);
    out.requestor = rd32(p + f.val + 4);
    out.status = static_cast<int32_t>(rd32(p + f.val + 8));
    if (!r.need(kTagU32, 0, b, "failure bitmap", why))
        return false;
    if (b.len % 4 != 0)
        return fail(why, fmt("failure bitmap: %u bytes, not whole words", b.len));
    for (size_t i = 0; i < b.len / 4u; i++)
        out.bitmap.push_back(rd32(p + b.val + 4 * i));
    return r.rest_ok(why);
}

bool wmi_chan_ani_decode(const uint8_t *p, size_t n, wmi_chan_ani &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    tlv_reader r(p, 0, n);
    tlv_at f;
    if (!r.need(kTagAni, 4, f, "fixed part", why))
        return false;
    out.pdev_id = rd32(p + f.val);
    std::vector<size_t> recs;
    if (!r.array(kTagAniRec, 8, recs, "records", why))
        return false;
    for (size_t v : recs)
        out.levels.emplace_back(rd32(p + v), rd32(p + v + 4));
    return r.rest_ok(why);
}

namespace {

/* The words of each record of an array (each at least words long). */
bool tpc_records(const uint8_t *p, wmi_decode::tlv_reader &r, uint16_t tag, size_t words,
                 std::vector<std::vector<uint32_t>> &out, const char *what, std::string *why)
{
    std::vector<size_t> recs;
    if (!r.array(tag, static_cast<uint16_t>(4 * words), recs, what, why))
        return false;
    for (size_t v : recs) {
        std::vector<uint32_t> w;
        for (size_t i = 0; i < words; i++)
            w.push_back(wmi_decode::rd32(p + v + 4 * i));
        out.push_back(w);
    }
    return true;
}

/* A values array of the bytes its descriptions give, padded to a word;
 * the value bytes are returned in vals. */
bool tpc_values(const uint8_t *p, wmi_decode::tlv_reader &r, uint32_t bytes, std::vector<uint8_t> &vals,
                const char *what, std::string *why)
{
    using namespace wmi_decode;
    tlv_at a;
    if (!r.need(kTagU16, 0, a, what, why))
        return false;
    if (a.len != ((bytes + 3u) & ~3u))
        return fail(why, fmt("%s: %u bytes where %u values' bytes padded to a word belong", what, a.len, bytes));
    vals.assign(p + a.val, p + a.val + bytes);
    return true;
}

std::vector<int16_t> u16_values(const std::vector<uint8_t> &b)
{
    std::vector<int16_t> v;
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        v.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8));
    return v;
}

}  // namespace

bool wmi_tpc_stats_decode(const uint8_t *p, size_t n, wmi_tpc_stats &out, std::string *why)
{
    using namespace wmi_decode;
    out = {};
    tlv_reader r(p, 0, n);
    tlv_at h;
    std::string w;
    if (r.peek(h, w) && h.tag == kTagTpcExtHead) {
        if (!r.need(kTagTpcExtHead, 16, h, "head", why))
            return false;
        out.ext = true;
        out.request = rd32(p + h.val);
        out.pdev_id = rd32(p + h.val + 4);
        out.index = rd32(p + h.val + 8);
        out.flag = rd32(p + h.val + 12);
    } else {
        if (!r.need(kTagTpcHead, 12, h, "head", why))
            return false;
        out.pdev_id = rd32(p + h.val);
        out.flag = rd32(p + h.val + 4);
        out.index = rd32(p + h.val + 8);
    }
    std::vector<std::vector<uint32_t>> cfg, reg, rate;
    if (!tpc_records(p, r, kTagTpcConfig, 13, cfg, "configuration", why))
        return false;
    if (cfg.size() > 1)
        return fail(why, fmt("configuration: %zu records", cfg.size()));
    if (!cfg.empty())
        out.config = cfg[0];
    if (!tpc_records(p, r, kTagTpcReg, 6, reg, "regulatory descriptions", why))
        return false;
    out.reg_desc = reg;
    uint32_t bytes = 0;
    for (const auto &d : reg)
        bytes += 2 * d[1]; /* a regulatory description counts values */
    std::vector<uint8_t> b;
    if (!tpc_values(p, r, bytes, b, "regulatory values", why))
        return false;
    out.reg_power = u16_values(b);
    if (!tpc_records(p, r, kTagTpcRate, 2, rate, "rate descriptions", why))
        return false;
    bytes = 0;
    for (const auto &d : rate) {
        out.rate_desc.emplace_back(d[0], d[1]);
        bytes += d[1];
    }
    if (!tpc_values(p, r, bytes, b, "rate values", why))
        return false;
    out.rates = u16_values(b);
    if (!tpc_records(p, r, kTagTpcCtl, 8, out.ctl_desc, "CTL descriptions", why))
        return false;
    bytes = 0;
    for (const auto &d : out.ctl_desc)
        bytes += d[1];
    if (!tpc_values(p, r, bytes, out.ctl, "CTL values", why))
        return false;
    return r.rest_ok(why);
}

std::string wmi_tpc_rate_runs(const wmi_tpc_stats &t)
{
    using wmi_decode::fmt;
    if (t.rates.empty())
        return "";
    uint32_t rix = t.rate_desc.empty() || t.rate_desc[0].first == 0 ? 0u : kTpcRates0;
    std::string s;
    for (size_t i = 0; i < t.rates.size();) {
        size_t j = i;
        while (j + 1 < t.rates.size() && t.rates[j + 1] == t.rates[i])
            j++;
        const uint32_t first = rix + (uint32_t)i, last = rix + (uint32_t)j;
        s += (s.empty() ? "" : " ") + (first == last ? fmt("%u", first) : fmt("%u-%u", first, last)) +
             fmt("=0x%04x", (uint32_t)(uint16_t)t.rates[i]);
        i = j + 1;
    }
    return s;
}

std::string wmi_pdev_event_detail(const wmi_event &e)
{
    using wmi_decode::fmt;
    const uint8_t *p = e.payload.data();
    const size_t n = e.payload.size();
    std::vector<uint32_t> w;
    std::string why;
    switch (e.id) {
    case WMI_HOST_EVT_PDEV_TEMPERATURE:
        if (!wmi_pdev_words_decode(p, n, 0x157, 2, w, &why))
            return "temperature: " + why;
        return fmt("temperature %d C pdev %u", static_cast<int32_t>(w[0]), w[1]);
    case WMI_HOST_EVT_PDEV_SET_HW_MODE_RESP:
        if (!wmi_pdev_words_decode(p, n, 0x206, 4, w, &why))
            return "hw mode: " + why;
        return fmt("hw mode status %u index %u entries %u", w[1], w[2], w[3]);
    case WMI_HOST_EVT_PDEV_SET_MAC_CONFIG_RESP:
        if (!wmi_pdev_words_decode(p, n, 0x209, 2, w, &why))
            return "mac config: " + why;
        return fmt("mac config status %u", w[0]);
    case WMI_HOST_EVT_PDEV_CAL_STATUS:
        if (!wmi_pdev_words_decode(p, n, 0x3DB, 3, w, &why))
            return "cal status: " + why;
        return fmt("cal status pdev %u bitmap 0x%x status 0x%x", w[0], w[1], w[2]);
    case WMI_HOST_EVT_PDEV_RESUME:
        if (!wmi_pdev_words_decode(p, n, 0x167, 1, w, &why))
            return "resume: " + why;
        return fmt("resumed pdev %u", w[0]);
    case WMI_HOST_EVT_GPIO_STATE_RES:
        if (!wmi_pdev_words_decode(p, n, 0x49C, 2, w, &why))
            return "gpio: " + why;
        return fmt("gpio %u state %u", w[0], w[1]);
    case WMI_HOST_EVT_PDEV_ANI_CCK_LEVEL:
    case WMI_HOST_EVT_PDEV_ANI_OFDM_LEVEL: {
        const bool ofdm = e.id == WMI_HOST_EVT_PDEV_ANI_OFDM_LEVEL;
        if (!wmi_pdev_words_decode(p, n, ofdm ? 0x1DD : 0x1DE, 2, w, &why))
            return "ani level: " + why;
        if ((w[1] & 0x80000000u) == 0)
            return fmt("%s ani level pdev %u: none", ofdm ? "ofdm" : "cck", w[1]);
        return fmt("%s ani level pdev %u: %d", ofdm ? "ofdm" : "cck", w[1] & 0x7FFFFFFFu, (int32_t)w[0]);
    }
    case WMI_HOST_EVT_PDEV_DPD_STATUS:
        if (!wmi_pdev_words_decode(p, n, 0x3C3, 2, w, &why))
            return "dpd status: " + why;
        return fmt("dpd status pdev %u: %s", w[0], w[1] == 1 ? "valid" : "not valid");
    case WMI_HOST_EVT_PDEV_MULTIPLE_VDEV_RESTART_RESP: {
        wmi_mvr_resp r;
        if (!wmi_mvr_resp_decode(p, n, r, &why))
            return "multiple restart: " + why;
        std::string s =
            fmt("multiple restart pdev %u requestor 0x%x status %d bitmap", r.pdev_id, r.requestor, r.status);
        for (uint32_t b : r.bitmap)
            s += fmt(" 0x%x", b);
        return s;
    }
    case WMI_HOST_EVT_PDEV_BSS_CHAN_INFO: {
        wmi_bss_chan_info c;
        if (!wmi_bss_chan_info_decode(p, n, c, &why))
            return "bss chan info: " + why;
        return fmt("bss chan info pdev %u: %u MHz noise %d dBm cycle %llu busy %llu tx %llu rx %llu rx-bss %llu",
                   c.pdev_id,
                   c.freq,
                   c.noise_floor,
                   (unsigned long long)c.cycle,
                   (unsigned long long)c.busy,
                   (unsigned long long)c.tx,
                   (unsigned long long)c.rx,
                   (unsigned long long)c.rx_bss);
    }
    case WMI_HOST_EVT_PDEV_RESP: {
        wmi_pdev_resp r;
        if (!wmi_pdev_resp_decode(p, n, r, &why))
            return "pdev response: " + why;
        return fmt("pdev response: pdev %u %u MHz channel word 0x%x device word 0x%x",
                   r.pdev_id,
                   r.freq,
                   r.chan_word,
                   r.value);
    }
    case WMI_HOST_EVT_PDEV_1D019_RESP:
        if (!wmi_pdev_words_decode(p, n, kTagWordQuery, 2, w, &why))
            return "word query: " + why;
        return fmt("word query answer: 0x%x", w[0]);
    case WMI_HOST_EVT_PDEV_TPC_STATS:
    case WMI_HOST_EVT_TPC_STATS_EXT: {
        wmi_tpc_stats t;
        const bool ext = e.id == WMI_HOST_EVT_TPC_STATS_EXT;
        if (!wmi_tpc_stats_decode(p, n, t, &why))
            return "tpc stats: " + why;
        if (t.ext != ext)
            return ext ? "tpc stats: the head of 0x4024 in 0x1600f" : "tpc stats: the head of 0x1600f in 0x4024";
        std::string s = ext ? fmt("tpc stats request %u pdev %u event %u:", t.request, t.pdev_id, t.index)
                            : fmt("tpc stats pdev %u event %u:", t.pdev_id, t.index);
        if (!t.config.empty())
            s += fmt(" channel %u MHz phy mode %u", t.config[0], t.config[1]);
        if (!t.reg_power.empty())
            s += fmt(" %zu regulatory powers", t.reg_power.size());
        if (!t.rates.empty())
            s += fmt(" %zu rate powers", t.rates.size());
        if (!t.ctl.empty())
            s += fmt(" %zu CTL bytes", t.ctl.size());
        return s;
    }
    case WMI_HOST_EVT_PDEV_CHANNEL_ANI: {
        wmi_chan_ani a;
        if (!wmi_chan_ani_decode(p, n, a, &why))
            return "channel ani: " + why;
        std::string s = fmt("channel ani pdev %u:", a.pdev_id);
        for (const auto &l : a.levels)
            s += fmt(" %u=%u", l.first, l.second);
        return s;
    }
    default: return "";
    }
}

}  // namespace host
