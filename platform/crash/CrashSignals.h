#pragma once
// Fault signals turned into crash records: the signal and its cause mapped to the exception code
// the reports use, the registers of the faulting thread, a stack walk with symbols, and
// module-relative ("logical") addresses.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct CrashRegisters {
    uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0;
    uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
    uint64_t rip = 0, rsp = 0, rbp = 0;
    uint32_t cs = 0, ss = 0, ds = 0, es = 0, fs = 0, gs = 0;
    uint32_t flags = 0;
};

struct CrashContext {
    int signal = 0;
    uint32_t exceptionCode = 0;
    uint64_t exceptionAddress = 0; // the faulting instruction
    uint64_t faultAddress = 0;     // the data address of a memory fault
    uint64_t threadId = 0;
    CrashRegisters registers;
    void* ucontext = nullptr; // the signal's context, for the stack walk
};

struct StackFrame {
    uint64_t pc = 0;
    uint64_t frame = 0;        // the frame's stack or frame pointer
    std::string symbol;        // demangled; empty when unknown
    uint64_t displacement = 0; // pc minus the symbol's start
};

struct LogicalAddress {
    std::string module;   // full path of the loaded file
    uint32_t segment = 0; // number of the loaded segment, from 1
    uint64_t offset = 0;  // from the segment's start
};

using CrashCallback = void (*)(const CrashContext&);

// Installs the handler for the fault signals on an alternate stack; the callback runs on the
// faulting thread. Afterwards the signal takes its default action (the process ends).
void InstallCrashHandler(CrashCallback callback);
void UninstallCrashHandler();
// The next abort reports this code instead of the plain abort's (an uncaught C++ exception).
void SetAbortExceptionCode(uint32_t code);
// Gives the calling thread its own alternate stack, so that a stack overflow there is reported.
void PrepareCrashStackForThisThread();

// The reports' exception code for a signal and its si_code.
uint32_t ExceptionCodeForSignal(int signal, int code, bool stackOverflow);

// Frames from the signal context (or the caller's own when null), outermost last.
std::vector<StackFrame> WalkStack(void* ucontext, size_t maxFrames = 64);
// Frames by the frame-pointer chain, reading memory without risking a fault; no symbols.
std::vector<StackFrame> WalkFramePointers(uint64_t pc, uint64_t framePointer, size_t maxFrames = 64);
bool GetLogicalAddress(uint64_t address, LogicalAddress& out);
std::string Demangle(const char* name);
// Operating system and machine in one line, without a line end.
std::string SystemDescription();

} // namespace plat

namespace plat {

// A crash path that hangs must not keep the process: after this many seconds it is ended.
void ArmCrashWatchdog(unsigned seconds);
void DisarmCrashWatchdog();

} // namespace plat
