#include "host/AtomicFile.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <set>

#include "util/Failure.h"
#include "util/Paths.h"
#include "util/Strings.h"
#include "util/TextFile.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view TemporarySuffix = ".tvnew";
// How often the window gets a turn while the disk catches up.
constexpr auto WaitingSlice = std::chrono::milliseconds(50);

} // namespace

std::string TemporaryNameOf(const std::string& path) {
    return path + std::string(TemporarySuffix);
}

bool IsTemporaryName(const std::string& name) {
    return name.size() > TemporarySuffix.size() &&
           SameText(name.substr(name.size() - TemporarySuffix.size()), TemporarySuffix);
}

void RemoveLeftoverTemporaries(const std::string& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(FilePath(folder.empty() ? "." : folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code ignored; // one that cannot go is overwritten when its name is used again
        if (IsTemporaryName(Utf8Of(it->path().filename())) && it->is_regular_file(ignored))
            fs::remove(it->path(), ignored);
    }
}

FileBatch::~FileBatch() {
    Discard();
}

void FileBatch::Add(ReplacingFile& file, bool replace) {
    std::string target = file.Path();
    FItems.push_back({file.Release(), std::move(target), replace});
}

void FileBatch::Drop(const std::string& target) {
    std::error_code ignored;
    for (auto it = FItems.begin(); it != FItems.end();)
        if (it->Target == target) {
            fs::remove(FilePath(it->Temporary), ignored);
            it = FItems.erase(it);
        } else {
            ++it;
        }
}

void FileBatch::Discard() {
    std::error_code ignored;
    for (const Item& item : FItems)
        fs::remove(FilePath(item.Temporary), ignored);
    FItems.clear();
}

namespace {

// One line a file: whether its target may be replaced, its temporary, its target.
std::string JournalText(const std::vector<FileBatch::Item>& items) {
    std::string text;
    for (const FileBatch::Item& item : items)
        text += (item.Replace ? "R\t" : "N\t") + item.Temporary + "\t" + item.Target + "\n";
    return text;
}

// Writes `bytes` as the whole content of `path`, on the disk; 0 or the system's error number.
int WriteWholeFile(const std::string& path, std::string_view bytes, bool ownerOnly = false) {
    ReplacingFile file(path, ownerOnly);
    int error = file.Open();
    if (!error) error = file.Write(bytes.data(), bytes.size());
    if (!error) error = file.Commit();
    return error;
}

} // namespace

std::vector<int> FileBatch::Commit(const std::function<bool(const std::string&)>& existing,
                                   const std::function<void()>& waiting, const std::string& journal,
                                   const std::function<bool()>& namesMayBegin) {
    std::vector<int> outcomes(FItems.size(), Named);
    if (FItems.empty()) return outcomes;
    std::set<std::string> folders;
    for (const Item& item : FItems)
        folders.insert(ExtractFilePath(item.Target));
    // The data before any name: a name on the disk always stands for whole data. Flushing
    // may take seconds after a large file; the window stays live meanwhile.
    int flushed = 0;
    for (const std::string& folder : folders) {
        auto flush = std::async(std::launch::async, [&folder] { return FlushFileData(folder); });
        while (flush.wait_for(WaitingSlice) != std::future_status::ready)
            if (waiting) waiting();
        if (int error = flush.get()) flushed = error;
    }
    if (!flushed && namesMayBegin && !namesMayBegin()) {
        Discard();
        return std::vector<int>(outcomes.size(), NotNamed);
    }
    if (!flushed && !journal.empty()) flushed = WriteWholeFile(journal, JournalText(FItems));
    for (size_t i = 0; i < FItems.size(); ++i) {
        Item& item = FItems[i];
        int& outcome = outcomes[i];
        outcome = flushed ? flushed : NameFile(item.Temporary, item.Target, item.Replace);
        // A name that turned up since it was looked at is an existing file like any other.
        if (outcome == EEXIST)
            outcome =
                existing && existing(item.Target) ? NameFile(item.Temporary, item.Target, true) : KeptOut;
        std::error_code ignored;
        if (outcome != Named) fs::remove(FilePath(item.Temporary), ignored);
    }
    FItems.clear();
    int unflushed = 0;
    for (const std::string& folder : folders)
        if (int error = FlushFolder(folder))
            for (int& outcome : outcomes)
                if (outcome == Named) outcome = unflushed = error;
    // Every name is on the disk: nothing is left to finish.
    if (!flushed && !unflushed && !journal.empty()) {
        std::error_code ignored;
        if (fs::remove(FilePath(journal), ignored)) FlushFolder(ExtractFilePath(journal));
    }
    return outcomes;
}

std::vector<std::string> CompleteJournal(const std::string& journal) {
    const std::string text = ReadFileBytes(journal);
    std::vector<std::string> named;
    std::set<std::string> folders;
    for (const std::string& line : SplitLines(text)) {
        const std::vector<std::string> fields = SplitTokens(line, '\t');
        if (fields.size() != 3 || (fields[0] != "R" && fields[0] != "N"))
            throw Failure(FormatText("Die Datei %s ist beschädigt: \"%s\"", {journal, line}));
        const std::string& temporary = fields[1];
        const std::string& target = fields[2];
        if (!FileExists(temporary)) continue; // named before the cut
        int error = NameFile(temporary, target, fields[0] == "R");
        if (error == EEXIST) { // it turned up meanwhile, unasked: it stays
            std::error_code ignored;
            fs::remove(FilePath(temporary), ignored);
            continue;
        }
        if (error)
            throw Failure(
                FormatText("Die Datei %s kann nicht geschrieben werden: %s", {target, std::strerror(error)}));
        named.push_back(target);
        folders.insert(ExtractFilePath(target));
    }
    for (const std::string& folder : folders)
        if (int error = FlushFolder(folder))
            throw Failure(FormatText("Der Ordner %s kann nicht geschrieben werden: %s",
                                     {folder, std::strerror(error)}));
    std::error_code ec;
    fs::remove(FilePath(journal), ec);
    if (ec) throw Failure(FormatText("Die Datei %s kann nicht gelöscht werden: %s", {journal, ec.message()}));
    FlushFolder(ExtractFilePath(journal));
    return named;
}

void ReplaceFileContent(const std::string& path, std::string_view bytes, bool ownerOnly) {
    if (const int error = WriteWholeFile(path, bytes, ownerOnly))
        throw Failure("Die Datei " + path + " konnte nicht geschrieben werden: " + std::strerror(error));
}

} // namespace tv
