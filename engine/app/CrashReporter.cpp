/*
 * Turns a fault into a report and hands it to a second copy of the program for display. The
 * platform handler calls OnSignal, which runs HandleCrash. BuildReport assembles the exception,
 * module, stack, registers and system text. DecorateWithMapFile replaces logical addresses with
 * names from a linker map, and WriteCrashFile stores crash.txt. ShowCrashWindow then serialises a
 * CrashReportData to a private file and reruns the program with kReportModeVariable naming it.
 * Install checks that variable first, so the rerun copy shows the windows and exits. The setters
 * only fill file-scope globals, which the handler reads later without a lock.
 */
#include "engine/app/CrashReporter.h"

#include "engine/app/CrashReportData.h"
#include "engine/app/CrashWindow.h"
#include "engine/app/DemoSession.h"
#include "engine/app/KivoAppBase.h"
#include "engine/core/Numbers.h"
#include "engine/core/Paths.h"
#include "engine/core/Text.h"
#include "platform/crash/CrashSignals.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileStream.h"
#include "platform/fs/FileSystem.h"
#include "platform/sys/Headless.h"
#include "platform/sys/Process.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

namespace Kivo {
namespace {

bool gShowCrashWindow = true;
bool gUploadAllowed = true;
std::string* gServer = nullptr; // outlives static destruction: a crash may come at exit
// The report folder (ending in '/') in a buffer of its own: the handler reads it without the
// engine's lock, which the faulting thread may hold. Its size is 0 while it changes.
char gReportFolder[4096];
// SetReportFolder sets this with release order only after the bytes are copied, and WriteCrashFile
// reads it with acquire order, so a nonzero size covers a finished path. Zero means the working
// folder.
std::atomic<size_t> gReportFolderSize{0};

// The string is made on first use and never deleted, so the handler can still read it after static
// destructors have run.
std::string& Server()
{
    if (!gServer)
        gServer = new std::string();
    return *gServer;
}

using ull = unsigned long long;

struct ExceptionName {
    uint32_t code;
    const char* name;
};

// GetExceptionName searches this table from the first entry on. A code that is not listed gives
// the "Unknown exception" line in the report.
constexpr ExceptionName kExceptionNames[] = {
    {0x40000005, "Segment Notification"},
    {0x80000003, "Breakpoint"},
    {0x80000004, "Single step"},
    {0x00000000, "Wait 0"},
    {0x00000080, "Abandoned Wait 0"},
    {0x000000C0, "User APC"},
    {0x00000102, "Timeout"},
    {0x00000103, "Pending"},
    {0x80000001, "Guard Page Violation"},
    {0x80000002, "Data Type Misalignment"},
    {0xC0000005, "Access Violation"},
    {0xC0000006, "In Page Error"},
    {0xC0000017, "No Memory"},
    {0xC000001D, "Illegal Instruction"},
    {0xC0000025, "Noncontinuable Exception"},
    {0xC0000026, "Invalid Disposition"},
    {0xC000008C, "Array Bounds Exceeded"},
    {0xC000008D, "Float Denormal Operand"},
    {0xC000008E, "Divide by Zero"},
    {0xC000008F, "Float Inexact Result"},
    {0xC0000090, "Float Invalid Operation"},
    {0xC0000091, "Float Overflow"},
    {0xC0000092, "Float Stack Check"},
    {0xC0000093, "Float Underflow"},
    {0xC0000094, "Integer Divide by Zero"},
    {0xC0000095, "Integer Overflow"},
    {0xC0000096, "Privileged Instruction"},
    {0xC00000FD, "Stack Overflow"},
    {0xC000013A, "Ctrl+C Exit"},
};

// The frames come from the unwinder when it finds any. Each is printed as frame and pc, followed
// by symbol+displacement, or by segment:offset and module file name when there is no symbol. Only
// when the unwinder finds nothing is there a frame-pointer walk from RIP and RBP. Every line ends
// in CR LF.
std::string StackText(const plat::CrashContext& ctx)
{
    std::string text;
    std::vector<plat::StackFrame> frames = plat::WalkStack(ctx.ucontext);
    if (!frames.empty()) {
        for (const plat::StackFrame& f : frames) {
            if (!f.symbol.empty()) {
                text += FormatString("%08llX %08llX %s+%llX\r\n", (ull)f.frame, (ull)f.pc, f.symbol.c_str(),
                                     (ull)f.displacement);
            } else {
                plat::LogicalAddress la;
                plat::GetLogicalAddress(f.pc, la);
                text += FormatString("%08llX %08llX %04X:%08llX %s\r\n", (ull)f.frame, (ull)f.pc, la.segment,
                                     (ull)la.offset, FileNameOf(la.module).c_str());
            }
        }
        return text;
    }
    for (const plat::StackFrame& f : plat::WalkFramePointers(ctx.registers.rip, ctx.registers.rbp)) {
        plat::LogicalAddress la;
        plat::GetLogicalAddress(f.pc, la);
        text += FormatString("%08llX  %08llX  %04X:%08llX %s\r\n", (ull)f.pc, (ull)f.frame, la.segment, (ull)la.offset,
                             FileNameOf(la.module).c_str());
    }
    return text;
}

// Gives six CR LF lines, the last one empty, so the system line that BuildReport appends next
// stands apart.
std::string RegisterText(const plat::CrashRegisters& r)
{
    std::string t;
    t += FormatString("RAX:%016llX RBX:%016llX RCX:%016llX RDX:%016llX RSI:%016llX RDI:%016llX\r\n", (ull)r.rax,
                      (ull)r.rbx, (ull)r.rcx, (ull)r.rdx, (ull)r.rsi, (ull)r.rdi);
    t += FormatString(
        "R8:%016llX R9:%016llX R10:%016llX R11:%016llX R12:%016llX R13:%016llX R14:%016llX R15:%016llX\r\n", (ull)r.r8,
        (ull)r.r9, (ull)r.r10, (ull)r.r11, (ull)r.r12, (ull)r.r13, (ull)r.r14, (ull)r.r15);
    t += FormatString("RIP:%016llX RSP:%016llX  RBP:%016llX\r\n", (ull)r.rip, (ull)r.rsp, (ull)r.rbp);
    t += FormatString("CS:%04X SS:%04X DS:%04X ES:%04X FS:%04X GS:%04X\r\n", r.cs, r.ss, r.ds, r.es, r.fs, r.gs);
    t += FormatString("Flags:%08X\r\n", r.flags);
    t += "\r\n";
    return t;
}

// The first linker map in the working folder, by name.
std::string FindMapFile()
{
    std::vector<plat::FolderEntry> maps;
    plat::ListFolder(".", maps, "*.map");
    return maps.empty() ? std::string() : maps.front().name;
}

// std::atoi skips leading spaces and stops at the first non-digit. A right-aligned field such as "
// 123" gives 123, and a field with no digits gives 0.
int AtoiPrefix(const std::string& s)
{
    return std::atoi(s.c_str());
}

void OnSignal(const plat::CrashContext& context)
{
    CrashReporter::HandleCrash(context);
}

// An exception that nobody caught: reported with the code that crash reports give such exceptions.
[[noreturn]] void OnTerminate()
{
    plat::SetAbortExceptionCode(0xE06D7363u);
    std::abort();
}

} // namespace

void CrashReporter::Install()
{
    // In crash-report mode the variable holds the hand-over file's path. It is unset before the
    // windows run, so processes started from here do not inherit it. The process then ends with
    // RunReportMode's status and never reaches the handler installation below.
    if (const char* file = plat::EnvironmentVariable(kReportModeVariable)) {
        std::string path = file;
        plat::UnsetEnvironmentVariable(kReportModeVariable);
        int status = CrashWindow::RunReportMode(path);
        // Every C output stream is flushed before ExitImmediately ends the process.
        std::fflush(nullptr);
        plat::ExitImmediately(status);
    }
    plat::InstallCrashHandler(&OnSignal);
    std::set_terminate(&OnTerminate);
}

void CrashReporter::Uninstall()
{
    plat::UninstallCrashHandler();
}

void CrashReporter::SetShowCrashWindow(bool show)
{
    gShowCrashWindow = show;
}
void CrashReporter::SetUploadAllowed(bool allowed)
{
    gUploadAllowed = allowed;
}
void CrashReporter::SetCrashReportServer(const std::string& server)
{
    Server() = server;
}
// Example: "/home/p/save" (12 bytes) gets a '/' and a size of 13, and "/home/p/save/" also gives
// 13. An empty folder keeps size 0, which means the working folder. The size drops to 0 before the
// copy, so a handler reading it meanwhile sees either 0 or a finished path. A folder too long for
// the buffer leaves it at 0.
void CrashReporter::SetReportFolder(const std::string& folder)
{
    gReportFolderSize.store(0);
    const bool slash = !folder.empty() && folder.back() != '/';
    if (folder.size() + slash > sizeof gReportFolder)
        return;
    std::memcpy(gReportFolder, folder.data(), folder.size());
    if (slash)
        gReportFolder[folder.size()] = '/';
    gReportFolderSize.store(folder.size() + slash, std::memory_order_release);
}

const char* CrashReporter::GetExceptionName(uint32_t code)
{
    for (const ExceptionName& e : kExceptionNames)
        if (e.code == code)
            return e.name;
    return nullptr;
}

// The title uses the logical segment:offset, not the raw address. The segment:offset pairs written
// here and by StackText are what DecorateWithMap later rewrites.
void CrashReporter::BuildReport(const plat::CrashContext& ctx, std::string& report, std::string& title)
{
    if (const char* name = GetExceptionName(ctx.exceptionCode))
        report = FormatString("Exception: %s (code 0x%x) at address %08llX in thread %llX\r\n", name, ctx.exceptionCode,
                              (ull)ctx.exceptionAddress, (ull)ctx.threadId);
    else
        report = FormatString("Unknown exception: (code 0x%x) at address %08llX in thread %llX\r\n", ctx.exceptionCode,
                              (ull)ctx.exceptionAddress, (ull)ctx.threadId);
    plat::LogicalAddress la;
    plat::GetLogicalAddress(ctx.exceptionAddress, la);
    report += "Module: " + FileNameOf(la.module) + "\r\n";
    report += FormatString("Logical Address: %04X:%08llX\r\n", la.segment, (ull)la.offset);
    report += "\r\n";
    title = FormatString("Exception at %04X:%08llX", la.segment, (ull)la.offset);
    report += StackText(ctx);
    report += "\r\n";
    report += RegisterText(ctx.registers);
    report += GetSystemInfo();
}

// The application is told first. Then the report is built, decorated and written to crash.txt,
// before any demo work or the windows. Without an application, only the report, the upload switch
// and the server reach the windows, hasApplication stays false and no demo is attached.
void CrashReporter::HandleCrash(const plat::CrashContext& context)
{
    KivoAppBase* app = gApp;
    if (app)
        app->OnCrashDetected();
    CrashReportData data;
    BuildReport(context, data.report, data.title);
    if (app) {
        std::string info = app->GetCrashInfoText();
        if (!info.empty())
            data.report += "\r\n" + info;
        // The clipboard copy is asked for only while no demo is playing.
        data.copyToClipboard = !app->Demo().IsPlaying();
    }
    DecorateWithMapFile(data.report);
    WriteCrashFile(data.report);
    if (app) {
        data.hasApplication = true;
        DemoSession& demo = app->Demo();
        if (demo.IsRecording()) {
            // One idle record ends the stream; the demo then goes with the report.
            demo.WriteRecordCode(DemoRecordCode::Idle, app->Clock().UpdateCount());
            app->WriteDemoFile();
            data.demoPath = demo.FileName();
            data.attachDemo = true;
        }
        // An extra demo file from the application replaces the recorded one as the attachment.
        std::string extraDemo = app->GetCrashDemoFile();
        if (!extraDemo.empty()) {
            data.demoPath = extraDemo;
            data.attachDemo = true;
        }
        // The identity is taken without following links and only for a plain file; otherwise
        // demoIdentity stays empty. ReadAttachedDemo checks the file against it before sending.
        plat::FileStatus written;
        if (data.attachDemo && plat::GetFileStatus(data.demoPath, written, plat::Links::DoNotFollow) &&
            written.kind == plat::EntryKind::File)
            data.demoIdentity = CrashReportData::FileIdentity(written);
        // Recording and playback are switched off only after the demo has been written and
        // identified.
        demo.SetRecording(false);
        demo.SetPlaying(false);
        app->AddCrashReportFields(data.fields);
        data.productName = app->ProductName();
        data.productVersion = app->ProductVersion();
    }
    data.uploadAllowed = gUploadAllowed;
    data.server = Server();
    if (gShowCrashWindow)
        ShowCrashWindow(data);
}

// The value is built digit by digit. Empty text gives true with 0, and any non-hex character gives
// false and leaves value untouched. More than eight digits wrap modulo 2^32, but the callers pass
// at most eight.
bool CrashReporter::ParseHexDigits(const std::string& text, uint32_t& value)
{
    uint32_t v = 0;
    for (char c : text) {
        int d = HexDigitValue(c);
        if (d < 0)
            return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    value = v;
    return true;
}

void CrashReporter::DecorateWithMapFile(std::string& report)
{
    std::string name = FindMapFile();
    if (name.empty())
        return;
    plat::FileInputStream map(name);
    if (map)
        DecorateWithMap(report, map);
}

// The work is done in two passes. First the map is read into symbols and line entries keyed by
// (section, offset). Then the report is scanned for colons with four hex digits before them and up
// to eight after.
void CrashReporter::DecorateWithMap(std::string& report, std::istream& map)
{
    using Key = std::pair<uint32_t, uint32_t>;
    std::map<Key, std::string> symbols;
    std::map<Key, std::pair<std::string, int>> lines;
    std::string currentSource;
    std::string line;
    while (std::getline(map, line)) {
        // Lines are cut to 4096 bytes and lose a trailing CR, so maps with CR LF line ends parse
        // the same.
        if (line.size() > 4096)
            line.resize(4096);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        uint32_t section = 0, offset = 0;
        // A symbol line has ':' in column 5, the section in columns 1-4, the offset in columns
        // 6-13 and a space in column 20. The name runs from column 21 to the next space. Example:
        // " 0001:00401000       Foo x" gives key (1, 0x401000) and name "Foo". A later line with
        // the same key overwrites the earlier one.
        if (line.size() > 22 && line[5] == ':') {
            if (ParseHexDigits(line.substr(1, 4), section) && ParseHexDigits(line.substr(6, 8), offset) &&
                line[20] == ' ') {
                size_t end = line.find(' ', 21);
                if (end != std::string::npos)
                    symbols[{section, offset}] = line.substr(21, end - 21);
            }
        } else if (line.compare(0, 12, "Line numbers") == 0) {
            size_t open = line.find('(');
            size_t from = open == std::string::npos ? 0 : open + 1;
            size_t close = line.rfind(')');
            size_t to = close == std::string::npos || close < from ? line.size() : close;
            currentSource = line.substr(from, to - from);
        } else if (!currentSource.empty() && line.size() == 80) {
            for (size_t col = 0; col < 80; col += 20) {
                std::string entry = line.substr(col, 20);
                if (ParseHexDigits(entry.substr(7, 4), section) && ParseHexDigits(entry.substr(12, 8), offset))
                    lines[{section, offset}] = {currentSource, AtoiPrefix(entry.substr(0, 6))};
            }
        }
    }
    // Without symbols the report stays as it is, even if line entries were found.
    if (symbols.empty())
        return;

    size_t pos = 0;
    // Example: in "Logical Address: 0001:00401234" the first colon has "ress" before it and is
    // skipped. The second parses as (1, 0x401234), and with "Foo" at 0x401000 it becomes
    // "Foo+0x234". Colons within four characters of the start, such as in "RAX:", are skipped.
    while ((pos = report.find(':', pos)) != std::string::npos) {
        if (pos < 4) {
            ++pos;
            continue;
        }
        // Only the offset digits that are there are taken (and replaced).
        size_t count = std::min<size_t>(8, report.size() - pos - 1);
        uint32_t section = 0, offset = 0;
        if (count == 0 || !ParseHexDigits(report.substr(pos - 4, 4), section) ||
            !ParseHexDigits(report.substr(pos + 1, count), offset)) {
            ++pos;
            continue;
        }
        auto sym = symbols.upper_bound({section, offset});
        // upper_bound finds the first symbol above the address, so the one before it is the
        // nearest at or below. That symbol must be in the same section, or the address is left
        // alone.
        if (sym == symbols.begin() || std::prev(sym)->first.first != section) {
            ++pos;
            continue;
        }
        --sym;
        std::string text = plat::Demangle(sym->second.c_str());
        if (offset != sym->first.second)
            text += FormatString("+0x%X", offset - sym->first.second);
        auto ln = lines.upper_bound({section, offset});
        if (ln != lines.begin()) {
            --ln;
            if (ln->first.first == section)
                text += FormatString("\r\n    %s line %d +0x%X", ln->second.first.c_str(), ln->second.second,
                                     offset - ln->first.second);
        }
        // The four section digits, the colon and the parsed offset digits are replaced.
        size_t start = pos - 4;
        report.replace(start, 5 + count, text);
        // Scanning goes on after the inserted text: a name that itself looks like an address
        // would otherwise be decorated again without end.
        pos = start + text.size();
    }
}

bool CrashReporter::WriteCrashFile(const std::string& report)
{
    // Written as it is: the report's lines already end in CR LF. The working folder is the
    // game's data folder, which the player may not be able to write: the report goes to the
    // player's own per-user folder whenever there is one.
    const std::string folder(gReportFolder, gReportFolderSize.load(std::memory_order_acquire));
    return plat::WriteFileAtomically(folder + "crash.txt", report + "\r\n");
}

std::string CrashReporter::GetSystemInfo()
{
    return "OS Ver: " + plat::SystemDescription() + "\r\n";
}

void CrashReporter::ShowCrashWindow(const CrashReportData& data)
{
    if (plat::IsHeadless())
        return;
    // The windows run in a fresh copy of the program: this one has just faulted. The report is
    // handed over in a folder no one else can enter: the runtime folder, else (another user took
    // the one in /tmp first) a folder made afresh for it alone.
    std::string folder = plat::PrivateRuntimeFolder();
    std::string fresh;
    // A folder made here is kept in fresh, so only that folder is removed afterwards, and only if
    // it is empty.
    if (folder.empty())
        folder = fresh = plat::MakeFreshPrivateFolder("quorvanta-crash-");
    std::string path;
    if (!folder.empty() && plat::WriteNewPrivateFile(folder, "quorvanta-crash-", data.Serialize(), path)) {
        // The user may read the report for as long as they like.
        plat::DisarmCrashWatchdog();
        // The child process gets the variable set to the file's path, which its Install picks up.
        // This process waits for the child to exit, then deletes the file.
        plat::RunSelfAndWait({std::string(kReportModeVariable) + "=" + path});
        plat::RemoveFile(path);
    } else {
        std::fprintf(stderr,
                     "The crash report cannot be shown: no private folder could be made for its hand-over file.\n");
    }
    if (!fresh.empty())
        plat::RemoveEmptyFolder(fresh);
}

} // namespace Kivo
