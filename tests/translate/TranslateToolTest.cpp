/*
 * Tests the translation tool from its smallest parts up to the built executable. The first tests
 * check request addresses, answer parsing, retry waits and the splitting into batches on values
 * made by hand. The record tests write small language folders to a temp directory, load them,
 * change lines and compare the files byte for byte. The service tests join both halves: fill()
 * loads such a folder, sends its open lines to a FakeTranslator and hands back counts, log and
 * output, after which the files and the recorded requests are checked. The last tests run the
 * executable and judge its exit code and printed text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base/Hash.h"
#include "game/localization/TranslatableString.h"
#include "tests/translate/FakeTranslator.h"
#include "tools/translate/src/GameTranslator.h"
#include "tools/translate/src/RecordTree.h"
#include "tools/translate/src/TranslateWire.h"

namespace fs = std::filesystem;
using namespace TavixTranslation;
using translate_test::FakeTranslator;
using Mode = FakeTranslator::Mode;

namespace {

// Binary mode keeps CR LF as it stands, so comparisons see the real line ends. A file that cannot
// be opened reads as an empty string.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
void writeFile(const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    // The unnamed stream closes at the end of the statement, so the content is written out before
    // the caller goes on.
    std::ofstream(p, std::ios::binary) << s;
}
// Takes the text as the game sees it, not as the record file spells it: a line feed must be a real
// one here, although the file holds a backslash and an n.
std::string stamp(const std::string& english) {
    return engine::hash128Hex(english);
}

// A translations folder in a fresh temp directory.
struct Tree {
    fs::path dir;
    Tree() {
        // The process id and the test name keep tests that run at the same time in separate
        // folders; remove_all then clears what an earlier process with the same id may have left.
        dir = fs::temp_directory_path() / ("oc-translate-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Tree() { fs::remove_all(dir); }
    void put(const std::string& rel, const std::string& s) const { writeFile(dir / rel, s); }
    std::string get(const std::string& rel) const { return readFile(dir / rel); }
};

}  // namespace

// ------------------------------------------------------------------ the wire

TEST(TranslateWire, RequestUrlCarriesTheKeysInOrderAndEncodesUtf8) {
    // The slash at the end of the base must not be doubled, a space becomes %20 and not a plus,
    // and each UTF-8 byte is encoded on its own: C3 A9 gives %C3%A9.
    EXPECT_EQ(requestUrl("https://tr.example/", "zh-CN", "Hi, you & me!\xC3\xA9"),
              "https://tr.example/translate_a/"
              "single?client=gtx&sl=auto&tl=zh-CN&dt=t&q=Hi%2C%20you%20%26%20me%21%C3%A9");
    // Outer white space is dropped before sending, and an inner line feed travels as the marker
    // *%*, which parsing turns back. An incomplete marker, such as the *% at the end of the next
    // input, stays as text.
    EXPECT_EQ(GameTranslator::prepared("\n  Two\nlines \n"), "Two*%*lines");
    EXPECT_EQ(unmarkLineFeeds("a*%*b*%"), "a\nb*%");
}

TEST(TranslateWire, AnswerParsing) {
    struct Case {
        const char* body;
        bool ok;
        const char* text;  // or a piece of the error
    };
    // The bodies are raw strings so that JSON escapes reach the parser undecoded. The two with a
    // real line feed and a broken UTF-8 byte pair need ordinary literals, since a raw string would
    // keep those escapes as plain characters.
    const Case cases[] = {
        {R"([[["Hallo","Hello",null,null,10]],null,"en"])", true, "Hallo"},
        // Every sentence's segment joins; the transliteration segment (null first) does not.
        {R"([[["Eins. ","One. ",null,null,3],["Zwei.","Two.",null,null,3],[null,null,"x"]],null,"en",[]])",
         true, "Eins. Zwei."},
        {R"([[["Sag \"ja\" \\ \u00e9 \ud83d\ude97","x"]]])", true, "Sag \"ja\" \\ \xC3\xA9 \xF0\x9F\x9A\x97"},
        {R"([[["a*%*b","a*%*b"]]])", true, "a\nb"},
        {R"( [ [ [ "spaced" , "s" ] ] , 1.5e3 , -2 , true , false ] )", true, "spaced"},
        {"", false, "empty"},
        {"<html>busy</html>", false, "unexpected character"},
        {R"([[["Hallo","Hel)", false, "cut short"},
        {R"([[["Hallo","Hello"]]] trailing)", false, "after the answer"},
        {R"({"a":1})", false, "unexpected character"},
        {R"(["Hallo"])", false, "list of segments"},
        {R"([[[null,"x"]]])", false, "no translated segment"},
        {R"([[]])", false, "no translated segment"},
        {R"([[["\ud83d"]]])", false, "surrogate"},
        {R"([[["\q"]]])", false, "unknown escape"},
        {"[[[\"a\nb\"]]]", false, "control character"},
        {"[[[\"\xC3\x28\"]]]", false, "not UTF-8"},
    };
    for (const Case& c : cases) {
        const Answer a = parseAnswer(c.body);
        EXPECT_EQ(a.ok, c.ok) << c.body;
        if (c.ok) {
            EXPECT_EQ(a.text, c.text) << c.body;
        } else {
            EXPECT_THAT(a.error, ::testing::HasSubstr(c.text)) << c.body;
        }
    }
    EXPECT_FALSE(parseAnswer(std::string(5000, '[')).ok);  // nesting is capped, not a stack overflow
}

TEST(TranslateWire, AcceptKeepsPlaceholdersAndTheSourcesSpaces) {
    std::string out, why;
    // The service gets and returns trimmed text, so accept() puts the source's own outer white
    // space back: two spaces before and a line feed after.
    EXPECT_TRUE(GameTranslator::accept("  Score: {0}\n", "Punkte: {0}", out, why));
    EXPECT_EQ(out, "  Punkte: {0}\n");
    // {1} is gone from the translation, so the game would have nowhere to put that value; the text
    // is refused and the reason is returned.
    EXPECT_FALSE(GameTranslator::accept("{0} of {1}", "{0} von", out, why));
    EXPECT_THAT(why, ::testing::HasSubstr("placeholder"));
    // An answer of nothing but white space counts as no translation.
    EXPECT_FALSE(GameTranslator::accept("Hello", "  \n", out, why));
}

TEST(TranslateWire, RetriesDoubleTheirWaitUpToTheCapAndHonourRetryAfter) {
    using ms = std::chrono::milliseconds;
    RetryPolicy p{6, ms(500), ms(8000)};
    std::vector<long> waits;
    // The index counts from zero: the wait is 500 ms times 2 to the power k, so k = 4 just reaches
    // the cap of 8000 and k = 5, which would be 16000, is held there.
    for (int k = 0; k < 6; ++k) waits.push_back(static_cast<long>(p.delayAfter(k).count()));
    EXPECT_EQ(waits, (std::vector<long>{500, 1000, 2000, 4000, 8000, 8000}));

    struct Case {
        HttpResult answer;
        size_t tries;
        std::vector<long> slept;
    };
    // The last field is the wait the server asked for, with zero for none. The first tells whether
    // an HTTP answer came at all, which is false for a refused connection.
    HttpResult busy{true, 429, "", "HTTP status 429", ms(3000)};
    HttpResult down{false, 0, "", "Connection refused", ms(0)};
    HttpResult missing{true, 404, "", "HTTP status 404", ms(0)};
    HttpResult flood{true, 503, "", "HTTP status 503", ms(600000)};
    const Case cases[] = {
        {busy, 3, {3000, 3000}},   // the server's wait is longer than the back-off
        {down, 3, {500, 1000}},    //
        {missing, 1, {}},          // not worth another try
        {flood, 3, {8000, 8000}},  // a Retry-After past the cap waits the cap
    };
    for (const Case& c : cases) {
        size_t tries = 0;
        std::vector<long> slept;
        // The request and the sleep are both passed in, so the test counts tries and waits without
        // a network or real time. Three tries mean two sleeps: after the last failure the result
        // is returned at once.
        const HttpResult r = fetchWithRetry(
            "u",
            [&](const std::string&) {
                ++tries;
                return c.answer;
            },
            RetryPolicy{3, ms(500), ms(8000)}, [&](ms d) { slept.push_back(static_cast<long>(d.count())); });
        EXPECT_EQ(tries, c.tries) << c.answer.error;
        EXPECT_EQ(slept, c.slept) << c.answer.error;
        EXPECT_FALSE(r.ok());
    }
}

TEST(FillAgainstService, ReadsRetryAfterFromTheAnswer) {
    httplib::Server http;
    http.Get("/x", [](const httplib::Request&, httplib::Response& res) {
        res.status = 429;
        // The header counts in seconds, while the result holds milliseconds: 7 must arrive as
        // 7000.
        res.set_header("Retry-After", "7");
    });
    const int port = http.bind_to_any_port("127.0.0.1");
    std::thread th([&] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const HttpResult r = httpGet("http://127.0.0.1:" + std::to_string(port) + "/x", {});
    // The server has to stop before the join, because the thread sits in listen_after_bind() until
    // then.
    http.stop();
    th.join();
    EXPECT_EQ(r.status, 429);
    EXPECT_TRUE(r.retryable());
    EXPECT_EQ(r.retryAfter, std::chrono::milliseconds(7000));
}

// ------------------------------------------------------------------ batching

TEST(GameTranslatorPlan, BatchesByAmountLanguageSeparatorAndSize) {
    // The tree stays empty, as the jobs to be split are made by hand.
    RecordTree tree;
    EditorTralsateHelper helper({});
    GameTranslator t(helper, tree);
    const auto jobsOf = [](const std::string& code, int n, const std::string& text = "Text") {
        std::vector<RecordTree::Job> jobs;
        for (int i = 0; i < n; ++i) jobs.push_back({code, "k" + std::to_string(i), text});
        return jobs;
    };
    const auto sizes = [](const std::vector<std::vector<RecordTree::Job>>& b) {
        std::vector<size_t> s;
        for (const auto& x : b) s.push_back(x.size());
        return s;
    };
    // A batch holds at most 150 texts, so 320 split into 150, 150 and 20. Exactly 150 must not
    // leave an empty batch behind.
    EXPECT_EQ(sizes(t.plan(jobsOf("DE", 320))), (std::vector<size_t>{150, 150, 20}));
    EXPECT_EQ(sizes(t.plan(jobsOf("DE", 150))), (std::vector<size_t>{150}));

    auto mixed = jobsOf("DE", 3);
    // The text with the apostrophe lands between the first German text and the other two. Batches
    // keep the order of the jobs, so it closes the first batch and the later texts start a new
    // one: 1, 1, 2, then 2 for French.
    mixed.insert(mixed.begin() + 1, RecordTree::Job{"DE", "apos", "Don't stop"});
    for (auto& j : jobsOf("FR", 2)) mixed.push_back(j);
    const auto b = t.plan(mixed);
    ASSERT_EQ(sizes(b), (std::vector<size_t>{1, 1, 2, 2}));
    EXPECT_EQ(b[1][0].key, "apos");  // a text holding the separator goes alone
    EXPECT_EQ(b[3][0].code, "FR");   // one language per request

    // The limit counts encoded bytes: four for the word and three for the separator as %27.
    // Fourteen texts take 98 bytes and a fifteenth would pass 100, so 30 split into 14, 14 and 2.
    t.MaxQueryBytes = 100;  // "Text" and its separator: 7 bytes each
    EXPECT_EQ(sizes(t.plan(jobsOf("DE", 30))), (std::vector<size_t>{14, 14, 2}));
}

// ------------------------------------------------------------------ record files

TEST(RecordTree, FindsMissingAndStaleLinesPerLanguageAndArea) {
    Tree t;
    t.put("ENG.txt", "a\tAlpha\nb\tBeta\n");
    // The stamp ties a translation to the English it was made from. Alpha still matches and needs
    // no work; the stamp of b belongs to an older text, which makes the line stale and not
    // missing.
    t.put("DE.txt", "a\t" + stamp("Alpha") + "\tAlpha-de\nb\t" + stamp("Old beta") + "\tBeta-de\n");
    t.put("hub/ENG.txt", "h\tHub\n");
    t.put("hub/DE.txt", "orphan\t-\tx\n");
    RecordTree tree;
    ASSERT_TRUE(tree.load(t.dir));
    const auto jobs = tree.jobs({"DE"});
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].key, "b");
    EXPECT_EQ(jobs[0].kind, RecordTree::Job::Kind::Stale);
    EXPECT_EQ(tree.files()[jobs[0].file].path, t.dir / "DE.txt");
    EXPECT_EQ(jobs[1].key, "h");
    EXPECT_EQ(jobs[1].kind, RecordTree::Job::Kind::Missing);
    EXPECT_EQ(tree.files()[jobs[1].file].path, t.dir / "hub" / "DE.txt");
    // Every other language lacks all three.
    EXPECT_EQ(tree.jobs().size(), 2u + 9u * 3u);
    // A key without an English line gives no job, since there is nothing to translate; it is
    // reported as a problem instead.
    ASSERT_EQ(tree.problems().size(), 1u);
    EXPECT_THAT(tree.problems()[0].what, ::testing::HasSubstr("orphan has no English line"));
}

TEST(RecordTree, RewritesOnlyTheLinesItMeans) {
    Tree t;
    t.put("ENG.txt", "# source\na\tAlpha\nb\tBeta\nc\tGamma\nd\tDelta\n");
    // CR LF ends, a comment between lines, an unstamped line, a key English lacks in the middle.
    const std::string de = "# German\r\nb\t-\tBeta alt\r\n# keep me\r\nzz\t-\tstray\r\nd\t" + stamp("Delta") +
                           "\tDelta-de";  // no final line end
    t.put("DE.txt", de);
    RecordTree tree;
    ASSERT_TRUE(tree.load(t.dir));
    // There is one area, so all German jobs name the same file and the index from the last one
    // will do.
    size_t file = 0;
    for (const auto& j : tree.jobs({"DE"})) file = j.file;
    // The lines are set in the order b, c, a on purpose: each place in the file must follow the
    // English order, not the order of the calls.
    tree.setLine(file, "b", stamp("Beta"), "Beta neu");
    // A tab separates fields and a line feed ends a record, so both must be written as escapes or
    // the line would fall apart when read again.
    tree.setLine(file, "c", stamp("Gamma"), "Gamma\tneu\nzwei");
    tree.setLine(file, "a", stamp("Alpha"), "Alpha neu");
    EXPECT_TRUE(tree.writeChanged().empty());
    // The new lines take over the file's CR LF, a goes before b, and c goes right after b ahead of
    // the comment. The stray key, the comments and the absent final line end stay as they were.
    EXPECT_EQ(t.get("DE.txt"), "# German\r\na\t" + stamp("Alpha") + "\tAlpha neu\r\nb\t" + stamp("Beta") +
                                   "\tBeta neu\r\nc\t" + stamp("Gamma") +
                                   "\tGamma\\tneu\\nzwei\r\n# keep me\r\nzz\t-\tstray\r\nd\t" +
                                   stamp("Delta") + "\tDelta-de");
    // A language without a file gets one, with its header.
    RecordTree again;
    ASSERT_TRUE(again.load(t.dir));
    for (const auto& j : again.jobs({"FR"})) again.setLine(j.file, j.key, stamp(j.source), "fr");
    EXPECT_TRUE(again.writeChanged().empty());
    EXPECT_THAT(t.get("FR.txt"), ::testing::StartsWith("# key<TAB>stamp<TAB>text"));
    EXPECT_TRUE(again.jobs({"FR"}).empty());
    // Loading from disk once more proves that the written lines parse again with matching stamps,
    // not merely that the tree in memory was updated.
    RecordTree reread;
    ASSERT_TRUE(reread.load(t.dir));
    EXPECT_TRUE(reread.jobs({"FR", "DE"}).empty());
}

TEST(RecordTree, LeavesAFileChangedOnDiskSinceItWasRead) {
    Tree t;
    t.put("ENG.txt", "a\tAlpha\n");
    t.put("DE.txt", "# mine\n");
    RecordTree tree;
    ASSERT_TRUE(tree.load(t.dir));
    // This edit comes between load and write, as if someone had saved the file meanwhile. The
    // write must give way, report the file and lose nothing of the edit.
    t.put("DE.txt", "# someone else's edit\n");
    tree.setLine(tree.jobs({"DE"})[0].file, "a", stamp("Alpha"), "Alpha-de");
    const auto errors = tree.writeChanged();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], ::testing::HasSubstr("changed on disk"));
    EXPECT_EQ(t.get("DE.txt"), "# someone else's edit\n");
    // Giving up must not leave a half-finished temp file in the folder either.
    for (const auto& e : fs::directory_iterator(t.dir))
        EXPECT_THAT(e.path().filename().string(), ::testing::Not(::testing::HasSubstr(".tmp-")));
}

// A temp file of a write that was interrupted (its process has exited) goes at the next load; one whose
// writer still runs, and files that only look alike, stay.
TEST(RecordTree, RemovesTempFilesLeftByAnInterruptedWrite) {
    Tree t;
    t.put("ENG.txt", "a\tAlpha\n");
    t.put("shop/ENG.txt", "b\tBeta\n");
    // A child that ends at once supplies the id of a process that has really existed and is gone.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    // _exit skips the exit handlers and does not flush output buffers copied from the parent,
    // which could otherwise print twice.
    if (gone == 0) ::_exit(0);
    // Until it is waited for, an ended child still holds its process id and could pass for a
    // running one.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone), alive = std::to_string(::getppid());
    // A leftover needs all three: the name of a language file, the id of an ended process and a
    // number at the end. The last four entries each miss one of them and must survive.
    const std::vector<std::pair<std::string, bool>> files = {
        {"DE.txt.tmp-" + dead + "-1", true},   {"shop/JP.txt.tmp-" + dead + "-3", true},
        {"DE.txt.tmp-" + alive + "-1", false}, {"notes.txt.tmp-" + dead + "-1", false},
        {"DE.txt.tmp-" + dead + "-x", false},  {"DE.txt.tmp-" + dead, false},
    };
    for (const auto& [name, stale] : files) t.put(name, "half a file");
    RecordTree tree;
    ASSERT_TRUE(tree.load(t.dir));
    EXPECT_EQ(tree.staleTempsRemoved().size(), 2u);
    for (const auto& [name, stale] : files) EXPECT_EQ(fs::exists(t.dir / name), !stale) << name;
    EXPECT_TRUE(tree.problems().empty());
    EXPECT_EQ(tree.jobs({"DE"}).size(), 2u) << "the temp files are not records";
}

// ------------------------------------------------------------------ against the fake service

namespace {

struct Filled {
    GameTranslator::Stats stats;
    std::vector<std::string> log;
    std::string out;
};

// Loads the folder anew, runs the jobs for the given languages and collects what was reported.
// Since it starts from the files, a second call sees just what the first one saved. Waits of 5 to
// 20 ms keep the failure cases quick.
Filled fill(const Tree& t, const FakeTranslator& fake, const std::vector<std::string>& codes,
            int attempts = 3, bool dry = false,
            std::chrono::milliseconds timeout = std::chrono::milliseconds(3000), bool tty = false) {
    RecordTree tree;
    EXPECT_TRUE(tree.load(t.dir));
    Filled f;
    EditorTralsateHelper::Settings s;
    s.endpoint = fake.base() + "/";
    s.retry.attempts = attempts;
    s.retry.base = std::chrono::milliseconds(5);
    s.retry.cap = std::chrono::milliseconds(20);
    s.http.timeout = timeout;
    s.log = [&f](const std::string& l) { f.log.push_back(l); };
    EditorTralsateHelper helper(s);
    GameTranslator g(helper, tree);
    g.dryRun = dry;
    std::ostringstream out;
    // Whether the output is a terminal is passed in, because a string stream could not show the
    // progress bar by itself.
    f.stats = g.run(tree.jobs(codes), {&out, tty});
    f.out = out.str();
    return f;
}

// Four texts, one of each awkward kind: plain, with placeholders, with an escaped line feed, and
// with the apostrophe that also separates texts in a batch.
const std::string kEnglish =
    "# source\nhello\tHello\ncount\t{0} of {1} cars\ntwo\tFirst line.\\nSecond line.\n"
    "apos\tDon't stop\n";
// The stamp of another English text makes hello stale, and the other three keys are missing. The
// closing comment shows where new lines are put.
const std::string kGerman = "# German\nhello\t" + stamp("Hi") + "\tHallo\n# end\n";

}  // namespace

TEST(FillAgainstService, TranslatesMissingAndStaleLinesAndStampsThem) {
    Tree t;
    t.put("ENG.txt", kEnglish);
    t.put("DE.txt", kGerman);
    FakeTranslator fake;
    const Filled f = fill(t, fake, {"DE", "JP"});
    // Four texts for each of two languages.
    EXPECT_EQ(f.stats.translated, 8u);
    EXPECT_EQ(f.stats.failed, 0u);
    // The stale line is replaced where it stands; the missing ones follow it in English order,
    // ahead of the closing comment.
    EXPECT_EQ(t.get("DE.txt"),
              "# German\nhello\t" + stamp("Hello") + "\tHELLO\ncount\t" + stamp("{0} of {1} cars") +
                  "\t{0} OF {1} CARS\ntwo\t" + stamp("First line.\nSecond line.") +
                  "\tFIRST LINE.\\nSECOND LINE.\napos\t" + stamp("Don't stop") + "\tDON'T STOP\n# end\n");
    EXPECT_THAT(t.get("JP.txt"), ::testing::HasSubstr("hello\t" + stamp("Hello") + "\tHELLO\n"));
    // German: three in one batch and the apostrophe alone; Japanese the same.
    const auto seen = fake.requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].tl, "de");
    // One request carries three texts joined by apostrophes. The line feed travels as its marker,
    // so it cannot be mistaken for a break between texts.
    EXPECT_EQ(seen[0].q, "Hello'{0} of {1} cars'First line.*%*Second line.");
    EXPECT_EQ(seen[0].client, "gtx");
    EXPECT_EQ(seen[0].sl, "auto");
    EXPECT_EQ(seen[0].dt, "t");
    EXPECT_THAT(seen[0].rawQuery,
                ::testing::StartsWith("/translate_a/single?client=gtx&sl=auto&tl=de&dt=t&q="));
    EXPECT_EQ(seen[1].q, "Don't stop");
    EXPECT_EQ(seen[2].tl, "ja");
    // Done: nothing is left and a second run asks nothing.
    EXPECT_EQ(fill(t, fake, {"DE", "JP"}).stats.requests, 0u);
    EXPECT_EQ(fake.requests().size(), 4u);
}

TEST(FillAgainstService, BadAnswersLeaveTheRecordsUnchanged) {
    struct Case {
        Mode mode;
        int failFirst, attempts;
        const char* logged;  // empty: succeeds
    };
    const Case cases[] = {
        {Mode::Malformed, 0, 3, "malformed answer: unexpected character"},
        {Mode::CutShort, 0, 3, "malformed answer: answer cut short"},
        {Mode::NotFound, 0, 3, "HTTP status 404"},
        {Mode::NoPlaceholder, 0, 3, "placeholder"},
        {Mode::Slow, 0, 2, "ERROR:"},
        {Mode::Good, 100, 3, "HTTP status 503"},  // still failing when the tries run out
        {Mode::Good, 2, 3, ""},                   // fails twice, then answers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Tree t;
        t.put("ENG.txt", kEnglish);
        t.put("DE.txt", kGerman);
        FakeTranslator fake;
        // Four times the client's timeout of 200 ms set below, so each slow answer comes too late.
        fake.slow = std::chrono::milliseconds(800);
        fake.set(c.mode, c.failFirst);
        const Filled f = fill(t, fake, {"DE"}, c.attempts, false, std::chrono::milliseconds(200));
        const std::string all = ::testing::PrintToString(f.log);
        // Two refusals and then an answer fit into three tries, so the first batch uses up both
        // retries and everything is still translated.
        if (*c.logged == 0) {
            EXPECT_EQ(f.stats.translated, 4u) << all;
            EXPECT_THAT(all, ::testing::HasSubstr("retry 2 of 2"));
            continue;
        }
        EXPECT_THAT(all, ::testing::HasSubstr(c.logged));
        // Losing {0} does not change the number of pieces, so the batch is split as usual and each
        // text is judged alone: hello is saved and count is refused.
        if (c.mode == Mode::NoPlaceholder) {
            // Only the text with placeholders is refused.
            EXPECT_EQ(f.stats.failed, 1u);
            EXPECT_THAT(t.get("DE.txt"), ::testing::HasSubstr("hello\t" + stamp("Hello") + "\tHELLO\n"));
            EXPECT_THAT(t.get("DE.txt"), ::testing::Not(::testing::HasSubstr("count\t")));
            EXPECT_THAT(all, ::testing::HasSubstr("left unchanged: DE count"));
            continue;
        }
        EXPECT_THAT(all, ::testing::HasSubstr("left unchanged: DE hello"));
        EXPECT_EQ(f.stats.translated, 0u);
        EXPECT_EQ(t.get("DE.txt"), kGerman);
        // A bad answer or a 404 is not worth another try; a server error and a timeout are, up to the tries.
        const bool retried = c.mode == Mode::Slow || c.failFirst > 0;
        const size_t perText = retried ? static_cast<size_t>(c.attempts) : 1;
        // The four texts make two batches, the apostrophe being alone. A malformed answer thus
        // costs 2 requests, the timeouts with two tries 4, and the lasting 503 with three tries 6.
        EXPECT_EQ(fake.requests().size(), 2 * perText);
    }
}

TEST(FillAgainstService, AWrongCountSendsTheBatchTextsOneByOne) {
    // One mode returns a piece too few, the other one too many. Either way the pieces can no
    // longer be matched to their keys, so the batch answer must not be used.
    for (Mode m : {Mode::DropPiece, Mode::Apostrophes}) {
        Tree t;
        t.put("ENG.txt", kEnglish);
        FakeTranslator fake;
        fake.set(m);
        const Filled f = fill(t, fake, {"FR"});
        EXPECT_EQ(f.stats.translated, 4u);
        // The joined batch, its three texts sent again singly, and the apostrophe text, which was
        // alone from the start.
        EXPECT_EQ(fake.requests().size(), 1u + 3u + 1u);
        EXPECT_THAT(::testing::PrintToString(f.log), ::testing::HasSubstr("one by one"));
        // A text sent alone is not split, so an apostrophe in its answer is kept as part of the
        // translation.
        EXPECT_THAT(t.get("FR.txt"),
                    ::testing::HasSubstr(m == Mode::Apostrophes ? "\tl'HELLO\n" : "\tHELLO\n"));
        EXPECT_THAT(t.get("FR.txt"),
                    ::testing::HasSubstr(m == Mode::Apostrophes ? "\tl'DON'T STOP\n" : "\tDON'T STOP\n"));
    }
}

TEST(FillAgainstService, OnATerminalTheBatchesShowAsOneProgressBar) {
    Tree t;
    t.put("ENG.txt", kEnglish);
    FakeTranslator fake;
    const Filled f = fill(t, fake, {"DE", "FR"}, 3, false, std::chrono::milliseconds(3000), true);
    // Each step starts with a carriage return and draws over the last; the line feed comes only at
    // the end. The bar has 30 cells and rounds down: 1 of 4 fills 7, 3 of 4 fills 22.
    EXPECT_EQ(f.out,
              "\r[#######-----------------------] 1/4 batches, DE  "
              "\r[###############---------------] 2/4 batches, DE  "
              "\r[######################--------] 3/4 batches, FR  "
              "\r[##############################] 4/4 batches, FR  \n");
}

TEST(FillAgainstService, DryRunListsTheRequestsAndWritesNothing) {
    Tree t;
    t.put("ENG.txt", kEnglish);
    t.put("DE.txt", kGerman);
    FakeTranslator fake;
    const Filled f = fill(t, fake, {"DE"}, 3, true);
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(t.get("DE.txt"), kGerman);
    // The address ends in %27, the encoded separator after the first text, so the dry run shows
    // the batch as it would really be sent.
    EXPECT_THAT(f.out, ::testing::HasSubstr("would send DE batch 1/2 (3 texts): GET " + fake.base() +
                                            "/translate_a/single?client=gtx&sl=auto&tl=de&dt=t&q=Hello%27"));
    EXPECT_THAT(f.out, ::testing::HasSubstr("  hello\tstale\tHello\n"));
    EXPECT_THAT(f.out, ::testing::HasSubstr("  apos\tmissing\tDon't stop\n"));
}

TEST(FillAgainstService, ServesTheRecordOperations) {
    FakeTranslator fake;
    {
        EditorTralsateHelper::Settings s;
        s.endpoint = fake.base();
        EditorTralsateHelper helper(s);
        // Connects the game's record type to this helper: TranslateMissing() below reaches the
        // service through the request hook that is set here.
        helper.serveRecords();
        TranslatableString record;
        record._textENG = "Start the race";
        record.TranslateMissing();
        EXPECT_EQ(record.translatedFrom, stamp("Start the race"));
        for (const char* code : {"RU", "ES", "DE", "CN", "TR", "JP", "ID", "FR", "HI", "AR"})
            EXPECT_EQ(*record.textFor(code), "START THE RACE") << code;
        std::vector<std::string> codes;
        for (const auto& r : fake.requests()) codes.push_back(r.tl);
        // The service has its own language codes, such as zh-CN for CN and ja for JP, and the
        // record asks in its own order, which differs from the list above.
        EXPECT_EQ(codes,
                  (std::vector<std::string>{"ru", "zh-CN", "tr", "ja", "es", "de", "id", "fr", "hi", "ar"}));
        record.TranslateMissing();
        EXPECT_EQ(fake.requests().size(), 10u) << "an up-to-date record asks nothing";
    }
    // The helper ended with the block and must have cleared the hook; otherwise a later record
    // would call into a destroyed object.
    EXPECT_FALSE(TranslatableString::request.get()) << "a gone helper serves nothing";
}

// ------------------------------------------------------------------ the executable

namespace {
// Runs a shell command to its end and returns its exit code, or -1 if it did not exit normally.
// Both output streams go to one file named after this process, so calls must follow one another.
int run(const std::string& cmd, std::string* out = nullptr) {
    const std::string file =
        (fs::temp_directory_path() / ("oc-translate-out-" + std::to_string(::getpid()))).string();
    const int rc = std::system((cmd + " >" + file + " 2>&1").c_str());
    if (out) *out = readFile(file);
    fs::remove(file);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}
}  // namespace

// Ties the test to the real data: a shipped line whose translation is missing or stale fails it.
TEST(TranslateTool, CollectPassesOnTheShippedRecords) {
    std::string out;
    EXPECT_EQ(
        run(std::string(OPENCITY_TRANSLATE_EXE) + " collect --dir " + OPENCITY_SOURCE_DIR "/data/lang", &out),
        0)
        << out;
}

TEST(TranslateTool, FillThenCollectThroughTheCommandLine) {
    Tree t;
    t.put("ENG.txt", kEnglish);
    t.put("area/ENG.txt", "zone\tZone\n");
    const std::string exe = OPENCITY_TRANSLATE_EXE;
    std::string out;
    // Open lines give exit code 1, so a script can tell unfinished records from complete ones.
    // Each language lacks five: four from the main folder and one from the area.
    EXPECT_EQ(run(exe + " collect --dir " + t.dir.string(), &out), 1);
    EXPECT_THAT(out, ::testing::HasSubstr("AR\tmissing\tzone\t" + (t.dir / "area" / "AR.txt").string()));
    EXPECT_THAT(out, ::testing::HasSubstr("HI: 5 missing, 0 stale"));
    FakeTranslator fake;
    EXPECT_EQ(
        run(exe + " fill --dir " + t.dir.string() + " --endpoint " + fake.base() + " --delay-ms 0", &out), 0)
        << out;
    // Five texts in ten languages make 50 lines. Each language takes three batches: three texts
    // joined, the apostrophe alone, and zone, which comes after it and starts a new one; hence 30.
    EXPECT_THAT(out, ::testing::HasSubstr("50 of 50 lines translated"));
    EXPECT_THAT(out, ::testing::HasSubstr("batch 30/30 AR: 1 text"));  // plain lines when not a terminal
    EXPECT_EQ(run(exe + " collect --dir " + t.dir.string(), &out), 0) << out;
    EXPECT_THAT(t.get("area/HI.txt"), ::testing::HasSubstr("zone\t" + stamp("Zone") + "\tZONE\n"));
    // The endpoint comes from the environment too; a plain http endpoint off this machine is refused.
    EXPECT_EQ(
        run("OPENCITY_TRANSLATE_ENDPOINT=http://example.com " + exe + " fill --dir " + t.dir.string(), &out),
        2);
    EXPECT_THAT(out, ::testing::HasSubstr("plain http"));
    // Code 2 means the command was refused, unlike the 1 for open lines. No endpoint is given
    // here, which relies on the variable above being unset where the tests run. The next call
    // names ENG, the source language, as a target.
    EXPECT_EQ(run(exe + " fill --dir " + t.dir.string(), &out), 2);
    EXPECT_EQ(run(exe + " fill --endpoint https://x.example --languages ENG --dir " + t.dir.string(), &out),
              2);
}
