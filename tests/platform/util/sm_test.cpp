/*
 * The state-machine framework.
 *
 * One three-state test machine whose handlers write what they see into a
 * journal; each test gives the event handler its behaviour.  Objects come
 * from arena 3 laid over this test's buffer afresh for every test.  Traces
 * are read through a recording hook, or without a hook from the in-memory
 * log.  The fatal checks run in children.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/diag/diag_msg.h"
#include "core/err/err_kvi_client.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/util/sm.h"
#include "tests/platform/plat_test_util.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

// Backing store for the state machine's arena. Objects made by a test live here until the next
// SetUp lays the arena over the same bytes again.
alignas(64) uint8_t g_sm_arena[0x20000];

// Wider than eight bits on purpose of the checks below: the unhandled-event records carry 0x1A7
// whole, while the packed mod_id/inst/evt_q word keeps only the low byte, 0xA7.
constexpr uint16_t kModule = 0x1A7;
// Passed to sm_create as the largest payload, so lengths 0 to 8 are accepted and 9 hits the
// assertion.
constexpr uint16_t kMaxPayload = 8;

std::vector<std::string> g_journal;
// The handler body of the running test. While it is empty, event_fn returns 1, which the machine
// takes as handled.
std::function<int(void *, uint16_t, uint16_t, void *)> g_on_event;

struct hook_call {
    uint32_t code;
    // Held by value, so a test can check the fields after the dispatch has returned. The data
    // pointer inside is only compared, never followed.
    sm_trace_rec rec;
};
std::vector<hook_call> g_hook_calls;

/* The instance handed to handlers as their argument. */
struct owner {
    // The instance word, passed to the machine by address. Its low three bytes are the current,
    // next and previous state, and the flags and the instance number lie above them: 0x010101 is
    // state 1 in all three, instance 0.
    uint64_t hdr;
    int id;
};

// The machine of the running test, set by make(). After SetUp it still holds the old pointer, so
// make() must come before init() or a dispatch.
sm_obj *g_sm;

void note(const std::string &s) { g_journal.push_back(s); }

std::string tag(void *arg) { return "o" + std::to_string(static_cast<owner *>(arg)->id); }

/* Entry and exit also note what the instance word reads at that moment. */
std::string word_view(void *arg)
{
    uint64_t w = static_cast<owner *>(arg)->hdr;
    return "(cur=" + std::to_string(sm_hdr_cur(w)) + ",next=" + std::to_string(sm_hdr_next(w)) +
           ",prev=" + std::to_string(sm_hdr_prev(w)) + ",chg=" + std::to_string((w & SM_HDR_CHANGING) != 0) + ")";
}

// S comes from the row the function sits in, not from the instance word, so the journal shows
// which row was really called. Leaving state 1 for 0 gives "o0:exit1(cur=1,next=0,...)".
template <int S>
void entry_fn(void *arg)
{
    note(tag(arg) + ":entry" + std::to_string(S) + word_view(arg));
}
template <int S>
void exit_fn(void *arg)
{
    note(tag(arg) + ":exit" + std::to_string(S) + word_view(arg));
}

int event_fn(void *arg, uint16_t event, uint16_t length, void *data)
{
    // A nonzero result means the event was handled; 0 makes the machine log it as unhandled.
    return g_on_event ? g_on_event(arg, event, length, data) : 1;
}

// Row i describes state i. State 2 has neither entry nor exit function, so changes into and out of
// it cover the null pointers.
const sm_state_row kRows[] = {
    {0, entry_fn<0>, exit_fn<0>, event_fn},
    {1, entry_fn<1>, exit_fn<1>, event_fn},
    {2, nullptr, nullptr, event_fn},
};
// Initial state 1, three states. Starting in 1 rather than 0 lets the tests tell an initialised
// word from a zeroed one.
const sm_desc kDesc = {1, 3, kRows};

void record_hook(uint32_t code, const sm_trace_rec *rec) { g_hook_calls.push_back({code, *rec}); }

/* Knows the vdev and extras of each owner. */
void trace_info(void *arg, sm_trace_rec *rec)
{
    // The machine hands back the argument given to the dispatch or state change, so each trace can
    // be tied to its owner: id 3 gives vdev 3 and extras 0x103, 0x203 and 0x303.
    int id = static_cast<owner *>(arg)->id;
    rec->vdev_id = id;
    rec->extra = 0x100u + (uint32_t)id;
    rec->extra2 = 0x200u + (uint32_t)id;
    rec->extra3 = 0x300u + (uint32_t)id;
}

/* Log records written since seq: {format, module, level, args}. */
struct log_rec {
    std::string fmt;
    uint32_t module;
    uint32_t level;
    std::vector<uint32_t> args;
};

// Callers take wlan_log_mem_written() before the action and pass it here, so records from setup or
// earlier cases are not counted.
std::vector<log_rec> logs_since(uint32_t seq)
{
    std::vector<log_rec> out;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        // A record that cannot be read back is skipped, so the result may be shorter than the
        // number of records written.
        if (!wlan_log_mem_read(i, &r))
            continue;
        const wlan_log_desc *d = wlan_log_desc_at(r.desc_index);
        // The record code holds the module in seven bits from bit 9 and the level in five bits
        // from bit 4. Only the first nargs arguments are taken.
        out.push_back({d->fmt, (r.code >> 9) & 0x7F, (r.code >> 4) & 0x1F,
                       std::vector<uint32_t>(r.args, r.args + r.nargs)});
    }
    return out;
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool starts_with(const std::string &s, const char *p) { return s.rfind(p, 0) == 0; }

class Sm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Laying the arena afresh drops every object of the previous test at once; nothing is
        // freed one by one.
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_sm_arena, sizeof(g_sm_arena), 8,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
        g_journal.clear();
        g_hook_calls.clear();
        g_on_event = nullptr;
    }
    // The handlers are lambdas that capture locals of the test body by reference, so they must not
    // outlive it.
    void TearDown() override { g_on_event = nullptr; }

    // pool_size is how many events can wait in the queue at one time; an event delivered at once
    // to an idle instance takes no element. Passing nullptr as the hook sends the traces to the
    // in-memory log.
    sm_obj *make(uint32_t pool_size, sm_trace_hook_fn hook = record_hook)
    {
        g_sm = sm_create(pool_size, kMaxPayload, kModule, &kDesc, hook, trace_info);
        return g_sm;
    }
    void init(owner *o, int id)
    {
        o->id = id;
        // Overwrites the whole word and uses up one instance number of g_sm. Calling init twice on
        // the same owner therefore leaves it with number 1.
        sm_event_hdr_init(g_sm, &o->hdr);
    }
};

/* ---- layout and instance words ---------------------------------------------------------- */

TEST_F(Sm, StateRowIsFourWordsInTheSystemsOrder)
{
    // Four words in 16 bytes holds only with 32-bit pointers, which the casts of addresses to
    // uint32_t in these tests also rely on.
    static_assert(sizeof(sm_state_row) == 16);
    EXPECT_EQ(offsetof(sm_state_row, state), 0u);
    EXPECT_EQ(offsetof(sm_state_row, entry), 4u);
    EXPECT_EQ(offsetof(sm_state_row, exit), 8u);
    EXPECT_EQ(offsetof(sm_state_row, event), 12u);
    uint32_t w[8];
    static_assert(sizeof(w) == 2 * sizeof(sm_state_row));
    memcpy(w, kRows, sizeof(w));
    // Words 4 to 7 are the second row, so this also checks the stride from one row to the next.
    EXPECT_EQ(w[4], 1u);
    EXPECT_EQ(w[5], (uint32_t)(uintptr_t)&entry_fn<1>);
    EXPECT_EQ(w[6], (uint32_t)(uintptr_t)&exit_fn<1>);
    EXPECT_EQ(w[7], (uint32_t)(uintptr_t)&event_fn);
}

TEST_F(Sm, ObjectComesFromArena3AndKeepsTheDescriptor)
{
    const cmnos_allocram_arena *a = cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA);
    sm_obj *sm = make(2);
    EXPECT_GE((uintptr_t)sm, (uintptr_t)g_sm_arena);
    EXPECT_LT((uintptr_t)sm, (uintptr_t)g_sm_arena + sizeof(g_sm_arena));
    // More than the object itself must have been drawn from the arena.
    EXPECT_GT(a->used, sizeof(sm_obj));
    EXPECT_EQ(sm->rows, kRows);
    EXPECT_EQ(sm->num_states, 3);
    EXPECT_EQ(sm->initial_state, 1);
    EXPECT_EQ(sm->module_id, kModule);
    EXPECT_EQ(sm->max_payload, kMaxPayload);
    EXPECT_NE(sm->evt_pool, nullptr);
    EXPECT_EQ(sm->q_head, nullptr);
    // An empty queue has its tail pointing at the head pointer, so the first append needs no
    // special case.
    EXPECT_EQ(sm->q_tail, &sm->q_head);
}

TEST_F(Sm, InstanceWordStartsInTheInitialStateWithTheNextNumber)
{
    make(1);
    owner a, b;
    // All bits set beforehand, so a field that the init merged into the old word instead of
    // replacing would show up.
    a.hdr = ~0ull;
    init(&a, 0);
    init(&b, 1);
    EXPECT_EQ(a.hdr, 0x010101ull);
    EXPECT_EQ(b.hdr, 0x010101ull | 1ull << SM_HDR_INST_SHIFT);
}

TEST_F(Sm, The257thInstanceGetsNumberZero)
{
    make(1);
    std::vector<owner> o(257);
    for (int i = 0; i < 257; i++)
        init(&o[i], i);
    // The number has eight bits: the 256th instance gets 255 and the next one wraps to 0.
    EXPECT_EQ(sm_hdr_inst(o[255].hdr), 255);
    EXPECT_EQ(sm_hdr_inst(o[256].hdr), 0);
    // The wrap must not carry into the bits above the number. Numbers are thus not unique once
    // more than 256 instances exist.
    EXPECT_EQ(o[256].hdr >> 34, 0u);
    EXPECT_EQ(o[255].hdr, 0x010101ull | 255ull << SM_HDR_INST_SHIFT);
}

/* ---- delivery --------------------------------------------------------------------------- */

TEST_F(Sm, IdleInstanceGetsTheEventAtOnceWithTheCallersPayload)
{
    make(1);
    owner a;
    init(&a, 4);
    uint8_t payload[3] = {1, 2, 3};
    void *seen = nullptr;
    g_on_event = [&](void *arg, uint16_t e, uint16_t len, void *data) {
        EXPECT_EQ(arg, &a);
        EXPECT_TRUE(a.hdr & SM_HDR_BUSY);
        seen = data;
        note("e" + std::to_string(e) + "/" + std::to_string(len));
        return 1;
    };
    sm_dispatch(g_sm, &a.hdr, &a, 0x1234, 3, payload);
    // The same pointer, not equal bytes: direct delivery makes no copy, so the handler reads the
    // caller's buffer.
    EXPECT_EQ(seen, payload);
    EXPECT_EQ(g_journal, std::vector<std::string>{"e4660/3"});
    EXPECT_FALSE(a.hdr & SM_HDR_BUSY);
    ASSERT_EQ(g_hook_calls.size(), 1u);
    // The code is type 1 (event), state 1, the low byte of the event and a queued flag. Event
    // 0x1234 leaves only 0x34 here; the full number is in rec.event.
    EXPECT_EQ(g_hook_calls[0].code, 0x01013400u);
    const sm_trace_rec &r = g_hook_calls[0].rec;
    EXPECT_EQ(r.vdev_id, 4);
    EXPECT_EQ(r.event, 0x1234);
    EXPECT_EQ(r.length, 3);
    EXPECT_EQ(r.data, payload);
    EXPECT_EQ(r.extra, 0x104u);
    EXPECT_EQ(r.extra2, 0x204u);
    EXPECT_EQ(r.extra3, 0x304u);
}

TEST_F(Sm, TwoEventsRaisedOnTheOwnInstanceRunAfterwardsInOrderFromTheQueue)
{
    make(2);
    owner a;
    init(&a, 0);
    g_on_event = [&](void *arg, uint16_t e, uint16_t len, void *data) {
        std::string s = "e" + std::to_string(e);
        for (uint16_t i = 0; i < len; i++)
            s += ":" + std::to_string(static_cast<uint8_t *>(data)[i]);
        note(s);
        if (e != 1)
            return 1;
        uint8_t buf[kMaxPayload] = {7, 8};
        // The instance is busy inside its own handler, so this dispatch queues the event and
        // returns before event 2 has run.
        sm_dispatch(g_sm, &a.hdr, arg, 2, 2, buf);
        buf[0] = 9;   /* the queue holds a copy */
        sm_dispatch(g_sm, &a.hdr, arg, 3, kMaxPayload, buf);
        // By the time the queue is drained buf is overwritten and out of scope, so events 2 and 3
        // can show 7:8 and 9:8 only from their own copies.
        memset(buf, 0xEE, sizeof(buf));
        note("e1 returns");
        return 1;
    };
    sm_dispatch(g_sm, &a.hdr, &a, 1, 0, nullptr);
    EXPECT_EQ(g_journal,
              (std::vector<std::string>{"e1", "e1 returns", "e2:7:8", "e3:9:8:0:0:0:0:0:0"}));
    ASSERT_EQ(g_hook_calls.size(), 3u);
    EXPECT_EQ(g_hook_calls[0].code, 0x01010100u);
    // The last byte is 1 for an event that came from the queue, and 0 above for the one delivered
    // directly.
    EXPECT_EQ(g_hook_calls[1].code, 0x01010201u);
    EXPECT_EQ(g_hook_calls[2].code, 0x01010301u);
    EXPECT_EQ(g_sm->q_head, nullptr);
    EXPECT_EQ(g_sm->q_tail, &g_sm->q_head);
    EXPECT_FALSE(a.hdr & SM_HDR_BUSY);
}

/* A pool of two elements carries any number of rounds of two nested events:
 * each element goes back once its event has run. */
TEST_F(Sm, QueuedEventsReturnTheirPoolElements)
{
    make(2);
    owner a;
    init(&a, 0);
    int runs = 0;
    g_on_event = [&](void *arg, uint16_t e, uint16_t, void *) {
        runs++;
        if (e == 1) {
            sm_dispatch(g_sm, &a.hdr, arg, 2, 0, nullptr);
            sm_dispatch(g_sm, &a.hdr, arg, 2, 0, nullptr);
        }
        return 1;
    };
    for (int round = 0; round < 10; round++)
        sm_dispatch(g_sm, &a.hdr, &a, 1, 0, nullptr);
    // Ten rounds of one direct and two queued events. The 20 queued ones pass through two
    // elements; an element not returned would stop the test in a later round on the empty pool.
    EXPECT_EQ(runs, 30);
}

/* A's handler queues for itself, then raises on idle B: B runs nested at
 * once, and A's queued events wait, in order, until A's handler returns. */
TEST_F(Sm, IdleSecondInstanceRunsNestedWhileTheFirstKeepsItsQueue)
{
    // Four elements are needed: 10, 11, 12 and 21 are all waiting when B's handler returns.
    make(4);
    owner a, b;
    init(&a, 0);
    init(&b, 1);
    g_on_event = [&](void *arg, uint16_t e, uint16_t, void *) {
        note(tag(arg) + ":e" + std::to_string(e));
        if (arg == &a && e == 1) {
            sm_dispatch(g_sm, &a.hdr, &a, 10, 0, nullptr);
            sm_dispatch(g_sm, &a.hdr, &a, 11, 0, nullptr);
            sm_dispatch(g_sm, &b.hdr, &b, 20, 0, nullptr);
            note("a returns");
        }
        if (arg == &b && e == 20) {
            // A is still busy further up the call stack, so 12 is queued behind 10 and 11 although
            // B raises it.
            sm_dispatch(g_sm, &a.hdr, &a, 12, 0, nullptr);
            sm_dispatch(g_sm, &b.hdr, &b, 21, 0, nullptr);
        }
        return 1;
    };
    sm_dispatch(g_sm, &a.hdr, &a, 1, 0, nullptr);
    // B's dispatch drains B's own event 21 before it returns, even though 10, 11 and 12 were
    // queued earlier in the same queue. Order is kept per instance, not across instances.
    EXPECT_EQ(g_journal, (std::vector<std::string>{"o0:e1", "o1:e20", "o1:e21", "a returns", "o0:e10",
                                                   "o0:e11", "o0:e12"}));
    EXPECT_EQ(g_sm->q_head, nullptr);
}

/* ---- state changes ---------------------------------------------------------------------- */

struct change_case {
    uint8_t from;
    uint8_t to;
    // Shows the order of the updates: the current state stays the old one through both calls, and
    // the previous state becomes the old one between exit and entry. A change to the same state
    // still runs both functions.
    std::vector<std::string> journal;
};

TEST_F(Sm, StateChangeRunsExitOfTheOldThenEntryOfTheNewState)
{
    const change_case cases[] = {
        {1, 0, {"o0:exit1(cur=1,next=0,prev=2,chg=1)", "o0:entry0(cur=1,next=0,prev=1,chg=1)"}},
        {0, 1, {"o0:exit0(cur=0,next=1,prev=2,chg=1)", "o0:entry1(cur=0,next=1,prev=0,chg=1)"}},
        {1, 1, {"o0:exit1(cur=1,next=1,prev=2,chg=1)", "o0:entry1(cur=1,next=1,prev=1,chg=1)"}},
        {0, 0, {"o0:exit0(cur=0,next=0,prev=2,chg=1)", "o0:entry0(cur=0,next=0,prev=0,chg=1)"}},
        {1, 2, {"o0:exit1(cur=1,next=2,prev=2,chg=1)"}},
        {2, 0, {"o0:entry0(cur=2,next=0,prev=2,chg=1)"}},
    };
    make(1);
    for (const change_case &c : cases) {
        owner a;
        init(&a, 0);
        /* Put the instance in c.from with a different previous state. */
        a.hdr = (a.hdr & ~0xFFFFFFull) | c.from | (uint64_t)c.from << 8 | 2ull << 16;
        g_journal.clear();
        g_hook_calls.clear();
        sm_state_change(g_sm, &a.hdr, &a, c.to);
        EXPECT_EQ(g_journal, c.journal) << (int)c.from << "->" << (int)c.to;
        EXPECT_EQ(sm_hdr_cur(a.hdr), c.to);
        EXPECT_EQ(sm_hdr_next(a.hdr), c.to);
        EXPECT_EQ(sm_hdr_prev(a.hdr), c.from);
        EXPECT_FALSE(a.hdr & SM_HDR_CHANGING);
        ASSERT_EQ(g_hook_calls.size(), 1u);
        // A change is traced as type 0 with the old and the new state, so 1 to 2 gives 0x00010200.
        EXPECT_EQ(g_hook_calls[0].code, (uint32_t)c.from << 16 | (uint32_t)c.to << 8);
        // A change has no event or payload, so both fields hold 0xFFFF instead of a real value.
        EXPECT_EQ(g_hook_calls[0].rec.event, 0xFFFF);
        EXPECT_EQ(g_hook_calls[0].rec.length, 0xFFFF);
        EXPECT_EQ(g_hook_calls[0].rec.vdev_id, 0);
    }
}

/* Events are delivered to the current state's handler; after a change made
 * by a handler the queued events see the new state. */
TEST_F(Sm, EventsRaisedDuringAChangeRunInTheNewStateAfterTheHandler)
{
    make(2);
    owner a;
    init(&a, 0);
    g_on_event = [&](void *arg, uint16_t e, uint16_t, void *) {
        note("e" + std::to_string(e) + "@" + std::to_string(sm_hdr_cur(a.hdr)));
        if (e == 1) {
            // Queued while the instance is in state 1, yet delivered in state 2: the handler is
            // looked up when the event is taken from the queue, not when it is raised.
            sm_dispatch(g_sm, &a.hdr, arg, 5, 0, nullptr);
            // Unlike an event, a state change runs at once, inside the handler, so exit1 is noted
            // before "e1 returns".
            sm_state_change(g_sm, &a.hdr, arg, 2);
            note("e1 returns");
        }
        return 1;
    };
    sm_dispatch(g_sm, &a.hdr, &a, 1, 0, nullptr);
    EXPECT_EQ(g_journal, (std::vector<std::string>{"e1@1", "o0:exit1(cur=1,next=2,prev=1,chg=1)", "e1 returns",
                                                   "e5@2"}));
    ASSERT_EQ(g_hook_calls.size(), 3u);
    EXPECT_EQ(g_hook_calls[1].code, 0x00010200u);
    EXPECT_EQ(g_hook_calls[2].code, 0x01020501u);
}

/* ---- traces without a hook -------------------------------------------------------------- */

struct log_case {
    const char *name;
    bool hook;
    int handled;
    // One prefix for each expected record, so the number of records is checked too. A hook
    // replaces the [SM:RcvEvt] records but not the plain unhandled-event one.
    std::vector<std::string> prefixes;
};

TEST_F(Sm, HandledEventLogsOneRecordAndAnUnhandledOneThree)
{
    const log_case cases[] = {
        {"no hook, handled", false, 1, {"[SM:RcvEvt] CurS:"}},
        {"no hook, unhandled", false, 0, {"[SM:RcvEvt] CurS:", "SM: %x :%x :%p : event", "[SM:RcvEvt] Evt:"}},
        {"hook, handled", true, 1, {}},
        {"hook, unhandled", true, 0, {"SM: %x :%x :%p : event"}},
    };
    for (const log_case &c : cases) {
        make(1, c.hook ? record_hook : nullptr);
        owner a;
        init(&a, 0);
        init(&a, 3);  /* instance number 1 */
        g_on_event = [&](void *, uint16_t, uint16_t, void *) { return c.handled; };
        uint32_t seq = wlan_log_mem_written();
        sm_dispatch(g_sm, &a.hdr, &a, 0x45, 0, nullptr);
        std::vector<log_rec> l = logs_since(seq);
        ASSERT_EQ(l.size(), c.prefixes.size()) << c.name;
        for (size_t i = 0; i < l.size(); i++) {
            EXPECT_TRUE(starts_with(l[i].fmt, c.prefixes[i].c_str())) << c.name << ": " << l[i].fmt;
            EXPECT_EQ(l[i].module, (uint32_t)SM_LOG_MODULE) << c.name;
            EXPECT_EQ(l[i].level, 1u) << c.name;
        }
    }
}

TEST_F(Sm, DefaultRecordsCarryTheStateEventAndTraceInfo)
{
    make(1, nullptr);
    owner a;
    init(&a, 0);
    init(&a, 3);  /* instance number 1 */
    g_on_event = [&](void *, uint16_t, uint16_t, void *) { return 0; };
    uint32_t seq = wlan_log_mem_written();
    sm_dispatch(g_sm, &a.hdr, &a, 0x145, 0, nullptr);
    sm_state_change(g_sm, &a.hdr, &a, 2);
    std::vector<log_rec> l = logs_since(seq);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].fmt, "[SM:RcvEvt] CurS:%x<-Evt:%x mod_id/inst/evt_q=%x vapid =%d ext1/2/3=0x%x/0x%x/0x%x");
    // 0xA7010000 packs the low byte of the module (0xA7), instance 1 and a zero for an event that
    // was not queued. The event itself is logged whole as 0x145.
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{1, 0x145, 0xA7010000u, 3, 0x103, 0x203, 0x303}));
    EXPECT_EQ(l[1].fmt, "SM: %x :%x :%p : event %d not handled in state %d");
    EXPECT_EQ(l[1].args, (std::vector<uint32_t>{kModule, 1, (uint32_t)(uintptr_t)&a.hdr, 0x145, 1}));
    EXPECT_EQ(l[2].fmt,
              "[SM:RcvEvt] Evt:%d not handled in CurS:%d mod_id=%x instance=%x vapid =%d make_sm = 0x%x "
              "extra = 0x%x extra2 = 0x%x extra3 = 0x%x");
    // 0x02000145 is type 2, state 1 in the second lowest byte and the event's low byte 0x45. That
    // it ends in the digits of event 0x145 is a coincidence of the chosen numbers.
    EXPECT_EQ(l[2].args, (std::vector<uint32_t>{0x145, 1, kModule, 1, 3, 0x02000145u, 0x103, 0x203, 0x303}));
    EXPECT_EQ(l[3].fmt, "[SM:ChgSta] CurS:%x->NxtS:%x mod_id/inst/evt_q=%x vapid=%d ext1/2/3=0x%x/0x%x/0x%x");
    EXPECT_EQ(l[3].args, (std::vector<uint32_t>{1, 2, 0xA7010000u, 3, 0x103, 0x203, 0x303}));
    EXPECT_EQ(l[3].level, 1u);
}

TEST_F(Sm, InvalidEventIsLoggedAndStillDelivered)
{
    make(1);
    owner a;
    init(&a, 0);
    // An int, so that -1 for "never called" differs from the 0xFFFF the handler receives.
    int got = -1;
    g_on_event = [&](void *, uint16_t e, uint16_t, void *) {
        got = e;
        return 1;
    };
    uint32_t seq = wlan_log_mem_written();
    sm_dispatch(g_sm, &a.hdr, &a, SM_EVENT_INVALID, 0, nullptr);
    EXPECT_EQ(got, 0xFFFF);
    std::vector<log_rec> l = logs_since(seq);
    // The handler returns 1 and a hook is set, so the invalid-event record is the only one
    // expected.
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].fmt, "SM: %x:%x:%p : invalid event %d");
    EXPECT_EQ(l[0].level, 5u);
    EXPECT_EQ(l[0].module, (uint32_t)SM_LOG_MODULE);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{kModule, 0, (uint32_t)(uintptr_t)&a.hdr, 0xFFFF}));
    ASSERT_EQ(g_hook_calls.size(), 1u);
    EXPECT_EQ(g_hook_calls[0].code, 0x0101FF00u);
}

/* ---- the scan machine's hook ------------------------------------------------------------ */

struct scan_case {
    uint32_t code;
    const char *fmt;       /* after "sm:[SM:StrPrnt] %s: " */
    std::vector<std::string> words;  /* arguments 1 and 2: a name or a number */
};

// Gets the text after the machine name's %s, so pos 0 is the first word of the message. For %s the
// argument is the address of a string in a 32-bit word; otherwise it is the number itself.
std::string scan_word(const char *fmt, uint32_t w, int pos)
{
    /* The nth conversion after the machine name decides how to read it. */
    std::string f(fmt);
    size_t p = 0;
    for (int i = 0; i <= pos; i++)
        p = f.find('%', p) + 1;
    if (f[p] == 's')
        return reinterpret_cast<const char *>(static_cast<uintptr_t>(w));
    return std::to_string(w);
}

TEST_F(Sm, ScanTraceHookPicksTheMessageByTypeAndRange)
{
    // Names are used only if both values are in range. States 0 to 4 and events up to 8 have
    // names; one value beyond, such as state 5 or event 9, turns both words into numbers. In type
    // 2 codes the third byte must be 0, and 7 there gives the unknown warning.
    const scan_case cases[] = {
        {0x00030100, "%s => %s, vdevid", {"FOREIGN_CHAN", "BSSCHAN"}},
        {0x00050100, "%u => %u, vdevid", {"5", "1"}},
        {0x00040500, "%u => %u, vdevid", {"4", "5"}},
        {0x01040801, "%s < %s, vdevid", {"TERMINATING", "LOCAL_PROBE_TIME_EXPIRE"}},
        {0x01040901, "%u < %u, vdevid", {"4", "9"}},
        {0x01050001, "%u < %u, vdevid", {"5", "0"}},
        {0x02000206, "unhandled event %s in state %s", {"DWELL_TIME_EXPIRE", "WAIT_FOREIGN_CHAN"}},
        {0x02000509, "unhandled event %u in state %u", {"9", "5"}},
        {0x02070206, "unknown warning(%d), vdevid=%u", {"7"}},
        {0x03000000, "unknown type(%d), vdevid=%u", {"3"}},
    };
    const sm_trace_rec rec = {9, 0, 0, nullptr, 0xA, 0xB, 0xC};
    for (const scan_case &c : cases) {
        const msg_const *d = nullptr;
        uint32_t a[8] = {};
        uint32_t n = scan_sm_trace_msg(c.code, &rec, &d, a);
        ASSERT_NE(d, nullptr);
        std::string fmt = d->fmt;
        std::string head = "sm:[SM:StrPrnt] %s: ";
        ASSERT_TRUE(starts_with(fmt, head.c_str())) << fmt;
        std::string body = fmt.substr(head.size());
        EXPECT_TRUE(starts_with(body, c.fmt)) << std::hex << c.code << ": " << body;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(static_cast<uintptr_t>(a[0]))), "SCAN SM");
        // Messages with two words carry seven arguments: machine name, both words, vdev and three
        // extras. The unknown ones carry three: name, the number and vdev.
        if (c.words.size() == 2) {
            ASSERT_EQ(n, 7u);
            EXPECT_EQ(scan_word(body.c_str(), a[1], 0), c.words[0]) << std::hex << c.code;
            EXPECT_EQ(scan_word(body.c_str(), a[2], 1), c.words[1]) << std::hex << c.code;
            EXPECT_EQ(a[3], 9u);
            EXPECT_EQ(a[4], 0xAu);
            EXPECT_EQ(a[5], 0xBu);
            EXPECT_EQ(a[6], 0xCu);
        } else {
            ASSERT_EQ(n, 3u);
            EXPECT_EQ(std::to_string(a[1]), c.words[0]);
            EXPECT_EQ(a[2], 9u);
        }
        EXPECT_EQ(d->ss_id, MSG_SSID_WLAN);
    }
    /* The hook itself sends through diag, which this image leaves closed. */
    scan_sm_trace_print(0x00030100, &rec);
}

/* ---- fatal misuse, in children ---------------------------------------------------------- */

void child_setup()
{
    // Runs inside the EXPECT_EXIT statement, so the error setup and the exit print stay in the
    // child. The printed "desc line=..." text is what the exit patterns match.
    errPdInit();
    print_desc_on_exit();
}

TEST_F(Sm, StateChangeBeyondTheTableStops)
{
    // Armed in the parent before the child starts, so the parent can read what the child left
    // behind once it has exited.
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            make(1);
            owner a;
            init(&a, 0);
            sm_state_change(g_sm, &a.hdr, &a, 3);
        },
        ExitedWithCode(EXIT_CODE_FATAL), "desc line=[0-9]+ msg=<Assertion new_state < sm->num_states failed> file=<sm>\n");
    expect_fatal_record(read_record(rec));
}

// The other side of the bound: with three states, 2 is the highest valid number and 3 the first to
// stop.
TEST_F(Sm, StateChangeToTheLastStateDoesNotStop)
{
    make(1);
    owner a;
    init(&a, 0);
    sm_state_change(g_sm, &a.hdr, &a, 2);
    EXPECT_EQ(sm_hdr_cur(a.hdr), 2);
}

/* The longest payload passes, one byte more stops: directly and queued. */
struct length_case {
    const char *name;
    bool nested;
};

// Takes the arena setup and helpers from Sm, so each parameter also starts with an empty arena and
// journal.
class SmLength : public Sm, public ::testing::WithParamInterface<length_case> {};

TEST_P(SmLength, PayloadAboveTheMaximumStops)
{
    const length_case c = GetParam();
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            child_setup();
            make(2);
            owner a;
            init(&a, 0);
            static uint8_t buf[kMaxPayload + 1];
            g_on_event = [&](void *arg, uint16_t e, uint16_t, void *) {
                // Only event 1 raises more, so the queued event 2 does not raise itself again. In
                // this case the outer dispatch has length 0 and the lengths 8 and 9 are used by
                // the inner ones.
                if (c.nested && e == 1) {
                    sm_dispatch(g_sm, &a.hdr, arg, 2, kMaxPayload, buf);
                    sm_dispatch(g_sm, &a.hdr, arg, 2, kMaxPayload + 1, buf);
                }
                return 1;
            };
            sm_dispatch(g_sm, &a.hdr, &a, 1, c.nested ? 0 : kMaxPayload, buf);
            sm_dispatch(g_sm, &a.hdr, &a, 1, c.nested ? 0 : kMaxPayload + 1, buf);
        },
        ExitedWithCode(EXIT_CODE_FATAL), "desc line=[0-9]+ msg=<Assertion length <= sm->max_payload failed> file=<sm>\n");
    expect_fatal_record(read_record(rec));
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Sm, SmLength,
                         ::testing::Values(length_case{"direct", false}, length_case{"queued", true}),
                         [](const ::testing::TestParamInfo<length_case> &i) { return std::string(i.param.name); });

TEST_F(Sm, ExhaustedEventPoolStops)
{
    std::string rec = arm_exit_record();
    // The marker must come before the assertion text, which shows that the single element was
    // handed out and the second request failed. The pattern also fixes the descriptor's line at
    // 339, where the other patterns take any number, so moving that assertion in the state machine
    // breaks this match.
    EXPECT_EXIT(
        {
            child_setup();
            make(1);
            owner a;
            init(&a, 0);
            g_on_event = [&](void *arg, uint16_t e, uint16_t, void *) {
                if (e == 1) {
                    sm_dispatch(g_sm, &a.hdr, arg, 2, 0, nullptr);
                    fprintf(stderr, "one queued\n");
                    sm_dispatch(g_sm, &a.hdr, arg, 2, 0, nullptr);
                }
                return 1;
            };
            sm_dispatch(g_sm, &a.hdr, &a, 1, 0, nullptr);
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "one queued\ndesc line=339 msg=<Assertion e != nullptr failed> file=<sm>\n");
    expect_fatal_record(read_record(rec));
}

}  // namespace
