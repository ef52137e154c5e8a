// Downloads one large file from the nginx test bed over TLS into a file, with our client
// (its SHA-256 computed on the fly, as the wizard does) and with peers that do the same
// work (curl, then OpenSSL's digest of the file; curl through tee into OpenSSL's digest;
// aria2c checking the digest it is given), each a process of its own: its wall time, CPU
// seconds and peak memory, and ours against the fastest peer. Then the same download
// through a server limited to 100 MB/s, ours against curl alone, and ours broken once at
// the middle and continued with a range request.
// Usage: download_bench [size in MiB, default 1024]
//        download_bench fetch|broken ADDRESS FILE SHA-256   (one download by ours)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "fixtures/NginxServer.h"
#include "fixtures/TestCertificates.h"
#include "source/PackageDigests.h"
#include "source/ResumingFile.h"
#include "source/http/HttpClient.h"

namespace fs = std::filesystem;
using namespace tv;
using namespace tv::bench;

namespace {

// The test bed's account, as the wizard sends it.
void LogIn(HttpClient& client) {
    client.UserName = testbed::NginxServer::User;
    client.Password = testbed::NginxServer::Password;
}

// One download by ours into `path`, as the wizard makes it, with the digest on the fly;
// "broken": its connection cut at the middle and the rest asked for with a range request.
// Exit code 0 when the digest is `expected`.
int Fetch(const std::string& mode, const std::string& address, const std::string& path,
          const std::string& expected) {
    HttpClient client;
    LogIn(client);
    ResumingFile sink(path, path);
    bool cut = mode != "broken"; // the cut made, or none wanted
    std::int64_t length = 0;
    client.OnWorkBegin = [&](WorkMode, std::int64_t count) { length = count; };
    client.OnWork = [&](WorkMode, std::int64_t count) {
        if (!cut && length > 0 && count >= length / 2) {
            cut = true;
            client.Transport().Close();
        }
    };
    try {
        client.Get(address, sink);
    } catch (const std::exception&) {
        sink.BeginTry();
        client.RangeFrom = sink.Size();
        client.IfRange = sink.Validator();
        client.Get(address, sink);
    }
    sink.Close();
    return cut && sink.HexDigest() == expected ? 0 : 1;
}

// curl fetching `address` with the test bed's account and certificate authority, its body
// going where `output` says ("-o FILE", "-o - | ...").
std::string Curl(const std::string& address, const std::string& output) {
    return "curl -s -S --tlsv1.2 --tls-max 1.2 --cacert " + Quoted(testbed::CertificateFolder() + "/ca.pem") +
           " -u '" + testbed::NginxServer::User + ":" + testbed::NginxServer::Password + "' '" + address +
           "' " + output;
}

// A tool's run: what it is called, how it is started, and whether it produced the file
// and the digest it was asked for.
struct Tool {
    std::string Name;
    std::vector<std::string> Args;
    std::string DigestFile; // where it writes the file's digest; empty: it checks itself
};

struct Best {
    Usage Least; // each figure's least over the rounds
    bool Ok = true;
};

class Bench {
public:
    Bench(const fs::path& work, std::string expected, std::uint64_t size)
        : FWork(work), FExpected(std::move(expected)), FSize(size) {}

    // Runs each tool `rounds` times, the order turning round so that no tool always goes
    // first; every run starts without a file and with the last one's writes on the disk.
    std::map<std::string, Best> Run(const std::vector<Tool>& tools, int rounds) {
        std::map<std::string, Best> best;
        for (int round = 0; round < rounds; ++round)
            for (size_t i = 0; i < tools.size(); ++i) {
                const Tool& tool = tools[(i + static_cast<size_t>(round)) % tools.size()];
                fs::remove(Output());
                if (!tool.DigestFile.empty()) fs::remove(tool.DigestFile);
                Shell("sync");
                const Usage usage = Measure(tool.Args);
                Best& figures = best[tool.Name];
                std::error_code missing;
                figures.Ok =
                    figures.Ok && usage.Ok && Verified(tool) && fs::file_size(Output(), missing) == FSize;
                if (round == 0 || usage.Wall < figures.Least.Wall) figures.Least.Wall = usage.Wall;
                if (round == 0 || usage.Cpu < figures.Least.Cpu) figures.Least.Cpu = usage.Cpu;
                figures.Least.PeakMiB = std::max(figures.Least.PeakMiB, usage.PeakMiB);
            }
        fs::remove(Output());
        return best;
    }

    fs::path Output() const { return FWork / "out" / "big.zip"; }
    std::string DigestFile() const { return (FWork / "digest").string(); }

private:
    bool Verified(const Tool& tool) const {
        if (tool.DigestFile.empty()) return true;
        std::ifstream in(tool.DigestFile);
        std::string digest;
        in >> digest;
        return digest == FExpected;
    }

    fs::path FWork;
    std::string FExpected;
    std::uint64_t FSize;
};

void PrintTable(const std::map<std::string, Best>& best, const std::vector<Tool>& tools) {
    for (const Tool& tool : tools) {
        const Best& figures = best.at(tool.Name);
        std::printf("  %-28s %6.2f s, CPU %6.2f s, peak memory %6.1f MiB%s\n", tool.Name.c_str(),
                    figures.Least.Wall, figures.Least.Cpu, figures.Least.PeakMiB,
                    figures.Ok ? "" : "  FAILED");
    }
}

// The peer with the least of `figure`, and that figure.
std::pair<std::string, double> Fastest(const std::map<std::string, Best>& best,
                                       const std::vector<Tool>& peers, double Usage::*figure) {
    std::pair<std::string, double> fastest{"", 1e9};
    for (const Tool& peer : peers) {
        const Best& figures = best.at(peer.Name);
        if (figures.Ok && figures.Least.*figure < fastest.second)
            fastest = {peer.Name, figures.Least.*figure};
    }
    return fastest;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 5) return Fetch(argv[1], argv[2], argv[3], argv[4]);
    const long mib = argc > 1 ? std::atol(argv[1]) : 1024;
    constexpr int Rounds = 3;
    testbed::NginxServer server;
    const std::string file = server.InstallationFolder() + "/big.zip";
    {
        std::ofstream out(file, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 2654435761u) >> 13);
        for (long i = 0; i < mib; ++i) {
            block[0] = static_cast<char>(i); // no two MiB alike
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    const std::string expected = FileSha256(file);
    const fs::path work = fs::temp_directory_path() / ("tv-download-bench-" + std::to_string(getpid()));
    fs::create_directories(work / "out");
    Bench bench(work, expected, fs::file_size(file));
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string out = bench.Output().string();
    const std::string digest = bench.DigestFile();
    auto ours = [&](const std::string& mode, const std::string& address) {
        return Tool{"ours", {self, mode, address, out, expected}, ""};
    };
    auto curl = [&](const std::string& address) {
        return Tool{"curl (no digest)", {"sh", "-c", Curl(address, "-o " + Quoted(out))}, ""};
    };

    const std::string address = server.Origin() + "/users/norvano/installation/big.zip";
    const std::vector<Tool> peers = {
        {"curl, then openssl dgst",
         {"sh", "-c",
          Curl(address,
               "-o " + Quoted(out) + " && openssl dgst -sha256 -r " + Quoted(out) + " > " + Quoted(digest))},
         digest},
        {"curl | tee | openssl dgst",
         {"sh", "-c",
          Curl(address, "-o - | tee " + Quoted(out) + " | openssl dgst -sha256 -r > " + Quoted(digest))},
         digest},
        {"aria2c --checksum",
         {"aria2c", "-q", "--allow-overwrite=true", "--auto-file-renaming=false", "--file-allocation=falloc",
          "--ca-certificate=" + testbed::CertificateFolder() + "/ca.pem",
          std::string("--http-user=") + testbed::NginxServer::User,
          std::string("--http-passwd=") + testbed::NginxServer::Password, "--checksum=sha-256=" + expected,
          "-d", (work / "out").string(), "-o", "big.zip", address},
         ""},
    };
    std::vector<Tool> tools = {ours("fetch", address)};
    tools.insert(tools.end(), peers.begin(), peers.end());
    tools.push_back(curl(address));
    if (!Shell(Curl(address, "-o /dev/null")).Ok) std::fprintf(stderr, "curl failed to warm up\n");

    std::printf("file: %ld MiB over TLS 1.2 from nginx on loopback into a file, least of %d rounds each\n",
                mib, Rounds);
    auto best = bench.Run(tools, Rounds);
    PrintTable(best, tools);
    const Best our = best.at("ours"); // a copy: `best` is replaced below
    const auto [wallPeer, wall] = Fastest(best, peers, &Usage::Wall);
    const auto [cpuPeer, cpu] = Fastest(best, peers, &Usage::Cpu);
    std::printf("same-work download: ours %.2f s, fastest peer %.2f s (%s): ours %.2fx\n", our.Least.Wall,
                wall, wallPeer.c_str(), wall / our.Least.Wall);
    std::printf("download CPU: ours %.2f s, fastest peer %.2f s (%s): ours %.2fx\n", our.Least.Cpu, cpu,
                cpuPeer.c_str(), cpu / our.Least.Cpu);

    const std::string limited = server.Origin() + "/users/norvano/limited/big.zip";
    const std::vector<Tool> rated = {ours("fetch", limited), curl(limited)};
    best = bench.Run(rated, 2);
    PrintTable(best, rated);
    std::printf("at 100 MB/s: ours %.2f s, curl %.2f s: ours %.2fx\n", best.at("ours").Least.Wall,
                best.at("curl (no digest)").Least.Wall,
                best.at("curl (no digest)").Least.Wall / best.at("ours").Least.Wall);

    best = bench.Run({ours("broken", address)}, Rounds);
    std::printf(
        "broken at the middle and resumed: %.2f s (%.2fx the unbroken download; the wizard pauses 1 s "
        "before that try, not counted here), peak memory %.1f MiB%s\n",
        best.at("ours").Least.Wall, best.at("ours").Least.Wall / our.Least.Wall,
        best.at("ours").Least.PeakMiB, best.at("ours").Ok ? "" : "  FAILED");
    fs::remove_all(work);
    fs::remove(file);
    return 0;
}
