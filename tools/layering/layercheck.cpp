// The layering check over what the compiler resolved (run through tools/check-layers.sh).
//
// Every #include edge comes from clang's include tree (-H -fshow-skipped-includes): the one each
// compile of the build recorded beside its object (<object>.includes, see record-includes.sh), or,
// where that is missing or older than the files it lists, the tree of a preprocessing run made
// here. So relative paths, includes through macros, quoted system headers and every file extension
// count as the compiler saw them, and each edge belongs to the file that wrote it, headers that only
// higher layers include among them. Files of the layers that no compile reaches are preprocessed
// on their own with the flags of their layer.
//
// Rules (files in the rules folder):
//   platform < engine < framework < game: no file includes a higher layer;
//   ranks.txt: the folders of a layer, lowest first; a folder includes only itself and lower ranks;
//   known-breaches.txt: folder-rank edges of today that are tolerated and counted (each must still
//     happen, so the list only shrinks);
//   allowed-includes.txt: the system headers each layer above platform/ may include;
//   system-calls.txt: calls only platform/ makes, found by a lexer (comments and literals skipped);
//   and each layer's include directories reach no higher layer (a probe include must not compile).
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The order is the rank: a file may include headers of its own layer's index or a lower one, so
// platform (0) includes no other layer and game (3) may include all four.
const std::vector<std::string> kLayers = {"platform", "engine", "framework", "game"};

// A linear search that gives -1 for a name outside kLayers; callers use the -1 to reject paths
// whose first folder is no layer, e.g. "tools/x.h".
int LayerIndex(const std::string& name)
{
    for (size_t i = 0; i < kLayers.size(); ++i)
        if (kLayers[i] == name)
            return int(i);
    return -1;
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool StartsWith(const std::string& s, const std::string& head)
{
    // When s is shorter than head, compare reads only what s has and returns nonzero, so
    // StartsWith("ab", "abc") is false without reading past s.
    return s.compare(0, head.size(), head) == 0;
}

std::string Trim(const std::string& s)
{
    // An empty or all-whitespace string yields "", which RuleLines then drops as a blank line.
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Lines of a rules file without '#' comments and blank lines, with their line numbers.
std::vector<std::pair<int, std::string>> RuleLines(const std::string& path, bool required = true)
{
    std::vector<std::pair<int, std::string>> lines;
    std::ifstream in(path);
    // A missing required rules file ends the run with status 2; an optional one (the
    // known-breaches list) gives no lines.
    if (!in) {
        if (required) {
            std::cerr << "layercheck: cannot read " << path << "\n";
            std::exit(2);
        }
        return lines;
    }
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        // Everything from the first '#' goes before trimming, so "sys/ # why" keeps "sys/"; n
        // counts every physical line, blank ones too, so messages point at the file's real line.
        line = Trim(line.substr(0, line.find('#')));
        if (!line.empty())
            lines.emplace_back(n, line);
    }
    return lines;
}

bool IsSourceExtension(const std::string& ext)
{
    // Matched case-sensitively, which is why ".C" and ".H" are listed apart from ".c" and ".h".
    static const std::set<std::string> kExt = {".h", ".hh", ".hpp", ".hxx", ".h++", ".inl", ".ipp", ".tpp", ".tcc",
                                               ".c", ".cc", ".cpp", ".cxx", ".c++", ".C",   ".H",   ".ixx", ".cppm"};
    return kExt.count(ext) != 0;
}

bool IsCExtension(const std::string& ext)
{
    // Only ".c" files are preprocessed as C; every other extension, headers included, goes to the
    // compiler as C++.
    return ext == ".c";
}

// ---- compile_commands.json -------------------------------------------------------------------

struct Json {
    // Strings keep their decoded text, while numbers, booleans and null all become Other with no
    // value kept, which is all compile_commands.json's string fields need.
    enum Kind { Null, String, Array, Object, Other } kind = Null;
    std::string text;
    std::vector<Json> items;
    // Members stay in document order and duplicates are kept; Get returns the first with the key.
    std::vector<std::pair<std::string, Json>> members;
    const Json* Get(const std::string& key) const
    {
        for (const auto& m : members)
            if (m.first == key)
                return &m.second;
        return nullptr;
    }
};

class JsonParser {
public:
    explicit JsonParser(const std::string& s) : s_(s) { }
    // Succeeds only when a single value spans the whole input, surrounding whitespace allowed.
    bool Parse(Json& out)
    {
        if (!Value(out))
            return false;
        Space();
        return i_ == s_.size();
    }

private:
    void Space()
    {
        while (i_ < s_.size() && std::strchr(" \t\r\n", s_[i_]))
            ++i_;
    }
    // Encodes one code point of up to 16 bits as one to three UTF-8 bytes, e.g. 0xE9 gives
    // 0xC0|(0xE9>>6)=0xC3 then 0x80|(0xE9&0x3F)=0xA9.
    static void Utf8(std::string& out, unsigned c)
    {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    // Called with i_ on the opening quote; on success i_ ends one past the closing quote. An input
    // that ends before the closing quote fails.
    bool Str(std::string& out)
    {
        if (s_[i_] != '"')
            return false;
        for (++i_; i_ < s_.size(); ++i_) {
            char c = s_[i_];
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++i_ >= s_.size())
                return false;
            switch (s_[i_]) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u':
                // i_ sits on the 'u' and the four hex digits follow it; after decoding, i_ is left
                // on the last digit and the loop's increment steps past it.
                if (i_ + 4 >= s_.size())
                    return false;
                Utf8(out, unsigned(std::stoul(s_.substr(i_ + 1, 4), nullptr, 16)));
                i_ += 4;
                break;
            // Any other escaped character, such as a quote, backslash or '/', is copied as it
            // stands.
            default: out += s_[i_];
            }
        }
        return false;
    }
    // The kind is chosen by the first character after whitespace: a quote, a bracket or a brace;
    // anything else is skipped as a scalar.
    bool Value(Json& v)
    {
        Space();
        if (i_ >= s_.size())
            return false;
        char c = s_[i_];
        if (c == '"') {
            v.kind = Json::String;
            return Str(v.text);
        }
        if (c == '[' || c == '{') {
            bool object = c == '{';
            v.kind = object ? Json::Object : Json::Array;
            ++i_;
            Space();
            // An empty container closes here, before the loop would try to read a value from "]"
            // or "}".
            if (i_ < s_.size() && s_[i_] == (object ? '}' : ']')) {
                ++i_;
                return true;
            }
            // Each pass reads a key and ':' (objects only), a value, then either ',' to go on or
            // the matching closer to finish; any other character, e.g. the '}' in "[1}", fails.
            for (;;) {
                Json item;
                std::string key;
                if (object) {
                    Space();
                    if (i_ >= s_.size() || !Str(key))
                        return false;
                    Space();
                    if (i_ >= s_.size() || s_[i_++] != ':')
                        return false;
                }
                if (!Value(item))
                    return false;
                if (object)
                    v.members.emplace_back(key, std::move(item));
                else
                    v.items.push_back(std::move(item));
                Space();
                if (i_ >= s_.size())
                    return false;
                if (s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                if (s_[i_++] != (object ? '}' : ']'))
                    return false;
                return true;
            }
        }
        // Scalars are only skipped up to the next delimiter, not validated, so "12.5" and "true"
        // both end here.
        v.kind = Json::Other; // numbers, true, false, null
        while (i_ < s_.size() && !std::strchr(",]} \t\r\n", s_[i_]))
            ++i_;
        return true;
    }
    // A reference: the parser must not outlive the string it reads; LoadUnits builds it as a
    // temporary over a local that lives longer.
    const std::string& s_;
    size_t i_ = 0;
};

// Splits a command line as a POSIX shell would (quotes and backslashes; nothing is expanded).
std::vector<std::string> ShellSplit(const std::string& s)
{
    std::vector<std::string> words;
    std::string w;
    // have marks that a word has begun even when it is still empty, so '' gives an empty argument
    // instead of nothing.
    bool have = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (have)
                words.push_back(w);
            w.clear();
            have = false;
        } else if (c == '\\' && i + 1 < s.size()) {
            w += s[++i];
            have = true;
        } else if (c == '\'') {
            // Single quotes take everything up to the next quote with no escapes; an unclosed one
            // runs to the end of the string.
            size_t e = s.find('\'', i + 1);
            if (e == std::string::npos)
                e = s.size();
            w += s.substr(i + 1, e - i - 1);
            i = e;
            have = true;
        } else if (c == '"') {
            for (++i; i < s.size() && s[i] != '"'; ++i) {
                // Inside double quotes a backslash is dropped only before ", \, $, ` or a newline,
                // so "a\b" keeps a\b while "a\"b" gives a"b.
                if (s[i] == '\\' && i + 1 < s.size() && std::strchr("\"\\$`\n", s[i + 1]))
                    ++i;
                w += s[i];
            }
            have = true;
        } else {
            w += c;
            have = true;
        }
    }
    if (have)
        words.push_back(w);
    return words;
}

std::string ShellQuote(const std::string& s)
{
    // Wraps the whole word in single quotes and turns each ' into '\'' (close, escaped quote,
    // reopen), so it's becomes 'it'\''s' and the shell passes it back unchanged.
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

struct Unit {
    std::string directory;
    std::string file; // absolute, lexically normal
    std::vector<std::string> args;
    // Used both to tell compiles apart in LoadUnits and to find the include tree recorded beside
    // the object as <object>.includes.
    std::string object; // absolute; empty when the command names none
};

std::string Absolute(const std::string& dir, const std::string& p)
{
    // Purely lexical: no links are followed and the file need not exist, so "../x/./y.h" in "/b/c"
    // becomes "/b/x/y.h".
    fs::path path(p);
    if (path.is_relative())
        path = fs::path(dir) / path;
    return path.lexically_normal().string();
}

// ---- paths ------------------------------------------------------------------------------------

// What a path printed in an include tree names; looked up once per distinct path.
struct Resolved {
    std::string absolute; // lexically normal
    std::string real;     // links resolved (the lexically normal path when the file is gone)
    long long mtime = -1; // -1 when the file cannot be seen
};

class Paths {
public:
    // The key joins directory and printed path with a NUL, which neither can hold, so ("a", "b/c")
    // and ("a/b", "c") stay apart; a relative path printed in two directories is two entries
    // because it names two files.
    const Resolved& Get(const std::string& directory, const std::string& printed)
    {
        std::string key = directory;
        key += '\0';
        key += printed;
        // The lock is held through the filesystem calls, so one path is resolved once even when
        // threads ask at the same time; the returned reference stays valid because unordered_map
        // nodes never move.
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = cache_.find(key);
        if (it != cache_.end())
            return it->second;
        Resolved r;
        r.absolute = Absolute(directory, printed);
        std::error_code ec;
        fs::path real = fs::canonical(r.absolute, ec);
        // canonical fails for a file that is gone, so real falls back to the lexical path, and
        // stat then leaves mtime at -1.
        r.real = ec ? r.absolute : real.string();
        struct stat st;
        if (::stat(r.absolute.c_str(), &st) == 0)
            r.mtime = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        return cache_.emplace(key, std::move(r)).first->second;
    }
    // Both resolve against "/", which leaves an absolute path as it is, and share Get's cache.
    const std::string& Real(const std::string& absolute) { return Get("/", absolute).real; }
    long long Mtime(const std::string& absolute) { return Get("/", absolute).mtime; }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, Resolved> cache_; // references stay valid as it grows
};

// ---- running the compiler ---------------------------------------------------------------------

struct RunResult {
    int status = -1;
    std::string output; // standard error (the include tree and any message)
};

// Runs a command in a folder; the result holds its standard error (and standard output when asked).
RunResult Run(const std::string& directory, const std::vector<std::string>& args, bool withOutput = false)
{
    // Each word is single-quoted, so spaces and quotes in paths and flags reach the program as
    // they are.
    std::string cmd = "cd " + ShellQuote(directory) + " &&";
    for (const auto& a : args)
        cmd += " " + ShellQuote(a);
    // The order of redirections matters: 2>&1 >/dev/null points standard error at the pipe and
    // only then sends standard output to /dev/null; standard input is /dev/null so nothing waits
    // for input.
    cmd += withOutput ? " 2>&1 </dev/null" : " 2>&1 >/dev/null </dev/null";
    RunResult r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        r.output = std::string("cannot run the compiler: ") + std::strerror(errno);
        return r;
    }
    char buf[65536];
    size_t n;
    // The whole output is drained before pclose, so a child writing a large include tree is never
    // left blocked on a full pipe.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    int st = pclose(p);
    // The exit code when the command ended normally, 128 when a signal ended it, and -1 (the
    // default) when popen failed.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
    return r;
}

// The compile command turned into a preprocessing run that prints the include tree: no object,
// no dependency file, no precompiled header (loading one costs more than preprocessing without it).
std::vector<std::string> PreprocessArgs(const Unit& u, const std::string* replaceFile = nullptr)
{
    std::vector<std::string> out;
    const auto& a = u.args;
    for (size_t i = 0; i < a.size(); ++i) {
        const std::string& x = a[i];
        // Flags that take their value as the next word are dropped together with that word, e.g.
        // "-o x.o" or "-MF x.d".
        if (x == "-o" || x == "-MF" || x == "-MT" || x == "-MQ" || x == "-MJ") {
            ++i;
            continue;
        }
        // Flags that would write an object or a dependency file, or load a precompiled header, are
        // dropped alone.
        if (x == "-c" || x == "-MD" || x == "-MMD" || x == "-Winvalid-pch" || StartsWith(x, "-fpch-"))
            continue;
        if (x == "-Xclang" && i + 3 < a.size() && a[i + 2] == "-Xclang" &&
            (a[i + 1] == "-include-pch" ||
             (a[i + 1] == "-include" && a[i + 3].find("cmake_pch") != std::string::npos))) {
            i += 3;
            continue;
        }
        if (x == "-include" && i + 1 < a.size() && a[i + 1].find("cmake_pch") != std::string::npos) {
            ++i;
            continue;
        }
        // With a replacement, the word naming the unit's own source is dropped (index 0, the
        // compiler, never is), so only the replacement is preprocessed.
        if (replaceFile && i > 0 && Absolute(u.directory, x) == u.file)
            continue;
        out.push_back(x);
    }
    out.insert(out.end(), {"-E", "-o", "/dev/null", "-H", "-fshow-skipped-includes"});
    if (replaceFile) {
        fs::path f(*replaceFile);
        out.insert(out.end(),
                   {"-Wno-pragma-once-outside-header", "-x", IsCExtension(f.extension().string()) ? "c" : "c++",
                    *replaceFile});
    }
    return out;
}

// Runs jobs on a few threads.
template <class F> void Parallel(size_t count, unsigned jobs, F f)
{
    // Workers take indices from one shared counter, so each index runs exactly once however long
    // each takes; f must tolerate concurrent calls, and jobs 0 still gets one thread.
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(1u, jobs); ++t)
        threads.emplace_back([&] {
            for (size_t i; (i = next++) < count;)
                f(i);
        });
    for (auto& t : threads)
        t.join();
}

// The compiler's own include directories, from its -v report.
std::vector<std::string> BuiltinIncludeDirs(const std::string& compiler)
{
    // clang -v prints its search lists on standard error, which Run captures.
    RunResult r = Run("/", {compiler, "-E", "-x", "c++", "-v", "/dev/null"});
    std::vector<std::string> dirs;
    std::istringstream in(r.output);
    std::string line;
    bool inList = false;
    while (std::getline(in, line)) {
        // Both the quoted and the angle-bracket lists are collected in order, ending at "End of
        // search list."; each path line is indented, hence the Trim.
        if (StartsWith(line, "#include <...> search starts here:") ||
            StartsWith(line, "#include \"...\" search starts here:")) {
            inList = true;
            continue;
        }
        if (StartsWith(line, "End of search list."))
            break;
        if (inList)
            dirs.push_back(fs::path(Trim(line)).lexically_normal().string());
    }
    return dirs;
}

// ---- the rules --------------------------------------------------------------------------------

struct Rules {
    std::map<std::string, std::set<std::string>> allowed;    // layer -> header or folder/ names
    std::map<std::string, std::map<std::string, int>> ranks; // layer -> folder -> rank
    std::map<std::string, int> knownLine;                    // "a -> b" -> line in the known-breaches file
    std::map<std::string, bool> calls; // name -> only through :: or std:: (a member name elsewhere)
    std::string knownFile;
};

Rules ReadRules(const std::string& dir, const std::string& knownFile)
{
    Rules r;
    std::vector<std::string> section;
    // A header line such as "[engine framework]" names the layers the following lines apply to;
    // lines before any header go to no layer.
    for (const auto& [n, line] : RuleLines(dir + "/allowed-includes.txt")) {
        if (line.front() == '[' && line.back() == ']') {
            std::istringstream ss(line.substr(1, line.size() - 2));
            section.assign(std::istream_iterator<std::string>(ss), {});
            continue;
        }
        for (const auto& layer : section)
            r.allowed[layer].insert(line);
    }
    // Example: "engine: core < render, audio < ui" gives core 0, render 1, audio 1 and ui 2.
    for (const auto& [n, line] : RuleLines(dir + "/ranks.txt")) {
        size_t colon = line.find(':');
        std::string layer = Trim(line.substr(0, colon));
        // Without a colon, substr(0, npos) takes the whole line as the layer name; either way the
        // line is rejected and the run ends with status 2.
        if (colon == std::string::npos || LayerIndex(layer) < 0) {
            std::cerr << dir << "/ranks.txt:" << n << ": expected \"<layer>: folder < folder, folder < ...\"\n";
            std::exit(2);
        }
        std::istringstream ranks(line.substr(colon + 1));
        std::string rank;
        for (int level = 0; std::getline(ranks, rank, '<'); ++level) {
            std::istringstream folders(rank);
            std::string folder;
            while (std::getline(folders, folder, ','))
                if (!Trim(folder).empty())
                    r.ranks[layer][Trim(folder)] = level;
        }
    }
    // --known replaces the default list; when that file is missing, no breach is tolerated.
    r.knownFile = knownFile.empty() ? dir + "/known-breaches.txt" : knownFile;
    for (const auto& [n, line] : RuleLines(r.knownFile, false)) {
        size_t arrow = line.find("->");
        if (arrow == std::string::npos) {
            std::cerr << r.knownFile << ":" << n << ": expected \"<file> -> <header>\"\n";
            std::exit(2);
        }
        // The key is rebuilt as "a -> b" with single spaces, so spacing in the file does not
        // matter; for a repeated key the last line number is kept.
        r.knownLine[Trim(line.substr(0, arrow)) + " -> " + Trim(line.substr(arrow + 2))] = n;
    }
    for (const auto& [n, line] : RuleLines(dir + "/system-calls.txt")) {
        // A name written as "::name" is reported only in its qualified forms, since elsewhere it
        // is a member name; a plain name is reported when called bare too.
        if (StartsWith(line, "::"))
            r.calls[line.substr(2)] = true;
        else
            r.calls[line] = false;
    }
    return r;
}

// ---- the lexer for system calls ---------------------------------------------------------------

struct Token {
    // True for identifiers and keywords, false for punctuation; FindCalls needs only this split.
    bool ident;
    std::string text;
    int line;
};

// Identifiers and punctuation of a C++ file; comments, string and character literals (raw ones
// too), numbers and line splices leave nothing behind.
std::vector<Token> Lex(const std::string& src)
{
    // Line splices first, keeping each character's line.
    std::string s;
    // lineOf[k] holds the original line of s[k], so tokens after a removed splice still report the
    // line they stand on.
    std::vector<int> lineOf;
    s.reserve(src.size());
    int line = 1;
    for (size_t i = 0; i < src.size(); ++i) {
        // A backslash before LF or CRLF joins the lines; the line count still advances so later
        // characters keep their real line.
        if (src[i] == '\\' &&
            (i + 1 < src.size() &&
             (src[i + 1] == '\n' || (src[i + 1] == '\r' && i + 2 < src.size() && src[i + 2] == '\n')))) {
            i += src[i + 1] == '\r' ? 2 : 1;
            ++line;
            continue;
        }
        s += src[i];
        lineOf.push_back(line);
        if (src[i] == '\n')
            ++line;
    }
    auto isIdent = [](char c) { return std::isalnum((unsigned char)c) || c == '_'; };
    std::vector<Token> out;
    size_t i = 0, n = s.size();
    // Skips a literal from its opening quote to the closing one, a backslash skipping the next
    // character; an unterminated literal stops at the newline. i ends one past the closing quote.
    auto quoted = [&](char q) { // s[i] is the opening quote
        for (++i; i < n && s[i] != q && s[i] != '\n'; ++i)
            if (s[i] == '\\')
                ++i;
        ++i;
    };
    while (i < n) {
        char c = s[i];
        if (std::isspace((unsigned char)c)) {
            ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            while (i < n && s[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            // A block comment with no end swallows the rest of the file.
            size_t e = s.find("*/", i + 2);
            i = e == std::string::npos ? n : e + 2;
        } else if (c == '"' || c == '\'') {
            quoted(c);
        } else if (std::isdigit((unsigned char)c) || (c == '.' && i + 1 < n && std::isdigit((unsigned char)s[i + 1]))) {
            // A number, with digit separators and exponent signs.
            for (++i; i < n; ++i) {
                // Identifier characters and dots continue a number, so 0x1Fu and 1.5f are consumed
                // whole.
                if (isIdent(s[i]) || s[i] == '.')
                    continue;
                // A digit separator, as in 1'000, continues the number only when an identifier
                // character follows it.
                if (s[i] == '\'' && i + 1 < n && isIdent(s[i + 1]))
                    continue;
                // A sign right after e, E, p or P is the exponent's, as in 1e-5 or 0x1p+3.
                if ((s[i] == '+' || s[i] == '-') && std::strchr("eEpP", s[i - 1]))
                    continue;
                break;
            }
        } else if (isIdent(c)) {
            size_t b = i;
            while (i < n && isIdent(s[i]))
                ++i;
            std::string word = s.substr(b, i - b);
            // A listed prefix directly followed by a quote opens a literal, so u8"x" or L'x'
            // leaves no identifier behind.
            static const std::set<std::string> kPrefixes = {"L", "u", "U", "u8", "R", "LR", "uR", "UR", "u8R"};
            if (i < n && (s[i] == '"' || s[i] == '\'') && kPrefixes.count(word)) {
                // The delimiter is whatever lies between the quote and '(': R"x(a)"b)x" ends only
                // at )x", so the )" inside is skipped; without a '(' the rest of the file is
                // swallowed.
                if (word.back() == 'R' && s[i] == '"') {
                    size_t open = s.find('(', i);
                    std::string close = ")" + (open == std::string::npos ? "" : s.substr(i + 1, open - i - 1)) + "\"";
                    size_t e = open == std::string::npos ? std::string::npos : s.find(close, open);
                    i = e == std::string::npos ? n : e + close.size();
                } else {
                    quoted(s[i]);
                }
                continue;
            }
            out.push_back({true, word, lineOf[b]});
        } else {
            // :: and -> become single tokens so FindCalls can see qualifiers and member access;
            // all other punctuation is one character each, so >> is two > tokens.
            size_t len = (i + 1 < n && ((c == ':' && s[i + 1] == ':') || (c == '-' && s[i + 1] == '>'))) ? 2 : 1;
            out.push_back({false, s.substr(i, len), lineOf[i]});
            i += len;
        }
    }
    return out;
}

struct Finding {
    std::string text;
    bool tolerated = false;
};

// Calls of listed names: bare (name(...)), global (::name(...)) or std::name(...); names marked
// as members elsewhere only in the two qualified forms. Member calls and other scopes pass.
void FindCalls(const std::string& rel, const std::string& src, const Rules& rules, std::vector<std::string>& out)
{
    // A call is an identifier followed directly by "(" token; the token before it decides whether
    // it counts.
    std::vector<Token> t = Lex(src);
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (!t[i].ident || t[i + 1].ident || t[i + 1].text != "(")
            continue;
        auto it = rules.calls.find(t[i].text);
        if (it == rules.calls.end())
            continue;
        std::string prev = i > 0 ? t[i - 1].text : "";
        std::string shown = t[i].text;
        if (prev == "." || prev == "->")
            continue;
        if (prev == "::") {
            // Global when nothing or no name stands before the ::, as in "= ::open("; after a name
            // or '>', as in "Foo::open(" or "X<T>::open(", it is another scope and passes.
            bool global = i < 2 || !(t[i - 2].ident || t[i - 2].text == ">");
            bool std = i >= 2 && t[i - 2].ident && t[i - 2].text == "std";
            if (!global && !std)
                continue;
            shown = (std ? "std::" : "::") + shown;
        } else if (it->second) {
            continue;
        }
        out.push_back(rel + ":" + std::to_string(t[i].line) + ": a system call outside platform/: " + shown + "(");
    }
}

// ---- the check --------------------------------------------------------------------------------

struct Options {
    std::string root, build, rules, known;
    // hardware_concurrency may report 0, hence the max.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    bool probeRoots = true;
};

class Checker {
public:
    // ReadRules ends the run on a malformed rules file; canonical throws when root or build does
    // not exist.
    explicit Checker(const Options& o) : o_(o), rules_(ReadRules(o.rules, o.known))
    {
        // Canonical forms match the real paths Paths produces; the slash forms make prefix tests
        // stop at a folder boundary, so /src2/x is not under /src.
        root_ = fs::canonical(o.root).string();
        build_ = fs::canonical(o.build).string();
        rootSlash_ = root_ + "/";
        buildSlash_ = build_ + "/";
    }

    // The order is required: CollectTrees fills covered_, which CheckUncovered reads, and
    // CheckUncovered fills layerFiles_, which ProbeIncludeRoots, CheckEdges and CheckCalls all
    // read.
    int Run()
    {
        auto start = std::chrono::steady_clock::now();
        if (!LoadUnits())
            return 2;
        CollectTrees();
        CheckUncovered();
        if (o_.probeRoots)
            ProbeIncludeRoots();
        CheckEdges();
        CheckCalls();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        // Sorting and removing duplicates make the report independent of thread scheduling and
        // print a breach seen by several compiles once.
        std::sort(breaches_.begin(), breaches_.end());
        breaches_.erase(std::unique(breaches_.begin(), breaches_.end()), breaches_.end());
        for (const auto& b : breaches_)
            std::cout << b << "\n";
        char summary[512];
        std::snprintf(summary, sizeof summary,
                      "layering: %zu files, %zu include edges (%zu compiles read, %zu preprocessed here), %zu known "
                      "breaches tolerated (%s), %.1f s",
                      layerFiles_.size(), edgeCount_, recordsRead_.load(), preprocessed_.load(), tolerated_,
                      fs::path(rules_.knownFile).filename().c_str(), seconds);
        std::cout << summary << (breaches_.empty() ? ": ok" : ": FAILED") << "\n";
        // Exit 0 when clean, 1 with breaches; setup failures return 2 earlier.
        return breaches_.empty() ? 0 : 1;
    }

private:
    struct LayerFile {
        std::string rel; // path below the root
        std::string layer;
        std::string folder; // empty for a file at the top of its layer
    };

    // The layer file a real path names, if any.
    bool AsLayerFile(const std::string& real, LayerFile& out) const
    {
        // The build folder is excluded even when it lies under the root, so generated files never
        // count as layer files.
        if (!StartsWith(real, rootSlash_) || StartsWith(real, buildSlash_))
            return false;
        std::string rel = real.substr(root_.size() + 1);
        size_t slash = rel.find('/');
        // The first folder must be a layer: "engine/x.h" gives layer engine with folder "", and
        // "engine/render/gl/x.h" gives folder "render".
        if (slash == std::string::npos || LayerIndex(rel.substr(0, slash)) < 0)
            return false;
        out.rel = rel;
        out.layer = rel.substr(0, slash);
        size_t second = rel.find('/', slash + 1);
        out.folder = second == std::string::npos ? "" : rel.substr(slash + 1, second - slash - 1);
        return true;
    }

    bool LoadUnits()
    {
        std::string text;
        std::string path = build_ + "/compile_commands.json";
        Json doc;
        if (!ReadFile(path, text) || !JsonParser(text).Parse(doc) || doc.kind != Json::Array) {
            std::cerr << "layercheck: cannot read " << path << " (configure with CMAKE_EXPORT_COMPILE_COMMANDS)\n";
            return false;
        }
        std::set<std::string> seen;
        for (const Json& e : doc.items) {
            const Json* dir = e.Get("directory");
            const Json* file = e.Get("file");
            const Json* cmd = e.Get("command");
            const Json* args = e.Get("arguments");
            // Entries missing a field are skipped; "arguments" wins over "command" when both are
            // present.
            if (!dir || !file || (!cmd && !args))
                continue;
            Unit u;
            u.directory = dir->text;
            u.file = Absolute(u.directory, file->text);
            if (args)
                for (const Json& a : args->items)
                    u.args.push_back(a.text);
            else
                u.args = ShellSplit(cmd->text);
            // When -o appears more than once, the last one wins.
            for (size_t i = 0; i + 1 < u.args.size(); ++i)
                if (u.args[i] == "-o")
                    u.object = Absolute(u.directory, u.args[i + 1]);
            // Deduplicated by object, or by source when no object is named, so one source built
            // into two targets stays two units.
            if (u.args.empty() || !seen.insert(u.object.empty() ? u.file : u.object).second)
                continue;
            units_.push_back(std::move(u));
        }
        // The first compile of each layer, in file order, lends its flags to uncovered files and
        // probes; the pointers stay valid because units_ no longer grows.
        for (const Unit& u : units_) {
            LayerFile lf;
            if (AsLayerFile(paths_.Real(u.file), lf) && !layerUnit_.count(lf.layer))
                layerUnit_[lf.layer] = &u;
        }
        for (const Unit& u : units_) {
            std::string compiler = u.args[0];
            // Only clang prints the -H tree with skipped includes in the form ParseTree reads.
            if (fs::path(compiler).filename().string().find("clang") == std::string::npos) {
                std::cerr << "layercheck: " << compiler
                          << " is not clang: the check reads clang's include trees; use a build configured with "
                             "CMAKE_CXX_COMPILER=clang++\n";
                return false;
            }
            if (!builtinDirs_.count(compiler))
                builtinDirs_[compiler] = BuiltinIncludeDirs(compiler);
        }
        // Taken from the first compile's compiler; AddTree skips files under its share/ folder.
        RunResult rd = ::Run("/", {units_.empty() ? "clang" : units_[0].args[0], "-print-resource-dir"}, true);
        resourceDir_ = fs::path(Trim(rd.output)).lexically_normal().string();
        return true;
    }

    // Where a compile looked for headers, in its own order, then the compiler's own.
    std::vector<std::string> IncludeDirs(const Unit& u) const
    {
        std::vector<std::string> dirs;
        const auto& a = u.args;
        // Directories come in command-line order; each flag is read with its value as the next
        // word, and only -I also in its joined form, "-Ifoo".
        for (size_t i = 1; i < a.size(); ++i) {
            for (const char* flag : {"-I", "-isystem", "-iquote", "-idirafter", "-isysroot"}) {
                std::string f = flag;
                if (a[i] == f && i + 1 < a.size())
                    dirs.push_back(Absolute(u.directory, a[i + 1]));
                else if (StartsWith(a[i], f) && a[i].size() > f.size() && f == "-I")
                    dirs.push_back(Absolute(u.directory, a[i].substr(2)));
            }
        }
        auto it = builtinDirs_.find(a[0]);
        if (it != builtinDirs_.end())
            dirs.insert(dirs.end(), it->second.begin(), it->second.end());
        return dirs;
    }

    // The name a system header is included by: its path below the include directory that holds it.
    std::string SystemName(const std::string& absolute, const std::vector<std::string>& dirs)
    {
        // The longest directory that holds the file wins: with /a and /a/b searched, /a/b/c/d.h is
        // named "c/d.h", the way an #include would write it.
        std::string best;
        for (const auto& d : dirs)
            if (StartsWith(absolute, d + "/") && d.size() > best.size())
                best = d;
        if (!best.empty())
            return absolute.substr(best.size() + 1);
        // Failing a lexical match, real paths are compared, for directories reached through links;
        // with no match at all the absolute path itself is the name.
        std::string real = paths_.Real(absolute);
        for (const auto& d : dirs) {
            std::string rd = paths_.Real(d);
            if (StartsWith(real, rd + "/") && rd.size() > best.size())
                best = rd;
        }
        return best.empty() ? absolute : real.substr(best.size() + 1);
    }

    struct Tree {
        std::vector<std::pair<int, std::string>> lines; // depth, path as printed
    };

    static Tree ParseTree(const std::string& text, std::string* messages = nullptr)
    {
        Tree t;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // An -H line is one or more dots, a space and the path, the dot count being the depth
            // (1 for the main file's own includes); other lines, such as diagnostics, go to
            // messages.
            size_t dots = line.find_first_not_of('.');
            if (dots != std::string::npos && dots > 0 && line[dots] == ' ')
                t.lines.emplace_back(int(dots), line.substr(dots + 1));
            else if (messages)
                *messages += line + "\n";
        }
        return t;
    }

    // The edges of one tree, each line's includer being the nearest line above it one level up,
    // and the layer files it reaches. With a record's time, false when a file it names is newer.
    bool AddTree(const Unit& u, const std::string& mainFile, const Tree& tree, long long recordTime = -1)
    {
        // stack[k] is the latest file seen at depth k, stack[0] the main file. Lines ". a.h", "..
        // b.h", ". c.h" give main->a, a->b and main->c, the last one cutting the stack back to
        // [main] before pushing c.
        std::vector<const Resolved*> stack = {&paths_.Get(u.directory, mainFile)};
        std::vector<Edge> edges;
        std::vector<std::string> reached = {stack[0]->real};
        std::vector<std::string> dirs;
        for (const auto& [depth, printed] : tree.lines) {
            if (depth > int(stack.size()))
                continue; // not in a well-formed tree
            const Resolved* includer = stack[depth - 1];
            const Resolved& included = paths_.Get(u.directory, printed);
            stack.resize(depth);
            stack.push_back(&included);
            // A record naming a missing or newer file is rejected whole, so the caller
            // preprocesses instead; nothing is lost from it because edges are merged only at the
            // end.
            if (recordTime >= 0 && (included.mtime < 0 || included.mtime > recordTime))
                return false;
            LayerFile lf, from;
            bool toLayer = AsLayerFile(included.real, lf);
            if (toLayer)
                reached.push_back(included.real);
            // Only edges from layer files are kept, though the stack still walks through other
            // files so their layer includes are placed correctly.
            if (!AsLayerFile(includer->real, from))
                continue;
            Edge e;
            e.from = from.rel;
            if (toLayer) {
                e.to = lf.rel;
                e.layerFile = true;
            } else if (StartsWith(included.real, build_ + "/") ||
                       StartsWith(included.absolute, resourceDir_ + "/share/")) {
                continue; // generated in the build, or the compiler's own lists (sanitizer ignore lists)
            } else if (StartsWith(included.real, root_ + "/")) {
                e.to = included.real.substr(root_.size() + 1);
                e.outside = true;
            } else {
                // Include directories are worked out once per tree, and only when a system header
                // first appears.
                if (dirs.empty())
                    dirs = IncludeDirs(u);
                e.to = SystemName(included.absolute, dirs);
            }
            edges.push_back(e);
        }
        // Merged under the lock; the set keeps an edge that many compiles share only once.
        std::lock_guard<std::mutex> lock(edgesMutex_);
        edges_.insert(edges.begin(), edges.end());
        // covered_ gets the layer files this tree reached, its main file included when that is a
        // layer file; CheckUncovered preprocesses every other one alone.
        for (const auto& r : reached) {
            LayerFile lf;
            if (AsLayerFile(r, lf))
                covered_.insert(r);
        }
        return true;
    }

    // Each compile's recorded tree when it is at least as new as every file it names; compiles of
    // the layers without one are preprocessed here. (A header that only other compiles reach and
    // whose record is missing is checked on its own below.)
    void CollectTrees()
    {
        std::vector<const Unit*> todo;
        std::mutex todoMutex;
        Parallel(units_.size(), o_.jobs, [&](size_t i) {
            const Unit& u = units_[i];
            // The record beside the object is used only when it exists, is not older than the
            // source and every file it names; a unit with no object always falls through.
            long long when = u.object.empty() ? -1 : paths_.Mtime(u.object + ".includes");
            std::string text;
            if (when >= 0 && paths_.Mtime(u.file) <= when && ReadFile(u.object + ".includes", text) &&
                AddTree(u, u.file, ParseTree(text), when)) {
                ++recordsRead_;
                return;
            }
            // Only compiles of layer sources are preprocessed here; headers only reached by other
            // compiles without a record are left to CheckUncovered.
            LayerFile lf;
            if (AsLayerFile(paths_.Real(u.file), lf)) {
                std::lock_guard<std::mutex> lock(todoMutex);
                todo.push_back(&u);
            }
        });
        Parallel(todo.size(), o_.jobs, [&](size_t i) { Preprocess(*todo[i], nullptr); });
    }

    void Preprocess(const Unit& u, const std::string* file)
    {
        // A failing run is reported with the compiler's messages, yet whatever tree it printed is
        // still added.
        RunResult r = ::Run(u.directory, PreprocessArgs(u, file));
        ++preprocessed_;
        std::string messages;
        Tree t = ParseTree(r.output, &messages);
        std::string main = file ? *file : u.file;
        if (r.status != 0) {
            LayerFile lf;
            std::string shown = AsLayerFile(paths_.Real(main), lf) ? lf.rel : main;
            std::lock_guard<std::mutex> lock(edgesMutex_);
            breaches_.push_back(shown + ": does not preprocess with its layer's include directories:\n" + messages);
        }
        AddTree(u, main, t);
    }

    // Files of the layers that no compile reached (headers nothing includes, sources no target
    // builds) are preprocessed alone, with the flags of a compile of their layer.
    void CheckUncovered()
    {
        // Runs after CollectTrees so covered_ is complete; a directory that cannot be read ends
        // that layer's walk quietly.
        std::vector<std::string> todo;
        for (const auto& layer : kLayers) {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(root_ + "/" + layer, ec), end; !ec && it != end;
                 it.increment(ec)) {
                if (!it->is_regular_file() || !IsSourceExtension(it->path().extension().string()))
                    continue;
                std::string real = paths_.Real(it->path().string());
                LayerFile lf;
                if (AsLayerFile(real, lf))
                    layerFiles_.push_back(lf);
                if (!covered_.count(real))
                    todo.push_back(real);
            }
        }
        // Sorted so the probes pick the same header each run and the file count is stable.
        std::sort(layerFiles_.begin(), layerFiles_.end(),
                  [](const LayerFile& a, const LayerFile& b) { return a.rel < b.rel; });
        Parallel(todo.size(), o_.jobs, [&](size_t i) {
            LayerFile lf;
            AsLayerFile(todo[i], lf);
            auto unit = layerUnit_.find(lf.layer);
            // A layer with no compile at all reports each of its uncovered files.
            if (unit == layerUnit_.end()) {
                std::lock_guard<std::mutex> lock(edgesMutex_);
                breaches_.push_back(lf.rel + ": no compile of " + lf.layer + "/ to check it with");
                return;
            }
            // The layer's first compile supplies the flags, with this file in place of its source.
            Preprocess(*unit->second, &todo[i]);
        });
    }

    // Each layer's compiles must not find a higher layer's headers at all.
    void ProbeIncludeRoots()
    {
        struct Probe {
            const Unit* unit;
            std::string layer, above, header;
        };
        std::vector<Probe> probes;
        // For each layer with a compile, one header of each higher layer is probed: an engine
        // compile probes one framework and one game header, while game probes none.
        for (const auto& [layer, unit] : layerUnit_) {
            for (size_t h = LayerIndex(layer) + 1; h < kLayers.size(); ++h) {
                for (const LayerFile& lf : layerFiles_) {
                    if (lf.layer == kLayers[h] && EndsWith(lf.rel, ".h")) {
                        probes.push_back({unit, layer, kLayers[h], lf.rel});
                        break;
                    }
                }
            }
        }
        // mkdtemp replaces the X's with a fresh folder; when it fails, no probe runs.
        char tmpl[] = "/tmp/layercheck.XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        std::string dir = tmpl;
        Parallel(probes.size(), o_.jobs, [&](size_t i) {
            const Probe& p = probes[i];
            std::string file = dir + "/probe" + std::to_string(i) + ".cpp";
            // The header is named by its root-relative path; it resolves only if some include
            // directory of the compile reaches the root, so status 0 means the lower layer can see
            // the higher one.
            std::ofstream(file) << "#include \"" << p.header << "\"\n";
            std::vector<std::string> args = PreprocessArgs(*p.unit, &file);
            RunResult r = ::Run(p.unit->directory, args);
            if (r.status == 0) {
                std::lock_guard<std::mutex> lock(edgesMutex_);
                breaches_.push_back(
                    p.layer + "/: its compiles find " + p.above + "/ headers (#include \"" + p.header +
                    "\" resolves): a layer's include directories hold only itself and the layers below");
            }
            // Each probe file is removed after its run, and the folder after all of them.
            std::remove(file.c_str());
        });
        fs::remove_all(dir);
    }

    std::string LineOf(const std::string& rel, const std::string& included)
    {
        // The #include line that names the file, for the message; none when a macro names it.
        std::ifstream in(root_ + "/" + rel);
        // Looks for the first line starting with '#' that mentions "include" and the header's base
        // name, so #include "Mesh.h" is found for engine/render/Mesh.h; the empty result leaves
        // the message without a line.
        std::string line, name = fs::path(included).filename().string();
        for (int n = 1; std::getline(in, line); ++n)
            if (line.find("include") != std::string::npos && line.find(name) != std::string::npos &&
                Trim(line).front() == '#')
                return ":" + std::to_string(n);
        return "";
    }

    void CheckEdges()
    {
        std::set<std::string> knownSeen;
        for (const Edge& e : edges_) {
            LayerFile from;
            AsLayerFile(root_ + "/" + e.from, from);
            int fromRank = LayerIndex(from.layer);
            std::string where = e.from + LineOf(e.from, e.to);
            // Edges are judged in this order: outside the layers, system header, higher layer,
            // then folder ranks within the same layer.
            if (e.outside) {
                breaches_.push_back(where + ": includes " + e.to + ", which belongs to no layer");
                continue;
            }
            if (!e.layerFile) {
                // platform/ may include any system header; other layers need the header, or a
                // folder above it, in their section of allowed-includes.txt.
                if (from.layer == "platform" || Allowed(from.layer, e.to))
                    continue;
                breaches_.push_back(where + ": <" + e.to + "> is not for " + from.layer +
                                    "/ (reach the system through platform/, or list it in allowed-includes.txt)");
                continue;
            }
            LayerFile to;
            AsLayerFile(root_ + "/" + e.to, to);
            if (LayerIndex(to.layer) > fromRank) {
                breaches_.push_back(where + ": " + from.layer + " includes " + e.to + ", a layer above its own");
                continue;
            }
            // A lower layer, the same folder, or an includer at the top of its layer (which may
            // include any folder of it) needs no rank check.
            if (to.layer != from.layer || to.folder == from.folder || from.folder.empty())
                continue;
            const auto& ranks = rules_.ranks[from.layer];
            auto rf = ranks.find(from.folder), rt = ranks.find(to.folder);
            // An includer or target folder missing from ranks.txt is skipped here and reported
            // once by the loop over layerFiles_ below.
            if (!to.folder.empty() && (rf == ranks.end() || rt == ranks.end()))
                continue; // a folder without a rank is reported once below
            if (!to.folder.empty() && rt->second < rf->second)
                continue;
            // Built like the keys of the known-breaches file, from the two root-relative paths.
            std::string key = e.from + " -> " + e.to;
            if (rules_.knownLine.count(key)) {
                knownSeen.insert(key);
                ++tolerated_;
                continue;
            }
            breaches_.push_back(where + ": " + from.layer + "/" + from.folder + " includes " + e.to + ", " +
                                (to.folder.empty()              ? "the top of its layer"
                                     : rt->second == rf->second ? "a folder of the same rank"
                                                                : "a folder ranked above it") +
                                " (tools/layering/ranks.txt)");
        }
        for (const LayerFile& lf : layerFiles_)
            if (!lf.folder.empty() && !rules_.ranks[lf.layer].count(lf.folder))
                breaches_.push_back(lf.layer + "/" + lf.folder +
                                    "/: a folder without a rank in tools/layering/ranks.txt");
        // A tolerated breach that no longer occurs is itself reported, so the list can only
        // shrink.
        for (const auto& [key, line] : rules_.knownLine)
            if (!knownSeen.count(key))
                breaches_.push_back(rules_.knownFile + ":" + std::to_string(line) + ": " + key +
                                    " no longer happens: remove the line");
        edgeCount_ = edges_.size();
    }

    // Matches the exact name or any leading folders listed with a slash: for "a/b/c.h" the entries
    // "a/" and then "a/b/" are tried.
    bool Allowed(const std::string& layer, const std::string& name) const
    {
        auto it = rules_.allowed.find(layer);
        if (it == rules_.allowed.end())
            return false;
        if (it->second.count(name))
            return true;
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
            if (it->second.count(name.substr(0, slash + 1)))
                return true;
        return false;
    }

    void CheckCalls()
    {
        // The source text as written on disk is lexed, not the preprocessed output; platform/ is
        // exempt.
        for (const LayerFile& lf : layerFiles_) {
            if (lf.layer == "platform")
                continue;
            std::string text;
            if (ReadFile(root_ + "/" + lf.rel, text))
                FindCalls(lf.rel, text, rules_, breaches_);
        }
    }

    // Ordered by from and to only, so edges_ keeps one entry per includer-header pair however many
    // compiles print it.
    struct Edge {
        std::string from, to;
        bool layerFile = false, outside = false;
        bool operator<(const Edge& o) const { return std::tie(from, to) < std::tie(o.from, o.to); }
    };

    Options o_;
    Rules rules_;
    std::string root_, build_, rootSlash_, buildSlash_, resourceDir_;
    std::vector<Unit> units_;
    // Pointers into units_, filled once units_ is final.
    std::map<std::string, const Unit*> layerUnit_;
    std::map<std::string, std::vector<std::string>> builtinDirs_;
    Paths paths_;
    // Guards edges_, covered_ and breaches_ while worker threads run.
    std::mutex edgesMutex_;
    std::set<Edge> edges_;
    std::unordered_set<std::string> covered_;
    std::vector<LayerFile> layerFiles_;
    std::vector<std::string> breaches_;
    // Atomic because worker threads count records read and preprocessing runs.
    std::atomic<size_t> recordsRead_{0}, preprocessed_{0};
    size_t tolerated_ = 0, edgeCount_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A flag without a following value ends the run with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "layercheck: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--root")
            o.root = value();
        else if (a == "--build")
            o.build = value();
        else if (a == "--rules")
            o.rules = value();
        else if (a == "--known")
            o.known = value();
        else if (a == "-j")
            o.jobs = unsigned(std::max(1, std::atoi(value().c_str())));
        else if (a == "--no-probe")
            o.probeRoots = false;
        else {
            std::cerr << "usage: layercheck --root SRC --build BUILD --rules DIR [--known FILE] [-j N] [--no-probe]\n";
            return 2;
        }
    }
    // Root, build and rules are required; --known, -j and --no-probe are optional.
    if (o.root.empty() || o.build.empty() || o.rules.empty()) {
        std::cerr << "usage: layercheck --root SRC --build BUILD --rules DIR [--known FILE] [-j N] [--no-probe]\n";
        return 2;
    }
    return Checker(o).Run();
}
