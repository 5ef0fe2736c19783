/*
 * Exercises DescParser, which splits descriptor text into ';'-separated commands made of words,
 * quoted strings and parenthesised lists. The tests go through RecordingParser, a subclass that
 * logs commands instead of acting on them. ParseFile and ParseCommand pass text through the reader
 * and splitter to ExecuteCommand, which here handles Define and Fail itself and records every
 * other command as its FormatElement text, its line number and the raw current line. ReportError
 * only logs each message before deferring to the base class, so the tests can compare the whole
 * message list and GetErrorText. Later tests call the splitter, the Define lookup and the element
 * conversion helpers directly.
 */
#include "engine/graphics/DescParser.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>
#include <strings.h>

using namespace Kivo;

namespace {

// Records every executed command with its line, and every reported message.
class RecordingParser : public DescParser {
public:
    // One executed command: its formatted elements, the number of the line it started on, and the
    // raw text the parser held as the current line.
    struct Command {
        std::string text;
        int line;
        std::string raw;
    };

    // Logs the message, then returns what the base ReportError returns, which ExecuteCommand hands
    // back as its own result.
    bool ReportError(const std::string& message) override
    {
        mMessages.push_back(message);
        return DescParser::ReportError(message);
    }

    bool ExecuteCommand(ListDataElement* params) override
    {
        // A command that starts with a list fails with Missing Command in the cases below and
        // never gets here, so element 0 is read as a single value.
        const auto& name = static_cast<SingleDataElement*>(params->mElementVector[0].get())->mText;
        // Command names compare without regard to case. Define needs exactly a name and a value,
        // and when DefineValue refuses them (for example a name that reads as a literal) the type
        // error is reported.
        if (strcasecmp(name.c_str(), "Define") == 0) {
            if (params->mElementVector.size() != 3)
                return ReportError("Invalid Number of Parameters");
            if (!DefineValue(params->mElementVector[1].get(), params->mElementVector[2].get()))
                return ReportError("Invalid Paramater Type");
            return true;
        }
        // Fail reports an error, and its false result stops the file at that command.
        if (strcasecmp(name.c_str(), "Fail") == 0)
            return ReportError("Failing");
        // Every other command is only recorded, never carried out.
        mCommands.push_back({FormatElement(params), GetCurrentLineNum(), GetCurrentLine()});
        return true;
    }

    std::vector<Command> mCommands;
    std::vector<std::string> mMessages;
};

// What one file should produce: the result of ParseFile, the recorded commands in order, and the
// reported messages.
struct FileCase {
    std::string file;
    bool ok;
    std::vector<RecordingParser::Command> commands;
    std::vector<std::string> messages;
};

} // namespace

TEST(DescParserTest, ReadsCommandsLinesQuotesAndComments)
{
    // In the expected raw text a command's leading blanks are dropped, later lines lose their
    // indent and CR is removed, while a trailing line feed stays with the last command, as in "A
    // 1;B 2\n".
    const FileCase cases[] = {
        {"", true, {}, {}},
        {"  \n\t\n# comment only\n   # indented comment\n\n", true, {}, {}},
        {"A 1;B 2\n", true, {{"(A, 1)", 1, "A 1"}, {"(B, 2)", 1, "B 2\n"}}, {}},
        // A command over three lines keeps its first line's number; its line feeds separate.
        {"\n\nCmd one\n  two\nthree;Next",
         true,
         {{"(Cmd, one, two, three)", 3, "Cmd one\ntwo\nthree"}, {"(Next)", 5, "Next"}},
         {}},
        // Blanks after ';' are a line start, so '#' there comments out the rest of the line.
        {"A;  # rest\nB", true, {{"(A)", 1, "A"}, {"(B)", 2, "B"}}, {}},
        {"A x#y;B", true, {{"(A, x#y)", 1, "A x#y"}, {"(B)", 1, "B"}}, {}},
        {"Cmd 'a;b' \"c;d\"", true, {{"(Cmd, 'a;b', \"c;d\")", 1, "Cmd 'a;b' \"c;d\""}}, {}},
        // Inside quotes an escaped quote stays literal in both readers.
        {"Cmd 'it\\'s';X", true, {{"(Cmd, 'it's')", 1, "Cmd 'it\\'s'"}, {"(X)", 1, "X"}}, {}},
        // Outside quotes the reader still opens a quoted section at \' (so the first ';' does not
        // cut) while the splitter takes that quote literally.
        {"Cmd \\'a''", true, {{"(Cmd, 'a'')", 1, "Cmd \\'a''"}}, {}},
        {"Cmd \\'a;b' c;D", false, {}, {"Unterminated Single Quotes"}},
        // Outside quotes a backslash does not protect ';'; the splitter drops the trailing one.
        {"Cmd a\\;b", true, {{"(Cmd, a)", 1, "Cmd a\\"}, {"(b)", 1, "b"}}, {}},
        {"Cmd (a b) c", true, {{"(Cmd, (a, b), c)", 1, "Cmd (a b) c"}}, {}},
        {"Cmd 1,2,,3", true, {{"(Cmd, 1, 2, 3)", 1, "Cmd 1,2,,3"}}, {}},
        {"Cmd\r\n x\r\n", true, {{"(Cmd, x)", 1, "Cmd\nx\n"}}, {}},
        {"A;\nCmd a(b)", false, {{"(A)", 1, "A"}}, {"Unexpected List Start"}},
        {"Cmd a)", false, {}, {"Unexpected List End"}},
        {"Cmd (a", false, {}, {"Unterminated List"}},
        {"Cmd 'a", false, {}, {"Unterminated Single Quotes"}},
        {"Cmd \"a", false, {}, {"Unterminated Double Quotes"}},
        {"(a) b", false, {}, {"Missing Command"}},
        // A failing command stops the file; what ran before keeps its effect.
        {"A;Fail;B", false, {{"(A)", 1, "A"}}, {"Failing"}},
    };
    qvtest::TempDir dir;
    // Every case is written to the same temporary path and read by a fresh parser, so no Define or
    // message carries over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        dir.Write("d.txt", c.file);
        RecordingParser p;
        EXPECT_EQ(p.ParseFile(dir.File("d.txt")), c.ok);
        // ASSERT stops the case on a count mismatch before both vectors are indexed in step.
        ASSERT_EQ(p.mCommands.size(), c.commands.size());
        for (size_t i = 0; i < c.commands.size(); ++i) {
            EXPECT_EQ(p.mCommands[i].text, c.commands[i].text);
            EXPECT_EQ(p.mCommands[i].line, c.commands[i].line);
            EXPECT_EQ(p.mCommands[i].raw, c.commands[i].raw);
        }
        EXPECT_EQ(p.mMessages, c.messages);
        // The error text is the last message reported, or empty when there was none.
        EXPECT_EQ(p.GetErrorText(), c.messages.empty() ? "" : c.messages.back());
        // Once ParseFile returns, successful or not, the current line number is back to 0 and the
        // current line is empty.
        EXPECT_EQ(p.GetCurrentLineNum(), 0);
        EXPECT_EQ(p.GetCurrentLine(), "");
    }
}

TEST(DescParserTest, MissingFileFailsSilently)
{
    qvtest::TempDir dir;
    RecordingParser p;
    // A file that cannot be opened makes ParseFile return false without reporting any message.
    EXPECT_FALSE(p.ParseFile(dir.File("none.txt")));
    EXPECT_TRUE(p.mMessages.empty());
    EXPECT_EQ(p.GetErrorText(), "");
}

TEST(DescParserTest, SplitSharesPositionWithNestedLists)
{
    RecordingParser p;
    ListDataElement list;
    int pos = 0;
    // The nested lists advance the same position, so pos ends at 11, the full length of the text.
    ASSERT_TRUE(p.SplitElements("a (b (c)) d", &list, false, &pos));
    EXPECT_EQ(pos, 11);
    EXPECT_EQ(DescParser::FormatElement(&list), "(a, (b, (c)), d)");

    ListDataElement escaped;
    // The C string holds x\(y\) \\. Outside quotes a backslash makes the next character literal,
    // which gives the words x(y) and \.
    ASSERT_TRUE(p.SplitElements("x\\(y\\) \\\\", &escaped, false));
    EXPECT_EQ(DescParser::FormatElement(&escaped), "(x(y), \\)");
}

TEST(DescParserTest, NestingDepthIsBounded)
{
    RecordingParser p;
    std::string deep = "Cmd " + std::string(100000, '(') + std::string(100000, ')');
    // 100000 open parentheses exceed kMaxListDepth, so the command fails with the nesting message.
    EXPECT_FALSE(p.ParseCommand(deep));
    EXPECT_EQ(p.GetErrorText(), "List Nesting Too Deep");

    // Exactly kMaxListDepth levels is still accepted.
    std::string ok = "Cmd " + std::string(DescParser::kMaxListDepth, '(') + std::string(DescParser::kMaxListDepth, ')');
    EXPECT_TRUE(p.ParseCommand(ok));

    // Depth built up one level per Define is bounded too.
    RecordingParser q;
    // Each Define wraps the previous one in another list, because a bare word inside a list names
    // a Define and takes its value. One of these Defines must fail, and the first message must be
    // the nesting one.
    ASSERT_TRUE(q.ParseCommand("Define L0 (1)"));
    bool failed = false;
    for (int i = 1; i < 200 && !failed; ++i)
        failed = !q.ParseCommand("Define L" + std::to_string(i) + " (L" + std::to_string(i - 1) + ")");
    EXPECT_TRUE(failed);
    EXPECT_EQ(q.mMessages.front(), "List Nesting Too Deep");
}

TEST(DescParserTest, DefinesAndResolution)
{
    RecordingParser p;
    // Define names are looked up without regard to case. ElementToText on the bare word semi
    // resolves the Define and strips its quotes.
    ASSERT_TRUE(p.ParseCommand("Define semi 'a;b'"));
    ASSERT_NE(p.FindDefine("SEMI"), nullptr);
    EXPECT_EQ(DescParser::FormatElement(p.FindDefine("Semi")), "'a;b'");
    std::string text;
    SingleDataElement semi("semi");
    EXPECT_TRUE(p.ElementToText(&semi, &text));
    EXPECT_EQ(text, "a;b");

    ASSERT_TRUE(p.ParseCommand("Define Nums (1 -2 +3 'q' Semi)"));
    // Signed numbers stay as written (-2, +3), the quoted 'q' loses its quotes inside the list,
    // and the Define Semi inside it is replaced by its value with the quotes kept.
    EXPECT_EQ(DescParser::FormatElement(p.FindDefine("nums")), "(1, -2, +3, q, 'a;b')");
    // A single value naming a Define copies that value; a later Define replaces the earlier.
    ASSERT_TRUE(p.ParseCommand("Define Copy nums"));
    EXPECT_EQ(DescParser::FormatElement(p.FindDefine("copy")), "(1, -2, +3, q, 'a;b')");
    ASSERT_TRUE(p.ParseCommand("Define Copy 7"));
    EXPECT_EQ(DescParser::FormatElement(p.FindDefine("copy")), "7");
    ASSERT_TRUE(p.ParseCommand("Define Outer (('a' \"b\") nums)"));
    // Nested lists resolve too: the inner quoted words lose their quotes and nums expands to its
    // whole list.
    EXPECT_EQ(DescParser::FormatElement(p.FindDefine("outer")), "((a, b), (1, -2, +3, q, 'a;b'))");

    // Names that read as literal text, or that are quoted or a list, are refused as Define names.
    for (const char* bad : {"Define 1x 2", "Define -x 2", "Define +x 2", "Define 'x' 2", "Define (x) 2"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(p.ParseCommand(bad));
    }

    p.mMessages.clear();
    EXPECT_FALSE(p.ParseCommand("Define Bad (1 Nope)"));
    // A bare word in the list with no Define of that name makes the Define fail, and the message
    // quotes the word.
    EXPECT_EQ(p.mMessages.at(0), "Unable to Dereference \"Nope\"");
}

TEST(DescParserTest, Conversions)
{
    RecordingParser p;
    ASSERT_TRUE(p.ParseCommand("Define L (1 0x10 -3)"));
    ASSERT_TRUE(p.ParseCommand("Define S 5"));

    // Splits the text and returns its first element, the way a command's parameter would arrive.
    auto split = [&](const std::string& text) {
        auto list = std::make_unique<ListDataElement>();
        EXPECT_TRUE(p.SplitElements(text, list.get(), false));
        return std::move(list->mElementVector.at(0));
    };

    std::vector<int> ints;
    // L resolves to its list, and 0x10 converts as hexadecimal to 16.
    EXPECT_TRUE(p.ElementToIntList(split("L").get(), &ints));
    EXPECT_EQ(ints, (std::vector<int>{1, 16, -3}));
    EXPECT_FALSE(p.ElementToIntList(split("(4 L)").get(), &ints)); // a nested list is no integer
    // Inside a list the Define S resolves to its single value 5, and the quoted '6' converts to 6.
    EXPECT_TRUE(p.ElementToIntList(split("(4 S '6')").get(), &ints));
    EXPECT_EQ(ints, (std::vector<int>{4, 5, 6}));
    // On a bad entry the call fails, and the vector holds only the values converted before it,
    // here 4.
    EXPECT_FALSE(p.ElementToIntList(split("(4 0xZ 6)").get(), &ints));
    EXPECT_EQ(ints, (std::vector<int>{4}));

    p.mMessages.clear();
    EXPECT_FALSE(p.ElementToIntList(split("S").get(), &ints)); // single Define value: no message
    EXPECT_TRUE(p.mMessages.empty());
    std::vector<std::string> texts;
    // A bare word that names no Define fails with the dereference message.
    EXPECT_FALSE(p.ElementToTextList(split("bold").get(), &texts));
    EXPECT_EQ(p.mMessages.at(0), "Unable to Dereference \"bold\"");

    std::vector<double> nums;
    EXPECT_TRUE(p.ElementToNumberList(split("(1.5 -0.25 2)").get(), &nums));
    EXPECT_EQ(nums, (std::vector<double>{1.5, -0.25, 2}));

    ListDataElement dest;
    // ElementToList accepts a Define that holds a list, keeping the entries as written (0x10 is
    // not converted), and refuses one that holds a single value.
    EXPECT_TRUE(p.ElementToList(split("L").get(), &dest));
    EXPECT_EQ(DescParser::FormatElement(&dest), "(1, 0x10, -3)");
    EXPECT_FALSE(p.ElementToList(split("S").get(), &dest));

    std::string text;
    // ElementToText refuses a list, whether it is named by a Define or written out. Inside quotes
    // a doubled quote stands for one quote, so "q""x" becomes q"x.
    EXPECT_FALSE(p.ElementToText(split("L").get(), &text));
    EXPECT_FALSE(p.ElementToText(split("(a)").get(), &text));
    EXPECT_TRUE(p.ElementToText(split("\"q\"\"x\"").get(), &text));
    EXPECT_EQ(text, "q\"x");
}

TEST(DescParserTest, StripQuotesAndLiterals)
{
    // A surrounding quote pair is dropped and a doubled quote becomes one. As the cases show, ''
    // gives a single quote, text after the closing quote is kept ('a'b gives ab), and unquoted or
    // empty text passes through unchanged.
    const std::pair<std::string, std::string> strip[] = {
        {"'abc'", "abc"}, {"'it''s'", "it's"},          {"''", "'"},
        {"'a'b", "ab"},   {"\"say 'hi'\"", "say 'hi'"}, {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [in, out] : strip)
        EXPECT_EQ(DescParser::StripQuotes(in), out) << in;

    // Text that starts with a digit, a sign or a quote counts as literal. Empty text, and text
    // starting with a letter, '_', '#' or '(', does not.
    for (const char* t : {"0", "9x", "-", "+a", "'", "\""})
        EXPECT_TRUE(DescParser::IsLiteralText(t)) << t;
    for (const char* t : {"", "a", "_1", "#", "("})
        EXPECT_FALSE(DescParser::IsLiteralText(t)) << t;
}
