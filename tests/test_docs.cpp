// The words of the user guide against the program: every message the guide
// quotes (the first column of the tables of messages in its section 5, and
// every quoted warning, hint and note) is found among the string literals
// of the sources, so that the guide cannot drift from the program again.
//
// The sources are read as C++: comments dropped, adjacent literals joined,
// escapes decoded; literals that code separates (a message built with "+",
// or passed to printf beside other code) stand apart, with kBreak between
// them. A message of the guide matches when its text is found there, its
// placeholders read as what the program puts in their place:
//   - NAME, N, C, ... (the words of kPlaceholders) and numbers (a value
//     shown as an example) match their own text or a printf conversion
//     ("%d", "%.6g");
//   - a "%s" of the program, or a value that code puts between two
//     literals, stands for any short text of the guide (a name, a word the
//     code chooses);
//   - "..." matches any text of up to kMostElided characters;
// and the message must end where a line or a literal of the program ends.
#include <cctype>
#include <fstream>
#include <set>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>

namespace {

const std::string kSourceRoot = DOCS_SOURCE_ROOT;

// Where the code puts a value between two literals.
constexpr char kBreak = '\x01';
// The most characters that "..." stands for; the most characters of the
// guide that one value of the program stands for (and the most characters
// of "?:" choices between two literals), and at the start of a message.
constexpr std::size_t kMostElided = 600;
constexpr std::size_t kMostValueText = 40;
constexpr std::size_t kMostOpeningValue = 12;

// The guide's placeholders: upper-case words that stand for a value.
const std::set<std::string> kPlaceholders = {"NAME", "NAMES", "N", "M", "K", "L", "C", "V", "X", "Y", "A",
                                             "B", "T", "XXX", "NCO", "P", "R", "y", "n"};
std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The string literals of one C++ source, adjacent ones joined, each run
// ended by kBreak.
std::string source_literals(const std::string& text)
{
    std::string out;
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool in_run = false;
    auto skip_blank_and_comments = [&](std::size_t at) {
        for (;;) {
            while (at < n && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
            if (text.compare(at, 2, "//") == 0) {
                at = text.find('\n', at);
                if (at == std::string::npos) return n;
            } else if (text.compare(at, 2, "/*") == 0) {
                at = text.find("*/", at);
                if (at == std::string::npos) return n;
                at += 2;
            } else {
                return at;
            }
        }
    };
    while (i < n) {
        const char c = text[i];
        if (text.compare(i, 2, "//") == 0 || text.compare(i, 2, "/*") == 0) {
            i = skip_blank_and_comments(i);
            continue;
        }
        if (c == '\'') {  // a character literal
            i += text[i + 1] == '\\' ? 4 : 3;
            while (i < n && text[i - 1] != '\'') ++i;
            continue;
        }
        if (c != '"') {
            if (in_run && !std::isspace(static_cast<unsigned char>(c))) {
                out += kBreak;
                in_run = false;
            }
            ++i;
            continue;
        }
        for (++i; i < n && text[i] != '"'; ++i) {
            if (text[i] != '\\') {
                out += text[i];
                continue;
            }
            const char e = text[++i];
            if (e == 'n') out += '\n';
            else if (e == 't') out += '\t';
            else if (e == 'x') {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else out += e;
        }
        ++i;
        in_run = true;
        // A literal that follows after blanks and comments only continues it.
        const std::size_t next = skip_blank_and_comments(i);
        if (next < n && text[next] == '"') i = next;
    }
    if (in_run) out += kBreak;
    return out;
}

// Every literal of the program's sources.
std::string program_literals()
{
    std::string corpus;
    for (const char* folder : {"driver", "textio", "arrays", "algebra", "decomp", "special"}) {
        const std::string path = kSourceRoot + "/" + folder;
        DIR* entries = opendir(path.c_str());
        if (entries == nullptr) continue;
        while (const dirent* entry = readdir(entries)) {
            const std::string name = entry->d_name;
            const bool source = name.size() > 4 && (name.compare(name.size() - 4, 4, ".cpp") == 0 ||
                                                    name.compare(name.size() - 2, 2, ".h") == 0);
            if (source) corpus += source_literals(read_all(path + "/" + name));
        }
        closedir(entries);
    }
    return corpus;
}

// One unit of a quoted message: a character as written, a placeholder, or
// "...".
struct Unit {
    enum Kind { kChar, kValue, kElided } kind;
    std::string text;  // the character, or the placeholder as written
};

bool is_word_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The units of a message of the guide.
std::vector<Unit> message_units(const std::string& message)
{
    std::vector<Unit> units;
    std::size_t i = 0;
    while (i < message.size()) {
        if (message.compare(i, 3, "...") == 0) {
            units.push_back({Unit::kElided, ""});
            i += 3;
            continue;
        }
        const bool word_start = i == 0 || !is_word_char(message[i - 1]);
        std::size_t end = i;
        while (end < message.size() && is_word_char(message[end])) ++end;
        if (word_start && std::isdigit(static_cast<unsigned char>(message[i]))) {
            // A number, with its decimals and exponent: an example value.
            end = i;
            while (end < message.size() && (std::isdigit(static_cast<unsigned char>(message[end])) ||
                                            message[end] == '.' || message[end] == 'e' || message[end] == '-'))
                ++end;
            while (end > i && !std::isdigit(static_cast<unsigned char>(message[end - 1]))) --end;
            units.push_back({Unit::kValue, message.substr(i, end - i)});
            i = end;
        } else if (word_start && end > i && kPlaceholders.count(message.substr(i, end - i)) != 0) {
            units.push_back({Unit::kValue, message.substr(i, end - i)});
            i = end;
        } else {
            units.push_back({Unit::kChar, message.substr(i, 1)});
            ++i;
        }
    }
    return units;
}

// The length of a printf conversion at corpus[at], or 0.
std::size_t conversion_at(const std::string& corpus, std::size_t at)
{
    if (at >= corpus.size() || corpus[at] != '%') return 0;
    std::size_t i = at + 1;
    while (i < corpus.size() && std::string("-+ #0123456789.*hlzjtL").find(corpus[i]) != std::string::npos) ++i;
    if (i < corpus.size() && std::string("diouxXeEfgGcsp").find(corpus[i]) != std::string::npos) return i + 1 - at;
    return 0;
}

// Matching units[k..] against the corpus from at on, with the failures
// remembered (each pair of positions is tried once).
class Matcher {
public:
    Matcher(const std::vector<Unit>& units, const std::string& corpus) : units_(units), corpus_(corpus) {}

    // absorbed: the step before took text of the guide for a value of the
    // program; the next one must match text as written (no two in a row).
    bool from(std::size_t k, std::size_t at, bool absorbed = false)
    {
        if (!failed_.insert({k, at, absorbed}).second) return false;
        const std::size_t n = corpus_.size();
        // The end of the message: the end of a line or of a literal.
        if (k == units_.size()) return at == n || corpus_[at] == '\n' || corpus_[at] == kBreak;
        // "%s" takes any short text of the guide (a name, a word the code
        // chooses); a message that opens with such a text opens with a short
        // one (a statement's name).
        const std::size_t most = k == 0 ? kMostOpeningValue : kMostValueText;
        if (!absorbed && corpus_.compare(at, 2, "%s") == 0)
            for (std::size_t j = k + 1; j <= units_.size() && j <= k + most; ++j)
                if (from(j, at + 2, true)) return true;
        // So does a value that code puts between two literals (a break), or
        // no text of the guide (a text appended to another, also past the
        // short literals of "?:" choices between them).
        if (!absorbed && at < n && corpus_[at] == kBreak) {
            for (std::size_t j = k; j <= units_.size() && j <= k + most; ++j)
                if (from(j, at + 1, true)) return true;
            for (std::size_t end = at + 2; end <= n && end <= at + kMostValueText; ++end)
                if (corpus_[end - 1] == kBreak && from(k, end, true)) return true;
        }
        const Unit& unit = units_[k];
        switch (unit.kind) {
        case Unit::kChar:
            return at < n && corpus_[at] == unit.text[0] && from(k + 1, at + 1);
        case Unit::kElided:
            for (std::size_t end = at; end <= n && end <= at + kMostElided; ++end)
                if (from(k + 1, end)) return true;
            return false;
        case Unit::kValue:
            if (corpus_.compare(at, unit.text.size(), unit.text) == 0 && from(k + 1, at + unit.text.size()))
                return true;
            if (const std::size_t length = conversion_at(corpus_, at)) return from(k + 1, at + length);
            return false;
        }
        return false;
    }

private:
    const std::vector<Unit>& units_;
    const std::string& corpus_;
    std::set<std::tuple<std::size_t, std::size_t, bool>> failed_;
};

// Is the message of the guide found in the corpus? It begins where a
// literal of the program does, or where a text of its first few characters
// does (a part of a longer literal).
bool message_found(const std::string& message, const std::string& corpus)
{
    const std::vector<Unit> units = message_units(message);
    std::string first;
    for (const Unit& unit : units) {
        if (unit.kind != Unit::kChar || first.size() == 6) break;
        first += unit.text;
    }
    Matcher matcher(units, corpus);
    if (matcher.from(0, 0)) return true;
    for (std::size_t at = corpus.find(kBreak); at != std::string::npos; at = corpus.find(kBreak, at + 1))
        if (matcher.from(0, at + 1)) return true;
    if (first.empty()) return false;
    for (std::size_t at = corpus.find(first); at != std::string::npos; at = corpus.find(first, at + 1))
        if (matcher.from(0, at)) return true;
    return false;
}

// The spans in backticks of a text, line breaks inside read as one blank.
std::vector<std::string> backtick_spans(const std::string& text)
{
    std::vector<std::string> spans;
    for (std::size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open + 1)) {
        const std::size_t close = text.find('`', open + 1);
        if (close == std::string::npos) break;
        std::string span;
        for (std::size_t i = open + 1; i < close; ++i) {
            if (text[i] == '\n') {
                while (i + 1 < close && text[i + 1] == ' ') ++i;
                span += ' ';
            } else {
                span += text[i];
            }
        }
        spans.push_back(span);
        open = close;
    }
    return spans;
}

// The messages the guide quotes: the first column of every table row of
// section 5, and every span that opens with "Warning:", "Hint:" or "Note:".
std::vector<std::string> guide_messages(const std::string& guide)
{
    std::vector<std::string> messages;
    const std::size_t section = guide.find("\n## 5. ");
    std::istringstream lines(guide.substr(section));
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 2, "| ") != 0 || line.compare(0, 9, "| message") == 0) continue;
        const std::size_t end = line.find(" | ");
        for (const std::string& span : backtick_spans(line.substr(0, end))) messages.push_back(span);
    }
    for (const std::string& span : backtick_spans(guide))
        for (const char* head : {"Warning: ", "Hint: ", "Note: "})
            if (span.compare(0, std::string(head).size(), head) == 0) messages.push_back(span);
    return messages;
}

TEST(Docs, EveryMessageTheGuideQuotesIsTheProgramsOwn)
{
    const std::string corpus = program_literals();
    ASSERT_GT(corpus.size(), 10000u);
    const std::string guide = read_all(kSourceRoot + "/docs/user-guide.md");
    const std::vector<std::string> messages = guide_messages(guide);
    ASSERT_GT(messages.size(), 80u);
    for (const std::string& message : messages) EXPECT_TRUE(message_found(message, corpus)) << message;
}

// The matcher itself: a message built with "+" and one made by printf are
// found, a changed word is not.
TEST(Docs, TheMatcherReadsPlaceholdersAsValues)
{
    const std::string corpus =
        source_literals("f(\"Can't create %s: %s: it is a directory\\n\", what);\n"
                        "s = \"Warning: line \" + n + \" of the program \" /* c */ \"file, \\\"\" + line;\n");
    EXPECT_TRUE(message_found("Can't create Output File: NAME: it is a directory", corpus));
    EXPECT_TRUE(message_found("Warning: line N of the program file, \"...", corpus));
    EXPECT_FALSE(message_found("Can't create Output File: NAME: it is a folder", corpus));
    EXPECT_FALSE(message_found("Warning: line N of the program files", corpus));
    EXPECT_FALSE(message_found("MARGINS works on a numeric data file", corpus + source_literals("f(\"%s\", x);")));
}

}  // namespace
