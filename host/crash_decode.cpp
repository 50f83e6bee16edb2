// Decoding of an image's stop (see crash_decode.h).
#include "host/crash_decode.h"

#include <cstdio>

#include "host/addr2line.h"

namespace host {

namespace {

// The context source value that means the registers were taken at a fault. It decides how walk
// looks up the first frame and how many registers are printed.
constexpr uint32_t kCtxFromFault = 2;
// Bounds a text read through a pointer out of the record, which may point at bytes with no
// terminator.
constexpr size_t kTextMax = 512;

std::string hex(uint32_t v)
{
    char b[16];
    snprintf(b, sizeof b, "0x%08x", v);
    return b;
}

// The top byte is widened before its shift, since shifting a promoted int by 24 could run into the
// sign bit.
uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

/* Printable as it stands, else with escapes: the texts come from a record. */
std::string printable(const std::string &s)
{
    std::string out;
    // Unsigned, so that bytes from 0x80 up compare as 128 to 255 and print as two hex digits
    // instead of a sign-extended value.
    for (unsigned char c : s) {
        // Quotes and backslashes are escaped too, because the callers put texts between quotes: a
        // quote becomes \x22 and cannot end the text early.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out.push_back((char)c);
        } else {
            char b[8];
            snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        }
    }
    return out;
}

/* Reads the stopped image's memory: the stack copy at runtime addresses,
 * the ELF file at link-time ones. */
struct image_memory {
    // Neither pointer is owned and either may be null: ctx when the record has no exit context,
    // elf when no image was given.
    const exit_context *ctx;
    const elf_image *elf;
    bool bias_known;
    // Runtime address minus link-time address; it means something only while bias_known is true.
    uint32_t bias;

    /* n bytes at a runtime address. */
    bool read(uint32_t addr, size_t n, uint8_t *out) const
    {
        // The stack copy comes first because it holds the values at the stop; an address outside
        // it can be answered only from the file, once the bias is taken off.
        if (ctx != nullptr && ctx->in_stack(addr, n)) {
            for (size_t i = 0; i < n; i++)
                out[i] = ctx->stack[addr - ctx->stack_addr + i];
            return true;
        }
        return elf != nullptr && bias_known && elf->read(addr - bias, n, out);
    }
    /* The text at a pointer that a runtime structure held (runtime) or that
     * the file held (link-time). */
    std::optional<std::string> text(uint32_t ptr, bool runtime) const
    {
        // A link-time pointer skips the stack copy, since its number could fall inside the stack's
        // runtime range by coincidence.
        if (runtime && ctx != nullptr && ctx->in_stack(ptr, 1)) {
            std::string s;
            // The range is checked again for each byte, so a text that reaches the end of the
            // copy, or 512 characters, without a terminator gives nullopt and not a cut string.
            for (uint32_t a = ptr; ctx->in_stack(a, 1) && s.size() < kTextMax; a++) {
                uint8_t c = ctx->stack[a - ctx->stack_addr];
                if (c == 0)
                    return s;
                s.push_back((char)c);
            }
            return std::nullopt;
        }
        if (elf == nullptr || (runtime && !bias_known))
            return std::nullopt;
        return elf->text(runtime ? ptr - bias : ptr, kTextMax);
    }
};

// Reads the signal, fault address and registers from rep, so crash_decode must have copied the
// context into it first. Without a context sig stays 0 and a kind 3 stop prints no fault details.
std::string stop_line(const exit_record &r, const crash_report &rep)
{
    std::string s = exit_kind_name(r.kind) + ", status " + hex(r.status);
    switch (r.kind) {
    case 1: return s + " (the error path ended the domain)";
    case 2: return s + " (a fatal stop: the error path failed or was entered again)";
    case 3:
        if (rep.sig != 0)
            return s + " (" + crash_signal_name(rep.sig) + " at " + hex(rep.fault_addr) + ", pc " +
                   hex(rep.regs[CTX_EIP]) + ")";
        return s;
    default: return s + " (not a kind the runtime writes)";
    }
}

void read_fatal(const exit_record &r, const image_memory &mem, crash_report &rep)
{
    // Every field below sits at a fixed offset, so a short record is noted and left undecoded as a
    // whole.
    if (r.coredump.size() < COREDUMP_SIZE) {
        rep.notes.push_back(r.coredump.empty() ? "the record carries no crash record"
                                               : "the crash record is " + std::to_string(r.coredump.size()) +
                                                     " bytes, short of " + std::to_string(COREDUMP_SIZE));
        return;
    }
    rep.flags = r.u32(COREDUMP_ERR_FLAGS);
    for (int i = 0; i < 3; i++)
        rep.params[i] = r.u32(COREDUMP_ERR + 4 * (size_t)i);
    rep.aux = r.text(COREDUMP_ERR_AUX, COREDUMP_AUX_SIZE);
    rep.nested = r.text(COREDUMP_NESTED_TEXT, COREDUMP_NESTED_TEXT_SIZE);
    rep.version = r.text(COREDUMP_IMAGE_VERSION, COREDUMP_ID_SIZE);
    // Set before the descriptor is looked at, so the call site is known even when there is no
    // descriptor or it cannot be read.
    rep.call_site.addr = r.u32(COREDUMP_ERR_REGS + 4 * COREDUMP_REG_PC);
    uint32_t desc = r.u32(COREDUMP_ERR_DESC);
    if (desc == 0) {
        if (rep.flags == 0)
            rep.notes.push_back("the crash record holds no fatal record");
        return;
    }
    // Set before the descriptor is read: if that fails, the report still shows a fatal error with
    // its parameters, and a note says why message and file are missing.
    rep.fatal = true;
    uint8_t d[FATAL_DESC_SIZE];
    /* A descriptor on the stack holds runtime pointers; one in the file
     * holds link-time ones. */
    bool on_stack = mem.ctx != nullptr && mem.ctx->in_stack(desc, sizeof d);
    if (!mem.read(desc, sizeof d, d)) {
        rep.notes.push_back("the fatal descriptor at " + hex(desc) +
                            " is neither in the stack copy nor in the image's file");
        return;
    }
    rep.line = (uint32_t)(d[0] | d[1] << 8);
    uint32_t msg = le32(d + 2), file = le32(d + 6);
    if (auto t = mem.text(msg, on_stack))
        rep.message = *t;
    else
        rep.notes.push_back("the fatal message at " + hex(msg) + " is not in the image's file (runtime data)");
    if (auto t = mem.text(file, on_stack)) {
        rep.file = *t;
        rep.where_known = true;
    } else {
        rep.notes.push_back("the source file name at " + hex(file) + " cannot be read");
    }
    // rfind with position 0 tests just the start of the text. The flag later makes
    // crash_source_of_call report the helper's caller; an unread message leaves it false.
    rep.assertion = rep.message.rfind("Assertion ", 0) == 0;
}

void walk(const exit_context &c, crash_report &rep)
{
    uint32_t pc = c.regs[CTX_EIP];
    if (pc == 0)
        return;
    /* The exit call records a return address; a fault, the faulting
     * instruction itself. */
    rep.frames.push_back({pc, c.source == kCtxFromFault ? pc : pc - 1, ""});
    if (c.stack.empty()) {
        rep.notes.push_back("the record carries no stack copy: one frame only");
        return;
    }
    // Follows the saved frame pointers: the word at fp is the caller's frame pointer and the word
    // at fp + 4 the return address. A word outside the stack copy or a zero return address ends
    // the walk.
    uint32_t fp = c.regs[CTX_EBP];
    while (rep.frames.size() < CRASH_MAX_FRAMES) {
        uint32_t next = 0, ra = 0;
        if (!c.stack_u32(fp, next) || !c.stack_u32(fp + 4, ra) || ra == 0)
            break;
        // A return address names the instruction after the call, which may belong to the next line
        // or even the next function. Looking up ra - 1 lands inside the call itself, while the
        // printed address stays ra.
        rep.frames.push_back({ra, ra - 1, ""});
        // Checked after the frame is stored, so the outermost one, whose saved pointer is often 0,
        // is kept. Demanding a strictly higher address also stops a damaged chain from looping.
        if (next <= fp)  // the chain must climb the stack
            break;
        fp = next;
    }
}

}  // namespace

std::string crash_signal_name(uint32_t sig)
{
    // The numbers are those of Linux on x86; others are printed as they are.
    switch (sig) {
    case 4: return "SIGILL";
    case 7: return "SIGBUS";
    case 8: return "SIGFPE";
    case 11: return "SIGSEGV";
    default: return "signal " + std::to_string(sig);
    }
}

crash_report crash_decode(const exit_record &r, const elf_image *elf)
{
    crash_report rep;
    rep.kind = r.kind;
    rep.status = r.status;
    // Points into r and is used during this call only; rep receives copies.
    const exit_context *ctx = r.context ? &*r.context : nullptr;
    if (ctx != nullptr) {
        rep.has_context = true;
        rep.source = ctx->source;
        rep.thread = ctx->thread;
        rep.kora_id = ctx->kora_id;
        rep.host_tid = ctx->host_tid;
        for (size_t i = 0; i < CTX_REGS; i++)
            rep.regs[i] = ctx->regs[i];
        rep.sig = ctx->sig;
        rep.fault_addr = ctx->fault_addr;
        rep.load_addr = ctx->load_addr;
        if (elf != nullptr) {
            rep.bias_known = true;
            // With a load address of 0x56556000 and a first linked address of 0x1000 the bias is
            // 0x56555000, so runtime 0x56557234 is link-time 0x2234.
            rep.bias = ctx->load_addr - elf->first_addr();
        }
    } else {
        rep.notes.push_back("no exit context (" + r.context_error + "): no thread, registers or call stack");
        if (elf != nullptr) {
            // No load address: the image is taken to run where it is linked.
            rep.bias_known = true;
            rep.bias = 0;
        }
    }
    rep.stop = stop_line(r, rep);
    image_memory mem{ctx, elf, rep.bias_known, rep.bias};
    // Needs the bias settled above, because the descriptor and its texts may have to come from the
    // file.
    read_fatal(r, mem, rep);
    if (ctx != nullptr)
        walk(*ctx, rep);
    // One byte back for the same reason as in walk: the saved counter is treated as a return
    // address.
    if (rep.call_site.addr != 0)
        rep.call_site.lookup = rep.call_site.addr - 1;
    return rep;
}

void crash_resolve(crash_report &rep, const std::string &image_path, const elf_image *elf,
                   const std::string &strip_prefix)
{
    if (!rep.bias_known) {
        if (!rep.frames.empty() || rep.call_site.addr != 0)
            rep.notes.push_back("no load address and image: addresses are not resolved");
        return;
    }
    std::vector<crash_frame *> all;
    // These pointers reach into rep, so rep.frames must not grow until the places are written
    // back; adding notes does not disturb them.
    if (rep.call_site.addr != 0)
        all.push_back(&rep.call_site);
    for (crash_frame &f : rep.frames)
        all.push_back(&f);
    std::vector<uint32_t> link;
    // Kept in step with all: index i in link, places and all means the same frame.
    for (crash_frame *f : all)
        link.push_back(f->lookup - rep.bias);
    std::string why;
    std::vector<std::string> places = addr2line_places(image_path, link, strip_prefix, &why);
    if (!why.empty())
        rep.notes.push_back(why + ": functions from the symbol table");
    for (size_t i = 0; i < all.size(); i++) {
        std::string p = i < places.size() ? places[i] : "";
        // Being outside the image overrides whatever the line lookup returned. Inside it, the
        // symbol table fills in just the frames that got no place.
        if (elf != nullptr && !elf->contains(link[i]))
            p = "(outside the image: the C library or the runtime)";
        else if (p.empty() && elf != nullptr)
            p = elf->symbol_of(link[i]);
        all[i]->place = p;
    }
}

std::string crash_source_of_call(const crash_report &rep)
{
    // The error path's saved program counter lies in the function that
    // raised the fatal error: for an assertion that is the assertion's
    // helper, whose caller is the assertion; otherwise the fatal call's own
    // place.
    const crash_frame *f = nullptr;
    if (rep.call_site.addr != 0 && !rep.assertion) {
        f = &rep.call_site;
    } else if (rep.call_site.addr != 0) {
        // Stops one short of the end so that the frame after the match exists. If the helper's
        // address is not among the frames, or is the last, there is no answer and the result is
        // empty.
        for (size_t i = 0; i + 1 < rep.frames.size(); i++)
            if (rep.frames[i].addr == rep.call_site.addr) {
                f = &rep.frames[i + 1];
                break;
            }
    }
    if (f == nullptr)
        return "";
    // "function at file:line (discriminator N) (inlined by) ...": the first
    // place is the line itself.
    std::string p = f->place.substr(0, f->place.find(" (inlined by) "));
    // The last " at " is taken, then the text is cut at the first blank: "foo at a/b.c:42
    // (discriminator 3)" becomes "a/b.c:42".
    size_t at = p.rfind(" at ");
    if (at == std::string::npos)
        return "";
    p = p.substr(at + 4);
    size_t blank = p.find(' ');
    if (blank != std::string::npos)
        p.erase(blank);
    // Without a colon there is no line number, so the text is no source position.
    return p.find(':') == std::string::npos ? "" : p;
}

std::vector<std::string> crash_report_lines(const crash_report &rep)
{
    std::vector<std::string> out;
    out.push_back("stop: " + rep.stop);
    if (rep.fatal) {
        std::string what = rep.assertion ? "assertion failed: " : "fatal error: ";
        std::string msg = rep.message.empty() ? "(message not readable)" : "\"" + printable(rep.message) + "\"";
        std::string where = rep.where_known ? " at " + printable(rep.file) + ":" + std::to_string(rep.line)
                                            : " at line " + std::to_string(rep.line);
        // Empty until crash_resolve has filled in the places, so an unresolved report simply lacks
        // this part.
        const std::string source = crash_source_of_call(rep);
        if (!source.empty())
            where += " (" + source + ")";
        out.push_back(what + msg + where);
        char b[96];
        snprintf(b,
                 sizeof b,
                 "  parameters 0x%x 0x%x 0x%x, flags 0x%x",
                 rep.params[0],
                 rep.params[1],
                 rep.params[2],
                 rep.flags);
        out.push_back(b);
        if (rep.call_site.addr != 0)
            out.push_back("  called from " + hex(rep.call_site.addr) +
                          (rep.call_site.place.empty() ? "" : " " + rep.call_site.place));
    }
    if (!rep.aux.empty())
        out.push_back("  message \"" + printable(rep.aux) + "\"");
    if (!rep.nested.empty())
        out.push_back("  nested \"" + printable(rep.nested) + "\"");
    if (rep.has_context) {
        out.push_back("thread \"" + printable(rep.thread) + "\" (kora id " + std::to_string(rep.kora_id) +
                      ", host thread " + std::to_string(rep.host_tid) + ")");
        std::string regs = rep.source == kCtxFromFault ? "registers at the fault:" : "registers at the exit call:";
        // The order must match the CTX_ indexes of rep.regs, since names and values are paired by
        // position.
        static const char *const names[CTX_REGS] = {
            "eip", "esp", "ebp", "eax", "ebx", "ecx", "edx", "esi", "edi", "eflags"};
        // For an exit call just the first three, eip, esp and ebp, are printed; a fault prints the
        // full set.
        size_t n = rep.source == kCtxFromFault ? CTX_REGS : 3;
        for (size_t i = 0; i < n; i++)
            regs += std::string(" ") + names[i] + " " + hex(rep.regs[i]);
        out.push_back(regs);
        out.push_back("call stack (load address " + hex(rep.load_addr) + "):");
        for (size_t i = 0; i < rep.frames.size(); i++) {
            char b[32];
            snprintf(b, sizeof b, "  #%-2zu ", i);
            out.push_back(b + hex(rep.frames[i].addr) + (rep.frames[i].place.empty() ? "" : " " + rep.frames[i].place));
        }
    }
    if (!rep.version.empty())
        out.push_back("image version \"" + printable(rep.version) + "\"");
    // Notes come last and are printed whatever else was found, so each gap in the report above
    // keeps its explanation.
    for (const std::string &n : rep.notes)
        out.push_back("note: " + n);
    return out;
}

}  // namespace host
