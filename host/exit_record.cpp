#include "host/exit_record.h"

#include <fstream>
#include <iterator>

namespace host {

namespace {
uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
}  // namespace

uint32_t exit_record::u32(size_t off) const
{
    if (off + 4 > coredump.size())
        return 0;
    return le32(&coredump[off]);
}

std::string exit_record::text(size_t off, size_t max) const
{
    std::string s;
    for (size_t i = off; i < coredump.size() && i < off + max && coredump[i]; i++)
        s.push_back((char)coredump[i]);
    return s;
}

std::optional<exit_record> parse_exit_record(const std::vector<uint8_t> &b)
{
    if (b.size() < 12)
        return std::nullopt;
    exit_record r;
    r.status = le32(&b[0]);
    r.kind = le32(&b[4]);
    uint32_t n = le32(&b[8]);
    if (n > b.size() - 12)
        return std::nullopt;
    r.coredump.assign(b.begin() + 12, b.begin() + 12 + n);
    return r;
}

std::optional<exit_record> read_exit_record(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return std::nullopt;
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return parse_exit_record(b);
}

}  // namespace host
