// wlanhost's view of a fatal stop (see crash.h).
#include "tools/wlanhost/crash.h"

#include <cstdio>

#include "host/crash_decode.h"
#include "host/crash_dump.h"

#ifndef FW_SOURCE_DIR
// Fallback for a build that does not define the source directory, so that print_stop still
// compiles.
#define FW_SOURCE_DIR ""
#endif

namespace wlanhost {

void print_stop(console &con, const std::string &image, const host::exit_record &r)
{
    char b[160];
    snprintf(b,
             sizeof b,
             "exit record: status 0x%08x (%s), crash record %zu bytes",
             r.status,
             host::exit_kind_name(r.kind).c_str(),
             r.coredump.size());
    con.note(b);
    std::string why;
    // An unreadable image does not end the report: the record is decoded without symbols, and the
    // reason in why becomes one of the report's notes.
    std::optional<host::elf_image> elf = host::elf_image::load(image, &why);
    host::crash_report rep = host::crash_decode(r, elf ? &*elf : nullptr);
    if (!elf)
        rep.notes.push_back("the image's file cannot be read (" + why + "): nothing is resolved");
    else
        host::crash_resolve(rep, image, &*elf, FW_SOURCE_DIR);
    std::vector<std::string> lines = host::crash_report_lines(rep);
    // JSON mode gives the whole decode as one record with the readable lines inside it; text mode
    // prints each line as a note. The head line above has gone out in both modes.
    if (con.json()) {
        json_obj j;
        j.str("type", "crash").str("kind", host::exit_kind_name(r.kind)).num("status", r.status);
        if (rep.fatal) {
            j.str("what", rep.assertion ? "assertion" : "fatal error").str("message", rep.message);
            if (rep.where_known)
                j.str("file", rep.file);
            j.num("line", rep.line);
        }
        if (rep.has_context)
            j.str("thread", rep.thread);
        // The array is joined by hand, with a comma before each frame but the first; a report
        // without frames gives [].
        std::string frames = "[";
        for (size_t i = 0; i < rep.frames.size(); i++)
            frames += std::string(i ? "," : "") +
                      json_obj().num("addr", rep.frames[i].addr).str("place", rep.frames[i].place).text();
        j.raw("frames", frames + "]");
        j.strs("lines", lines);
        con.record("", j);
        return;
    }
    for (const std::string &l : lines)
        con.note("  " + l);
}

std::string crash_dump_fetch_save(console &con, const std::string &file, const std::string &ramdump,
                                  const hostlink::host_memory &mem)
{
    host::crash_memory m;
    // Not fatal: the dump index is still looked for in the host memory added next.
    if (!m.load_ramdump(ramdump))
        con.note("crash dump: the image's memory cannot be read from " + ramdump);
    m.add_host_memory(mem);
    host::crash_dump d;
    if (!host::crash_dump_fetch(m, d))
        return "no dump index found";
    char b[96];
    snprintf(b,
             sizeof b,
             "crash dump: index at 0x%010llx, %zu entries",
             static_cast<unsigned long long>(d.index_paddr),
             d.entries.size());
    con.note(b);
    // readable runs parallel to entries, one flag for each index.
    for (size_t i = 0; i < d.entries.size(); i++)
        con.note("  " + host::crash_dump_line(d.entries[i]) + (d.readable[i] ? "" : " (not readable)"));
    // Entries marked not readable do not stop the save; a failure to write the file is what
    // returns an error here.
    if (!host::crash_dump_save(file, d))
        return "cannot write " + file;
    con.note("crash dump saved to " + file + " (" + std::to_string(host::crash_dump_file_bytes(d).size()) + " bytes)");
    return "";
}

}  // namespace wlanhost
