#pragma once

// PDFs written by the tests: a small one-page PDF, and the same with files embedded by qpdf as
// ZUGFeRD and Factur-X embed their invoice (name tree and the catalogue's /AF).
#include <string>

namespace quillo::erechnung::testing {

std::string SmallPdf();
// `extraFiles` further embedded files (CSV lists) before the invoice.
std::string PdfWithInvoice(const std::string& xml, const std::string& name, int extraFiles = 0);

} // namespace quillo::erechnung::testing
