/*
 * Writes PDFs into strings without touching the disk. SmallPdf assembles its bytes by hand and
 * notes where every object starts, since the cross-reference table needs those positions.
 * PdfWithInvoice has qpdf parse that result, attaches CSV files and the invoice XML, and writes
 * the document anew into memory.
 */
#include "PdfFixtures.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <vector>

namespace quillo::erechnung::testing {

std::string SmallPdf() {
    const std::string content = "BT /F1 18 Tf 72 760 Td (Rechnung) Tj ET\n";
    // An object's number is its index here plus one, and references such as "2 0 R" count on that,
    // so a new or moved entry means renumbering them.
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 "
        "R >> "
        ">> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended: object 1 starts at 9, the length of the header
        // line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // A cross-reference entry has to be exactly 20 bytes with its line end, hence the padded
        // digits and the blank before the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

std::string PdfWithInvoice(const std::string& xml, const std::string& name, int extraFiles) {
    const std::string small = SmallPdf();
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // qpdf reads from this buffer without copying it, so small has to outlive pdf and is declared
    // first.
    pdf.processMemoryFile("small.pdf", small.data(), small.size());
    QPDFEmbeddedFileDocumentHelper embedded(pdf);
    for (int i = 0; i < extraFiles; ++i) {
        const std::string extra = "liste-" + std::to_string(i) + ".csv";
        embedded.replaceEmbeddedFile(
            extra, QPDFFileSpecObjectHelper::createFileSpec(
                       pdf, extra,
                       QPDFEFStreamObjectHelper::createEFStream(pdf, "Pos;Menge\r\n1;" + std::to_string(i))));
    }
    QPDFEFStreamObjectHelper stream = QPDFEFStreamObjectHelper::createEFStream(pdf, xml);
    stream.setSubtype("text/xml");
    QPDFFileSpecObjectHelper attached = QPDFFileSpecObjectHelper::createFileSpec(pdf, name, stream);
    attached.getObjectHandle().replaceKey("/AFRelationship", QPDFObjectHandle::newName("/Alternative"));
    embedded.replaceEmbeddedFile(name, attached);
    // Only the invoice is listed in /AF; the CSV files are reachable through the name tree alone.
    pdf.getRoot().replaceKey(
        "/AF", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{attached.getObjectHandle()}));
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

} // namespace quillo::erechnung::testing
