// opencity-translate: lists and fills the missing and stale lines of the translation record files.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "game/localization/Languages.h"
#include "game/localization/TranslationStamper.h"
#include "tools/translate/src/GameTranslator.h"
#include "tools/translate/src/RecordTree.h"

using namespace TavixTranslation;

namespace {

constexpr const char* kEndpointVariable = "OPENCITY_TRANSLATE_ENDPOINT";

// data/lang under the working folder, else the source tree the tool was built from.
std::string defaultDir() {
    // The error_code overload keeps a failed lookup from throwing; it then counts as not found.
    std::error_code ec;
    if (std::filesystem::exists("data/lang/ENG.txt", ec)) return "data/lang";
#ifdef OPENCITY_LANG_DIR
    return OPENCITY_LANG_DIR;
#else
    // Returned although the probe above found nothing there, so loadTree is what reports the
    // missing ENG.txt.
    return "data/lang";
#endif
}

// Shared by collect and fill, which both exit with 2 when it returns false. Its messages go to
// stderr, so stdout carries nothing but results.
bool loadTree(RecordTree& tree, const std::string& dir) {
    if (!tree.load(dir)) {
        std::cerr << "no ENG.txt in " << dir << " or its area folders\n";
        return false;
    }
    for (const auto& p : tree.staleTempsRemoved())
        std::cerr << "removed " << p.string() << ", left by an interrupted write\n";
    return true;
}

// Job and problem rows go to stdout separated by tabs, the summaries to stderr, so piped output
// stays parseable. Returns 2 when the tree does not load, 1 when a job or problem is left, 0
// otherwise.
int collect(const std::string& dir) {
    RecordTree tree;
    if (!loadTree(tree, dir)) return 2;
    const auto jobs = tree.jobs();
    for (const auto& j : jobs)
        std::cout << j.code << '\t' << (j.kind == RecordTree::Job::Kind::Stale ? "stale" : "missing") << '\t'
                  << j.key << '\t' << tree.files()[j.file].path.string() << '\n';
    // A problem row has three columns and starts with the word "problem"; a job row has four and
    // starts with its language code.
    for (const auto& p : tree.problems()) std::cout << "problem\t" << p.where << '\t' << p.what << '\n';
    // Per language, for the reader; the lines above are for tools.
    for (const LanguageInfo& l : languages()) {
        size_t missing = 0, stale = 0;
        for (const auto& j : jobs) {
            if (j.code != l.code) continue;
            // The conditional yields one of the two counters itself, not a copy, so the increment
            // lands in the chosen one.
            ++(j.kind == RecordTree::Job::Kind::Stale ? stale : missing);
        }
        if (missing + stale) std::cerr << l.code << ": " << missing << " missing, " << stale << " stale\n";
    }
    // Problems count as unfinished work too: no jobs and one problem still give exit code 1.
    const size_t left = jobs.size() + tree.problems().size();
    std::cerr << tree.sourceKeys().size() << " keys: " << jobs.size() << " lines to translate, "
              << tree.problems().size() << " problems\n";
    return left == 0 ? 0 : 1;
}

// A translator writes "-" as the stamp of a line they redid by hand; this stamps it with its key's
// current English text.
int stamp(const std::string& dir) {
    // Works on the files directly, without a RecordTree. A problem makes the exit code 1 even when
    // other lines were stamped.
    const StampResult r = stampTranslationFiles(dir);
    for (const std::string& line : r.stamped) std::cout << "stamped " << line << '\n';
    for (const std::string& p : r.problems) std::cerr << p << '\n';
    std::cout << r.stamped.size() << " line(s) stamped\n";
    return r.problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Lists and machine-translates the missing and stale lines of the translation records"};
    // Exactly one subcommand must be given, so once collect and stamp are ruled out below, the
    // rest of main can assume fill.
    app.require_subcommand(1);
    // Set before the options are bound: all three subcommands write --dir into this one variable,
    // and it keeps the default when the option is absent.
    std::string dir = defaultDir();

    auto* collectCmd =
        app.add_subcommand("collect", "list missing and stale lines per language (exit 1 if any)");
    collectCmd->add_option("--dir", dir, "the translations folder (its area folders are read too)");

    auto* stampCmd =
        app.add_subcommand("stamp", "stamp the lines marked '-' with the hash of their key's English text");
    stampCmd->add_option("--dir", dir, "the translations folder (its area folders are read too)");

    auto* fill = app.add_subcommand("fill", "translate the missing and stale lines and write them back");
    fill->add_option("--dir", dir, "the translations folder (its area folders are read too)");
    // Stays empty when the option is not given, which is the sign to look at the environment
    // variable.
    std::string endpoint;
    fill->add_option("--endpoint", endpoint,
                     std::string("the translation service's base address (else $") + kEndpointVariable + ")");
    bool dryRun = false, allowInsecure = false;
    fill->add_flag("--dry-run", dryRun, "list the requests it would send; write nothing");
    fill->add_flag("--allow-insecure-http", allowInsecure, "allow a plain http endpoint off this machine");
    std::vector<std::string> codes;
    // The delimiter lets one argument carry several codes: "RU,ES" becomes two entries.
    fill->add_option("--languages", codes, "only these languages (RU ES DE CN TR JP ID FR HI AR)")
        ->delimiter(',');
    int batch = 150, retries = 3, timeoutMs = 10000, backoffMs = 500, backoffCapMs = 8000, delayMs = 200;
    fill->add_option("--batch", batch, "texts per request")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    fill->add_option("--retries", retries, "retries of a failed request")
        ->check(CLI::Range(0, 10))
        ->capture_default_str();
    fill->add_option("--timeout-ms", timeoutMs, "time a request may take")
        ->check(CLI::Range(100, 600000))
        ->capture_default_str();
    fill->add_option("--backoff-ms", backoffMs, "first wait before a retry, doubled each time")
        ->check(CLI::Range(0, 60000))
        ->capture_default_str();
    fill->add_option("--backoff-cap-ms", backoffCapMs, "longest wait before a retry")
        ->check(CLI::Range(0, 600000))
        ->capture_default_str();
    fill->add_option("--delay-ms", delayMs, "pause between requests")
        ->check(CLI::Range(0, 60000))
        ->capture_default_str();

    // The macro returns from main on a parse error and also after --help. The bound variables hold
    // the user's values only from here on, already inside the ranges checked above.
    CLI11_PARSE(app, argc, argv);

    if (*collectCmd) return collect(dir);
    if (*stampCmd) return stamp(dir);

    // The option wins over the variable. getenv gives null for an unset variable, and a
    // std::string must not be assigned from null.
    if (endpoint.empty()) {
        if (const char* env = std::getenv(kEndpointVariable)) endpoint = env;
    }
    if (endpoint.empty()) {
        std::cerr << "fill needs the translation service: --endpoint URL or $" << kEndpointVariable << '\n';
        return 2;
    }
    // An empty answer means the endpoint is accepted; otherwise it is the reason for refusal.
    // Arguments are checked before the tree is loaded because loading can already remove leftover
    // temporary files.
    if (const std::string why = checkEndpoint(endpoint, allowInsecure); !why.empty()) {
        std::cerr << "bad endpoint: " << why << '\n';
        return 2;
    }
    // ENG is refused even if it is a known language, since it is the source the others are
    // translated from.
    for (const std::string& c : codes) {
        if (!findLanguage(c) || c == "ENG") {
            std::cerr << "unknown target language " << c << " (one of RU ES DE CN TR JP ID FR HI AR)\n";
            return 2;
        }
    }
    RecordTree tree;
    if (!loadTree(tree, dir)) return 2;
    // Only a warning here: unlike in collect, problems do not change the exit code.
    for (const auto& p : tree.problems()) std::cerr << "problem: " << p.where << ": " << p.what << '\n';

    EditorTralsateHelper::Settings s;
    s.endpoint = endpoint;
    // Attempts include the first try, so 3 retries make 4 attempts and 0 retries still make one.
    s.retry.attempts = retries + 1;
    s.retry.base = std::chrono::milliseconds(backoffMs);
    s.retry.cap = std::chrono::milliseconds(backoffCapMs);
    s.http.timeout = std::chrono::milliseconds(timeoutMs);
    EditorTralsateHelper helper(s);
    // Built on the helper and the tree, so it is declared after both and destroyed before them.
    GameTranslator translator(helper, tree);
    translator.BatchAmount = batch;
    translator.dryRun = dryRun;
    translator.delay = std::chrono::milliseconds(delayMs);
    const auto jobs = tree.jobs(codes);
    if (jobs.empty()) {
        std::cout << "nothing to translate\n";
        return 0;
    }
    // The second value tells whether stdout is a terminal; it is false when the output goes to a
    // file or pipe.
    const auto stats = translator.run(jobs, {&std::cout, ::isatty(STDOUT_FILENO) == 1});
    // A dry run ends with 0 although the lines are still untranslated, and reports planned batches
    // instead of requests.
    if (dryRun) {
        std::cout << jobs.size() << " lines in " << stats.batches << " requests; nothing written\n";
        return 0;
    }
    std::cout << stats.translated << " of " << jobs.size() << " lines translated in " << stats.requests
              << " requests; " << stats.failed << " left unchanged";
    if (stats.writeErrors) std::cout << "; " << stats.writeErrors << " files not written";
    std::cout << '\n';
    // A partial fill is not a success: one failed line or one unwritten file gives 1.
    return stats.failed == 0 && stats.writeErrors == 0 ? 0 : 1;
}
