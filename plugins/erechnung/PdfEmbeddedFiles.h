#pragma once

#include <string>
#include <vector>

namespace quillo::erechnung {

// The XML files embedded in a PDF (its /EmbeddedFiles name tree and the catalogue's /AF list), as
// ZUGFeRD and Factur-X carry the invoice: the known invoice names first, then other XML files.
// Only so many files are looked at and each is decoded only up to a limit, so that a PDF with
// hundreds of files or a compressed bomb costs little.
struct PdfEmbeddedXml {
    static constexpr std::size_t kMostFilesRead = 16;
    static constexpr std::size_t kMostBytes = 32u << 20;

    struct File {
        std::string name;
        std::string bytes; // empty with `problem` set when it could not be decoded
        std::string problem;
    };
    std::vector<File> files;
    std::string problem; // the PDF itself could not be read
};

PdfEmbeddedXml ReadPdfEmbeddedXml(const std::string& path);

// True when the bytes begin as a PDF does (within the first KiB, as readers accept it).
bool LooksLikePdf(const std::string& beginning);

} // namespace quillo::erechnung
