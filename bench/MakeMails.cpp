// Writes N test mails with two base64 attachments each, and the same attachment bytes as plain
// files, so that every contender of the benchmark handles identical bytes. A fixed seed makes every
// run write the same mails.
//
// usage: quillo_bench_mails COUNT SEED MAIL_DIR PLAIN_DIR

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Names repeat across mails, so the target directory fills with numbered names.
const char* const kNames[] = {"Rechnung.pdf",   "Lieferschein.pdf", "Scan.jpg",    "Auftrag.pdf",
                              "Angebot.docx",   "Preisliste.xlsx",  "Foto.jpg",    "Bestellung.pdf",
                              "Gutschrift.pdf", "Mahnung.pdf",      "Vertrag.pdf", "Protokoll.docx",
                              "Daten.csv",      "Zeichnung.dwg",    "Beleg.png",   "Kontoauszug.pdf"};

// Most attachments are around 60 KB; one in twenty lies on a tail up to 2 MB.
std::size_t AttachmentSize(std::mt19937_64& random) {
    // The top 53 bits divided by 2^53 give an exact double from 0 up to but not including 1. The
    // engine's output is fixed by the standard, that of the library's distributions is not. Both
    // numbers are drawn on either path, so a call always uses up two.
    const double unit = double(random() >> 11) / double(1ull << 53);
    const double pick = double(random() >> 11) / double(1ull << 53);
    if (pick < 0.95)
        return std::size_t(30'000 + unit * 60'000);
    // A unit of 0.5 gives about 447,000 bytes here, and 60,000 on the common path above.
    return std::size_t(100'000 * std::pow(20.0, unit)); // 100 KB .. 2 MB, evenly on a log scale
}

std::string Base64Lines(const std::vector<unsigned char>& data) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for three bytes, two for the break after each 57 bytes, and 8 spare for the
    // padding and the last break, so the string need not grow on the way.
    out.reserve(data.size() * 4 / 3 + data.size() / 57 * 2 + 8);
    std::size_t lineChars = 0;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::uint32_t a = data[i];
        const std::uint32_t b = i + 1 < data.size() ? data[i + 1] : 0;
        const std::uint32_t c = i + 2 < data.size() ? data[i + 2] : 0;
        const std::uint32_t triple = a << 16 | b << 8 | c;
        out += table[triple >> 18 & 63];
        out += table[triple >> 12 & 63];
        out += i + 1 < data.size() ? table[triple >> 6 & 63] : '=';
        out += i + 2 < data.size() ? table[triple & 63] : '=';
        // 60 bytes become one line of 76 characters and a second of 4.
        if ((lineChars += 4) == 76) {
            out += "\r\n";
            lineChars = 0;
        }
    }
    // Ends a partly filled line only, since a full one already has its break. The caller can
    // therefore put the next boundary straight after the result; empty data gives an empty string.
    if (lineChars)
        out += "\r\n";
    return out;
}

// Replaces an existing file but creates no folder. A failed open and a failed write both end in
// the exception, which main turns into status 1.
void WriteFile(const fs::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s COUNT SEED MAIL_DIR PLAIN_DIR\n", argv[0]);
        return 2;
    }
    try {
        const long count = std::stol(argv[1]);
        // The one generator serves sizes, contents and names in turn. Adding, dropping or
        // reordering a draw changes everything after it for the same seed.
        std::mt19937_64 random(std::stoull(argv[2]));
        const fs::path mailDir = argv[3];
        const fs::path plainDir = argv[4];
        fs::create_directories(mailDir);
        fs::create_directories(plainDir);
        std::uint64_t attachmentBytes = 0;
        for (long m = 1; m <= count; ++m) {
            char id[24];
            std::snprintf(id, sizeof id, "%06ld", m);
            // The boundary is "b" and the mail's id, as in "b000001". Its delimiter lines start
            // with "--", and '-' is not in the base64 alphabet, so no attachment line can be taken
            // for one. Senders repeat after 97 mails: mail 98 has that of mail 1.
            std::string mail =
                "From: Lieferant " + std::to_string(m % 97) + " <lieferant" + std::to_string(m % 97) +
                "@bench.example>\r\nTo: eingang@ambervale.example\r\nSubject: Beleg " + id +
                "\r\nDate: Tue, 15 Dec 2026 10:00:00 +0100\r\nMessage-ID: <" + id +
                "@bench.example>\r\nMIME-Version: 1.0\r\n"
                "Content-Type: multipart/mixed; boundary=\"b" +
                id + "\"\r\n\r\n--b" + id +
                "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nAnbei die Unterlagen zu Vorgang " + id +
                ".\r\n";
            for (int a = 1; a <= 2; ++a) {
                std::vector<unsigned char> bytes(AttachmentSize(random));
                // One draw fills eight bytes and the last fills what is left: 30,001 bytes take
                // 3,751 draws, the last giving one byte.
                for (std::size_t i = 0; i < bytes.size(); i += 8) {
                    const std::uint64_t word = random();
                    std::memcpy(bytes.data() + i, &word, std::min<std::size_t>(8, bytes.size() - i));
                }
                const char* name = kNames[random() % std::size(kNames)];
                mail += "--b" + std::string(id) + "\r\nContent-Type: application/octet-stream; name=\"" +
                        name +
                        "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; "
                        "filename=\"" +
                        name + "\"\r\n\r\n" + Base64Lines(bytes);
                // Mail id and attachment position keep the plain files apart when a name is drawn
                // again, as in "000001-2-Scan.jpg". The bytes are those just encoded into the
                // mail.
                WriteFile(plainDir / (std::string(id) + "-" + std::to_string(a) + "-" + name), bytes.data(),
                          bytes.size());
                attachmentBytes += bytes.size();
            }
            mail += "--b" + std::string(id) + "--\r\n";
            WriteFile(mailDir / (std::string(id) + ".eml"), mail.data(), mail.size());
        }
        std::printf("%ld mails, %llu attachment bytes\n", count,
                    static_cast<unsigned long long>(attachmentBytes));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillo_bench_mails: %s\n", error.what());
        return 1;
    }
}
