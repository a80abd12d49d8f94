/*
 * Finds the XML files attached inside a PDF and unpacks them with qpdf. ReadPdfEmbeddedXml gathers
 * candidates from two places through Consider, sorts them by Rank, cuts the list to the read limit
 * and then decodes each stream into memory through LimitedBytes. A failure in one stream stays
 * with that file's entry, while a failure of the PDF itself discards the whole list and leaves
 * only the overall problem.
 */
#include "PdfEmbeddedFiles.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace quillo::erechnung {
namespace {

// Collects decoded bytes and stops the decoding past the limit.
class LimitedBytes : public Pipeline {
public:
    LimitedBytes(std::string& out, std::size_t limit)
        : Pipeline("limited", nullptr), out_(out), limit_(limit) {}
    // The size is checked before the append, so out_ never grows past limit_, however far the
    // stream would expand. Throwing is what breaks off qpdf's decoding in mid-stream.
    void write(unsigned char const* data, size_t len) override {
        if (out_.size() + len > limit_)
            throw std::length_error("größer als " + std::to_string(limit_ >> 20) + " MB");
        out_.append(reinterpret_cast<const char*>(data), len);
    }
    void finish() override {}

private:
    std::string& out_;
    std::size_t limit_;
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// How likely a name is the invoice: ZUGFeRD 2 / Factur-X, XRechnung, ZUGFeRD 1.0, other XML.
int Rank(const std::string& name) {
    const std::string lower = Lower(name);
    if (lower == "factur-x.xml" || lower == "zugferd-invoice.xml")
        return 0;
    if (lower == "xrechnung.xml")
        return 1;
    return lower.ends_with(".xml") ? 2 : 3;
}

struct Candidate {
    std::string name;
    QPDFObjectHandle stream;
};

void Consider(QPDFFileSpecObjectHelper file, std::set<QPDFObjGen>& seen, std::vector<Candidate>& candidates) {
    QPDFObjectHandle stream = file.getEmbeddedFileStream();
    // The same stream is often listed both in the name tree and under /AF. Its object number goes
    // into seen, so the second mention is dropped and does not use up a place.
    if (!stream.isStream() || !seen.insert(stream.getObjGen()).second)
        return;
    const std::string name = file.getFilename();
    std::string subtype;
    if (stream.getDict().getKey("/Subtype").isName())
        subtype = Lower(stream.getDict().getKey("/Subtype").getName());
    // A name without .xml still counts if the stream's declared subtype mentions xml, such as
    // "text/xml"; it keeps rank 3 and sorts last.
    if (Rank(name) < 3 || subtype.find("xml") != std::string::npos)
        candidates.push_back({name, stream});
}

} // namespace

bool LooksLikePdf(const std::string& beginning) {
    return beginning.substr(0, 1024).find("%PDF-") != std::string::npos;
}

PdfEmbeddedXml ReadPdfEmbeddedXml(const std::string& path) {
    PdfEmbeddedXml result;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processFile(path.c_str());
        std::set<QPDFObjGen> seen;
        std::vector<Candidate> candidates;
        QPDFEmbeddedFileDocumentHelper embedded(pdf);
        for (const auto& [key, file] : embedded.getEmbeddedFiles())
            Consider(*file, seen, candidates);
        QPDFObjectHandle associated = pdf.getRoot().getKey("/AF");
        if (associated.isArray())
            for (QPDFObjectHandle file : associated.aitems())
                if (file.isDictionary())
                    Consider(QPDFFileSpecObjectHelper(file), seen, candidates);
        // Sorting has to come before the cut below, or a known invoice name at position 20 would
        // be lost. The stable sort keeps files of equal rank in the order they were found.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return Rank(a.name) < Rank(b.name); });
        if (candidates.size() > PdfEmbeddedXml::kMostFilesRead)
            candidates.resize(PdfEmbeddedXml::kMostFilesRead);
        for (Candidate& candidate : candidates) {
            PdfEmbeddedXml::File file{candidate.name, {}, {}};
            try {
                LimitedBytes out(file.bytes, PdfEmbeddedXml::kMostBytes);
                if (!candidate.stream.pipeStreamData(&out, nullptr, 0, qpdf_dl_generalized, true))
                    file.problem = "nicht zu entpacken";
            } catch (const std::exception& e) {
                file.problem = e.what();
            }
            // Decoding may have failed halfway; the partial bytes are dropped so they cannot be
            // taken for a complete file.
            if (!file.problem.empty())
                file.bytes.clear();
            result.files.push_back(std::move(file));
        }
    } catch (const std::exception& e) {
        result.files.clear();
        result.problem = e.what();
    }
    return result;
}

} // namespace quillo::erechnung
