#pragma once
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/translate/src/HttpGet.h"
#include "tools/translate/src/RecordTree.h"

namespace TavixTranslation {

// One text into one language through the service: the request, its retries and the reading of the
// answer. `Translate` hands the text to `callBack` (then runs `extracallBack`) only on a good answer;
// every failure is logged with "ERROR:" and leaves the caller's field as it was.
class EditorTralsateHelper {
public:
    struct Settings {
        std::string endpoint;
        RetryPolicy retry;
        HttpOptions http;
        Fetch fetch;                                  // default: httpGet with `http`
        Sleep sleep;                                  // default: this thread sleeps
        std::function<void(const std::string&)> log;  // default: standard error
    };
    explicit EditorTralsateHelper(Settings s);
    ~EditorTralsateHelper();
    EditorTralsateHelper(const EditorTralsateHelper&) = delete;
    EditorTralsateHelper& operator=(const EditorTralsateHelper&) = delete;

    // Serves TranslatableString's record operations (TranslateMissing and the others) until this helper
    // is gone: each of their requests is one Translate, answered before the operation goes on.
    void serveRecords();

    bool Translate(const std::string& sourceText, const std::string& targetLang,
                   const std::function<void(std::string)>& callBack,
                   const std::function<void()>& extracallBack = {});
    // The raw answer text of one request (markers turned back), or false with the reason logged.
    bool request(const std::string& text, const std::string& serviceCode, std::string& out, std::string& why);
    void log(const std::string& line) const;
    const Settings& settings() const { return s_; }

private:
    Settings s_;
    bool serving_ = false;
};

// Fills the missing and stale lines of a record tree: one batch after another per language, texts
// joined by SPLITCHAR; answers land in their language's file with the new stamp.
class GameTranslator {
public:
    static constexpr char SPLITCHAR = '\'';
    int BatchAmount = 150;
    size_t MaxQueryBytes = 6000;  // of the percent-encoded text, so a URL stays well inside server limits
    std::chrono::milliseconds delay{0};  // between requests, towards a public service
    bool dryRun = false;

    struct Stats {
        size_t translated = 0, failed = 0, batches = 0, requests = 0, writeErrors = 0;
    };
    struct Progress {
        std::ostream* out = nullptr;
        bool tty = false;
    };

    GameTranslator(EditorTralsateHelper& helper, RecordTree& tree) : helper_(helper), tree_(tree) {}

    // Runs every job; files are written after each batch (never in a dry run).
    Stats run(const std::vector<RecordTree::Job>& jobs, Progress progress);

    // The batches `jobs` would go out in: one language each, at most BatchAmount texts and MaxQueryBytes of
    // query. A text holding SPLITCHAR or one too long for any batch goes alone.
    std::vector<std::vector<RecordTree::Job>> plan(const std::vector<RecordTree::Job>& jobs) const;

    // Sends one batch; the pieces of a good answer are applied, a wrong count sends each text alone.
    void BatchTranslation(const std::vector<RecordTree::Job>& batch);

    // The text that goes into the request for `source` (trimmed, line feeds marked).
    static std::string prepared(const std::string& source);
    // A translation checked against its source: not empty, same placeholders; the source's leading and
    // trailing spaces and line feeds put back. False with the reason.
    static bool accept(const std::string& source, const std::string& piece, std::string& out,
                       std::string& why);

private:
    void applyOne(const RecordTree::Job& job, const std::string& translated);
    void single(const RecordTree::Job& job);
    void pause();
    EditorTralsateHelper& helper_;
    RecordTree& tree_;
    Stats stats_;
    Progress progress_;
};

}  // namespace TavixTranslation
