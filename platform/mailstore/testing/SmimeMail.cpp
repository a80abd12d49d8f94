/*
 * Makes S/MIME mails by running the openssl command line through the shell. The constructor writes
 * a key and a self-signed certificate into the folder, which must already exist; the public
 * methods then differ just in the arguments they give to run, which passes entity and result
 * through files in that folder.
 */
#include "SmimeMail.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quillo::mailstore::testing {
namespace {

std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'"; // a temp folder of the test: no quote inside
}

// The shell reports a missing openssl as a non-zero status too, so that also throws.
void Run(const std::string& command) {
    if (std::system((command + " 2>/dev/null").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

} // namespace

SmimeMail::SmimeMail(std::filesystem::path folder) : folder_(std::move(folder)) {
    Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 "
        "-subj '/CN=Buchhaltung Lieferant/emailAddress=rechnung@lieferant.example' -keyout " +
        Quoted(folder_ / "key.pem") + " -out " + Quoted(folder_ / "cert.pem"));
}

std::string SmimeMail::run(const std::string& arguments, const std::string& subject,
                           const std::string& entity) const {
    // Both file names are fixed, so a call overwrites the files of the one before and calls on one
    // folder must not overlap.
    const auto in = folder_ / "entity.txt";
    const auto out = folder_ / "smime.eml";
    // The temporary stream closes at the end of this statement, so the entity is written out
    // before openssl reads it.
    std::ofstream(in, std::ios::binary) << entity;
    Run("openssl cms " + arguments + " -in " + Quoted(in) + " -out " + Quoted(out) +
        " -from rechnung@lieferant.example -subject '" + subject + "'");
    std::ostringstream mail;
    mail << std::ifstream(out, std::ios::binary).rdbuf();
    return mail.str();
}

std::string SmimeMail::opaqueSigned(const std::string& subject, const std::string& entity) const {
    // -nodetach keeps the entity inside the signature container, and -binary leaves its line ends
    // as they are.
    return run("-sign -nodetach -binary -signer " + Quoted(folder_ / "cert.pem") + " -inkey " +
                   Quoted(folder_ / "key.pem"),
               subject, entity);
}

std::string SmimeMail::detachedSigned(const std::string& subject, const std::string& entity) const {
    return run("-sign -binary -signer " + Quoted(folder_ / "cert.pem") + " -inkey " +
                   Quoted(folder_ / "key.pem"),
               subject, entity);
}

std::string SmimeMail::encrypted(const std::string& subject, const std::string& entity) const {
    return run("-encrypt -aes256 -recip " + Quoted(folder_ / "cert.pem"), subject, entity);
}

} // namespace quillo::mailstore::testing
