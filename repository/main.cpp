// twrepo: checks a package repository before any PC meets its faults, and writes the SHA-256
// values of its files into its descriptions.
//   twrepo check <repository>   exit 0 clean, 1 faults found, 2 not readable
//   twrepo hash <repository>    exit 0 written, 1 some files could not be hashed, 2 not readable
#include <cstdio>
#include <string>

#include "HashWriter.h"
#include "RepositoryCheck.h"

namespace {

constexpr const char* kUsage =
    "usage: twrepo check <repository>\n"
    "       twrepo hash <repository>\n";

int RunCheck(const std::string& root) {
    const tw::repo::Report report = tw::repo::Check(root);
    if (!report.readable) {
        std::fprintf(stderr, "twrepo: %s\n", report.why.c_str());
        return 2;
    }
    for (const tw::repo::Fault& fault : report.faults)
        std::printf("%s\n", tw::repo::Format(fault).c_str());
    std::printf("%zu fault(s) in %d catalog(s), %d description(s) and %d file(s).\n",
                report.faults.size(), report.catalogs, report.descriptions, report.files);
    return report.faults.empty() ? 0 : 1;
}

int RunHash(const std::string& root) {
    const tw::repo::HashResult result = tw::repo::WriteHashes(root);
    if (!result.readable) {
        std::fprintf(stderr, "twrepo: %s\n", result.why.c_str());
        return 2;
    }
    for (const tw::repo::Fault& fault : result.faults)
        std::printf("%s\n", tw::repo::Format(fault).c_str());
    std::printf("SHA-256 written into %d description(s); %zu problem(s).\n", result.written,
                result.faults.size());
    return result.faults.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    const std::string command = argv[1];
    if (command == "check")
        return RunCheck(argv[2]);
    if (command == "hash")
        return RunHash(argv[2]);
    std::fprintf(stderr, "%s", kUsage);
    return 2;
}
