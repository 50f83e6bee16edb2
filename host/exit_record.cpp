#include "host/exit_record.h"

#include <fstream>
#include <iterator>

namespace host {

namespace {
uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

/* The largest exit record file read: a crash record of at most 64 KiB
 * (the stand-in's cut) and a context. */
constexpr size_t kMaxFile = 12 + 0x10000 + EXIT_CONTEXT_HEAD + EXIT_CONTEXT_STACK_MAX;
}  // namespace

bool exit_context::in_stack(uint32_t addr, size_t n) const
{
    if (addr < stack_addr)
        return false;
    uint64_t off = (uint64_t)addr - stack_addr;
    return off + n <= stack.size();
}

bool exit_context::stack_u32(uint32_t addr, uint32_t &v) const
{
    if (!in_stack(addr, 4))
        return false;
    v = le32(&stack[addr - stack_addr]);
    return true;
}

uint32_t exit_record::u32(size_t off) const
{
    if (off > coredump.size() || coredump.size() - off < 4)
        return 0;
    return le32(&coredump[off]);
}

std::string exit_record::text(size_t off, size_t max) const
{
    std::string s;
    for (size_t i = off; i < coredump.size() && i - off < max && coredump[i]; i++)
        s.push_back((char)coredump[i]);
    return s;
}

std::optional<exit_context> parse_exit_context(const uint8_t *p, size_t n, std::string *why)
{
    auto fail = [why](const char *w) -> std::optional<exit_context> {
        if (why != nullptr)
            *why = w;
        return std::nullopt;
    };
    if (n < 8 || le32(p) != EXIT_CONTEXT_MAGIC)
        return fail("no context magic");
    uint32_t len = le32(p + 4);
    if (len < EXIT_CONTEXT_HEAD || len > n)
        return fail("context length outside the record");
    exit_context c;
    c.load_addr = le32(p + 8);
    c.source = le32(p + 12);
    c.kora_id = (int32_t)le32(p + 16);
    c.host_tid = le32(p + 20);
    for (size_t i = 0; i < EXIT_CONTEXT_NAME && p[24 + i] != 0; i++)
        c.thread.push_back((char)p[24 + i]);
    for (size_t i = 0; i < CTX_REGS; i++)
        c.regs[i] = le32(p + 40 + 4 * i);
    c.sig = le32(p + 80);
    c.fault_addr = le32(p + 84);
    c.stack_addr = le32(p + 88);
    uint32_t m = le32(p + 92);
    if (m > EXIT_CONTEXT_STACK_MAX || m != len - EXIT_CONTEXT_HEAD)
        return fail("stack copy length does not match the context's");
    if ((uint64_t)c.stack_addr + m > 0x100000000ull)
        return fail("stack copy runs past the address space");
    c.stack.assign(p + EXIT_CONTEXT_HEAD, p + EXIT_CONTEXT_HEAD + m);
    return c;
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
    size_t at = 12 + (size_t)n;
    if (at < b.size())
        r.context = parse_exit_context(&b[at], b.size() - at, &r.context_error);
    else
        r.context_error = "the record carries no context";
    return r;
}

std::optional<exit_record> read_exit_record(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return std::nullopt;
    std::vector<uint8_t> b;
    char buf[4096];
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        b.insert(b.end(), buf, buf + f.gcount());
        if (b.size() > kMaxFile)
            return std::nullopt;
    }
    return parse_exit_record(b);
}

std::string exit_kind_name(uint32_t kind)
{
    switch (kind) {
    case 1: return "process exit";
    case 2: return "fatal stop";
    case 3: return "unhandled exception";
    default: return "kind " + std::to_string(kind);
    }
}

}  // namespace host
