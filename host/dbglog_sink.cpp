// The host's collector of the binary log's events (see dbglog_sink.h).
#include "host/dbglog_sink.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <utility>

#include "host/htc_host.h"
#include "host/wmi_host.h"

namespace host {

// Collects log events as text lines and keeps the raw payloads beside them. The descriptor table
// is set up at construction; if that fails, the reason stays in table_err_ and events are still
// decoded, with descriptor numbers in place of texts. Each event then passes through on_event,
// called directly or by drain, which stores the payload, decodes it and adds lines through
// add_line. Lines and payloads live in memory until spool moves them to temporary files, after
// which memory holds only the newest lines. The scan functions and write read from whichever store
// applies.
dbglog_sink::dbglog_sink(const std::string &elf_path)
{
    // Read in one piece: an image's file is tens of megabytes, and a
    // byte-at-a-time read of it takes seconds.
    std::ifstream f(elf_path, std::ios::binary | std::ios::ate);
    if (!f) {
        table_err_ = "cannot open " + elf_path;
        return;
    }
    std::streamoff size = f.tellg();
    std::vector<uint8_t> elf(size > 0 ? static_cast<size_t>(size) : 0);
    f.seekg(0);
    if (!elf.empty() && !f.read(reinterpret_cast<char *>(elf.data()), static_cast<std::streamsize>(elf.size()))) {
        table_err_ = "cannot read " + elf_path;
        return;
    }
    auto t = parse_log_desc_table(elf, &table_err_);
    if (t) {
        table_ = std::move(*t);
        table_ok_ = true;
        table_err_.clear();
    }
}

// A table given here counts as loaded even when it has no rows; any buffer with a record is then
// refused for its descriptor index.
dbglog_sink::dbglog_sink(log_desc_table table) : table_(std::move(table)), table_ok_(true) {}

// The result tells whether the id is one of the two handled here, not whether the payload was
// good: a refused buffer returns true as well.
bool dbglog_sink::on_event(uint32_t id, const uint8_t *payload, size_t n)
{
    if (id == DBGLOG_HOST_EVT_FLUSH_COMPLETE) {
        // i is a byte offset, not a word index, and the caller checks the length first.
        auto word = [&](size_t i) {
            return (uint32_t)payload[i] | (uint32_t)payload[i + 1] << 8 | (uint32_t)payload[i + 2] << 16 |
                   (uint32_t)payload[i + 3] << 24;
        };
        // {flush TLV, reason 0x1006 (a data stall), array TLV of 24, stall
        // TLV 0x2A9 of 20, the record}: a data-stall report.
        if (payload != nullptr && n >= 36 && word(4) == 0x1006u && word(8) == 0x00120018u && word(12) == 0x02A90014u) {
            // The last word read ends at byte 36, the length required above: 8 bytes, a 4-byte
            // array header and its 24 bytes. A stall report is not entered in flushes_.
            const stall_report r{word(16), word(20), word(24), word(28), word(32)};
            stalls_.push_back(r);
            char b[128];
            snprintf(b,
                     sizeof(b),
                     "# data stall: type %u, vdev bitmap 0x%x, reason codes %u %u %u",
                     r.type,
                     r.vdev_bitmap,
                     r.reason1,
                     r.reason2,
                     r.reason3);
            add_line(b);
            return true;
        }
        // {TLV header, reason word, ...}: the reason is the second word.
        uint32_t reason = 0xFFFFFFFFu;
        // A payload without a second word is still recorded, with the reason left at 0xFFFFFFFF.
        if (payload != nullptr && n >= 8)
            reason = word(4);
        flushes_.push_back(reason);
        char b[64];
        snprintf(b, sizeof(b), "# flush complete, reason 0x%x", reason);
        add_line(b);
        return true;
    }
    if (id != DBGLOG_HOST_EVT_LOG)
        return false;
    if (payload == nullptr)
        n = 0;
    // Counted and stored before decoding, so refused payloads are kept too. Numbers in the lines
    // start at 1: buffer 3 is payload index 2 in scan_payloads.
    payload_count_++;
    if (spool_ != nullptr)
        (void)spool_->payloads.append(payload, n);
    else
        payloads_.emplace_back(payload, payload + n);
    size_t index = payload_count_;
    log_buffer buf;
    log_decode_error err;
    /* An empty payload is refused for what it lacks, not for its pointer. */
    static const uint8_t none = 0;
    // Without a loaded table a null pointer is passed, which skips the descriptor checks; the
    // empty table would get every buffer with records refused. An empty payload is reported at
    // word 7, where the format identifier is missing.
    if (!decode_log_buffer(n ? payload : &none, n, table_ok_ ? &table_ : nullptr, &buf, &err)) {
        refused_++;
        add_line("# buffer " + std::to_string(index) + ": refused at word " + std::to_string(err.word) + ": " +
                 err.what);
        return true;
    }
    buffers_++;
    records_ += buf.records.size();
    dropped_ += buf.dropped;
    add_line("# buffer " + std::to_string(index) + ": " + std::to_string(buf.records.size()) + " records, " +
             std::to_string(buf.dropped) + " dropped");
    for (const log_record &r : buf.records)
        add_line(format_log_record(table_, buf, r));
    return true;
}

// Returns the number of messages taken, including those that were no WMI event. Without a log
// endpoint it takes nothing and returns 0.
size_t dbglog_sink::drain(htc_host &htc)
{
    int ep = htc.ep_of(DBGLOG_HOST_SVC_LOG);
    if (ep < 0)
        return 0;
    htc.poll(0);
    size_t n = 0;
    htc_host::message m;
    while (htc.wait_msg(static_cast<uint8_t>(ep), m, 0)) {
        wmi_event e;
        n++;
        if (wmi_event_parse(m.payload.data(), m.payload.size(), e)) {
            on_event(e.id, e.payload);
        } else {
            refused_++;
            add_line("# message of " + std::to_string(m.payload.size()) +
                     " bytes on the log endpoint: not a WMI event");
        }
    }
    return n;
}

bool dbglog_sink::write(const std::string &path) const
{
    std::ofstream f(path, std::ios::trunc);
    if (!f)
        return false;
    // With a spool, lines_ holds just the newest lines, so the full text has to come from the
    // file.
    if (spool_ != nullptr) {
        spool_->lines.scan(0, [&](const char *p, size_t n) {
            f.write(p, static_cast<std::streamsize>(n));
            f << '\n';
        });
    } else {
        for (const std::string &l : lines_)
            f << l << '\n';
    }
    // Flushed before the state is tested, so an error in writing out buffered text shows in the
    // result.
    f.flush();
    return static_cast<bool>(f);
}

// Once spooling is on, a further call returns true and leaves the first keep_lines in force.
bool dbglog_sink::spool(size_t keep_lines)
{
    if (spool_ != nullptr)
        return true;
    // Built in a local object and moved into spool_ only after all copies succeed. On failure the
    // memory store is unchanged and the files are closed.
    auto s = std::make_unique<spool_files>();
    s->lines.f = std::tmpfile();
    s->payloads.f = std::tmpfile();
    if (s->lines.f == nullptr || s->payloads.f == nullptr)
        return false;
    // What memory already holds goes to the files first, in order.
    for (const std::string &l : lines_)
        if (!s->lines.append(l.data(), l.size()))
            return false;
    for (const std::vector<uint8_t> &p : payloads_)
        if (!s->payloads.append(p.data(), p.size()))
            return false;
    spool_ = std::move(s);
    // At least 1, because with 0 add_line would drop every line from memory at once.
    keep_lines_ = keep_lines != 0 ? keep_lines : 1;
    payloads_.clear();
    payloads_.shrink_to_fit();
    return true;
}

void dbglog_sink::add_line(std::string line)
{
    if (spool_ == nullptr) {
        lines_.push_back(std::move(line));
        return;
    }
    (void)spool_->lines.append(line.data(), line.size());
    lines_.push_back(std::move(line));
    // Trimmed in halves, so each line moves at most once.
    if (lines_.size() >= 2 * keep_lines_) {
        // Keeping 100, the trim comes at 200 lines and drops the oldest 100. lines_base_ rises by
        // the same number, so lines_[i] is still line lines_base_ + i overall.
        const size_t drop = lines_.size() - keep_lines_;
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(drop));
        lines_base_ += drop;
    }
}

// Lines still in memory are served from there, older ones from the file. With lines_base_ at 100,
// from = 150 starts at lines_[50], while from = 40 reads the file. fn must not add lines, as it
// may hold a reference into lines_.
void dbglog_sink::scan_lines(size_t from, const std::function<void(const std::string &)> &fn) const
{
    if (from >= lines_base_ || spool_ == nullptr) {
        for (size_t i = from > lines_base_ ? from - lines_base_ : 0; i < lines_.size(); i++)
            fn(lines_[i]);
        return;
    }
    spool_->lines.scan(from, [&](const char *p, size_t n) { fn(std::string(p, n)); });
}

dbglog_line_count::dbglog_line_count(std::string text, std::string also)
    : text_(std::move(text)), also_(std::move(also))
{}

// An empty also_ sets no second condition, and an empty text_ matches every line.
bool dbglog_line_count::holds(const std::string &line) const
{
    return line.find(text_) != std::string::npos && (also_.empty() || line.find(also_) != std::string::npos);
}

size_t dbglog_line_count::look(const dbglog_sink &sink)
{
    const size_t upto = sink.line_count();
    if (upto > looked_)
        sink.scan_lines(looked_, [&](const std::string &l) { count_ += holds(l) ? 1 : 0; });
    looked_ = upto;
    return count_;
}

void dbglog_sink::scan_payloads(size_t from, const std::function<void(const std::vector<uint8_t> &)> &fn) const
{
    if (spool_ == nullptr) {
        for (size_t i = from; i < payloads_.size(); i++)
            fn(payloads_[i]);
        return;
    }
    // Here fn gets a temporary copy that ends with the call, so it must copy what it wants to
    // keep.
    spool_->payloads.scan(from, [&](const char *p, size_t n) {
        fn(std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(p), reinterpret_cast<const uint8_t *>(p) + n));
    });
}

dbglog_sink::spool_file::~spool_file()
{
    if (f != nullptr)
        std::fclose(f);
}

// A record is an 8-byte length followed by its bytes, so a 5-byte line takes 13. The n == 0 test
// is needed because fwrite of nothing returns 0.
bool dbglog_sink::spool_file::append(const void *p, size_t n)
{
    const uint64_t len = n;
    count++;
    return std::fwrite(&len, sizeof len, 1, f) == 1 && (n == 0 || std::fwrite(p, 1, n, f) == n);
}

void dbglog_sink::spool_file::scan(size_t from, const std::function<void(const char *, size_t)> &fn) const
{
    // pread goes past the stdio buffer, so appended records must be flushed out first. It also
    // leaves the file position alone, and the next append still lands at the end.
    if (f == nullptr || std::fflush(f) != 0)
        return;
    const int fd = fileno(f);
    off_t at = 0;
    std::vector<char> rec;
    for (size_t i = 0; i < count; i++) {
        uint64_t len = 0;
        if (pread(fd, &len, sizeof len, at) != static_cast<ssize_t>(sizeof len))
            return;
        at += static_cast<off_t>(sizeof len);
        // Records have no index, so those before from are stepped over by their lengths. rec is
        // reused, so fn's pointer holds for that call only.
        if (i >= from) {
            rec.resize(static_cast<size_t>(len));
            if (len != 0 && pread(fd, rec.data(), rec.size(), at) != static_cast<ssize_t>(len))
                return;
            fn(rec.data(), rec.size());
        }
        at += static_cast<off_t>(len);
    }
}

}  // namespace host
