/*
 * The host diag tool's mask image and extended message decoding (see
 * diag_host.h).
 */
#include "host/diag_host.h"

#include <algorithm>

#include <cstdio>
#include <cstring>

namespace host {

namespace {

// Builds the byte image of a message mask, and turns a received extended message record into a
// printable line in two steps. Decoding checks the record and copies its numbers and texts out, so
// the result no longer needs the input buffer; formatting then works on that copy alone.
// Multi-byte values are little-endian in both directions.
struct ssid_range {
    uint16_t first, last;
};

/* The subsystem ranges of the firmware's message table, in its order. */
constexpr ssid_range k_ranges[] = {
    {0, 130},       {500, 506},     {1000, 1007},   {2000, 2008},   {3000, 3014}, {4000, 4010},   {4500, 4584},
    {4600, 4616},   {5000, 5036},   {5500, 5517},   {6000, 6081},   {6500, 6521}, {7000, 7003},   {7100, 7111},
    {7200, 7201},   {8000, 8000},   {8500, 8532},   {9000, 9008},   {9500, 9521}, {10200, 10210}, {10251, 10255},
    {10300, 10300}, {10350, 10377}, {10400, 10416}, {10500, 10505},
};

constexpr uint8_t k_ext_msg_code = 0x79;
constexpr size_t k_ext_hdr = 20;

void put16(std::vector<uint8_t> &b, uint16_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

void put32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

uint32_t rd32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

}  // namespace

std::vector<uint8_t> diag_msg_mask_image(uint16_t ssid, uint32_t levels)
{
    std::vector<uint8_t> b;
    for (const ssid_range &r : k_ranges) {
        put16(b, r.first);
        put16(b, r.last);
        // Both ends count, so the range 0 to 130 takes 4 bytes of bounds and 131 words, 528 bytes
        // in all. The counter is 32 bits wide because a 16-bit one would wrap and never end on a
        // range closing at 65535.
        for (uint32_t id = r.first; id <= r.last; id++)
            put32(b, id == ssid ? levels : 0u);
    }
    return b;
}

bool diag_ext_msg_decode(const uint8_t *p, size_t n, diag_ext_msg &out)
{
    if (p == nullptr || n < k_ext_hdr || p[0] != k_ext_msg_code)
        return false;
    const size_t count = p[2];
    // The length test above keeps this subtraction from wrapping. With n = 30 there are 10 bytes
    // after the header, so two arguments fit and three do not.
    if (count * 4 > n - k_ext_hdr)
        return false;
    diag_ext_msg m;
    m.line = rd16(p + 12);
    m.ssid = rd16(p + 14);
    for (size_t i = 0; i < count; i++)
        m.args.push_back(rd32(p + k_ext_hdr + 4 * i));
    const char *text = reinterpret_cast<const char *>(p + k_ext_hdr + 4 * count);
    const size_t left = n - k_ext_hdr - 4 * count;
    const void *end = memchr(text, 0, left);
    if (end == nullptr)
        return false;
    const size_t text_len = static_cast<const char *>(end) - text;
    m.text.assign(text, text_len);
    const char *file = text + text_len + 1;
    const size_t file_left = left - text_len - 1;
    // Unlike the text, the file name may lack its terminator: it then runs to the end of the
    // record, and is empty when nothing follows the text.
    const void *file_end = memchr(file, 0, file_left);
    m.file.assign(file, file_end != nullptr ? static_cast<const char *>(file_end) - file : file_left);
    // out is set only here, so a refused record leaves the caller's value untouched.
    out = std::move(m);
    return true;
}

/* The widest field a line gives one argument. */
constexpr uint32_t kMaxWidth = 32;

std::string diag_ext_msg_line(const diag_ext_msg &m)
{
    std::string out = "diag: ";
    size_t next = 0;
    const std::string &t = m.text;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] != '%' || i + 1 >= t.size()) {
            out += t[i];
            continue;
        }
        size_t j = i + 1;
        while (j < t.size() && strchr("-+ #0", t[j]) != nullptr)
            j++;
        const size_t flags_end = j;
        /* The width is the image's text: one past a field's worth is cut
         * to kMaxWidth, so that no format makes a line of gigabytes. */
        uint32_t width = 0;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9') {
            width = std::min<uint32_t>(width * 10u + (uint32_t)(t[j] - '0'), kMaxWidth);
            j++;
        }
        const bool has_width = j > flags_end;
        while (j < t.size() && (t[j] == 'l' || t[j] == 'h'))
            j++;
        const char conv = j < t.size() ? t[j] : 0;
        if (conv == '%') {
            out += '%';
            i = j;
            continue;
        }
        // strchr also matches the terminating zero, hence the separate test of conv. Only the % is
        // copied and i stays, so the rest follows as plain characters and no argument is used: "%s
        // %d" with the argument 5 gives "%s 5".
        if (conv == 0 || strchr("diuxXcp", conv) == nullptr || next >= m.args.size()) {
            out += t[i];
            continue;
        }
        /* The conversion with its flags and width, on a 32-bit value. */
        std::string spec = t.substr(i, flags_end - i);
        if (has_width)
            spec += std::to_string(width);
        // The l and h letters were left out of spec, since the value passed is 32 bits wide:
        // "%08lx" with 0x1a becomes "%08x" and prints 0000001a.
        const uint32_t v = m.args[next++];
        char buf[64];
        if (conv == 'p')
            snprintf(buf, sizeof buf, "0x%08x", (unsigned)v);
        else if (conv == 'd' || conv == 'i')
            snprintf(buf, sizeof buf, (spec + "d").c_str(), (int)(int32_t)v);
        else
            snprintf(buf, sizeof buf, (spec + conv).c_str(), (unsigned)v);
        out += buf;
        i = j;
    }
    return out;
}

}  // namespace host
