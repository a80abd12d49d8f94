// One mail handed over to the plug-in's export in a process of its own, so that a test can run it
// on a disk that fails (LD_PRELOAD):
//   filedrop_handover RECORD_FOLDER TARGET IDENTITY SOURCE NAME [SOURCE NAME ...]
// Prints the result text; a failure goes to standard error and ends with status 1.
#include "AttachmentExport.h"
#include "FiledropError.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 6 || (argc - 4) % 2 != 0) {
        std::cerr << "usage: filedrop_handover RECORD_FOLDER TARGET IDENTITY SOURCE NAME [SOURCE NAME ...]\n";
        return 2;
    }
    std::vector<std::string> sources{""}, names{""};
    for (int i = 4; i < argc; i += 2) {
        sources.emplace_back(argv[i]);
        names.emplace_back(argv[i + 1]);
    }
    try {
        quillo::filedrop::AttachmentExport exporter;
        exporter.setRecordFolder(argv[1]);
        exporter.setAttachments(sources, names);
        std::cout << exporter.processMail(argv[2], argv[3]) << "\n";
        return 0;
    } catch (const quillo::filedrop::FiledropError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
