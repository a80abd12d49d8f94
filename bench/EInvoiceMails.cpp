// Mails with one e-invoice each for bench/erechnung.sh: UBL and CII XRechnung in turn, every
// invoice of its own number, with a covering letter beside it.
//
// usage: quillo_bench_einvoice_mails COUNT FOLDER

#include "Fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Packs three bytes into 24 bits and cuts them into four 6-bit indices into the alphabet. Bytes
// missing at the end count as zero bits and show as '=': the single byte "A" (65) gives indices 16
// and 16, so "QQ==".
std::string Base64(const std::string& bytes) {
    static const char* const kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned v = unsigned(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= unsigned(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            v |= unsigned(static_cast<unsigned char>(bytes[i + 2]));
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
        // A full line is 76 characters plus two for the line break, so the length modulo 78 is 76
        // exactly when a line has just filled: at 76, at 154 and so on, after every 57 input
        // bytes.
        if (out.size() % 78 == 76)
            out += "\r\n";
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quillo_bench_einvoice_mails COUNT FOLDER\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    for (int m = 1; m <= count; ++m) {
        quillo::erechnung::testing::Sample invoice;
        // Subject and attachment name both carry this number, and the file name its digits.
        // Starting from 100000 keeps them six digits wide, so the files sort in the order written.
        invoice.number = "RE-2026-" + std::to_string(100000 + m);
        const bool ubl = m % 2 == 1;
        const std::string xml = ubl ? quillo::erechnung::testing::UblInvoice(invoice)
                                    : quillo::erechnung::testing::CiiInvoice(invoice);
        std::ofstream mail(std::string(argv[2]) + "/" + std::to_string(100000 + m) + ".eml",
                           std::ios::binary);
        mail << "From: Nordlicht GmbH <rechnung@nordlicht.example>\r\nTo: eingang@example.com\r\n"
                "Date: Wed, 16 Dec 2026 08:00:00 +0100\r\nSubject: Rechnung "
             << invoice.number
             << "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"grenze\"\r\n\r\n"
                "--grenze\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nAnbei unsere Rechnung.\r\n"
                "--grenze\r\nContent-Type: application/xml\r\nContent-Disposition: attachment; filename=\""
             << invoice.number << ".xml\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
             << Base64(xml) << "\r\n--grenze--\r\n";
        // A failed open leaves the stream failed and the insertions above do nothing, so this
        // check also catches a missing folder, which is not created here. Mails written before it
        // stay.
        if (!mail) {
            std::fprintf(stderr, "quillo_bench_einvoice_mails: cannot write into %s\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
