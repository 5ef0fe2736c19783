#include "platform/crash/CrashSignals.h"

#include "platform/sys/ThreadInfo.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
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
// Writing the report takes well under a second; this allows for a heavily loaded machine.
constexpr unsigned kWatchdogSeconds = 30;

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

// The loaded file an address lies in: its path, the difference between its run-time addresses
// and those its file records, and the address's loaded segment (from 1) and offset in it.
struct ModuleSearch {
    uint64_t address = 0;
    std::string path;
    uint64_t bias = 0;
    uint32_t segment = 0;
    uint64_t offset = 0;
    bool found = false;
};

int FindModule(dl_phdr_info* info, size_t, void* data)
{
    auto* s = static_cast<ModuleSearch*>(data);
    uint32_t number = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        ++number;
        uint64_t start = info->dlpi_addr + ph.p_vaddr;
        if (s->address >= start && s->address < start + ph.p_memsz) {
            s->path = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : ReadSelfExe();
            s->bias = info->dlpi_addr;
            s->segment = number;
            s->offset = s->address - start;
            s->found = true;
            return 1;
        }
    }
    return 0;
}

ModuleSearch FindModuleOf(uint64_t address)
{
    ModuleSearch search;
    search.address = address;
    ::dl_iterate_phdr(&FindModule, &search);
    return search;
}

// A frame to be named: where its function is looked up (a return address less one, so that a call
// at a function's very end is not taken for the next function) and the nearest function start.
struct FrameLookup {
    StackFrame* frame;
    uint64_t at;
    uint64_t start = 0;
    uint32_t name = 0;
    bool found = false;
};

// Names the frames of one loaded file from its symbol tables (the full table and the dynamic one):
// the file is mapped and each table read once for all its frames. Every offset and size in the
// file is checked against its length.
bool NameFramesInFile(const std::string& path, uint64_t bias, std::vector<FrameLookup>& lookups)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st { };
    void* map = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= static_cast<off_t>(sizeof(ElfW(Ehdr))))
        map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return false;
    const size_t size = static_cast<size_t>(st.st_size);
    const char* file = static_cast<const char*>(map);
    const auto* eh = reinterpret_cast<const ElfW(Ehdr)*>(file);
    const bool valid = std::memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_ident[EI_CLASS] == ELFCLASS64 &&
        eh->e_shentsize == sizeof(ElfW(Shdr)) && eh->e_shoff <= size &&
        eh->e_shnum <= (size - eh->e_shoff) / sizeof(ElfW(Shdr));
    // Names are kept as (table, offset) until the end: the best match may change along the way.
    std::vector<const char*> nameTables(lookups.size(), nullptr);
    std::vector<size_t> nameTableSizes(lookups.size(), 0);
    for (ElfW(Half) i = 0; valid && i < eh->e_shnum; ++i) {
        const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(file + eh->e_shoff);
        const ElfW(Shdr)& table = sections[i];
        if ((table.sh_type != SHT_SYMTAB && table.sh_type != SHT_DYNSYM) || table.sh_link >= eh->e_shnum)
            continue;
        const ElfW(Shdr)& strings = sections[table.sh_link];
        if (table.sh_offset > size || table.sh_size > size - table.sh_offset || strings.sh_offset > size ||
            strings.sh_size > size - strings.sh_offset)
            continue;
        const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(file + table.sh_offset);
        const size_t count = table.sh_size / sizeof(ElfW(Sym));
        for (size_t k = 0; k < count; ++k) {
            const ElfW(Sym)& sym = symbols[k];
            const unsigned type = ELF64_ST_TYPE(sym.st_info);
            if ((type != STT_FUNC && type != STT_GNU_IFUNC) || sym.st_shndx == SHN_UNDEF || sym.st_shndx == SHN_ABS ||
                sym.st_value == 0 || sym.st_name >= strings.sh_size)
                continue;
            const uint64_t start = bias + sym.st_value;
            for (size_t f = 0; f < lookups.size(); ++f) {
                FrameLookup& l = lookups[f];
                if (start <= l.at && (!l.found || start > l.start)) {
                    l.found = true;
                    l.start = start;
                    l.name = sym.st_name;
                    nameTables[f] = file + strings.sh_offset;
                    nameTableSizes[f] = strings.sh_size;
                }
            }
        }
    }
    for (size_t f = 0; f < lookups.size(); ++f) {
        if (!lookups[f].found)
            continue;
        const char* name = nameTables[f] + lookups[f].name;
        const size_t length = ::strnlen(name, nameTableSizes[f] - lookups[f].name);
        lookups[f].frame->symbol = Demangle(std::string(name, length).c_str());
        lookups[f].frame->displacement = lookups[f].frame->pc - lookups[f].start;
    }
    ::munmap(map, size);
    return true;
}

// Names the frames' functions. Each loaded file is read once for all its frames: asking per frame
// (as libunwind's own lookup does) maps a large executable and scans its table once a frame, which
// on a loaded machine took minutes. Frames of files that cannot be read get the dynamic linker's
// name, when it has one.
void NameFrames(std::vector<StackFrame>& frames)
{
    std::vector<std::pair<ModuleSearch, std::vector<FrameLookup>>> files;
    for (size_t i = 0; i < frames.size(); ++i) {
        // The first frame is where the thread was stopped; the others are return addresses.
        FrameLookup lookup{&frames[i], i == 0 ? frames[i].pc : frames[i].pc - 1};
        const ModuleSearch search = FindModuleOf(lookup.at);
        if (!search.found)
            continue;
        auto same = std::find_if(files.begin(), files.end(), [&](const auto& f) {
            return f.first.path == search.path && f.first.bias == search.bias;
        });
        if (same == files.end())
            same = files.insert(files.end(), {search, {}});
        same->second.push_back(lookup);
    }
    for (auto& [module, lookups] : files)
        NameFramesInFile(module.path, module.bias, lookups);
    for (StackFrame& f : frames) {
        Dl_info dl{};
        if (f.symbol.empty() && ::dladdr(reinterpret_cast<void*>(f.pc), &dl) && dl.dli_sname) {
            f.symbol = Demangle(dl.dli_sname);
            f.displacement = f.pc - reinterpret_cast<uint64_t>(dl.dli_saddr);
        }
    }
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
    struct sigaction sa { };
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
    case SIGSEGV: return stackOverflow ? 0xC00000FDu : 0xC0000005u;
    case SIGBUS: return code == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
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
    case SIGILL: return code == ILL_PRVOPC || code == ILL_PRVREG ? 0xC0000096u : 0xC000001Du;
    case SIGTRAP: return code == TRAP_TRACE ? 0x80000004u : 0x80000003u;
    case SIGABRT: return 0x40000015u; // fatal application exit: abort() or an uncaught exception
    default: return 0xC0000025u;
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
        frames.push_back(std::move(f));
    } while (frames.size() < maxFrames && unw_step(&cursor) > 0);
    NameFrames(frames);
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
    const ModuleSearch search = FindModuleOf(address);
    if (search.found)
        out = LogicalAddress{search.path, search.segment, search.offset};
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
