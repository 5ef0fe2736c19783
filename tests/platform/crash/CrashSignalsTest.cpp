/*
 * Checks the crash support: the mapping of each signal and its si_code to a 32-bit exception
 * value, the stack walk and its symbols, the lookup of a code address's module and segment, the
 * frame-pointer walk, and demangling.
 */
#include "platform/crash/CrashSignals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Kept out of line so that it shows in the walked stack as a frame of its own.
__attribute__((noinline)) std::vector<plat::StackFrame> WalkFromHere()
{
    return plat::WalkStack(nullptr);
}

} // namespace

TEST(CrashSignals, SignalsMapToExceptionCodes)
{
    struct Case {
        int signal, code;
        bool overflow;
        // The overflow flag changes only the SIGSEGV result here.
        uint32_t expected;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, 0xC0000005}, {SIGSEGV, SEGV_MAPERR, true, 0xC00000FD},
        {SIGBUS, BUS_ADRALN, false, 0x80000002},   {SIGBUS, BUS_ADRERR, false, 0xC0000006},
        {SIGFPE, FPE_INTDIV, false, 0xC0000094},   {SIGFPE, FPE_INTOVF, false, 0xC0000095},
        {SIGFPE, FPE_FLTDIV, false, 0xC000008E},   {SIGFPE, FPE_FLTUND, false, 0xC0000093},
        {SIGILL, ILL_ILLOPC, false, 0xC000001D},   {SIGILL, ILL_PRVOPC, false, 0xC0000096},
        {SIGTRAP, TRAP_BRKPT, false, 0x80000003},  {SIGTRAP, TRAP_TRACE, false, 0x80000004},
        {SIGABRT, 0, false, 0x40000015},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::ExceptionCodeForSignal(c.signal, c.code, c.overflow), c.expected) << c.signal << " " << c.code;
}

TEST(CrashSignals, StackAndLogicalAddresses)
{
    std::vector<plat::StackFrame> frames = WalkFromHere();
    ASSERT_GE(frames.size(), 3u);
    bool found = false;
    for (const plat::StackFrame& f : frames)
        found = found || f.symbol.find("WalkFromHere()") != std::string::npos;
    EXPECT_TRUE(found);

    plat::LogicalAddress la;
    // The caller's frame lies inside the test binary, so it resolves to a module and a segment
    // numbered from 1.
    ASSERT_TRUE(plat::GetLogicalAddress(frames[1].pc, la));
    EXPECT_NE(la.module.find("test_platform"), std::string::npos);
    EXPECT_GE(la.segment, 1u);
    // Address 8 belongs to no module, and the failed lookup leaves the segment at 0.
    EXPECT_FALSE(plat::GetLogicalAddress(8, la));
    EXPECT_EQ(la.segment, 0u);

    // The frame-pointer walk reads through the kernel: a wild frame pointer ends it quietly.
    auto wild = plat::WalkFramePointers(1234, 8);
    // Only the starting frame is kept when the first frame pointer cannot be read.
    EXPECT_EQ(wild.size(), 1u);
    auto chain = plat::WalkFramePointers(frames[0].pc, reinterpret_cast<uint64_t>(__builtin_frame_address(0)));
    EXPECT_GE(chain.size(), 2u);

    EXPECT_EQ(plat::Demangle("_ZN4Kivo4Game6UpdateEv"), "Kivo::Game::Update()");
    // A name that is not mangled comes back as it is.
    EXPECT_EQ(plat::Demangle("plain"), "plain");
}
