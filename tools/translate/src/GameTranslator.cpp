#include "tools/translate/src/GameTranslator.h"

#include <iostream>
#include <thread>

#include "engine/base/Hash.h"
#include "game/localization/Languages.h"
#include "game/localization/TranslatableString.h"
#include "tools/translate/src/TranslateWire.h"

namespace TavixTranslation {

namespace {

std::string serviceCode(const std::string& code) {
    const LanguageInfo* l = findLanguage(code);
    return l ? l->service : "";
}

// A text for a log line: one line, at most 60 bytes (whole UTF-8 sequences).
std::string shortText(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (out.size() >= 60 && (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return out + "...";
        out += s[i] == '\n' ? ' ' : s[i];
    }
    return out;
}

}  // namespace

EditorTralsateHelper::EditorTralsateHelper(Settings s) : s_(std::move(s)) {
    if (!s_.fetch) {
        const HttpOptions http = s_.http;
        s_.fetch = [http](const std::string& url) { return httpGet(url, http); };
    }
    if (!s_.sleep) s_.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

EditorTralsateHelper::~EditorTralsateHelper() {
    if (serving_) TranslatableString::request = TranslatableString::Request{};
}

void EditorTralsateHelper::serveRecords() {
    serving_ = true;
    TranslatableString::request = [this](const std::string& text, const std::string& serviceCode,
                                         std::function<void(std::string)> setter,
                                         std::function<void()> done) {
        Translate(text, serviceCode, setter, done);
    };
}

void EditorTralsateHelper::log(const std::string& line) const {
    if (s_.log) {
        s_.log(line);
    } else {
        std::cerr << line << '\n';
    }
}

bool EditorTralsateHelper::request(const std::string& text, const std::string& service, std::string& out,
                                   std::string& why) {
    const std::string url = requestUrl(s_.endpoint, service, text);
    const HttpResult r =
        fetchWithRetry(url, s_.fetch, s_.retry, s_.sleep, [&](int attempt, const HttpResult& f) {
            log("retry " + std::to_string(attempt) + " of " + std::to_string(s_.retry.attempts - 1) + " (" +
                service + "): " + f.error);
        });
    if (!r.ok()) {
        why = r.error;
        return false;
    }
    const Answer a = parseAnswer(r.body);
    if (!a.ok) {
        why = "malformed answer: " + a.error;
        return false;
    }
    out = a.text;
    return true;
}

bool EditorTralsateHelper::Translate(const std::string& sourceText, const std::string& targetLang,
                                     const std::function<void(std::string)>& callBack,
                                     const std::function<void()>& extracallBack) {
    std::string answer, why, accepted;
    if (sourceText.empty()) return false;
    if (!request(GameTranslator::prepared(sourceText), targetLang, answer, why) ||
        !GameTranslator::accept(sourceText, answer, accepted, why)) {
        log("ERROR:" + why + " [" + targetLang + "] \"" + shortText(sourceText) + "\"");
        return false;
    }
    if (callBack) callBack(accepted);
    if (extracallBack) extracallBack();
    return true;
}

std::string GameTranslator::prepared(const std::string& source) {
    return markLineFeeds(trimForSending(source));
}

bool GameTranslator::accept(const std::string& source, const std::string& piece, std::string& out,
                            std::string& why) {
    const std::string_view core = trimForSending(piece);
    if (core.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        why = "empty translation";
        return false;
    }
    if (placeholders(core) != placeholders(source)) {
        why = "the translation lost or changed a {N} placeholder: \"" + shortText(std::string(core)) + "\"";
        return false;
    }
    const std::string_view inner = trimForSending(source);
    const size_t lead = inner.empty() ? 0 : static_cast<size_t>(inner.data() - source.data());
    const size_t trail = source.size() - lead - inner.size();
    out = source.substr(0, lead) + std::string(core) + source.substr(source.size() - trail);
    return true;
}

std::vector<std::vector<RecordTree::Job>> GameTranslator::plan(
    const std::vector<RecordTree::Job>& jobs) const {
    std::vector<std::vector<RecordTree::Job>> batches;
    std::vector<RecordTree::Job> cur;
    size_t bytes = 0;
    const size_t amount = static_cast<size_t>(std::max(1, BatchAmount));
    const auto close = [&] {
        if (!cur.empty()) batches.push_back(std::move(cur));
        cur.clear();
        bytes = 0;
    };
    for (const RecordTree::Job& j : jobs) {
        const std::string text = prepared(j.source);
        const size_t size = percentEncode(text).size() + 3;  // with its encoded separator
        if (!cur.empty() && cur.front().code != j.code) close();
        if (text.find(SPLITCHAR) != std::string::npos || size > MaxQueryBytes) {
            close();
            batches.push_back({j});
            continue;
        }
        if (cur.size() >= amount || bytes + size > MaxQueryBytes) close();
        cur.push_back(j);
        bytes += size;
    }
    close();
    return batches;
}

void GameTranslator::pause() {
    if (delay.count() > 0) helper_.settings().sleep(delay);
}

void GameTranslator::applyOne(const RecordTree::Job& job, const std::string& translated) {
    tree_.setLine(job.file, job.key, engine::hash128Hex(job.source), translated);
    ++stats_.translated;
}

void GameTranslator::single(const RecordTree::Job& job) {
    ++stats_.requests;
    const bool ok =
        helper_.Translate(job.source, serviceCode(job.code), [&](std::string t) { applyOne(job, t); });
    if (!ok) {
        helper_.log("  left unchanged: " + job.code + " " + job.key);
        ++stats_.failed;
    }
    pause();
}

void GameTranslator::BatchTranslation(const std::vector<RecordTree::Job>& batch) {
    if (batch.empty()) return;
    if (batch.size() == 1) {
        single(batch.front());
        return;
    }
    std::string joined;
    for (const RecordTree::Job& j : batch) {
        if (!joined.empty()) joined += SPLITCHAR;
        joined += prepared(j.source);
    }
    const std::string service = serviceCode(batch.front().code);
    std::string answer, why;
    ++stats_.requests;
    const bool got = helper_.request(joined, service, answer, why);
    pause();
    if (!got) {
        helper_.log("ERROR:" + why + " [" + service + ", batch of " + std::to_string(batch.size()) +
                    " from " + batch.front().key + "]");
        for (const RecordTree::Job& j : batch) helper_.log("  left unchanged: " + j.code + " " + j.key);
        stats_.failed += batch.size();
        return;
    }
    const std::vector<std::string> pieces = splitBatch(answer, SPLITCHAR);
    if (pieces.size() != batch.size()) {
        // The service merged or split at the separator (a translated apostrophe): each text on its own.
        helper_.log("batch answer for " + service + " has " + std::to_string(pieces.size()) + " pieces for " +
                    std::to_string(batch.size()) + " texts; sending them one by one");
        for (const RecordTree::Job& j : batch) single(j);
        return;
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        std::string accepted;
        if (!accept(batch[i].source, pieces[i], accepted, why)) {
            helper_.log("ERROR:" + why + " [" + service + "] \"" + shortText(batch[i].source) + "\"");
            helper_.log("  left unchanged: " + batch[i].code + " " + batch[i].key);
            ++stats_.failed;
            continue;
        }
        applyOne(batch[i], accepted);
    }
}

GameTranslator::Stats GameTranslator::run(const std::vector<RecordTree::Job>& jobs, Progress progress) {
    stats_ = {};
    progress_ = progress;
    const auto batches = plan(jobs);
    std::ostream& out = progress.out ? *progress.out : std::cout;
    for (size_t b = 0; b < batches.size(); ++b) {
        const auto& batch = batches[b];
        const std::string& code = batch.front().code;
        if (dryRun) {
            std::string joined;
            for (const RecordTree::Job& j : batch)
                joined += (joined.empty() ? "" : std::string(1, SPLITCHAR)) + prepared(j.source);
            out << "would send " << code << " batch " << (b + 1) << "/" << batches.size() << " ("
                << batch.size() << (batch.size() == 1 ? " text" : " texts") << "): GET "
                << requestUrl(helper_.settings().endpoint, serviceCode(code), joined) << '\n';
            for (const RecordTree::Job& j : batch)
                out << "  " << j.key << '\t' << (j.kind == RecordTree::Job::Kind::Stale ? "stale" : "missing")
                    << '\t' << escapeTranslationText(j.source) << '\n';
            ++stats_.batches;
            continue;
        }
        BatchTranslation(batch);
        ++stats_.batches;
        for (const std::string& e : tree_.writeChanged()) {
            helper_.log("ERROR:" + e);
            ++stats_.writeErrors;
        }
        const size_t done = b + 1;
        if (progress.tty) {
            constexpr size_t kWidth = 30;
            const size_t filled = done * kWidth / batches.size();
            out << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '-') << "] " << done
                << "/" << batches.size() << " batches, " << code << "  " << std::flush;
        } else {
            out << "batch " << done << "/" << batches.size() << " " << code << ": " << batch.size()
                << (batch.size() == 1 ? " text" : " texts") << '\n';
        }
    }
    if (progress.tty && !dryRun && !batches.empty()) out << '\n';
    return stats_;
}

}  // namespace TavixTranslation
