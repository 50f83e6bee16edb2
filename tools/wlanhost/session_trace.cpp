// The hardware trace of an image over its firmware service: the
// configuration download, the trace memory the image asks for, trace
// start and stop, and the files the collection announces, pulled segment
// by segment and saved under their names.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/wlanhost/session.h"

namespace wlanhost {

namespace {

// The configuration asks for trace memory when it has a "mem_req"
// section; the image then answers the download's end with 0x3F.
bool asks_memory(const std::vector<uint8_t> &text)
{
    std::string folded;
    for (uint8_t c : text)
        if (c != ' ' && c != '\t')
            folded.push_back((char)std::tolower(c));
    return folded.find("seq_type:mem_req") != std::string::npos;
}

// A file name of the image's, made safe to save: its last path part, with
// anything but letters, digits, '.', '_' and '-' replaced.
std::string safe_name(const char *name, size_t cap)
{
    std::string n(name, strnlen(name, cap));
    size_t slash = n.find_last_of('/');
    if (slash != std::string::npos)
        n = n.substr(slash + 1);
    for (char &c : n)
        if (!std::isalnum((unsigned char)c) && c != '.' && c != '_' && c != '-')
            c = '_';
    if (n.empty() || n == "." || n == "..")
        n = "trace.bin";
    return n;
}

}  // namespace

step_result session::trace_cfg(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return step_result::fail("trace cfg: cannot read " + path);
    std::vector<uint8_t> text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t slash = path.find_last_of('/');
    trace_dir_ = slash == std::string::npos ? "." : path.substr(0, slash);
    step_result r;
    const size_t seg = WLFW_MAX_DATA_SIZE;
    const size_t segs = text.empty() ? 1 : (text.size() + seg - 1) / seg;
    for (size_t i = 0; i < segs; i++) {
        const size_t at = i * seg, n = std::min(seg, text.size() - at);
        const bool end = i + 1 == segs;
        host::wlfw_reply rep = fw_.trace_cfg_segment((uint32_t)i, text.data() + at, (uint32_t)n, end);
        const std::string what = "trace configuration segment " + std::to_string(i);
        if (!(r = fw_step(what.c_str(), rep)).ok)
            return r;
    }
    trace_cfg_sent_ = true;
    if (!asks_memory(text))
        return step_result::pass();
    host::zeph_message m;
    if (!(r = fw_ind("trace memory request", ZEPH_WLFW_TRACE_REQ_MEM_IND_V01, m)).ok)
        return r;
    static thread_local wlfw_request_mem_ind_msg want;
    static thread_local wlfw_trace_mem_info_req_msg sent;
    want = {};
    if (fw_.decode(m, &want, sizeof want) != 0)
        return step_result::fail("trace memory request: the indication does not decode");
    if (!(r = fw_step("trace memory", fw_.trace_mem_info(want, sent))).ok)
        return r;
    for (uint32_t i = 0; i < sent.mem_seg_len; i++) {
        char line[96];
        std::snprintf(line,
                      sizeof line,
                      "   trace memory %u: 0x%08llx, %u bytes, type %u",
                      i,
                      (unsigned long long)sent.mem_seg[i].addr,
                      sent.mem_seg[i].size,
                      sent.mem_seg[i].type);
        con_.note(line);
    }
    return fw_ind("trace memory ready", ZEPH_WLFW_TRACE_MEM_READY_IND_V01, m);
}

step_result session::trace_start() { return fw_step("trace start", fw_.trace_mode(1, 0)); }

step_result session::trace_file_pull(const host::zeph_message &save)
{
    static thread_local wlfw_file_save_ind_msg ind;
    static thread_local wlfw_file_data_resp_msg seg;
    ind = {};
    if (fw_.decode(save, &ind, sizeof ind) != 0)
        return step_result::fail("trace file: the save indication does not decode");
    const std::string name = safe_name(ind.file_name_valid ? ind.file_name : "", sizeof ind.file_name);
    std::vector<uint8_t> data;
    uint32_t segs = 0;
    for (uint32_t id = 0;; id++) {
        bool decoded = false;
        host::wlfw_reply r = fw_.file_data(id, seg, decoded);
        step_result s = fw_step(("trace file " + name + " segment " + std::to_string(id)).c_str(), r);
        if (!s.ok)
            return s;
        if (!decoded || !seg.data_valid)
            return step_result::fail("trace file " + name + ": segment " + std::to_string(id) + " carries no data");
        const uint32_t n = std::min<uint32_t>(seg.data_len, WLFW_MAX_DATA_SIZE);
        data.insert(data.end(), seg.data, seg.data + n);
        segs++;
        if (seg.end_valid && seg.end)
            break;
        if (segs > ind.total_size / WLFW_MAX_DATA_SIZE + 2)
            return step_result::fail("trace file " + name + ": more segments than its size holds");
    }
    const std::string path = trace_dir_ + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(data.data()), (std::streamsize)data.size());
    if (!out)
        return step_result::fail("trace file " + name + ": cannot write " + path);
    con_.note("== trace file " + name + ": " + std::to_string(data.size()) + " bytes in " + std::to_string(segs) +
              " segments, saved as " + path);
    return step_result::pass();
}

step_result session::trace_stop(uint64_t mask)
{
    step_result r;
    if (!(r = fw_step("trace stop", fw_.trace_mode(0, mask))).ok)
        return r;
    // One file per collected sink, and the MAC event trace's when a
    // configuration was downloaded.
    uint32_t files = 0;
    for (uint32_t b = 1; b <= 7; b++)
        files += (mask >> b) & 1u;
    const bool mac = (mask & 1u) != 0 && trace_cfg_sent_;
    files += mac ? 1u : 0u;
    host::zeph_message m;
    for (uint32_t i = 0; i < files; i++) {
        if (!(r = fw_ind("trace file", ZEPH_WLFW_FILE_SAVE_IND_V01, m)).ok || !(r = trace_file_pull(m)).ok)
            return r;
    }
    if (!mac)
        return step_result::pass();
    if (!(r = fw_ind("trace memory free", ZEPH_WLFW_TRACE_FREE_IND_V01, m)).ok)
        return r;
    static thread_local wlfw_trace_free_ind_msg freed;
    freed = {};
    if (fw_.decode(m, &freed, sizeof freed) != 0)
        return step_result::fail("trace memory free: the indication does not decode");
    for (uint32_t i = 0; i < freed.mem_seg_len && i < WLFW_MAX_NUM_MEM_SEG; i++) {
        char line[96];
        std::snprintf(line,
                      sizeof line,
                      "   trace memory returned %u: 0x%08llx, %u bytes, type %u",
                      i,
                      (unsigned long long)freed.mem_seg[i].addr,
                      freed.mem_seg[i].size,
                      freed.mem_seg[i].type);
        con_.note(line);
    }
    return step_result::pass();
}

}  // namespace wlanhost
