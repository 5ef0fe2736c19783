#include "platform/crash/CrashSignals.h"

#include "platform/sys/ThreadInfo.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

namespace plat {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr size_t kAltStackSize = 1u << 20; // the report is built on it: formatting, unwinding
// Generous: on a loaded machine writing the report and starting its window can take long.
constexpr unsigned kWatchdogSeconds = 120;

CrashCallback gCallback = nullptr;
volatile sig_atomic_t gAbortCode = 0;
struct sigaction gPrevious[kSignalCount];
bool gInstalled = false;

void FillRegisters(const ucontext_t* uc, CrashRegisters& r)
{
#if defined(__x86_64__)
    const greg_t* g = uc->uc_mcontext.gregs;
    r.rax = static_cast<uint64_t>(g[REG_RAX]);
    r.rbx = static_cast<uint64_t>(g[REG_RBX]);
    r.rcx = static_cast<uint64_t>(g[REG_RCX]);
    r.rdx = static_cast<uint64_t>(g[REG_RDX]);
    r.rsi = static_cast<uint64_t>(g[REG_RSI]);
    r.rdi = static_cast<uint64_t>(g[REG_RDI]);
    r.r8 = static_cast<uint64_t>(g[REG_R8]);
    r.r9 = static_cast<uint64_t>(g[REG_R9]);
    r.r10 = static_cast<uint64_t>(g[REG_R10]);
    r.r11 = static_cast<uint64_t>(g[REG_R11]);
    r.r12 = static_cast<uint64_t>(g[REG_R12]);
    r.r13 = static_cast<uint64_t>(g[REG_R13]);
    r.r14 = static_cast<uint64_t>(g[REG_R14]);
    r.r15 = static_cast<uint64_t>(g[REG_R15]);
    r.rip = static_cast<uint64_t>(g[REG_RIP]);
    r.rsp = static_cast<uint64_t>(g[REG_RSP]);
    r.rbp = static_cast<uint64_t>(g[REG_RBP]);
    r.flags = static_cast<uint32_t>(g[REG_EFL]);
    // CSGSFS packs cs, gs and fs, 16 bits each; the other selectors are fixed on this machine.
    uint64_t segs = static_cast<uint64_t>(g[REG_CSGSFS]);
    r.cs = static_cast<uint32_t>(segs & 0xFFFF);
    r.gs = static_cast<uint32_t>((segs >> 16) & 0xFFFF);
    r.fs = static_cast<uint32_t>((segs >> 32) & 0xFFFF);
#elif defined(__aarch64__)
    const auto& m = uc->uc_mcontext;
    r.rax = m.regs[0];
    r.rbx = m.regs[1];
    r.rcx = m.regs[2];
    r.rdx = m.regs[3];
    r.rsi = m.regs[4];
    r.rdi = m.regs[5];
    r.rip = m.pc;
    r.rsp = m.sp;
    r.rbp = m.regs[29];
    r.flags = static_cast<uint32_t>(m.pstate);
#else
    (void)uc;
    (void)r;
#endif
}

void Handler(int sig, siginfo_t* info, void* context)
{
    // Any fault from here on takes the default action at once, and a hang ends by the watchdog.
    for (int s : kSignals)
        ::signal(s, SIG_DFL);
    ArmCrashWatchdog(kWatchdogSeconds);

    CrashContext ctx;
    ctx.signal = sig;
    ctx.ucontext = context;
    ctx.threadId = CurrentThreadId();
    if (context)
        FillRegisters(static_cast<ucontext_t*>(context), ctx.registers);
    ctx.faultAddress = reinterpret_cast<uint64_t>(info ? info->si_addr : nullptr);
    ctx.exceptionAddress = ctx.registers.rip;
    bool overflow = false;
    if (sig == SIGSEGV && ctx.registers.rsp) {
        // A fault just below the stack pointer is the stack running into its guard page.
        uint64_t sp = ctx.registers.rsp;
        overflow = ctx.faultAddress + 65536 >= sp && ctx.faultAddress <= sp + 256;
    }
    ctx.exceptionCode = ExceptionCodeForSignal(sig, info ? info->si_code : 0, overflow);
    if (sig == SIGABRT && gAbortCode != 0)
        ctx.exceptionCode = static_cast<uint32_t>(gAbortCode);
    if (gCallback)
        gCallback(ctx);

    DisarmCrashWatchdog();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

std::string ReadSelfExe()
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

struct SegmentSearch {
    uint64_t address;
    LogicalAddress* out;
    bool found;
};

int FindSegment(dl_phdr_info* info, size_t, void* data)
{
    auto* s = static_cast<SegmentSearch*>(data);
    uint32_t number = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        ++number;
        uint64_t start = info->dlpi_addr + ph.p_vaddr;
        if (s->address >= start && s->address < start + ph.p_memsz) {
            s->out->module = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : ReadSelfExe();
            s->out->segment = number;
            s->out->offset = s->address - start;
            s->found = true;
            return 1;
        }
    }
    return 0;
}

bool ReadWords(uint64_t address, uint64_t* words, size_t count)
{
    // Reads through the kernel, which answers an error instead of faulting on a bad address.
    iovec local{words, count * sizeof(uint64_t)};
    iovec remote{reinterpret_cast<void*>(address), count * sizeof(uint64_t)};
    return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(local.iov_len);
}

} // namespace

void ArmCrashWatchdog(unsigned seconds)
{
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(seconds);
}

void DisarmCrashWatchdog()
{
    ::alarm(0);
}

void SetAbortExceptionCode(uint32_t code)
{
    gAbortCode = static_cast<sig_atomic_t>(code);
}

void PrepareCrashStackForThisThread()
{
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_sp)
        return;
    void* mem = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED)
        return;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = kAltStackSize;
    ss.ss_flags = 0;
    // The stack stays for the thread's life; a crash may need it at any moment.
    ::sigaltstack(&ss, nullptr);
}

void InstallCrashHandler(CrashCallback callback)
{
    gCallback = callback;
    PrepareCrashStackForThisThread();
    struct sigaction sa {};
    sa.sa_sigaction = &Handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &sa, gInstalled ? nullptr : &gPrevious[i]);
    gInstalled = true;
}

void UninstallCrashHandler()
{
    if (!gInstalled)
        return;
    for (size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    gInstalled = false;
    gCallback = nullptr;
}

uint32_t ExceptionCodeForSignal(int signal, int code, bool stackOverflow)
{
    switch (signal) {
    case SIGSEGV:
        return stackOverflow ? 0xC00000FDu : 0xC0000005u;
    case SIGBUS:
        return code == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return 0xC0000094u;
        case FPE_INTOVF: return 0xC0000095u;
        case FPE_FLTDIV: return 0xC000008Eu;
        case FPE_FLTOVF: return 0xC0000091u;
        case FPE_FLTUND: return 0xC0000093u;
        case FPE_FLTRES: return 0xC000008Fu;
        case FPE_FLTINV: return 0xC0000090u;
        case FPE_FLTSUB: return 0xC000008Cu;
        default: return 0xC0000090u;
        }
    case SIGILL:
        return code == ILL_PRVOPC || code == ILL_PRVREG ? 0xC0000096u : 0xC000001Du;
    case SIGTRAP:
        return code == TRAP_TRACE ? 0x80000004u : 0x80000003u;
    case SIGABRT:
        return 0x40000015u; // fatal application exit: abort() or an uncaught exception
    default:
        return 0xC0000025u;
    }
}

std::vector<StackFrame> WalkStack(void* ucontext, size_t maxFrames)
{
    std::vector<StackFrame> frames;
    unw_context_t local;
    unw_cursor_t cursor;
    int rc;
    if (ucontext) {
        rc = unw_init_local2(&cursor, static_cast<unw_context_t*>(ucontext), UNW_INIT_SIGNAL_FRAME);
    } else {
        unw_getcontext(&local);
        rc = unw_init_local(&cursor, &local);
    }
    if (rc != 0)
        return frames;
    do {
        unw_word_t pc = 0, sp = 0;
        if (unw_get_reg(&cursor, UNW_REG_IP, &pc) != 0 || pc == 0)
            break;
        unw_get_reg(&cursor, UNW_REG_SP, &sp);
        StackFrame f;
        f.pc = pc;
        f.frame = sp;
        char name[1024];
        unw_word_t off = 0;
        Dl_info dl{};
        if (unw_get_proc_name(&cursor, name, sizeof name, &off) == 0 && name[0]) {
            f.symbol = Demangle(name);
            f.displacement = off;
        } else if (::dladdr(reinterpret_cast<void*>(pc), &dl) && dl.dli_sname) {
            f.symbol = Demangle(dl.dli_sname);
            f.displacement = pc - reinterpret_cast<uint64_t>(dl.dli_saddr);
        }
        frames.push_back(std::move(f));
    } while (frames.size() < maxFrames && unw_step(&cursor) > 0);
    return frames;
}

std::vector<StackFrame> WalkFramePointers(uint64_t pc, uint64_t framePointer, size_t maxFrames)
{
    std::vector<StackFrame> frames;
    uint64_t frame = framePointer;
    frames.push_back({pc, frame, {}, 0});
    uint64_t words[2];
    if (frame % 8 != 0 || !ReadWords(frame, words, 2))
        return frames;
    while (frames.size() < maxFrames) {
        uint64_t next = words[0];
        pc = words[1];
        frames.push_back({pc, next, {}, 0});
        if (next % 8 != 0 || next <= frame || !ReadWords(next, words, 2))
            break;
        frame = next;
    }
    return frames;
}

bool GetLogicalAddress(uint64_t address, LogicalAddress& out)
{
    out = LogicalAddress();
    SegmentSearch search{address, &out, false};
    ::dl_iterate_phdr(&FindSegment, &search);
    return search.found;
}

std::string Demangle(const char* name)
{
    if (!name)
        return std::string();
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && plain) {
        std::string s(plain);
        std::free(plain);
        return s;
    }
    std::free(plain);
    return name;
}

std::string SystemDescription()
{
    utsname u{};
    if (::uname(&u) != 0)
        return "unknown";
    return std::string(u.sysname) + " " + u.release + " " + u.version + " " + u.machine;
}

} // namespace plat
