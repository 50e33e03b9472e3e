// Appends entries to an XML log as the programs do: tw_logwriter <log file> <name> <count>.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "public/XmlLog.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: tw_logwriter <log file> <name> <count>\n");
        return 2;
    }
    CXmlLog log;
    log.SetLogFilePath(argv[1]);
    log.Enable();
    for (int i = 0, n = std::atoi(argv[3]); i < n; ++i) {
        log.Write(XmlLogInformation, std::string(argv[2]) + " " + std::to_string(i));
    }
    return 0;
}
