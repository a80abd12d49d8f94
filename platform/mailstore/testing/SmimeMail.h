#pragma once

#include <filesystem>
#include <string>

namespace quillo::mailstore::testing {

// S/MIME mails made by `openssl cms` with a self-signed certificate made in `folder`: the signed
// or encrypted MIME entity `entity` under a From and a Subject. Throws when openssl fails.
class SmimeMail {
public:
    explicit SmimeMail(std::filesystem::path folder);

    // The entity inside an opaque container (application/pkcs7-mime, "smime.p7m").
    std::string opaqueSigned(const std::string& subject, const std::string& entity) const;
    // multipart/signed: the entity, then its signature ("smime.p7s").
    std::string detachedSigned(const std::string& subject, const std::string& entity) const;
    // application/pkcs7-mime with enveloped data.
    std::string encrypted(const std::string& subject, const std::string& entity) const;

private:
    std::string run(const std::string& arguments, const std::string& subject,
                    const std::string& entity) const;

    std::filesystem::path folder_;
};

} // namespace quillo::mailstore::testing
